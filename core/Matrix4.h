// 4 x 4 matrix of floats, row-major: rows 0-2 are the axes (0 in the fourth column), row 3 the translation with 1.
#pragma once

#include "core/Vector3.h"

struct TMatrix4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }

    // Clears the matrix and writes v on the diagonal (1 gives the identity).
    void SetDiagonal(float v);
    void SetIdentity() { SetDiagonal(1.0f); }
    // out = this . other; out may be either operand.
    TMatrix4& Multiply(const TMatrix4& other, TMatrix4& out) const;
    TVector3 GetTranslation() const { return {m[12], m[13], m[14]}; }
    void SetTranslation(const TVector3& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }

    TMatrix4 operator*(const TMatrix4& o) const
    {
        TMatrix4 out;
        return Multiply(o, out);
    }
};
static_assert(sizeof(TMatrix4) == 64, "TMatrix4 is sixteen packed floats");
