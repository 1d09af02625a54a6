// Holds a point of one body to a point of another: adds the force pair that gives both points the same
// acceleration under the forces accumulated so far.
#pragma once

#include "core/Vector3.h"
#include "physics/ForceAccumulator.h"

class CRigidBodyState;

class CBodyPairPointConstraintAccumulator : public CForceAccumulator
{
public:
    CRigidBodyState* m_BodyA = nullptr;
    CRigidBodyState* m_BodyB = nullptr;
    // Body space of A and of B.
    TVector3 m_PointA;
    TVector3 m_PointB;

    // A singular system adds nothing, with a debug line.
    void Accumulate() override;
};
