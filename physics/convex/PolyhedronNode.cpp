// Polyhedron trees: copies, compound hulls and the volume integrals of their solids.
#include "physics/convex/PolyhedronNode.h"

#include "physics/convex/FeaturePairCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Volume integrals of one solid, in double precision.
struct TVolumeIntegrals
{
    // Sums over all faces, not yet divided: first and product hold twice the integral, second
    // three times. ComputeMassProperties divides them.
    double volume = 0.0;
    double first[3] = {0, 0, 0};
    double second[3] = {0, 0, 0};
    // xy, yz, zx as the polyhedral integration leaves them.
    double product[3] = {0, 0, 0};
};

// The polyhedral mass-properties method: each face projected onto the coordinate plane most nearly parallel to it,
// the projection integrals summed over its edges, then turned into volume integrals by the divergence theorem.
void IntegrateFace(const Face& face, TVolumeIntegrals& out)
{
    const double n[3] = {face.plane.normal.x, face.plane.normal.y, face.plane.normal.z};
    const double w = face.plane.d;
    const double nx = std::fabs(n[0]), ny = std::fabs(n[1]), nz = std::fabs(n[2]);
    // C is the axis where the normal is largest, which keeps the division by n[C] well
    // conditioned; A and B follow cyclically to keep the orientation. For a normal of (0.1, -0.9,
    // 0.4), C is 1, A is 2 and B is 0.
    const int C = (nx > ny && nx > nz) ? 0 : (ny > nz ? 1 : 2);
    const int A = (C + 1) % 3;
    const int B = (A + 1) % 3;
    // The largest component is zero only for a zero normal, which has no projection to divide by.
    if (n[C] == 0.0)
        return;
    std::vector<TVector3> corners;
    corners.reserve(face.cone.size());
    for (const ConeNode& node : face.cone) {
        const auto* edge = static_cast<const Edge*>(node.neighbour);
        // Takes the start of each side in boundary order. The left face runs from tail to head,
        // the right face the other way.
        corners.push_back(edge->left == &face ? edge->tail->coords : edge->head->coords);
    }
    double P1 = 0, Pa = 0, Pb = 0, Paa = 0, Pab = 0, Pbb = 0, Paaa = 0, Paab = 0, Pabb = 0, Pbbb = 0;
    const size_t count = corners.size();
    // Green's theorem turns each area integral into a sum over the sides. On the unit square only
    // the side at a = 1 adds to P1, with db = 1 and C1 = 2, and 2 / 2 gives the area 1.
    for (size_t i = 0; i < count; ++i) {
        const TVector3& p0 = corners[i];
        const TVector3& p1 = corners[(i + 1) % count];
        const double a0 = p0.GetComponent(A), b0 = p0.GetComponent(B);
        const double a1 = p1.GetComponent(A), b1 = p1.GetComponent(B);
        const double da = a1 - a0, db = b1 - b0;
        const double a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
        const double b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
        const double a1_2 = a1 * a1, a1_3 = a1_2 * a1;
        const double b1_2 = b1 * b1, b1_3 = b1_2 * b1;
        const double C1 = a1 + a0;
        const double Ca = a1 * C1 + a0_2, Caa = a1 * Ca + a0_3, Caaa = a1 * Caa + a0_4;
        const double Cb = b1 * (b1 + b0) + b0_2, Cbb = b1 * Cb + b0_3, Cbbb = b1 * Cbb + b0_4;
        const double Cab = 3 * a1_2 + 2 * a1 * a0 + a0_2, Kab = a1_2 + 2 * a1 * a0 + 3 * a0_2;
        const double Caab = a0 * Cab + 4 * a1_3, Kaab = a1 * Kab + 4 * a0_3;
        const double Cabb = 4 * b1_3 + 3 * b1_2 * b0 + 2 * b1 * b0_2 + b0_3;
        const double Kabb = b1_3 + 2 * b1_2 * b0 + 3 * b1 * b0_2 + 4 * b0_3;
        P1 += db * C1;
        Pa += db * Ca;
        Paa += db * Caa;
        Paaa += db * Caaa;
        Pb += da * Cb;
        Pbb += da * Cbb;
        Pbbb += da * Cbbb;
        Pab += db * (b1 * Cab + b0 * Kab);
        Paab += db * (b1 * Caab + b0 * Kaab);
        Pabb += da * (a1 * Cabb + a0 * Kabb);
    }
    P1 /= 2.0;
    Pa /= 6.0;
    Paa /= 12.0;
    Paaa /= 20.0;
    // The integrals summed with da come out negative for a counterclockwise boundary, hence the
    // negative divisors: on the unit square Pb is -3 / -6 = 0.5.
    Pb /= -6.0;
    Pbb /= -12.0;
    Pbbb /= -20.0;
    Pab /= 24.0;
    Paab /= 60.0;
    Pabb /= -60.0;

    // Scales from the projection back to the face. When n[C] is negative the projected boundary
    // runs clockwise and the P values change sign, and the negative k1 cancels that.
    const double k1 = 1.0 / n[C], k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
    const double nA = n[A], nB = n[B];
    const double Fa = k1 * Pa;
    const double Fb = k1 * Pb;
    // The third coordinate is replaced using the plane equation, c = -(nA a + nB b + w) / n[C];
    // the longer terms below are its square and cube multiplied out.
    const double Fc = -k2 * (nA * Pa + nB * Pb + w * P1);
    const double Faa = k1 * Paa;
    const double Fbb = k1 * Pbb;
    const double Fcc =
        k3 * (nA * nA * Paa + 2 * nA * nB * Pab + nB * nB * Pbb + w * (2 * (nA * Pa + nB * Pb) + w * P1));
    const double Faaa = k1 * Paaa;
    const double Fbbb = k1 * Pbbb;
    const double Fccc = -k4 * (nA * nA * nA * Paaa + 3 * nA * nA * nB * Paab + 3 * nA * nB * nB * Pabb +
                               nB * nB * nB * Pbbb + 3 * w * (nA * nA * Paa + 2 * nA * nB * Pab + nB * nB * Pbb) +
                               w * w * (3 * (nA * Pa + nB * Pb) + w * P1));
    const double Faab = k1 * Paab;
    const double Fbbc = -k2 * (nA * Pabb + nB * Pbbb + w * Pbb);
    const double Fcca =
        k3 * (nA * nA * Paaa + 2 * nA * nB * Paab + nB * nB * Pabb + w * (2 * (nA * Paa + nB * Pab) + w * Pa));

    // Volume is the integral of x times the normal's x over the surface, so the F value that
    // belongs to axis 0 is picked. On a unit cube the face at x = 1 adds 1, the one at x = 0 adds
    // 0 and the others have no x in their normal.
    out.volume += n[0] * (A == 0 ? Fa : (B == 0 ? Fb : Fc));
    out.first[A] += n[A] * Faa;
    out.first[B] += n[B] * Fbb;
    out.first[C] += n[C] * Fcc;
    out.second[A] += n[A] * Faaa;
    out.second[B] += n[B] * Fbbb;
    out.second[C] += n[C] * Fccc;
    // Each slot pairs its axis with the next one, so 0, 1, 2 become xy, yz, zx whichever axis was
    // projected away.
    out.product[A] += n[A] * Faab;
    out.product[B] += n[B] * Fbbc;
    out.product[C] += n[C] * Fcca;
}

// The symmetric tensor of the integrals of p p^T from the second moments (diagonal) and products (yz, zx, xy).
TMatrix SecondTensor(const TVector3& second, const TVector3& products)
{
    TMatrix s;
    // products.z is xy and fills both places off the diagonal for x and y; likewise products.x for
    // yz and products.y for zx.
    s.Set(second.x, products.z, products.y, products.z, second.y, products.x, products.y, products.x, second.z);
    return s;
}

} // namespace

// The copied nodes have addresses of their own, so the feature pairs cached for the source do not
// carry over to them.
CPolyhedronNode::CPolyhedronNode(const CPolyhedronNode& source)
    : m_Polyhedron(source.m_Polyhedron), m_Volume(source.m_Volume), m_FirstMoments(source.m_FirstMoments),
      m_SecondMoments(source.m_SecondMoments), m_Products(source.m_Products), m_Radius(source.m_Radius),
      m_Placement(source.m_Placement), m_PlacementInverse(source.m_PlacementInverse),
      m_ToReference(source.m_ToReference), m_FromReference(source.m_FromReference)
{
    std::memcpy(m_Name, source.m_Name, sizeof m_Name);
    m_Children.reserve(source.m_Children.size());
    for (const CPolyhedronNode* child : source.m_Children)
        m_Children.push_back(new CPolyhedronNode(*child));
}

CPolyhedronNode::~CPolyhedronNode()
{
    for (CPolyhedronNode* child : m_Children)
        delete child;
    m_Children.clear();
    // Release also clears the handle, so the member's own destructor finds nothing left to let go.
    m_Polyhedron.Release();
    // A later node at this address must not start from this one's features.
    FeaturePairCache::Get().Forget(this);
}

// A null node is accepted, as delete ignores it.
void DestroyPolyhedronTree(CPolyhedronNode* node) { delete node; }

// Reads only the direct children's polyhedra, so compound children need their own hull built
// first. Children without a polyhedron are skipped.
int32_t CPolyhedronNode::BuildCompoundHull()
{
    auto* hull = new CConvexPolyhedron();
    // The handle takes the new polyhedron before it is filled, so the node owns it even if the
    // hull fails, and the former one is released.
    m_Polyhedron.Assign(hull);
    for (const CPolyhedronNode* child : m_Children) {
        if (!child->m_Polyhedron)
            continue;
        for (const auto& vertex : child->m_Polyhedron->m_Vertices)
            hull->AddVertex(child->m_Placement.Apply(vertex->coords), "");
    }
    const int32_t result = hull->BuildHull();
    // Named after the build, when inner vertices are gone, so the numbers run without gaps.
    int index = 0;
    for (auto& vertex : hull->m_Vertices) {
        char name[FEATURE_NAME_BYTES];
        std::snprintf(name, sizeof name, "v%d", index++);
        vertex->SetName(name);
    }
    return result;
}

// Does not recurse: a compound node reads the stored values of its children, which must be
// computed before it, and their reference transforms must be set.
void CPolyhedronNode::ComputeMassProperties()
{
    if (m_Children.empty()) {
        TVolumeIntegrals integrals;
        if (m_Polyhedron)
            for (const auto& face : m_Polyhedron->m_Faces)
                IntegrateFace(*face, integrals);
        m_Volume = float(integrals.volume);
        // The divergence of (x^2, 0, 0) is 2x, so the surface sum is halved; for x^3 it is 3x^2,
        // hence the thirds below. A unit cube at the origin gives 1 / 2 and 1 / 3.
        m_FirstMoments.Set(float(integrals.first[0] / 2), float(integrals.first[1] / 2), float(integrals.first[2] / 2));
        m_SecondMoments.Set(float(integrals.second[0] / 3), float(integrals.second[1] / 3),
                            float(integrals.second[2] / 3));
        // Reorders xy, yz, zx into the member's order yz, zx, xy.
        m_Products.Set(float(integrals.product[1] / 2), float(integrals.product[2] / 2),
                       float(integrals.product[0] / 2));
    } else {
        m_Volume = 0.0f;
        m_FirstMoments = TVector3();
        TMatrix sum;
        sum.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
        // The volumes of the children are added, not that of the hull, so space between the pieces
        // does not count and an overlap counts twice.
        for (const CPolyhedronNode* child : m_Children) {
            // The child's solid in this node's frame: S' = R S R^T + (R F) t^T + t (R F)^T + V t t^T.
            const TRigidTransform move = m_FromReference.Compose(child->m_ToReference);
            const TVector3 rf = move.ApplyRotation(child->m_FirstMoments);
            const TVector3& t = move.translation;
            const float v = child->m_Volume;
            TMatrix r, rt, rs, s;
            r = move.rotation;
            r.Transpose(rt);
            r.Multiply(SecondTensor(child->m_SecondMoments, child->m_Products), rs);
            rs.Multiply(rt, s);
            const float tv[3] = {t.x, t.y, t.z};
            const float fv[3] = {rf.x, rf.y, rf.z};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    s(i, j) += fv[i] * tv[j] + tv[i] * fv[j] + v * tv[i] * tv[j];
            // s is now the child's tensor about this node's origin. A child of volume 2 centred on
            // its own origin and moved by (3, 0, 0) gains 2 * 9 = 18 at (0, 0), and adds 6 to the
            // first moment in x.
            sum.AddInPlace(s);
            m_Volume += v;
            m_FirstMoments += rf + t * v;
        }
        m_SecondMoments.Set(sum(0, 0), sum(1, 1), sum(2, 2));
        m_Products.Set(sum(1, 2), sum(2, 0), sum(0, 1));
    }
    // Without volume there is no centroid to divide out, so the default vector stands in. For a
    // compound node this is the centroid of the pieces, while the radius is measured to the hull's
    // vertices.
    const TVector3 centroid = m_Volume != 0.0f ? m_FirstMoments * (1.0f / m_Volume) : TVector3();
    m_Radius = 0.0f;
    if (m_Polyhedron)
        for (const auto& vertex : m_Polyhedron->m_Vertices)
            m_Radius = std::max(m_Radius, (vertex->coords - centroid).Length());
}
