// Swept-sphere tests: a triangle as its face, edges and corners; spheres as a ray against the summed radius.
#include "core/BeamInfo.h"

#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds where a moving sphere first meets a box, triangle or sphere, mostly by reducing the sweep
// to a ray against an enlarged or shifted shape. Short beams instead require contact at the end
// position and then work back to the entry time. The public triangle and sphere tests pass raw
// tests to KeepNearer; the raw tests use m_Hit as scratch space, so the triangle test clears it
// before each part and keeps its best record separately.
constexpr float BEAM_BOUNDS_MARGIN = 0.1f;
constexpr float SWEEP_MIN_APPROACH = 0.000001f;

} // namespace

void BeamInfo::GetBounds(TBox& out) const
{
    out.FromPoints(m_Start, m_End);
    out.Grow(m_Radius + BEAM_BOUNDS_MARGIN);
}

bool BeamInfo::TestBox(const TBox& box)
{
    // The grown box keeps square corners, so beside an edge the sphere can count as touching from
    // up to about 1.41 radii away.
    TBox grown = box;
    grown.Grow(m_Radius);
    return RayInfo::TestBox(grown);
}

bool BeamInfo::TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal, bool,
                            const TBox*)
{
    return KeepNearer(false, [&] { return RawTestTriangle(q0, q1, q2, normal); });
}

bool BeamInfo::TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                                  bool, const TBox*)
{
    // Turns the normal towards the side the beam starts on; a start exactly in the plane takes the
    // negated normal.
    const TVector3 n = (m_Start - q0).Dot(normal) > 0.0f ? normal : -normal;
    return KeepNearer(false, [&] { return RawTestTriangle(q0, q1, q2, n); });
}

bool BeamInfo::TestSphere(const TVector3& centre, float radius)
{
    // A short beam always records where it touches: placement tests ask yes-or-no queries of zero-length beams
    // and read the answer from the hit record.
    const bool yesOrNo = (m_Flags & INTERSECT_RECORD_HIT) == 0 && !IsShort();
    return KeepNearer(yesOrNo, [&] { return RawTestSphere(centre, radius); });
}

bool BeamInfo::RawTestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n)
{
    // A part that fails may still have written to m_Hit, so the best record lives in this local
    // copy. Ties keep the earlier part: face, then edges, then corners.
    IntersectionHit best;
    m_Hit = IntersectionHit();
    if (TestTrianglePlane(q0, q1, q2, n))
        best = m_Hit;

    // Surface coordinates of a contact at s along each edge, so that they name the same point as a face hit would.
    const TVector3* edges[3][2] = {{&q0, &q1}, {&q1, &q2}, {&q2, &q0}};
    for (int e = 0; e < 3; ++e) {
        m_Hit = IntersectionHit();
        if (!TestEdge(*edges[e][0], *edges[e][1]) || !(m_Hit.t < best.t))
            continue;
        // TestEdge leaves the position along the edge in u. On the second edge s = 0.25 becomes u
        // = 0.75, v = 0.25, a quarter of the way from q1 to q2.
        const float s = std::clamp(m_Hit.u, 0.0f, 1.0f);
        m_Hit.u = e == 0 ? s : e == 1 ? 1.0f - s : 0.0f;
        m_Hit.v = e == 0 ? 0.0f : e == 1 ? s : 1.0f - s;
        best = m_Hit;
    }

    const TVector3* corners[3] = {&q0, &q1, &q2};
    const float cu[3] = {0.0f, 1.0f, 0.0f};
    const float cv[3] = {0.0f, 0.0f, 1.0f};
    for (int c = 0; c < 3; ++c) {
        m_Hit = IntersectionHit();
        if (!TestPoint(*corners[c]) || !(m_Hit.t < best.t))
            continue;
        m_Hit.u = cu[c];
        m_Hit.v = cv[c];
        best = m_Hit;
    }
    m_Hit = best;
    return best.t < INTERSECTION_NO_HIT;
}

bool BeamInfo::TestTrianglePlane(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n)
{
    const float r = m_Radius;
    const float hs = n.Dot(m_Start - q0);
    // A start within r of the plane counts as a hit at t = 0. Without
    // INTERSECT_START_OVER_TRIANGLE this holds even when the centre is beside the triangle.
    if ((m_Flags & INTERSECT_START_CONTACT) && std::fabs(hs) <= r &&
        (!(m_Flags & INTERSECT_START_OVER_TRIANGLE) || PointInTriangle(m_Start, q0, q1, q2, n))) {
        m_Hit.point = m_Start;
        m_Hit.t = 0.0f;
        m_Hit.normal = n;
        return true;
    }
    if (IsShort()) {
        const float he = n.Dot(m_End - q0);
        if (!(std::fabs(he) <= r) || !PointInTriangle(m_End, q0, q1, q2, n))
            return false;
        float t;
        // Finds when the centre comes within r of the plane. With r = 2, hs = 2.5 and he = 1.5, t
        // is 0.5 / 1 = 0.5. The divisor cannot be zero, since he is within r and hs is not. A
        // start already within r gives 0, or 1 when it is in front and not getting closer.
        if (hs > r)
            t = std::clamp((hs - r) / (hs - he), 0.0f, 1.0f);
        else if (hs < -r)
            t = std::clamp((hs + r) / (hs - he), 0.0f, 1.0f);
        else
            t = (hs > 0.0f && he >= hs) ? 1.0f : 0.0f;
        m_Hit.t = t;
        m_Hit.normal = n;
        m_Hit.point = PointAt(t) - n * r;
        return true;
    }
    // The sphere first touches the plane where its centre, moved back by r along the normal, crosses it.
    const TVector3 start = m_Start;
    const TVector3 end = m_End;
    // The ray test reads the beam's own end points, so they are shifted in place and must be put
    // back, or the edge and corner tests that follow would run on a moved beam.
    m_Start = start - n * r;
    m_End = end - n * r;
    const bool hit = RayInfo::RawTestTriangle(q0, q1, q2, n, false);
    m_Start = start;
    m_End = end;
    return hit;
}

bool BeamInfo::TestPoint(const TVector3& p)
{
    const float r = m_Radius;
    if (!IsShort()) {
        // The corner test needs the entry point whatever the caller's flags ask of sphere tests.
        const uint32_t flags = m_Flags;
        m_Flags |= INTERSECT_RECORD_HIT;
        const bool hit = RayInfo::RawTestSphere(p, r);
        m_Flags = flags;
        if (hit)
            m_Hit.point = p;
        return hit;
    }
    // For a short beam the end must lie strictly within r of the corner; touching only on the way
    // is not a hit.
    if (!((m_End - p).LengthSquared() < r * r))
        return false;
    const float t = SegmentSphereEntry(m_Start, m_End, p, r);
    m_Hit.t = t;
    m_Hit.point = p;
    m_Hit.normal = r > 0.0f ? (PointAt(t) - p) * (1.0f / r) : TVector3();
    return true;
}

bool BeamInfo::TestEdge(const TVector3& p0, const TVector3& p1)
{
    const float r = m_Radius;
    TVector3 g;
    if (m_Flags & INTERSECT_START_CONTACT) {
        ClosestPointOnSegment(g, p0, p1, m_Start);
        const TVector3 away = m_Start - g;
        if (away.LengthSquared() <= r * r) {
            m_Hit.point = m_Start;
            m_Hit.t = 0.0f;
            TVector3 n = away;
            // A centre lying exactly on the edge has no direction away from it, so the normal
            // becomes zero.
            m_Hit.normal = n.Normalize() ? n : TVector3();
            m_Hit.u = LineParameter(p0, p1, g);
            return true;
        }
    }
    if (IsShort()) {
        ClosestPointOnSegment(g, p0, p1, m_End);
        if ((g - m_End).LengthSquared() > r * r)
            return false;
        TVector3 q;
        // Takes the motion along the edge out of the sweep, so that t depends only on the approach
        // across it. For an edge along x, r = 2, start (0, 0, 2.5) and end (1, 0, 1.5), q is (1,
        // 0, 2.5) and t is 0.5.
        ClosestPointOnLine(q, m_Start, m_Start + (p1 - p0), m_End);
        const float t = SegmentSphereEntry(q, m_End, g, r);
        const TVector3 m = PointAt(t);
        TVector3 k;
        // The sphere at t may be nearest to another point of the edge than the end was, so the
        // closest point is found again.
        ClosestPointOnSegment(k, p0, p1, m);
        m_Hit.t = t;
        m_Hit.normal = r > 0.0f ? (m - k) * (1.0f / r) : TVector3();
        m_Hit.point = k;
        m_Hit.u = LineParameter(p0, p1, k);
        return true;
    }
    if (!SweepToLine(p0, p1))
        return false;
    // SweepToLine leaves the sphere's centre in the record; this replaces it with the touching
    // point on the edge.
    m_Hit.point = p0 + (p1 - p0) * m_Hit.u;
    return true;
}

bool BeamInfo::SweepToLine(const TVector3& p0, const TVector3& p1)
{
    const float r = m_Radius;
    const TVector3 d = m_End - m_Start;
    const TVector3 e = p1 - p0;
    const TVector3 w = Cross(e, d);
    const float w2 = w.LengthSquared();
    // A zero-length edge also ends here; its ends are still covered by the corner tests.
    if (w2 == 0.0f)
        return false; // parallel
    const float l = w.Dot(m_Start - p0) / w2;
    // Squared distance between the two infinite lines; beyond r the sphere can never reach the
    // edge.
    const float dist2 = w2 * l * l;
    if (dist2 > r * r)
        return false;
    const TVector3 v = Cross(w, e);
    const float f = ProjectionRatio(v, d);
    const float g = ProjectionRatio(v, p0 - m_Start);
    if (f < SWEEP_MIN_APPROACH)
        return false; // not approaching the line
    // The first term is the moment of closest approach, the second steps back by half the chord
    // through a cylinder of radius r. A beam of length 10 crossing the line squarely at 0.5 with r
    // = 3 enters at 0.5 - 0.3 = 0.2.
    const float s = g / f - std::sqrt((r * r - dist2) / v.LengthSquared()) / f;
    if (!(s >= 0.0f && s <= 1.0f))
        return false;
    const TVector3 point = PointAt(s);
    const float u = LineParameter(p0, p1, point);
    m_Hit.t = s;
    m_Hit.point = point;
    m_Hit.u = u;
    m_Hit.normal = r > 0.0f ? (point - (p0 + e * u)) * (1.0f / r) : TVector3();
    // The record is already written when a contact past the edge's ends is refused, so callers
    // must ignore it on false.
    return u >= 0.0f && u <= 1.0f;
}

bool BeamInfo::RawTestSphere(const TVector3& centre, float radius)
{
    // With radius 2 and a beam radius of 1, the centre is tested against a sphere of radius 3, and
    // the recorded point lies 2 from the target's centre.
    const float big = radius + m_Radius;
    if (IsShort()) {
        if (!((m_End - centre).LengthSquared() < big * big))
            return false;
        const float t = SegmentSphereEntry(m_Start, m_End, centre, big);
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        const TVector3 n = big > 0.0f ? (PointAt(t) - centre) * (1.0f / big) : TVector3();
        m_Hit.t = t;
        m_Hit.normal = n;
        m_Hit.point = centre + n * radius;
        return true;
    }
    if (!RayInfo::RawTestSphere(centre, big))
        return false;
    if (!(m_Flags & INTERSECT_RECORD_HIT))
        return true;
    m_Hit.point = centre + m_Hit.normal * radius;
    return true;
}
