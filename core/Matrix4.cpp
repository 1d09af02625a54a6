// 4 x 4 matrix operations.
#include "core/Matrix4.h"

// Fills and multiplies row-major 4 x 4 matrices.
void TMatrix4::SetDiagonal(float v)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = m[5] = m[10] = m[15] = v;
}

TMatrix4& TMatrix4::Multiply(const TMatrix4& other, TMatrix4& out) const
{
    // Built apart from out, since an operand that is also out is still being read. This matrix
    // applies first, other second.
    TMatrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = m[row * 4] * other.m[col] + m[row * 4 + 1] * other.m[4 + col] +
                                 m[row * 4 + 2] * other.m[8 + col] + m[row * 4 + 3] * other.m[12 + col];
    out = r;
    return out;
}
