// Frame operations: mappings between spaces, turning, pointing and blending.
#include "core/Orientation.h"

#include "core/DebugPrintf.h"
#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>

// Maintains a coordinate frame of three axes and a position: it maps points and directions in and
// out of the frame, chains frames, turns them and blends them. The mappings into the frame are dot
// products with the axes, which undo the outward mappings only while the axes are unit length and
// at right angles. Orthonormalize restores that state after rounding has built up. Points take the
// position into account, directions do not.
void COrientation::Set(const TVector3& x, const TVector3& y, const TVector3& z, const TVector3& position)
{
    m_XAxis = x;
    m_YAxis = y;
    m_ZAxis = z;
    m_Position = position;
}

// An index other than 0, 1 or 2 is ignored.
void COrientation::SetAxis(int i, const TVector3& v)
{
    if (i == 0)
        m_XAxis = v;
    else if (i == 1)
        m_YAxis = v;
    else if (i == 2)
        m_ZAxis = v;
}

TMatrix& COrientation::GetMatrix(TMatrix& out) const
{
    out.SetRow(0, m_XAxis);
    out.SetRow(1, m_YAxis);
    out.SetRow(2, m_ZAxis);
    return out;
}

// Takes the rows as axes and leaves the position as it was.
void COrientation::SetMatrix(const TMatrix& m)
{
    m_XAxis = m.GetRow(0);
    m_YAxis = m.GetRow(1);
    m_ZAxis = m.GetRow(2);
}

TVector3& COrientation::WorldToLocal(TVector3& out, const TVector3& p) const
{
    const TVector3 d = p - m_Position;
    out.Set(d.Dot(m_XAxis), d.Dot(m_YAxis), d.Dot(m_ZAxis));
    return out;
}

TVector3& COrientation::WorldToLocalDir(TVector3& out, const TVector3& v) const
{
    const TVector3 d = v;
    out.Set(d.Dot(m_XAxis), d.Dot(m_YAxis), d.Dot(m_ZAxis));
    return out;
}

// The sum is complete before out is written, so out may be the same vector as p.
TVector3& COrientation::LocalToWorld(TVector3& out, const TVector3& p) const
{
    const TVector3 l = p;
    out = m_Position + m_XAxis * l.x + m_YAxis * l.y + m_ZAxis * l.z;
    return out;
}

TVector3& COrientation::LocalToWorldDir(TVector3& out, const TVector3& v) const
{
    const TVector3 l = v;
    out = m_XAxis * l.x + m_YAxis * l.y + m_ZAxis * l.z;
    return out;
}

TVector3 COrientation::WorldToLocal(const TVector3& p) const
{
    TVector3 out;
    return WorldToLocal(out, p);
}

TVector3 COrientation::WorldToLocalDir(const TVector3& v) const
{
    TVector3 out;
    return WorldToLocalDir(out, v);
}

TVector3 COrientation::LocalToWorld(const TVector3& p) const
{
    TVector3 out;
    return LocalToWorld(out, p);
}

TVector3 COrientation::LocalToWorldDir(const TVector3& v) const
{
    TVector3 out;
    return LocalToWorldDir(out, v);
}

// Expresses the other frame in this one's space; Compose reverses it when this frame's axes are
// orthonormal. With unturned axes at (10, 0, 0), a frame at (12, 0, 0) gets the relative position
// (2, 0, 0). The result is built in a local frame, so out may be this frame or the other.
COrientation& COrientation::Relative(COrientation& out, const COrientation& other) const
{
    COrientation r;
    r.m_XAxis = WorldToLocalDir(other.m_XAxis);
    r.m_YAxis = WorldToLocalDir(other.m_YAxis);
    r.m_ZAxis = WorldToLocalDir(other.m_ZAxis);
    r.m_Position = WorldToLocal(other.m_Position);
    out = r;
    return out;
}

COrientation& COrientation::Compose(COrientation& out, const COrientation& child) const
{
    COrientation r;
    r.m_XAxis = LocalToWorldDir(child.m_XAxis);
    r.m_YAxis = LocalToWorldDir(child.m_YAxis);
    r.m_ZAxis = LocalToWorldDir(child.m_ZAxis);
    r.m_Position = LocalToWorld(child.m_Position);
    out = r;
    return out;
}

// Each axis fills a row and the position goes into elements 12 to 14, the layout FromMatrix4 reads
// back.
TMatrix4& COrientation::ToMatrix4(TMatrix4& out) const
{
    const TVector3* rows[4] = {&m_XAxis, &m_YAxis, &m_ZAxis, &m_Position};
    for (int r = 0; r < 4; ++r) {
        out.m[r * 4] = rows[r]->x;
        out.m[r * 4 + 1] = rows[r]->y;
        out.m[r * 4 + 2] = rows[r]->z;
        out.m[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
    return out;
}

// The fourth column is ignored, so a matrix with a projective part loses it here.
void COrientation::FromMatrix4(const TMatrix4& m)
{
    m_XAxis.Set(m.m[0], m.m[1], m.m[2]);
    m_YAxis.Set(m.m[4], m.m[5], m.m[6]);
    m_ZAxis.Set(m.m[8], m.m[9], m.m[10]);
    m_Position.Set(m.m[12], m.m[13], m.m[14]);
}

bool COrientation::IsIdentity() const { return *this == COrientation(); }

// Compares squared lengths, which avoids square roots; values exactly at the limit count as near.
// For unit axes a small axisTolerance is roughly an angle in radians.
bool COrientation::IsNear(const COrientation& other, float distance, float axisTolerance) const
{
    const float tol2 = axisTolerance * axisTolerance;
    return (m_Position - other.m_Position).LengthSquared() <= distance * distance &&
           (m_XAxis - other.m_XAxis).LengthSquared() <= tol2 && (m_YAxis - other.m_YAxis).LengthSquared() <= tol2 &&
           (m_ZAxis - other.m_ZAxis).LengthSquared() <= tol2;
}

// Turns about the frame's own Z. A quarter turn makes X the old -Y and Y the old X, so both old
// axes are copied before either is overwritten. RotateAboutY and RotateAboutX turn in the same
// sense about their axes.
void COrientation::RotateAboutZ(float angle)
{
    const float k = std::cos(angle);
    const float s = std::sin(angle);
    const TVector3 x = m_XAxis;
    const TVector3 y = m_YAxis;
    m_XAxis = x * k - y * s;
    m_YAxis = x * s + y * k;
}

void COrientation::RotateAboutY(float angle)
{
    const float k = std::cos(angle);
    const float s = std::sin(angle);
    const TVector3 x = m_XAxis;
    const TVector3 z = m_ZAxis;
    m_XAxis = x * k + z * s;
    m_ZAxis = z * k - x * s;
}

void COrientation::RotateAboutX(float angle)
{
    const float k = std::cos(angle);
    const float s = std::sin(angle);
    const TVector3 y = m_YAxis;
    const TVector3 z = m_ZAxis;
    m_YAxis = y * k - z * s;
    m_ZAxis = y * s + z * k;
}

// The axis must have unit length, as nothing here normalizes it. An axis along X takes the short
// form, where x is 1 or -1 and carries the direction of the turn.
TMatrix& COrientation::AxisRotationMatrix(TMatrix& out, const TVector3& axis, float angle)
{
    const float k = std::cos(angle);
    const float s = std::sin(angle);
    const float x = axis.x, y = axis.y, z = axis.z;
    if (y * y + z * z == 0.0f) {
        out.Set(1, 0, 0, 0, k, x * s, 0, -x * s, k);
        return out;
    }
    const float c = 1.0f - k;
    out.Set(k + x * x * c, x * y * c + z * s, x * z * c - y * s, //
            x * y * c - z * s, k + y * y * c, y * z * c + x * s, //
            x * z * c + y * s, y * z * c - x * s, k + z * z * c);
    return out;
}

void COrientation::RotateAboutAxis(const TVector3& axis, float angle)
{
    TMatrix r;
    // The matrix is finished before an axis changes, so the axis argument may be one of the
    // frame's own.
    AxisRotationMatrix(r, axis, angle);
    r.Transform(m_XAxis, m_XAxis);
    r.Transform(m_YAxis, m_YAxis);
    r.Transform(m_ZAxis, m_ZAxis);
}

void COrientation::PointAt(const TVector3& target, bool keepLevel)
{
    TVector3 d = target - m_Position;
    // Pointing at the frame's own position has no direction: the frame stays as it is in both modes.
    if (d.IsZero())
        return;
    if (keepLevel) {
        d.Normalize();
        m_XAxis = d;
        // At right angles to the direction and without a z part, so the frame's earlier roll is
        // dropped. A direction of (0.6, 0, 0.8) gives Y (0, 1, 0) and Z (-0.8, 0, 0.6).
        TVector3 y(-d.y, d.x, 0.0f);
        y.Normalize();
        m_YAxis = y;
        m_ZAxis = Cross(m_XAxis, m_YAxis);
        return;
    }
    d.Normalize();
    // Clamped: rounding can put the dot product of two unit vectors just outside [-1, 1], where acos is NaN.
    const float angle = std::acos(std::clamp(m_XAxis.Dot(d), -1.0f, 1.0f));
    if (angle == 0.0f)
        return;
    // The product runs from d to X, which reverses the axis, and the negated angle below makes up
    // for it; the two must be changed together.
    TVector3 axis = Cross(d, m_XAxis);
    if (!axis.Normalize()) {
        // Target straight behind: any axis at right angles to X gives the half turn; the frame's Z keeps it upright.
        axis = m_ZAxis;
        if (!axis.Normalize())
            return;
    }
    RotateAboutAxis(axis, -angle);
}

// X keeps its direction, Z only fixes the plane, and the old Y is discarded. Y is normalized
// before the last product so that Z comes out with unit length. Parallel X and Z leave no usable
// Y, and the axes are then reset while the position stays.
bool COrientation::Orthonormalize()
{
    m_XAxis.Normalize();
    m_YAxis = Cross(m_ZAxis, m_XAxis);
    m_YAxis.Normalize();
    m_ZAxis = Cross(m_XAxis, m_YAxis);
    if (m_XAxis.IsZero() || m_YAxis.IsZero() || m_ZAxis.IsZero()) {
        DebugPrintf("COrientation: Error in Orthonormalization! - resetting to identity!\n");
        m_XAxis.Set(1, 0, 0);
        m_YAxis.Set(0, 1, 0);
        m_ZAxis.Set(0, 0, 1);
        return false;
    }
    return true;
}

// Blends the axes through quaternions, so they stay a rotation in between, and the position along
// a straight line: from 0 to 8 at t 0.25 gives 2. Both inputs are read before this frame is
// written, so either may be this frame. The value of t is not clamped here.
void COrientation::Interpolate(const COrientation& a, const COrientation& b, float t)
{
    TMatrix ma, mb, mr;
    TQuaternion qa, qb, qr;
    qa.FromMatrix(a.GetMatrix(ma));
    qb.FromMatrix(b.GetMatrix(mb));
    qr.Slerp(qa, qb, t);
    const TVector3 position = a.m_Position + (b.m_Position - a.m_Position) * t;
    SetMatrix(qr.ToMatrix(mr));
    m_Position = position;
}
