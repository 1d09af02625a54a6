// Quaternion conversions and blending.
#include "core/Quaternion.h"

#include <cmath>

// Converts between row-vector rotation matrices and quaternions and blends two quaternions.
// FromMatrix undoes ToMatrix: differences of mirrored cells give products with w, sums give
// products of two vector parts, and each is divided by a component taken from the diagonal.
TQuaternion& TQuaternion::FromMatrix(const TMatrix& m)
{
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        const float f = 0.5f / r;
        w = r * 0.5f;
        x = f * (m(1, 2) - m(2, 1));
        y = f * (m(2, 0) - m(0, 2));
        z = f * (m(0, 1) - m(1, 0));
        return *this;
    }
    // Here w may be near zero, so the largest diagonal cell picks the divisor. A half turn about X
    // has the diagonal 1, -1, -1: i = 0, r = 2 and x = 1.
    int i = m(1, 1) > m(0, 0) ? 1 : 0;
    if (m(2, 2) > m(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    const float r = std::sqrt(m(i, i) - (m(k, k) + m(j, j)) + 1.0f);
    const float f = r == 0.0f ? 0.0f : 0.5f / r;
    float q[3];
    q[i] = r * 0.5f;
    q[j] = f * (m(i, j) + m(j, i));
    q[k] = f * (m(i, k) + m(k, i));
    w = f * (m(j, k) - m(k, j));
    x = q[0];
    y = q[1];
    z = q[2];
    return *this;
}

TQuaternion& TQuaternion::Slerp(const TQuaternion& a, const TQuaternion& b, float t)
{
    const float cosine = a.Dot(b);
    const float mag = std::fabs(cosine);
    float wa = 1.0f - t;
    float wb = t;
    // Near a cosine of 1 the sine nears zero, so the plain weights stay.
    if (1.0f - mag > 0.001f) {
        const float theta = std::acos(mag);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    // q and -q are the same rotation; the flip takes the shorter arc.
    if (cosine < 0.0f)
        wb = -wb;
    float rx = wa * a.x + wb * b.x;
    float ry = wa * a.y + wb * b.y;
    float rz = wa * a.z + wb * b.z;
    float rw = wa * a.w + wb * b.w;
    float len = std::sqrt(rx * rx + ry * ry + rz * rz + rw * rw);
    if (len == 0.0f)
        len = 1.0f;
    x = rx / len;
    y = ry / len;
    z = rz / len;
    w = rw / len;
    return *this;
}

TMatrix& TQuaternion::ToMatrix(TMatrix& out) const
{
    out.Set(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), //
            2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), //
            2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y));
    return out;
}
