/*
 * Solves for one force that, applied to A and reversed on B, makes both points accelerate alike.
 * Each body's response matrix is summed into a 3x3 system, whose right side is the present
 * difference in acceleration. Forces added to the bodies later are not balanced.
 */
#include "physics/BodyPairPointConstraintAccumulator.h"

#include "core/DebugPrintf.h"
#include "physics/RigidBodyState.h"

namespace {

// (1/m) E - [r]x I^-1 [r]x: the point's acceleration per unit force at it.
TMatrix PointResponse(const CRigidBodyState& s, const TVector3& r)
{
    TMatrix cross, inverse, a, b;
    r.CrossMatrix(cross);
    s.GetWorldInverseInertia(inverse);
    cross.Multiply(inverse, a);
    a.Multiply(cross, b);
    TMatrix k;
    // Without mass properties a force causes no linear acceleration.
    const float inverseMass = s.m_MassProperties ? s.m_MassProperties->inverseMass : 0.0f;
    k.Set(inverseMass, 0, 0, 0, inverseMass, 0, 0, 0, inverseMass);
    if (!s.m_RotationLocked) {
        TMatrix out;
        k.Subtract(out, b);
        return out;
    }
    return k;
}

} // namespace

void CBodyPairPointConstraintAccumulator::Accumulate()
{
    if (m_BodyA == nullptr || m_BodyB == nullptr)
        return;
    const TVector3 pa = m_BodyA->m_Frame.LocalToWorld(m_PointA);
    const TVector3 pb = m_BodyB->m_Frame.LocalToWorld(m_PointB);
    TMatrix k;
    PointResponse(*m_BodyA, pa - m_BodyA->m_Frame.m_Position)
        .Add(PointResponse(*m_BodyB, pb - m_BodyB->m_Frame.m_Position), k);
    // With two rotation-locked bodies of mass 2, k is the identity; a difference of (3, 0, 0)
    // gives that same force, and both points meet at 1.5.
    const TVector3 b =
        GetPointAcceleration(*m_BodyB, pb.x, pb.y, pb.z) - GetPointAcceleration(*m_BodyA, pa.x, pa.y, pa.z);
    const float det = k.Determinant();
    if (det == 0.0f) {
        DebugPrintf("Warning: Singularity in constraint force solver!\n");
        return;
    }
    float f[3];
    for (int i = 0; i < 3; ++i) {
        // Cramer's rule: column i replaced by b, hence the zero test on det above.
        TMatrix m = k;
        m.SetColumn(i, b);
        f[i] = m.Determinant() / det;
    }
    const TVector3 force(f[0], f[1], f[2]);
    m_BodyA->AddForceAtPoint(force, pa);
    m_BodyB->AddForceAtPoint(-force, pb);
}
