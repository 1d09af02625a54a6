// Free geometric helpers, frame blends and random draws.
#include "core/MathUtil.h"

#include "core/Quaternion.h"
#include "core/Random.h"

#include <algorithm>
#include <cmath>

// Small stateless helpers: distances, projections and crossings, blends of 4 x 4 matrices, and
// random draws. Functions with an out parameter write the result there, and those that return a
// reference return that same object. Zero-length and parallel inputs are tested before dividing
// and get a fixed answer. Both matrix blends go through BlendRotation4 and differ only in the
// translation they add. The random functions advance GameRand(), so how many draws they make, and
// in which order, decides what later callers receive.
float ClampFloat(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return v;
}

bool IsBetween(float value, float a, float b)
{
    return a <= b ? (value >= a && value <= b) : (value >= b && value <= a);
}

float PlaneDistance(const TVector3& p, const TVector4& plane)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

TVector3& ParallelogramPoint(TVector3& out, const TVector2& uv, const TVector3& p0, const TVector3& p1,
                             const TVector3& p2)
{
    out = p0 + (p1 - p0) * uv.x + (p2 - p0) * uv.y;
    return out;
}

float AngleBetween(const TVector3& u, const TVector3& v)
{
    const float g = u.Length() * v.Length();
    if (g == 0.0f)
        return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN; the
    // clamp prevents that.
    return std::acos(std::clamp(u.Dot(v) / g, -1.0f, 1.0f));
}

float MaxAxisAngle(const COrientation& a, const COrientation& b)
{
    float best = 0.0f;
    // The dot products are used as cosines without dividing by lengths, so both frames need unit
    // axes. A quarter turn about Z moves X and Y by pi/2 and Z by 0, giving pi/2.
    for (int i = 0; i < 3; ++i)
        best = std::max(best, std::acos(std::clamp(a.GetAxis(i).Dot(b.GetAxis(i)), -1.0f, 1.0f)));
    return best;
}

float LineParameter(const TVector3& a, const TVector3& b, const TVector3& p)
{
    const TVector3 d = b - a;
    const float len2 = d.LengthSquared();
    if (len2 == 0.0f)
        return 0.0f;
    // With a = (0,0,0), b = (4,0,0) and p = (6,1,0) this is 24 / 16 = 1.5, a point beyond b.
    return d.Dot(p - a) / len2;
}

float ProjectionRatio(const TVector3& d, const TVector3& v)
{
    const float len2 = d.LengthSquared();
    if (len2 == 0.0f)
        return 0.0f;
    return d.Dot(v) / len2;
}

TVector3& ClosestPointOnLine(TVector3& out, const TVector3& a, const TVector3& b, const TVector3& p)
{
    // The parameter is not limited to 0..1, so the point may lie past either end; when a equals b
    // it is 0 and the result is a.
    const float t = LineParameter(a, b, p);
    out = a + (b - a) * t;
    return out;
}

TVector3& ClosestPointOnSegment(TVector3& out, const TVector3& a, const TVector3& b, const TVector3& p)
{
    const TVector3 ab = b - a;
    const float along = (p - a).Dot(ab);
    // p lies behind a, or the segment has no length. The negated test also sends NaN here.
    if (!(along > 0.0f)) {
        out = a;
        return out;
    }
    // The same test seen from b: the projection falls at or past the far end.
    if (!((p - b).Dot(a - b) > 0.0f)) {
        out = b;
        return out;
    }
    const float len2 = ab.LengthSquared();
    const float t = len2 == 0.0f ? 0.0f : along / len2;
    // Only projections strictly inside the segment get here. For a = (0,0,0), b = (4,0,0), p =
    // (1,3,0): along = 4, t = 4 / 16 = 0.25, point (1,0,0).
    out = a + ab * t;
    return out;
}

TVector2& ClosestPointOnSegment2D(TVector2& out, const TVector2& a, const TVector2& b, const TVector2& p)
{
    // Same steps as the 3D version: the two end tests first, then the projection, so t needs no
    // clamp.
    const TVector2 ab = b - a;
    const float along = (p - a).Dot(ab);
    if (!(along > 0.0f)) {
        out = a;
        return out;
    }
    if (!((p - b).Dot(a - b) > 0.0f)) {
        out = b;
        return out;
    }
    const float len2 = ab.LengthSquared();
    const float t = len2 == 0.0f ? 0.0f : along / len2;
    out = a + ab * t;
    return out;
}

bool PointInTriangle(const TVector3& p, const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n)
{
    // Each cross product lies in the triangle's plane at right angles to an edge, so the dot
    // product tells on which side of that edge p is. The height of p along n drops out.
    const float d1 = (p - q0).Dot(Cross(q1 - q0, n));
    const float d2 = (p - q1).Dot(Cross(q2 - q1, n));
    const float d3 = (p - q2).Dot(Cross(q0 - q2, n));
    const bool allNonNegative = d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f;
    const bool noneAbove = !(d1 > 0.0f) && !(d2 > 0.0f) && !(d3 > 0.0f);
    // Which sign means inside depends on the winding and on the direction of n, so three equal
    // signs of either kind are accepted.
    return allNonNegative || noneAbove;
}

bool IsClockwise2D(float x0, float y0, float x1, float y1, float x2, float y2)
{
    // Clockwise as seen with y pointing up: (0,0), (0,1), (1,0) gives 0 - 1 = -1, hence true.
    // Points on one line give 0 and false.
    return (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) < 0.0f;
}

bool SegmentsCross2D(const TVector2& p0, const TVector2& p1, const TVector2& q0, const TVector2& q1, TVector2& out,
                     float& s, float& t)
{
    const TVector2 dp = p1 - p0;
    // Reversed on purpose: p0 + dp * s = q0 + (q1 - q0) * t then becomes dp * s + dq * t = q0 -
    // p0, which Cramer's rule solves with d as the determinant.
    const TVector2 dq = q0 - q1;
    const float d = dp.x * dq.y - dp.y * dq.x;
    // Overlapping segments on one line end here too, and out is left untouched.
    if (d == 0.0f) {
        s = MATH_NO_HIT;
        t = MATH_NO_HIT;
        return false;
    }
    const TVector2 e = q0 - p0;
    s = (dq.y * e.x - dq.x * e.y) / d;
    t = (dp.x * e.y - dp.y * e.x) / d;
    // Written even when the lines meet outside the segments, so check the return value first. For
    // (0,0)-(2,0) and (1,-1)-(1,1), d = -4, s = t = 0.5 and out = (1,0).
    out = p0 + dp * s;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

float SegmentSphereEntry(const TVector3& start, const TVector3& end, const TVector3& centre, float radius)
{
    const TVector3 d = end - start;
    const float len2 = d.LengthSquared();
    const float r2 = radius * radius;
    if (len2 == 0.0f)
        return (centre - start).LengthSquared() <= r2 ? 0.0f : MATH_NO_HIT;
    // Parameter of the point on the line closest to the centre.
    const float t0 = d.Dot(centre - start) / len2;
    const TVector3 q = start + d * t0;
    // Squared half chord: what remains of the squared radius after the squared distance from
    // centre to line. Negative means the line misses the sphere.
    const float h = r2 - (q - centre).LengthSquared();
    if (h < 0.0f)
        return MATH_NO_HIT;
    // Dividing by len2 turns the half chord into segment parameter units. For a segment from 0 to
    // 10 on x, centre at 5 and radius 2: 0.5 - sqrt(4 / 100) = 0.3.
    const float t = t0 - std::sqrt(h / len2);
    if (t < 0.0f)
        return 0.0f;
    return std::min(t, 1.0f);
}

COrientation& ComposeFrames(const COrientation& frame, const TMatrix& localAxes, const TVector3& localOffset,
                            COrientation& out)
{
    COrientation child;
    child.SetMatrix(localAxes);
    child.m_Position = localOffset;
    return frame.Compose(out, child);
}

COrientation& ComposeFrames(const COrientation& frame, const COrientation& child, COrientation& out)
{
    return frame.Compose(out, child);
}

TVector4 TransformPoint4(const TVector4& p, const TMatrix4& m)
{
    TVector4 out;
    // Row vector times matrix, so the translation in elements 12 to 14 is scaled by w; with w = 0
    // it has no effect.
    out.x = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + p.w * m.m[12];
    out.y = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + p.w * m.m[13];
    out.z = p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + p.w * m.m[14];
    out.w = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + p.w * m.m[15];
    return out;
}

TVector3 TransformPoint4(const TVector3& p, const TMatrix4& m)
{
    const TVector4 r = TransformPoint4(TVector4(p.x, p.y, p.z, 1.0f), m);
    return {r.x, r.y, r.z};
}

namespace {

TMatrix Upper3x3(const TMatrix4& m)
{
    TMatrix r;
    r.Set(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]);
    return r;
}

// Writes the blended rotation of a and b into the upper 3 x 3 of out, zeroes the fourth column and sets m33 = 1.
void BlendRotation4(TMatrix4& out, const TMatrix4& a, const TMatrix4& b, float t)
{
    // Both rotations are converted before out is written, so out may be a or b.
    TQuaternion qa, qb, qr;
    qa.FromMatrix(Upper3x3(a));
    qb.FromMatrix(Upper3x3(b));
    qr.Slerp(qa, qb, t);
    TMatrix r;
    qr.ToMatrix(r);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            out.m[row * 4 + col] = r.m[row * 3 + col];
        out.m[row * 4 + 3] = 0.0f;
    }
    // Elements 12 to 14 are not written here; each caller has to set the translation afterwards.
    out.m[15] = 1.0f;
}

} // namespace

TMatrix4& InterpolateMatrix4(TMatrix4& out, const TMatrix4& a, const TMatrix4& b, float t)
{
    const TVector3 ta = a.GetTranslation();
    const TVector3 translation = ta + (b.GetTranslation() - ta) * t;
    BlendRotation4(out, a, b, t);
    out.SetTranslation(translation);
    return out;
}

TMatrix4& InterpolateRotation4(TMatrix4& out, const TMatrix4& a, const TMatrix4& b, float t)
{
    const TVector3 translation = b.GetTranslation();
    BlendRotation4(out, a, b, t);
    out.SetTranslation(translation);
    return out;
}

double RandomRange(int a, int b)
{
    // Also keeps the modulo below from dividing by zero.
    if (a == b)
        return a;
    // In 64 bits: b - a of two far-apart ints does not fit an int.
    const int64_t span = static_cast<int64_t>(b) - a;
    // For a < b the upper bound is excluded and the value is whole: (2, 5) with a draw of 7 gives
    // 2 + 7 % 3 = 3.
    return static_cast<double>(a + GameRand() % span);
}

double RandomSymmetric(double x)
{
    const int sign = GameRand();
    const int r = GameRand();
    // x is a double, so the product and the division are done in floating point and no fraction is
    // lost.
    const double magnitude = x * r / GAME_RAND_MAX;
    return (sign & 1) ? magnitude : -magnitude;
}

TVector3& RandomDirection(TVector3& out)
{
    const float phi = (static_cast<float>(GameRand()) / GAME_RAND_MAX) * 6.2831855f;
    // An even height in [-1, 1] with an even angle spreads directions evenly over the sphere; two
    // even angles would crowd them at the poles.
    const float z = (static_cast<float>(GameRand()) / GAME_RAND_MAX) * 2.0f - 1.0f;
    // Radius of the circle at height z; the max keeps a rounding error from giving sqrt a negative
    // number.
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    out.Set(s * std::cos(phi), s * std::sin(phi), z);
    return out;
}
