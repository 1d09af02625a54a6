// The convex hull of a point cloud as a closed triangle list, built incrementally with exact comparisons.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <vector>

// Point indices are 16 bits wide.
constexpr uint32_t CONVEX_HULL_MAX_POINTS = 65536;

// Seen from outside a, b, c run clockwise: the outward normal is (p_c - p_a) x (p_b - p_a).
struct THullTriangle
{
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    bool operator==(const THullTriangle&) const = default;
};

// Appends the hull's triangles to triangles (which the caller passes empty); false with nothing added when n < 4,
// n is above CONVEX_HULL_MAX_POINTS, or the points are all equal, on one line or in one plane.
bool ConvexHull3D(const TVector3* points, uint32_t n, std::vector<THullTriangle>& triangles);
