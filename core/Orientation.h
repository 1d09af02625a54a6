// A placed frame: three axis rows (X forward, Y left, Z up) and a position.
#pragma once

#include "core/Matrix.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"

// 48 bytes: the three rows of a TMatrix, then the position. Mesh nodes, instances and saved records embed it, so it
// stays a plain record; a new frame is the identity.
class COrientation
{
public:
    TVector3 m_XAxis{1.0f, 0.0f, 0.0f};
    TVector3 m_YAxis{0.0f, 1.0f, 0.0f};
    TVector3 m_ZAxis{0.0f, 0.0f, 1.0f};
    TVector3 m_Position;

    COrientation() = default;

    void Set(const TVector3& x, const TVector3& y, const TVector3& z, const TVector3& position);
    void Assign(const COrientation& other) { *this = other; }
    void SetXAxis(const TVector3& v) { m_XAxis = v; }
    void SetYAxis(const TVector3& v) { m_YAxis = v; }
    void SetZAxis(const TVector3& v) { m_ZAxis = v; }
    // i = 0, 1, 2; other values are ignored.
    void SetAxis(int i, const TVector3& v);
    const TVector3& GetAxis(int i) const { return i == 1 ? m_YAxis : i == 2 ? m_ZAxis : m_XAxis; }
    TVector3& GetXAxis() { return m_XAxis; }
    TVector3& GetYAxis() { return m_YAxis; }
    TVector3& GetZAxis() { return m_ZAxis; }
    const TVector3& GetXAxis() const { return m_XAxis; }
    const TVector3& GetYAxis() const { return m_YAxis; }
    const TVector3& GetZAxis() const { return m_ZAxis; }
    // The axes as the rows of a 3 x 3 matrix, and back.
    TMatrix& GetMatrix(TMatrix& out) const;
    void SetMatrix(const TMatrix& m);
    void SetIdentity() { *this = COrientation(); }

    TVector3& WorldToLocal(TVector3& out, const TVector3& p) const;
    TVector3& WorldToLocalDir(TVector3& out, const TVector3& v) const;
    TVector3& LocalToWorld(TVector3& out, const TVector3& p) const;
    TVector3& LocalToWorldDir(TVector3& out, const TVector3& v) const;
    TVector3 WorldToLocal(const TVector3& p) const;
    TVector3 WorldToLocalDir(const TVector3& v) const;
    TVector3 LocalToWorld(const TVector3& p) const;
    TVector3 LocalToWorldDir(const TVector3& v) const;

    // other expressed in this frame (the inverse of Compose).
    COrientation& Relative(COrientation& out, const COrientation& other) const;
    // A child frame given in this frame's space, expressed in this frame's parent space.
    COrientation& Compose(COrientation& out, const COrientation& child) const;
    TMatrix4& ToMatrix4(TMatrix4& out) const;
    // Rows 0-2 give the axes, row 3 the position; the fourth column is ignored.
    void FromMatrix4(const TMatrix4& m);

    bool IsIdentity() const;
    bool IsNear(const COrientation& other, float distance, float axisTolerance) const;

    // Turn the axes about one of the frame's own axes; the position stays.
    void RotateAboutX(float angle);
    void RotateAboutY(float angle);
    void RotateAboutZ(float angle);
    // The rotation matrix for row vectors about a unit axis: v' = v . out.
    static TMatrix& AxisRotationMatrix(TMatrix& out, const TVector3& axis, float angle);
    void RotateAboutAxis(const TVector3& axis, float angle);
    // Turns the frame so that X points at the target; with keepLevel the result has no roll.
    void PointAt(const TVector3& target, bool keepLevel);
    // Exact unit, orthogonal axes; false (and the unit axes) when an axis collapses.
    bool Orthonormalize();
    // this = the blend of a and b at t: positions linearly, rotations through quaternions.
    void Interpolate(const COrientation& a, const COrientation& b, float t);

    bool operator==(const COrientation& o) const
    {
        return m_XAxis == o.m_XAxis && m_YAxis == o.m_YAxis && m_ZAxis == o.m_ZAxis && m_Position == o.m_Position;
    }
};
static_assert(sizeof(COrientation) == 48, "COrientation is twelve packed floats in records");
