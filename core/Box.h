// Axis-aligned box: minimum then maximum corner. The empty box has all six values zero.
#pragma once

#include "core/Vector3.h"

struct TBox
{
    TVector3 min;
    TVector3 max;

    TBox() = default;
    TBox(const TVector3& lo, const TVector3& hi) : min(lo), max(hi) {}

    // Per axis min and max of the points.
    TBox& FromPoints(const TVector3& a, const TVector3& b);
    TBox& FromCenterRadius(const TVector3& centre, float radius);
    TBox& FromTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2);
    // this = per axis min of the minima and max of the maxima.
    TBox& Union(const TBox& a, const TBox& b);
    TBox& Merge(const TBox& other) { return Union(*this, other); }
    void AddPoint(const TVector3& p);
    void Translate(const TVector3& v);
    // Every side moved out by d (in by a negative d).
    void Grow(float d);
    float Volume() const;
    // Bit 0 chooses max x, bit 1 max y, bit 2 max z.
    TVector3& GetCorner(TVector3& out, int mask) const;
    TVector3 GetCorner(int mask) const;
    TVector3 Center() const { return (min + max) * 0.5f; }
    TVector3 Size() const { return max - min; }
    // out = the common part; true only when all three of its extents are above 0.
    bool Intersect(const TBox& other, TBox& out) const;
    // On every axis other.min < this.max and other.max >= this.min (touching at this box's minimum counts).
    bool Overlaps(const TBox& other) const;
    // Inclusive on both sides of every axis.
    bool OverlapsInclusive(const TBox& other) const;
    // On every axis this.min <= other.min and this.max >= other.max.
    bool Contains(const TBox& other) const;
    bool ContainsPoint(const TVector3& p) const;
    bool IsEmpty() const { return min.IsZero() && max.IsZero(); }

    bool operator==(const TBox& o) const { return min == o.min && max == o.max; }
};
static_assert(sizeof(TBox) == 24, "TBox is six packed floats in records");
