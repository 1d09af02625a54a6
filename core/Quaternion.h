// Unit rotation quaternion, vector part first.
#pragma once

#include "core/Matrix.h"

struct TQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    TQuaternion() = default;
    constexpr TQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    // From a rotation matrix in the row-vector form (rows are the frame's axes).
    TQuaternion& FromMatrix(const TMatrix& m);
    // this = the spherical blend of a and b at t along the shorter arc, linear when the two are nearly equal.
    TQuaternion& Slerp(const TQuaternion& a, const TQuaternion& b, float t);
    TMatrix& ToMatrix(TMatrix& out) const;
    float Dot(const TQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};
static_assert(sizeof(TQuaternion) == 16, "TQuaternion is four packed floats");
