// A sphere of m_Radius swept from start to end.
#pragma once

#include "core/RayInfo.h"

// A beam is short when its radius squared exceeds its squared length; short beams are tested as a sphere around
// the end instead of a sweep.
class BeamInfo : public RayInfo
{
public:
    float m_Radius = 0.0f;

    BeamInfo() { m_Kind = INTERSECTION_KIND_BEAM; }
    BeamInfo(const TVector3& start, const TVector3& end, float radius) : RayInfo(start, end), m_Radius(radius)
    {
        m_Kind = INTERSECTION_KIND_BEAM;
    }
    BeamInfo(const BeamInfo&) = default;
    BeamInfo& operator=(const BeamInfo&) = default;

    bool IsShort() const { return m_Radius * m_Radius > (m_End - m_Start).LengthSquared(); }

    // The box of start and end grown by the radius + 0.1.
    void GetBounds(TBox& out) const override;
    bool TestBox(const TBox& box) override;
    // Beams test triangles only: wholeParallelogram is ignored.
    bool TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                      bool wholeParallelogram, const TBox* box = nullptr) override;
    bool TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                            bool wholeParallelogram, const TBox* box = nullptr) override;
    // The hit point is the contact point on the sphere's surface.
    bool TestSphere(const TVector3& centre, float radius) override;

    // The parts of the triangle test, as such: each writes the record as it goes and compares with nothing.
    bool TestTrianglePlane(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n);
    bool TestPoint(const TVector3& p);
    bool TestEdge(const TVector3& p0, const TVector3& p1);
    bool SweepToLine(const TVector3& p0, const TVector3& p1);

private:
    bool RawTestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n);
    bool RawTestSphere(const TVector3& centre, float radius);
};
