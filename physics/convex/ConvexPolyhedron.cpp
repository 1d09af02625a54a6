// Building polyhedra face by face or as a hull, and checking them.
#include "physics/convex/ConvexPolyhedron.h"

#include "physics/convex/QhullHull.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// Builds a closed polyhedron whose vertices, edges and faces point at one another through cones of
// boundary planes. Vertices come first; AddFace then computes a face's plane and calls AddEdge for
// each side, which creates an edge or completes the one a neighbouring face made. BuildHull feeds
// the present vertices to qhull, passes the resulting facets to AddFace and drops vertices that no
// facet used. Check runs last, because it normalises the vertex normals that AddFace accumulates.
// BuildHull works in one global scratch object, so two hull builds must not run at the same time.
TVector3 Normalized(TVector3 v)
{
    v.Normalize();
    return v;
}

float AngleBetween(TVector3 a, TVector3 b)
{
    a.Normalize();
    b.Normalize();
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
    // hence the clamp.
    return std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f));
}

// Scratch of the hull build, kept between calls and only ever grown.
struct THullScratch
{
    std::vector<Vertex*> facetVertices = std::vector<Vertex*>(100);
    std::vector<double> points = std::vector<double>(3000);
    std::vector<Vertex*> vertices = std::vector<Vertex*>(1000);
    std::vector<uint8_t> used = std::vector<uint8_t>(1000);

    // Makes room for n points, three doubles each: 1200 points need 3600 doubles. facetVertices is
    // not covered, since a facet's size is known only once qhull has answered; BuildHull grows it
    // there.
    void Reserve(size_t n)
    {
        if (points.size() < n * 3)
            points.resize(n * 3);
        if (vertices.size() < n)
            vertices.resize(n);
        if (used.size() < n)
            used.resize(n);
    }
};

THullScratch g_HullScratch;

} // namespace

// A null text gives an empty name.
void Vertex::SetName(const char* text) { std::snprintf(name, sizeof name, "%s", text ? text : ""); }

const char* Edge::GetName() const
{
    // Two names of up to 15 characters, the colon and the terminator need 32 bytes, so the 34 here
    // never cut a name. Printing two edges in one statement would show the same text twice.
    static char buffer[2 * FEATURE_NAME_BYTES + 2];
    std::snprintf(buffer, sizeof buffer, "%s:%s", tail->name, head->name);
    return buffer;
}

CConvexPolyhedron::~CConvexPolyhedron()
{
    m_Faces.clear();
    m_Edges.clear();
    m_Vertices.clear();
}

// The returned pointer survives later additions, because the list holds owning pointers and not
// the vertices themselves. It ends when BuildHull drops the vertex or the polyhedron is destroyed.
Vertex* CConvexPolyhedron::AddVertex(const TVector3& coords, const char* name)
{
    auto vertex = std::make_unique<Vertex>();
    vertex->coords = coords;
    vertex->SetName(name);
    m_Vertices.push_back(std::move(vertex));
    return m_Vertices.back().get();
}

void CConvexPolyhedron::AddFace(const char* name, Vertex* const* p, int32_t n, bool reversed)
{
    if (n < 3)
        return;
    auto owned = std::make_unique<Face>();
    Face* face = owned.get();
    face->vertexCount = n;
    std::snprintf(face->name, sizeof face->name, "%s", name ? name : "");
    // Only the first three corners set the normal, so they must not lie on one line: their cross
    // product would be zero and give no direction.
    TVector3 normal = Normalized(Cross(p[1]->coords - p[0]->coords, p[2]->coords - p[1]->coords));
    if (reversed)
        normal = -normal;
    face->plane.normal = normal;
    face->plane.d = -normal.Dot(p[0]->coords);
    m_Faces.push_back(std::move(owned));
    for (int32_t i = 0; i < n; ++i) {
        const TVector3 a = p[(i + 1) % n]->coords - p[i]->coords;
        const TVector3 b = p[(i + n - 1) % n]->coords - p[i]->coords;
        // Weighting by the corner angle makes the sum independent of how a flat side is cut up: a
        // square corner adds 90 degrees whole, or 45 + 45 as two triangles.
        p[i]->normal += normal * AngleBetween(a, b);
    }
    if (!reversed) {
        for (int32_t i = 0; i + 1 < n; ++i)
            AddEdge(face, p[i], p[i + 1]);
        AddEdge(face, p[n - 1], p[0]);
    } else {
        // For four corners the reversed boundary runs 3-2, 2-1, 1-0, 0-3, which keeps it
        // counterclockwise about the negated normal.
        for (int32_t i = n - 1; i > 0; --i)
            AddEdge(face, p[i], p[i - 1]);
        AddEdge(face, p[0], p[n - 1]);
    }
    ConeNode* first = &face->cone.front();
    // Starting from the last node gives the first one its prev. The ring is linked only now, when
    // all edges have added their nodes; list nodes do not move, so the pointers hold.
    ConeNode* previous = &face->cone.back();
    int32_t index = 0;
    for (ConeNode& node : face->cone) {
        node.index = index++;
        node.prev = previous;
        previous->next = &node;
        previous = &node;
    }
    face->cone.back().next = first;
}

// Two faces sharing an edge must run along it in opposite directions. The second face then finds
// the first one's edge in the cone of to, as an edge whose head is from; with equal directions a
// second edge would be made.
void CConvexPolyhedron::AddEdge(Face* face, Vertex* from, Vertex* to)
{
    for (ConeNode& node : to->cone) {
        auto* edge = static_cast<Edge*>(node.neighbour);
        if (edge->head != from)
            continue;
        edge->right = face;
        // u runs against this face's boundary, so the factors are swapped compared with leftPlane;
        // both normals point into their own face.
        edge->rightPlane.normal = Normalized(Cross(edge->u, face->plane.normal));
        edge->rightPlane.d = -edge->rightPlane.normal.Dot(edge->tail->coords);
        face->cone.push_back({&edge->rightPlane, edge, nullptr, nullptr, 0});
        return;
    }
    auto owned = std::make_unique<Edge>();
    Edge* edge = owned.get();
    edge->tail = from;
    edge->head = to;
    edge->left = face;
    const TVector3 d = to->coords - from->coords;
    edge->length = d.Length();
    // The two ends must differ, as a zero length has no inverse.
    edge->u = d * (1.0f / edge->length);
    // With from at x = 0 and to at x = 2, tailPlane is -x and headPlane is x - 2. At x = -1 the
    // tail plane gives 1, the tail's side; at x = 0.5 it gives -0.5, the edge's side.
    edge->tailPlane = {-edge->u, edge->u.Dot(from->coords)};
    edge->headPlane = {edge->u, -edge->u.Dot(to->coords)};
    edge->leftPlane.normal = Normalized(Cross(face->plane.normal, edge->u));
    edge->leftPlane.d = -edge->leftPlane.normal.Dot(from->coords);
    m_Edges.push_back(std::move(owned));
    from->cone.push_back({&edge->tailPlane, edge, nullptr, nullptr, 0});
    to->cone.push_back({&edge->headPlane, edge, nullptr, nullptr, 0});
    face->cone.push_back({&edge->leftPlane, edge, nullptr, nullptr, 0});
}

int32_t CConvexPolyhedron::Check()
{
    bool defect = false;
    for (auto& v : m_Vertices)
        v->normal.Normalize();
    for (auto& e : m_Edges) {
        // Negative at a convex edge: the two normals point into the faces, and t is -1 where they
        // meet at a right angle as on a cube. Coplanar neighbours give 0 and count as a defect.
        const float t = Cross(e->leftPlane.normal, e->rightPlane.normal).Dot(e->u);
        if (t >= 0.0f) {
            std::cerr << "\anonconvex edge:  "
                      << " tail=" << e->tail->name << " head=" << e->head->name
                      << " left=" << (e->left ? e->left->name : "") << " rght=" << (e->right ? e->right->name : "")
                      << " angle=" << std::asin(double(-t)) << std::endl;
            defect = true;
        }
    }
    for (auto& f : m_Faces) {
        for (ConeNode& k : f->cone) {
            if (!k.next)
                continue;
            auto* e1 = static_cast<Edge*>(k.neighbour);
            auto* e2 = static_cast<Edge*>(k.next->neighbour);
            TVector3 w = Cross(e1->u, e2->u);
            // Edges that share a tail or a head run in opposite senses along the boundary, which
            // flips the sign of the cross product.
            if (e1->tail == e2->tail || e1->head == e2->head)
                w = -w;
            const float turn = w.Dot(f->plane.normal);
            // Written as a negation so that a NaN is reported too, along with straight corners,
            // where turn is 0.
            if (!(turn > 0.0f)) {
                const Vertex* corner = e1->left == f.get() ? e1->head : e1->tail;
                std::cerr << "\anonconvex face:  " << f->name << "  vertex=" << corner->name
                          << "  angle=" << std::asin(double(-turn)) << std::endl;
                defect = true;
            }
        }
    }
    const size_t nv = m_Vertices.size(), ne = m_Edges.size(), nf = m_Faces.size();
    // A cube passes with 8 - 12 + 6 = 2. The signed casts keep the difference from wrapping below
    // zero.
    if (int64_t(nv) - int64_t(ne) + int64_t(nf) != 2) {
        std::cout << "\apolyhedral Euler formula failure: "
                  << "nv=" << nv << " ne=" << ne << " nf=" << nf << std::endl;
        return 1;
    }
    return defect ? 1 : 0;
}

int32_t CConvexPolyhedron::BuildHull()
{
    THullScratch& s = g_HullScratch;
    const size_t n = m_Vertices.size();
    s.Reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const TVector3& c = m_Vertices[i]->coords;
        s.points[i * 3] = c.x;
        s.points[i * 3 + 1] = c.y;
        s.points[i * 3 + 2] = c.z;
        s.used[i] = 0;
        s.vertices[i] = m_Vertices[i].get();
    }
    TQhullFacets facets;
    const int exitcode = BuildQhullFacets(s.points.data(), int(n), "qhull Qx i s Tcv C-0", &facets);
    if (exitcode != 0) {
        std::cerr << "error building convex hull of Polyhedron \a" << std::endl;
        std::cerr << "exitcode: " << exitcode << std::endl;
        return 1;
    }
    // All indices are tested before the first AddFace, so a failure leaves no half-built faces
    // behind.
    for (int i = 0; i < facets.indexCount; ++i) {
        if (facets.indices[i] < 0 || size_t(facets.indices[i]) >= n) {
            // A vertex qhull made itself has no vertex of ours to stand for it.
            FreeQhullFacets(&facets);
            std::cerr << "error building convex hull of Polyhedron \a" << std::endl;
            std::cerr << "exitcode: " << -1 << std::endl;
            return 1;
        }
    }
    // The facets' indices lie end to end: with counts 4 and 3, the first facet reads 0 to 3 and
    // the second 4 to 6.
    int at = 0;
    for (int k = 0; k < facets.facetCount; ++k) {
        const int count = facets.counts[k];
        if (s.facetVertices.size() < size_t(count))
            s.facetVertices.resize(size_t(count));
        for (int j = 0; j < count; ++j) {
            const int point = facets.indices[at + j];
            s.used[size_t(point)] = 1;
            s.facetVertices[size_t(j)] = s.vertices[size_t(point)];
        }
        at += count;
        char name[FEATURE_NAME_BYTES];
        std::snprintf(name, sizeof name, "f%d", k);
        AddFace(name, s.facetVertices.data(), count, true);
    }
    FreeQhullFacets(&facets);
    size_t kept = 0;
    // Closes the gaps in order: with used 1, 0, 1 the vertices 0 and 2 end in slots 0 and 1. kept
    // never passes i, so no unvisited vertex is overwritten, and the resize destroys what is left
    // over.
    for (size_t i = 0; i < n; ++i)
        if (s.used[i])
            m_Vertices[kept++] = std::move(m_Vertices[i]);
    m_Vertices.resize(kept);
    return 0;
}
