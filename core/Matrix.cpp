// 3 x 3 matrix operations.
#include "core/Matrix.h"

#include "core/DebugPrintf.h"

#include <algorithm>
#include <cmath>

// Arithmetic on nine row-major floats, with vectors multiplied as rows from the left. Multiply and
// Transpose build their result in a local matrix, while the element-wise functions read and write
// the same index, so out may be an operand in either case. Invert and Orthonormalize change the
// matrix itself and return false on failure, but Invert then leaves it as it was and
// Orthonormalize leaves the identity.
TMatrix& TMatrix::Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
{
    m[0] = m00;
    m[1] = m01;
    m[2] = m02;
    m[3] = m10;
    m[4] = m11;
    m[5] = m12;
    m[6] = m20;
    m[7] = m21;
    m[8] = m22;
    return *this;
}

TMatrix& TMatrix::Copy(const TMatrix& other)
{
    *this = other;
    return *this;
}

void TMatrix::SetIdentity() { Set(1, 0, 0, 0, 1, 0, 0, 0, 1); }

TMatrix& TMatrix::Add(const TMatrix& other, TMatrix& out) const
{
    for (int i = 0; i < 9; ++i)
        out.m[i] = m[i] + other.m[i];
    return out;
}

TMatrix& TMatrix::Multiply(const TMatrix& other, TMatrix& out) const
{
    // A vector sent through the product goes through this matrix first and other second, so the
    // operand order matters.
    TMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[row * 3 + col] =
                m[row * 3] * other.m[col] + m[row * 3 + 1] * other.m[3 + col] + m[row * 3 + 2] * other.m[6 + col];
    out = r;
    return out;
}

void TMatrix::SetColumn(int i, const TVector3& v)
{
    m[i] = v.x;
    m[i + 3] = v.y;
    m[i + 6] = v.z;
}

TVector3& TMatrix::GetColumn(TVector3& out, int i) const
{
    out.Set(m[i], m[i + 3], m[i + 6]);
    return out;
}

void TMatrix::SetRow(int i, const TVector3& v)
{
    m[i * 3] = v.x;
    m[i * 3 + 1] = v.y;
    m[i * 3 + 2] = v.z;
}

TVector3& TMatrix::Transform(const TVector3& v, TVector3& out) const
{
    // The three sums are computed before Set stores any of them, which is why v and out may be one
    // object.
    out.Set(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]);
    return out;
}

TMatrix& TMatrix::Transpose(TMatrix& out) const
{
    // Writing straight into the source would overwrite m[3] with m[1] before m[3] had been read.
    TMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[col * 3 + row] = m[row * 3 + col];
    out = r;
    return out;
}

float TMatrix::Determinant() const
{
    // Expansion along the first row. A negative value means the axes form a mirrored frame, which
    // IsMirrored relies on.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void TMatrix::AddInPlace(const TMatrix& other)
{
    for (int i = 0; i < 9; ++i)
        m[i] += other.m[i];
}

TMatrix& TMatrix::Subtract(TMatrix& out, const TMatrix& other) const
{
    for (int i = 0; i < 9; ++i)
        out.m[i] = m[i] - other.m[i];
    return out;
}

void TMatrix::ScaleInPlace(float s)
{
    for (float& v : m)
        v *= s;
}

TMatrix& TMatrix::Scaled(TMatrix& out, float s) const
{
    for (int i = 0; i < 9; ++i)
        out.m[i] = m[i] * s;
    return out;
}

TVector3& TMatrix::TransformRows(TVector3& out, const TVector3& v) const
{
    // Equals Transform with the transposed matrix, so for a pure rotation it undoes Transform.
    const float x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    const float y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    const float z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
    out.Set(x, y, z);
    return out;
}

bool TMatrix::Invert()
{
    // The first row's cofactors suffice for the determinant, so a refused matrix returns before
    // anything is written. For a diagonal of 2, 4, 5: c00 = 20, d = 40 and the new m[0] is 20 / 40
    // = 0.5.
    const float c00 = Determinant2x2(m[4], m[5], m[7], m[8]);
    const float c01 = -Determinant2x2(m[3], m[5], m[6], m[8]);
    const float c02 = Determinant2x2(m[3], m[4], m[6], m[7]);
    const float d = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // The limits are absolute, so scale counts: a uniform scale of 0.005 has d = 0.000000125 and
    // is refused, although its rows are orthogonal.
    if (d >= -0.000005f && d <= 0.0000005f)
        return false;
    const float c10 = -Determinant2x2(m[1], m[2], m[7], m[8]);
    const float c11 = Determinant2x2(m[0], m[2], m[6], m[8]);
    const float c12 = -Determinant2x2(m[0], m[1], m[6], m[7]);
    const float c20 = Determinant2x2(m[1], m[2], m[4], m[5]);
    const float c21 = -Determinant2x2(m[0], m[2], m[3], m[5]);
    const float c22 = Determinant2x2(m[0], m[1], m[3], m[4]);
    const float inv = 1.0f / d;
    // The inverse is the transposed cofactor matrix over the determinant.
    Set(c00 * inv, c10 * inv, c20 * inv, c01 * inv, c11 * inv, c21 * inv, c02 * inv, c12 * inv, c22 * inv);
    return true;
}

int TMatrix::GetScaleKind(float tolerance) const
{
    const float l0 = GetRow(0).Length();
    const float l1 = GetRow(1).Length();
    const float l2 = GetRow(2).Length();
    const float hi = std::max(l0, std::max(l1, l2));
    const float lo = std::min(l0, std::min(l1, l2));
    // Tested before the spread: with tolerance 0.01, lengths 0.992 to 1.008 count as unit although
    // they differ by 0.016.
    if (std::fabs(hi - 1.0f) < tolerance && std::fabs(lo - 1.0f) < tolerance)
        return 0;
    // With tolerance 0.01, lengths 2, 2, 2 give 1 and lengths 1, 1, 1.5 give 2.
    return hi - lo >= tolerance ? 2 : 1;
}

namespace {

// Divides by the fast length estimate, or by 1 when the estimate is 0.
TVector3 DivideByApproxLength(const TVector3& v)
{
    float len = ApproxLength(v);
    // A zero vector stays zero instead of becoming NaN, and Orthonormalize tests for exactly that.
    if (len == 0.0f)
        len = 1.0f;
    return {v.x / len, v.y / len, v.z / len};
}

} // namespace

bool TMatrix::Orthonormalize()
{
    TVector3 c0, c1, c2;
    GetColumn(c0, 0);
    GetColumn(c2, 2);
    c0 = DivideByApproxLength(c0);
    // The old middle column is never read. Column 0 keeps its direction, column 1 is rebuilt at
    // right angles to columns 2 and 0, and column 2 is then rebuilt from those two. The result is
    // right-handed, so a mirrored matrix loses its mirroring.
    c1 = DivideByApproxLength(Cross(c2, c0));
    c2 = DivideByApproxLength(Cross(c0, c1));
    // Reached when column 0 or 2 is zero, or when they are parallel and their cross product
    // vanishes.
    if (c0.IsZero() || c1.IsZero() || c2.IsZero()) {
        DebugPrintf("TMatrix: Error in Orthonormalization! - resetting to identity!\n");
        SetIdentity();
        return false;
    }
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
    return true;
}

bool TMatrix::operator==(const TMatrix& o) const
{
    // Exact comparison without tolerance, so matrices that differ only by rounding are unequal.
    for (int i = 0; i < 9; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}
