// Vector operations that are not worth inlining.
#include "core/Vector3.h"

#include "core/Matrix.h"

#include <algorithm>

// Normalizes a vector in place, estimates a length without a square root, and builds a cross
// product matrix.
bool TVector3::Normalize()
{
    const float len = Length();
    if (len == 0.0f)
        return false;
    x /= len;
    y /= len;
    z /= len;
    return true;
}

// For (3, 4, 0) this gives 4 + 3 * 0.25 = 4.75, where the true length is 5.
float ApproxLength(const TVector3& v)
{
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    const float largest = std::max(ax, std::max(ay, az));
    return largest + (ax + ay + az - largest) * 0.25f;
}

TMatrix& TVector3::CrossMatrix(TMatrix& out) const
{
    out.Set(0.0f, -z, y, z, 0.0f, -x, -y, x, 0.0f);
    return out;
}
