// A line segment query from start (t = 0) to end (t = 1).
#pragma once

#include "core/GenericIntersection.h"

class RayInfo : public GenericIntersection
{
public:
    TVector3 m_Start;
    TVector3 m_End;

    RayInfo() { m_Kind = INTERSECTION_KIND_RAY; }
    RayInfo(const TVector3& start, const TVector3& end) : m_Start(start), m_End(end) { m_Kind = INTERSECTION_KIND_RAY; }
    RayInfo(const RayInfo&) = default;
    RayInfo& operator=(const RayInfo&) = default;

    // The box of start and end grown by 0.1.
    void GetBounds(TBox& out) const override;
    void GetDirection(TVector3& out) const override;
    // Where the segment enters the box (where it leaves when it starts inside); t = 0 when both ends are inside.
    bool TestBox(const TBox& box) override;
    bool TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                      bool wholeParallelogram, const TBox* box = nullptr) override;
    bool TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                            bool wholeParallelogram, const TBox* box = nullptr) override;
    bool TestSphere(const TVector3& centre, float radius) override;
    bool TestPolyhedron(CPolyhedronNode* node, const COrientation* frame) override;

    TVector3 PointAt(float t) const { return m_Start + (m_End - m_Start) * t; }

protected:
    // The tests as such: they write the record as they go, also on the way to false, and compare with nothing.
    bool RawTestBox(const TBox& box);
    bool RawTestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n,
                         bool wholeParallelogram);
    bool RawTestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& n,
                               bool wholeParallelogram);
    bool RawTestSphere(const TVector3& centre, float radius);
};
