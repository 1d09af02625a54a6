/*
 * Adds the stored force and torque to the body, or nothing without one.
 */
#include "physics/ConstantForceAccumulator.h"

#include "physics/RigidBodyState.h"

void CConstantForceAccumulator::Accumulate()
{
    if (m_Body == nullptr)
        return;
    m_Body->AddForce(m_Force);
    m_Body->AddTorque(m_Torque);
}
