// A damped spring between a point of each of two bodies (either may be a fixed world point). Its length is the
// fast length (largest component + a quarter of the others), as every length of the physics' force rules is.
#pragma once

#include "core/Vector3.h"
#include "physics/ForceAccumulator.h"

class CRigidBodyState;

class CSpringForceAccumulator : public CForceAccumulator
{
public:
    // Null: the point is a world point.
    CRigidBodyState* m_BodyA = nullptr;
    CRigidBodyState* m_BodyB = nullptr;
    // In the body's space, or world points without a body.
    TVector3 m_PointA;
    TVector3 m_PointB;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    float m_RestLength = 0.0f;

    void Accumulate() override;
    // The force on A (B gets its opposite) in the bodies' current states.
    TVector3 ComputeForce(TVector3& worldA, TVector3& worldB) const;
};
