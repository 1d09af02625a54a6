/*
 * Turns the stretch between two anchor points, and the speed at which they part, into one force
 * along the line joining them, then applies it to A and its opposite to B.
 */
#include "physics/SpringForceAccumulator.h"

#include "physics/RigidBodyState.h"

TVector3 CSpringForceAccumulator::ComputeForce(TVector3& worldA, TVector3& worldB) const
{
    TVector3 velocityA, velocityB;
    worldA = m_BodyA ? m_BodyA->m_Frame.LocalToWorld(m_PointA) : m_PointA;
    worldB = m_BodyB ? m_BodyB->m_Frame.LocalToWorld(m_PointB) : m_PointB;
    if (m_BodyA)
        m_BodyA->GetPointVelocity(velocityA, worldA);
    if (m_BodyB)
        m_BodyB->GetPointVelocity(velocityB, worldB);
    const TVector3 d = worldB - worldA;
    const float length = ApproxLength(d);
    // Coinciding points give no direction and would divide by zero. Written this way, the test
    // also stops a NaN length.
    if (!(length > 0.0f))
        return TVector3();
    const TVector3 u = d * (1.0f / length);
    const float closing = (velocityB - velocityA).Dot(u);
    // A positive factor pulls A toward B. Length 3, rest length 2, stiffness 10, closing 1 (the
    // points are parting) and damping 2 give 10 + 2 = 12.
    return u * ((length - m_RestLength) * m_Stiffness + closing * m_Damping);
}

void CSpringForceAccumulator::Accumulate()
{
    if (m_BodyA == nullptr && m_BodyB == nullptr)
        return;
    TVector3 a, b;
    const TVector3 f = ComputeForce(a, b);
    if (m_BodyA)
        m_BodyA->AddForceAtPoint(f, a);
    if (m_BodyB)
        m_BodyB->AddForceAtPoint(-f, b);
}
