// 3 x 3 matrix of floats, row-major; as a rotation its rows are a frame's X, Y and Z axes.
#pragma once

#include "core/Vector3.h"

// Row vectors throughout: v' = v . M. Embedded in file records and frames, so it stays a plain record.
struct TMatrix
{
    // m00, m01, m02, m10, m11, m12, m20, m21, m22.
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& operator()(int row, int col) { return m[row * 3 + col]; }
    float operator()(int row, int col) const { return m[row * 3 + col]; }

    TMatrix& Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    TMatrix& Copy(const TMatrix& other);
    void SetIdentity();
    TMatrix& Add(const TMatrix& other, TMatrix& out) const;
    // out = this . other; out may be either operand.
    TMatrix& Multiply(const TMatrix& other, TMatrix& out) const;
    // Column i (0-2) is elements i, i + 3, i + 6.
    void SetColumn(int i, const TVector3& v);
    TVector3& GetColumn(TVector3& out, int i) const;
    void SetRow(int i, const TVector3& v);
    TVector3 GetRow(int i) const { return {m[i * 3], m[i * 3 + 1], m[i * 3 + 2]}; }
    // out = v . this (out may be v).
    TVector3& Transform(const TVector3& v, TVector3& out) const;
    TMatrix& Transpose(TMatrix& out) const;
    float Determinant() const;
    // Element-wise arithmetic for the physics' inertia tensors.
    void AddInPlace(const TMatrix& other);
    TMatrix& Subtract(TMatrix& out, const TMatrix& other) const;
    void ScaleInPlace(float s);
    TMatrix& Scaled(TMatrix& out, float s) const;
    // out = this x v as a column (each row dotted with v); out may be v.
    TVector3& TransformRows(TVector3& out, const TVector3& v) const;
    // In place by cofactors; false and the matrix unchanged when the determinant d has -0.000005 <= d <= 0.0000005
    // (the lower bound ten times the upper, which is how the physics has always refused near-singular tensors).
    bool Invert();
    bool IsMirrored() const { return Determinant() < 0.0f; }
    // 0 all rows of unit length, 1 a uniform scale, 2 a non-uniform scale (within the tolerance).
    int GetScaleKind(float tolerance) const;
    // Makes the columns orthogonal and near unit length (the length is the fast estimate); false after a reset to
    // the identity.
    bool Orthonormalize();

    TMatrix operator*(const TMatrix& o) const
    {
        TMatrix out;
        return Multiply(o, out);
    }
    bool operator==(const TMatrix& o) const;
};
// The determinant of the 2 x 2 minor [a b; c d].
inline float Determinant2x2(float a, float b, float c, float d) { return a * d - b * c; }

static_assert(sizeof(TMatrix) == 36, "TMatrix is nine packed floats in records and frames");
