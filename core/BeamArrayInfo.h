// A bundle of beams tested together: a primitive is tried against every beam whose box reaches it, nearest wins.
#pragma once

#include "core/BeamInfo.h"
#include "core/GenericIntersection.h"

#include <vector>

// Runs one stored primitive against a given beam; the visitors live on the stack of one beam-array test.
class BeamIntersectedObject
{
public:
    virtual ~BeamIntersectedObject() = default;
    virtual bool Intersect(BeamInfo& beam) = 0;
};

class BeamBoxIntersector : public BeamIntersectedObject
{
public:
    explicit BeamBoxIntersector(const TBox& box) : m_Box(box) {}
    bool Intersect(BeamInfo& beam) override { return beam.TestBox(m_Box); }
    TBox m_Box;
};

class BeamPolyIntersector : public BeamIntersectedObject
{
public:
    BeamPolyIntersector(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal)
        : m_Q0(q0), m_Q1(q1), m_Q2(q2), m_Normal(normal)
    {}
    bool Intersect(BeamInfo& beam) override { return beam.TestTriangle(m_Q0, m_Q1, m_Q2, m_Normal, false); }
    TVector3 m_Q0, m_Q1, m_Q2, m_Normal;
};

class BeamPoly2SidedIntersector : public BeamPolyIntersector
{
public:
    using BeamPolyIntersector::BeamPolyIntersector;
    bool Intersect(BeamInfo& beam) override { return beam.TestTriangle2Sided(m_Q0, m_Q1, m_Q2, m_Normal, false); }
};

class BeamSphereIntersector : public BeamIntersectedObject
{
public:
    BeamSphereIntersector(const TVector3& centre, float radius) : m_Centre(centre), m_Radius(radius) {}
    bool Intersect(BeamInfo& beam) override { return beam.TestSphere(m_Centre, m_Radius); }
    TVector3 m_Centre;
    float m_Radius;
};

// The physics fills m_Beams and the parallel m_Boxes (each beam's bounds). Every beam runs with the array's flags
// (without INTERSECT_SHARED_INSTANCE), so flags set on the array, such as INTERSECT_START_CONTACT, reach the beams.
class BeamArrayInfo : public GenericIntersection
{
public:
    std::vector<BeamInfo> m_Beams;
    std::vector<TBox> m_Boxes;

    BeamArrayInfo() { m_Kind = INTERSECTION_KIND_BEAM_ARRAY; }

    // Makes n beams and boxes (the physics then fills them).
    void Resize(int n);
    // The union of all beam boxes.
    void GetBounds(TBox& out) const override;
    // The first beam's end - start.
    void GetDirection(TVector3& out) const override;
    bool TestBox(const TBox& box) override;
    // box, when given, is the triangle's box; otherwise it is computed.
    bool TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                      bool wholeParallelogram, const TBox* box = nullptr) override;
    bool TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                            bool wholeParallelogram, const TBox* box = nullptr) override;
    bool TestSphere(const TVector3& centre, float radius) override;
    bool TestPolyhedron(CPolyhedronNode* node, const COrientation* frame) override;

    // Runs the visitor on every beam whose box overlaps the primitive's box; among equal hits the first beam stays.
    bool FindNearest(BeamIntersectedObject& visitor, const TBox& primitiveBox);
};
