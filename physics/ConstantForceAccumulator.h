// A force and a torque added to one body every time the integrator asks.
#pragma once

#include "core/Vector3.h"
#include "physics/ForceAccumulator.h"

class CRigidBodyState;

class CConstantForceAccumulator : public CForceAccumulator
{
public:
    CRigidBodyState* m_Body = nullptr;
    TVector3 m_Force;
    TVector3 m_Torque;

    void Accumulate() override;
};
