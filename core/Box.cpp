// Box operations.
#include "core/Box.h"

#include <algorithm>

namespace {

// Builds, combines and compares axis-aligned boxes one axis at a time, using plain component
// minima and maxima. Nothing here puts an inverted box right, so callers keep min at or below max.
// The comparisons differ in how they treat touching faces, so they are not interchangeable.
TVector3 MinOf(const TVector3& a, const TVector3& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

TVector3 MaxOf(const TVector3& a, const TVector3& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

} // namespace

TBox& TBox::FromPoints(const TVector3& a, const TVector3& b)
{
    min = MinOf(a, b);
    max = MaxOf(a, b);
    return *this;
}

TBox& TBox::FromCenterRadius(const TVector3& centre, float radius)
{
    const TVector3 r(radius, radius, radius);
    min = centre - r;
    max = centre + r;
    return *this;
}

TBox& TBox::FromTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2)
{
    min = MinOf(q0, MinOf(q1, q2));
    max = MaxOf(q0, MaxOf(q1, q2));
    return *this;
}

TBox& TBox::Union(const TBox& a, const TBox& b)
{
    // Both corners are computed before either is stored, because a or b may be this box, as in
    // Merge.
    const TVector3 lo = MinOf(a.min, b.min);
    const TVector3 hi = MaxOf(a.max, b.max);
    min = lo;
    max = hi;
    return *this;
}

void TBox::AddPoint(const TVector3& p)
{
    // A default box already holds the origin, so start from a real point to get tight bounds.
    min = MinOf(min, p);
    max = MaxOf(max, p);
}

void TBox::Translate(const TVector3& v)
{
    min += v;
    max += v;
}

void TBox::Grow(float d)
{
    // A negative d larger than half an extent turns the box inside out on that axis.
    const TVector3 g(d, d, d);
    min -= g;
    max += g;
}

float TBox::Volume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }

TVector3& TBox::GetCorner(TVector3& out, int mask) const
{
    // Mask 5, for example, gives max x, min y and max z.
    out.Set(mask & 1 ? max.x : min.x, mask & 2 ? max.y : min.y, mask & 4 ? max.z : min.z);
    return out;
}

TVector3 TBox::GetCorner(int mask) const
{
    TVector3 out;
    return GetCorner(out, mask);
}

bool TBox::Intersect(const TBox& other, TBox& out) const
{
    const TVector3 lo = MaxOf(min, other.min);
    const TVector3 hi = MinOf(max, other.max);
    // The result is written even when the boxes are apart, and then its min exceeds its max on
    // some axis. Boxes that merely touch return false.
    out.min = lo;
    out.max = hi;
    return hi.x - lo.x > 0.0f && hi.y - lo.y > 0.0f && hi.z - lo.z > 0.0f;
}

bool TBox::Overlaps(const TBox& other) const
{
    // Not symmetric: on one axis, 0 to 1 does not overlap 1 to 2, but 1 to 2 overlaps 0 to 1.
    return other.min.x < max.x && other.max.x >= min.x && other.min.y < max.y && other.max.y >= min.y &&
           other.min.z < max.z && other.max.z >= min.z;
}

bool TBox::OverlapsInclusive(const TBox& other) const
{
    // Here 0 to 1 and 1 to 2 overlap whichever box is asked.
    return other.min.x <= max.x && other.max.x >= min.x && other.min.y <= max.y && other.max.y >= min.y &&
           other.min.z <= max.z && other.max.z >= min.z;
}

bool TBox::Contains(const TBox& other) const
{
    return min.x <= other.min.x && max.x >= other.max.x && min.y <= other.min.y && max.y >= other.max.y &&
           min.z <= other.min.z && max.z >= other.max.z;
}

bool TBox::ContainsPoint(const TVector3& p) const
{
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}
