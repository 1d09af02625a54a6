// Segment tests against boxes, triangles and spheres.
#include "core/RayInfo.h"

#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// Tests a segment against boxes, triangles and spheres. Each of these public tests wraps its raw
// counterpart in a lambda and hands it to KeepNearer, while the raw test does the geometry and
// writes m_Hit. Hits are measured by t, the fraction of the way from start to end.
constexpr float AXIS_PARALLEL_EPSILON = 0.00001f;
// A squared length: segments shorter than about 0.032 count as points.
constexpr float POINT_RAY_LENGTH2 = 0.001f;
constexpr float RAY_BOUNDS_MARGIN = 0.1f;

float Cross2D(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

} // namespace

void RayInfo::GetBounds(TBox& out) const
{
    out.FromPoints(m_Start, m_End);
    // Without the margin, a segment along an axis would have a box with no thickness.
    out.Grow(RAY_BOUNDS_MARGIN);
}

void RayInfo::GetDirection(TVector3& out) const { out = m_End - m_Start; }

bool RayInfo::TestBox(const TBox& box)
{
    return KeepNearer(false, [&] { return RawTestBox(box); });
}

bool RayInfo::TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                           bool wholeParallelogram, const TBox*)
{
    return KeepNearer(false, [&] { return RawTestTriangle(q0, q1, q2, normal, wholeParallelogram); });
}

bool RayInfo::TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                                 bool wholeParallelogram, const TBox*)
{
    return KeepNearer(false, [&] { return RawTestTriangle2Sided(q0, q1, q2, normal, wholeParallelogram); });
}

bool RayInfo::TestSphere(const TVector3& centre, float radius)
{
    // A segment too short to have a direction records its start point even in a yes-or-no test.
    const bool pointLike = (m_End - m_Start).LengthSquared() < POINT_RAY_LENGTH2;
    const bool yesOrNo = (m_Flags & INTERSECT_RECORD_HIT) == 0 && !pointLike;
    return KeepNearer(yesOrNo, [&] { return RawTestSphere(centre, radius); });
}

bool RayInfo::TestPolyhedron(CPolyhedronNode*, const COrientation*) { return false; }

bool RayInfo::RawTestBox(const TBox& box)
{
    // Both ends beyond the same face means a miss. A segment that passes a corner diagonally gets
    // through here and is turned down by the face loop.
    for (int a = 0; a < 3; ++a) {
        const float s = m_Start.GetComponent(a);
        const float e = m_End.GetComponent(a);
        if ((s < box.min.GetComponent(a) && e < box.min.GetComponent(a)) ||
            (s > box.max.GetComponent(a) && e > box.max.GetComponent(a)))
            return false;
    }
    if (box.ContainsPoint(m_Start) && box.ContainsPoint(m_End)) {
        // The normal is left as it was, since no face is crossed.
        m_Hit.point = m_Start;
        m_Hit.t = 0.0f;
        return true;
    }

    const TVector3 d = m_End - m_Start;
    bool haveFirst = false;
    float bestS = 0.0f;
    TVector3 bestPoint, bestNormal;
    // Faces in the order max x, max y, max z, min x, min y, min z.
    for (int face = 0; face < 6; ++face) {
        const int a = face % 3;
        const bool maxFace = face < 3;
        const float da = d.GetComponent(a);
        // A segment nearly parallel to this face would divide by almost zero; the faces of the
        // other axes decide.
        if (std::fabs(da) < AXIS_PARALLEL_EPSILON)
            continue;
        const float f = maxFace ? box.max.GetComponent(a) : box.min.GetComponent(a);
        const float s = (f - m_Start.GetComponent(a)) / da;
        if (!(s >= 0.0f && s <= 1.0f))
            continue;
        float c[3];
        bool within = true;
        for (int k = 0; k < 3; ++k) {
            // The face's own coordinate is taken exactly, so rounding cannot move the point off
            // the face; only the other two need the range check.
            c[k] = k == a ? f : m_Start.GetComponent(k) + s * d.GetComponent(k);
            if (k != a && (c[k] < box.min.GetComponent(k) || c[k] > box.max.GetComponent(k)))
                within = false;
        }
        if (!within)
            continue;
        TVector3 normal;
        const float sign = maxFace ? -1.0f : 1.0f; // pointing into the box
        normal.Set(a == 0 ? sign : 0.0f, a == 1 ? sign : 0.0f, a == 2 ? sign : 0.0f);
        const TVector3 point(c[0], c[1], c[2]);
        if (!haveFirst) {
            haveFirst = true;
            bestS = s;
            bestPoint = point;
            bestNormal = normal;
            continue;
        }
        // A segment crosses a box's surface at most twice: the second candidate settles it.
        if (s <= bestS) {
            // With a box from 0 to 1 on x and a segment from x = -1 to 3, the max face gives 0.5
            // first and the min face then 0.25, which replaces it as the entry.
            bestS = s;
            bestPoint = point;
            bestNormal = normal;
        }
        break;
    }
    if (!haveFirst)
        return false;
    m_Hit.point = bestPoint;
    m_Hit.t = bestS;
    m_Hit.normal = bestNormal;
    return true;
}

bool RayInfo::RawTestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n,
                              bool wholeParallelogram)
{
    // Heights of both ends above the plane, scaled by the normal's length, which cancels out in t.
    const float hs = n.Dot(m_Start - q0);
    const float he = n.Dot(m_End - q0);
    // Only a segment running against the normal can hit; parallel ones and NaN heights fail here
    // too.
    if (!(hs > he))
        return false;
    // Heights of 3 and -1 give t = 3 / 4.
    const float t = hs / (hs - he);
    const TVector3 hit = PointAt(t);
    m_Hit.t = t;
    m_Hit.point = hit;
    m_Hit.normal = n;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;

    // Project by dropping the normal's largest coordinate.
    int u0, u1;
    // This keeps the projected triangle as large as possible; dropping a coordinate where the
    // normal is zero would flatten it to a line. A normal of (0, 0, 1) keeps x and y.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (az >= ax && az >= ay) {
        u0 = 0;
        u1 = 1;
    } else if (ax >= ay) {
        u0 = 1;
        u1 = 2;
    } else {
        u0 = 2;
        u1 = 0;
    }
    const TVector3 p = hit - q0;
    const TVector3 e1 = q1 - q0;
    const TVector3 e2 = q2 - q0;
    const float px = p.GetComponent(u0), py = p.GetComponent(u1);
    const float e1x = e1.GetComponent(u0), e1y = e1.GetComponent(u1);
    const float e2x = e2.GetComponent(u0), e2y = e2.GetComponent(u1);
    const float det = Cross2D(e1x, e1y, e2x, e2y);
    // The edges are parallel in the projection, so u and v have no solution.
    if (det == 0.0f)
        return false;
    // Solves p = u e1 + v e2. Reversed winding changes the sign of both the numerators and det, so
    // u and v stay the same.
    const float u = Cross2D(px, py, e2x, e2y) / det;
    const float v = Cross2D(e1x, e1y, px, py) / det;
    m_Hit.u = u;
    m_Hit.v = v;
    // u = 0.8, v = 0.7 lies in the parallelogram but not in the triangle, as the sum is 1.5.
    if (wholeParallelogram && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)
        return true;
    return u >= 0.0f && v >= 0.0f && u + v <= 1.0f;
}

bool RayInfo::RawTestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n,
                                    bool wholeParallelogram)
{
    // start + t d = q0 + u (q1 - q0) + v (q2 - q0), by Cramer's rule on the columns d, q0 - q1, q0 - q2.
    const TVector3 d = m_End - m_Start;
    const TVector3 c1 = q0 - q1;
    const TVector3 c2 = q0 - q2;
    const TVector3 rhs = q0 - m_Start;
    const float det = d.Dot(Cross(c1, c2));
    // Zero when the segment is parallel to the plane or the triangle has no area.
    if (det == 0.0f)
        return false;
    const float t = rhs.Dot(Cross(c1, c2)) / det;
    const float u = d.Dot(Cross(rhs, c2)) / det;
    const float v = d.Dot(Cross(c1, rhs)) / det;
    m_Hit.t = t;
    m_Hit.u = u;
    m_Hit.v = v;
    if (!(t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    if (!wholeParallelogram && !(u + v >= 0.0f && u + v <= 1.0f))
        return false;
    m_Hit.point = PointAt(t);
    // The reported normal is turned against the segment, so it faces the side the segment came
    // from. The caller's normal plays no part in finding the hit.
    m_Hit.normal = d.Dot(n) >= 0.0f ? -n : n;
    return true;
}

bool RayInfo::RawTestSphere(const TVector3& centre, float radius)
{
    const TVector3 d = m_End - m_Start;
    const float len2 = d.LengthSquared();
    const float r2 = radius * radius;
    const bool record = (m_Flags & INTERSECT_RECORD_HIT) != 0;
    if (len2 < POINT_RAY_LENGTH2) {
        // Too short to have a direction: the segment counts as its start point.
        if ((m_Start - centre).LengthSquared() > r2)
            return false;
        m_Hit.point = m_Start;
        m_Hit.t = 0.0f;
        if (record) {
            TVector3 n = m_Start - centre;
            // When the start lies on the centre there is no direction, and the normal keeps its
            // old value.
            if (n.Normalize())
                m_Hit.normal = n;
        }
        return true;
    }
    // Where the centre projects onto the endless line, possibly outside 0..1. The clamped value
    // gives the nearest point of the segment, the unclamped one is still needed to find the entry.
    const float t0 = d.Dot(centre - m_Start) / len2;
    const TVector3 nearest = m_Start + d * std::clamp(t0, 0.0f, 1.0f);
    if ((nearest - centre).LengthSquared() > r2)
        return false;
    if (!record)
        return true;
    const float q = (m_Start + d * t0 - centre).LengthSquared();
    // r2 - q is half the chord squared, and dividing by len2 turns it into units of t. From x = 0
    // to 10 through a sphere of radius 2 at x = 5: t0 = 0.5, te = 0.5 - 0.2 = 0.3. The max keeps
    // rounding at a grazing hit from giving a negative root.
    const float te = t0 - std::sqrt(std::max(r2 - q, 0.0f) / len2);
    const TVector3 entry = m_Start + d * te;
    m_Hit.normal = radius > 0.0f ? (entry - centre) * (1.0f / radius) : TVector3();
    if (te >= 0.0f) {
        m_Hit.t = te;
        m_Hit.point = entry;
    } else {
        // The segment starts inside the sphere. The hit is its start, while the normal remains
        // that of the entry point behind it.
        m_Hit.t = 0.0f;
        m_Hit.point = m_Start;
    }
    return true;
}
