// Rigid-body state operations and the integrators.
#include "physics/RigidBodyState.h"

#include "physics/ForceAccumulator.h"

#include <vector>

// Holds the motion of a rigid body and advances it. Angular momentum is the leading quantity:
// impulses and torques change it, and UpdateAngularVelocity then derives the spin from it and the
// current rotation. Forces gather in m_Force and m_Torque until ApplyForces uses them, and they
// stay there until ClearForces. Moving takes two calls, PredictFrame and then
// CommitPredictedFrame. IntegrateBodiesRK4 drives these steps for all its bodies stage by stage,
// then puts the start frames back and leaves only new velocities and momenta.
void CRigidBodyState::Init(const COrientation& frame, const TVector3& velocity, const TVector3& angularVelocity,
                           const MassProperties* massProperties, const PhysicsMaterial* material, bool rotationLocked)
{
    m_Frame = frame;
    m_Velocity = velocity;
    m_MassProperties = massProperties;
    m_Material = material;
    m_RotationLocked = rotationLocked;
    if (rotationLocked) {
        m_AngularVelocity = TVector3();
        m_AngularMomentum = TVector3();
    } else {
        m_AngularVelocity = angularVelocity;
        TMatrix inertia;
        // The inertia is taken through m_Frame and m_MassProperties, so both must be set before
        // this line.
        GetWorldInertia(inertia).TransformRows(m_AngularMomentum, angularVelocity);
    }
    ClearForces();
}

void CRigidBodyState::SetBreakLooseImpulse(float impulse)
{
    m_BreakLooseImpulse = impulse;
    // Zero or a negative impulse leaves the body free. The flag is only recorded: ApplyForces and
    // the integrator do not look at it.
    m_Fixed = impulse > 0.0f;
}

// Velocity and momentum change at once, but the frame does not jump: it waits in m_TargetFrame
// until PredictFrame starts from it and CommitPredictedFrame makes the result current.
void CRigidBodyState::SetNetworkTarget(const TRigidBodySnapshot& state)
{
    m_Velocity = state.velocity;
    m_AngularMomentum = state.angularMomentum;
    UpdateAngularVelocity();
    m_TargetFrame = state.frame;
    m_TargetSet = 1;
}

void CRigidBodyState::SetRotationLocked(bool locked)
{
    m_RotationLocked = locked;
    // The old spin is discarded, not stored, so a body that is unlocked later starts without
    // rotation.
    if (locked) {
        m_AngularVelocity = TVector3();
        m_AngularMomentum = TVector3();
    }
}

TMatrix& CRigidBodyState::GetRotationTransposed(TMatrix& out) const
{
    TMatrix r;
    return m_Frame.GetMatrix(r).Transpose(out);
}

TMatrix& CRigidBodyState::GetWorldInverseInertia(TMatrix& out) const
{
    // Without mass properties the zero matrix means no torque can turn the body, matching the
    // inverse mass of 0 used for forces.
    if (!m_MassProperties) {
        out.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
        return out;
    }
    TMatrix r, rt, left;
    m_Frame.GetMatrix(r);
    r.Transpose(rt);
    rt.Multiply(m_MassProperties->inverseInertia, left);
    return left.Multiply(r, out);
}

TMatrix& CRigidBodyState::GetWorldInertia(TMatrix& out) const
{
    if (!m_MassProperties) {
        out.Set(0, 0, 0, 0, 0, 0, 0, 0, 0);
        return out;
    }
    TMatrix r, rt, left;
    m_Frame.GetMatrix(r);
    r.Transpose(rt);
    rt.Multiply(m_MassProperties->inertia, left);
    return left.Multiply(r, out);
}

// Call this after changing the momentum or the rotation, or m_AngularVelocity goes stale.
void CRigidBodyState::UpdateAngularVelocity()
{
    if (m_RotationLocked) {
        m_AngularVelocity = TVector3();
        return;
    }
    if (!m_MassProperties) {
        m_AngularVelocity = TVector3();
        return;
    }
    // R^T (I^-1 (R L)) as three products with a vector rather than two with matrices.
    TMatrix r;
    m_Frame.GetMatrix(r);
    TVector3 body, scaled;
    // Example: body axes (0,1,0), (-1,0,0), (0,0,1), inverse inertia diagonal 1, 2, 4 and L =
    // (3,0,0). In the body frame L is (0,-3,0), scaled it is (0,-6,0), and back in the world the
    // spin is (6,0,0).
    r.TransformRows(body, m_AngularMomentum);
    m_MassProperties->inverseInertia.TransformRows(scaled, body);
    r.Transform(scaled, m_AngularVelocity);
}

void CRigidBodyState::ClearForces()
{
    m_Force = TVector3();
    m_Torque = TVector3();
}

void CRigidBodyState::AddForce(const TVector3& force) { m_Force += force; }

void CRigidBodyState::AddForceAtPoint(const TVector3& force, const TVector3& point)
{
    // The lever arm runs from the centre of mass, so a force through it gives no torque. An arm of
    // (1,0,0) with force (0,0,5) adds a torque of (0,-5,0).
    if (!m_RotationLocked)
        m_Torque += Cross(point - m_Frame.m_Position, force);
    m_Force += force;
}

void CRigidBodyState::AddTorque(const TVector3& torque)
{
    if (!m_RotationLocked)
        m_Torque += torque;
}

TVector3& CRigidBodyState::GetPointVelocity(TVector3& out, const TVector3& point) const
{
    if (m_RotationLocked)
        out = m_Velocity;
    else
        out = m_Velocity + Cross(m_AngularVelocity, point - m_Frame.m_Position);
    return out;
}

void CRigidBodyState::ApplyImpulse(const TVector3& impulse) { m_Velocity += impulse * InverseMass(); }

void CRigidBodyState::ApplyImpulseAtPoint(const TVector3& impulse, const TVector3& point)
{
    m_Velocity += impulse * InverseMass();
    if (m_RotationLocked)
        return;
    // The momentum is changed first and the spin derived from it; adding to the spin directly
    // would be lost at the next update.
    m_AngularMomentum += Cross(point - m_Frame.m_Position, impulse);
    UpdateAngularVelocity();
}

void CRigidBodyState::ApplyAngularImpulse(const TVector3& deltaL)
{
    if (m_RotationLocked)
        return;
    m_AngularMomentum += deltaL;
    UpdateAngularVelocity();
}

// The forces are not cleared here, so a second call applies them again.
void CRigidBodyState::ApplyForces(float dt)
{
    m_Velocity += m_Force * (InverseMass() * dt);
    if (m_RotationLocked)
        return;
    m_AngularMomentum += m_Torque * dt;
    UpdateAngularVelocity();
}

void CRigidBodyState::PredictFrame(float dt)
{
    const COrientation& base = m_TargetSet ? m_TargetFrame : m_Frame;
    m_PredictedFrame = base;
    m_PredictedFrame.m_Position = base.m_Position + m_Velocity * dt;
    if (!m_RotationLocked) {
        for (int i = 0; i < 3; ++i) {
            const TVector3& a = base.GetAxis(i);
            // This first-order turn lengthens the axis: spin (0,0,1) over 0.1 takes (1,0,0) to
            // (1,0.1,0), about 1.005 long. Orthonormalize below restores unit, perpendicular axes.
            m_PredictedFrame.SetAxis(i, a + Cross(m_AngularVelocity, a) * dt);
        }
    }
    m_PredictedFrame.Orthonormalize();
}

void CRigidBodyState::CommitPredictedFrame()
{
    m_Frame = m_PredictedFrame;
    // A target serves for one move; later predictions start from m_Frame again.
    m_TargetSet = 0;
}

// The spin is not part of a snapshot, so UpdateAngularVelocity must follow, as it does at the end
// of the integrator.
void CRigidBodyState::CopyFrom(const TRigidBodySnapshot& snapshot)
{
    m_Frame = snapshot.frame;
    m_Velocity = snapshot.velocity;
    m_AngularMomentum = snapshot.angularMomentum;
}

TRigidBodySnapshot CRigidBodyState::GetSnapshot() const { return {m_Frame, m_Velocity, m_AngularMomentum}; }

// Reads the forces gathered so far, so call it after they are added and before they are cleared.
// The last term points inwards: spin (0,0,2) at r = (1,0,0) gives (-4,0,0).
TVector3 GetPointAcceleration(const CRigidBodyState& state, float x, float y, float z)
{
    const TVector3 r = TVector3(x, y, z) - state.m_Frame.m_Position;
    const float inverseMass = state.m_MassProperties ? state.m_MassProperties->inverseMass : 0.0f;
    TMatrix inverse;
    TVector3 alpha;
    state.GetWorldInverseInertia(inverse).TransformRows(
        alpha, state.m_Torque - Cross(state.m_AngularVelocity, state.m_AngularMomentum));
    const TVector3& w = state.m_AngularVelocity;
    return state.m_Force * inverseMass + Cross(alpha, r) + Cross(w, Cross(w, r));
}

namespace {

void AccumulateAll(std::span<CForceAccumulator* const> accumulators)
{
    for (CForceAccumulator* a : accumulators)
        a->Accumulate();
}

// One stage's velocity and momentum change from the body's current forces over h.
void StepVelocities(CRigidBodyState& body, float h) { body.ApplyForces(h); }

// The body placed halfway between the start and a stage's end, for the next stage's forces.
void SetMidpoint(CRigidBodyState& body, const TRigidBodySnapshot& start, const TRigidBodySnapshot& end)
{
    // The previous stage's forces must go before the accumulators run again. The spin is derived
    // last, since it needs both the halfway rotation and the halfway momentum.
    body.ClearForces();
    body.m_Frame.Interpolate(start.frame, end.frame, 0.5f);
    body.m_Velocity = (start.velocity + end.velocity) * 0.5f;
    body.m_AngularMomentum = (start.angularMomentum + end.angularMomentum) * 0.5f;
    body.UpdateAngularVelocity();
    body.m_TargetSet = 0;
}

// Adds weight x the stage's change of velocity and momentum to the result.
void AddChange(TRigidBodySnapshot& result, const CRigidBodyState& body, const TVector3& velocityBefore,
               const TVector3& momentumBefore, float weight)
{
    result.velocity += (body.m_Velocity - velocityBefore) * weight;
    result.angularMomentum += (body.m_AngularMomentum - momentumBefore) * weight;
}

} // namespace

void IntegrateBodiesRK4(std::span<CRigidBodyState* const> bodies, std::span<CForceAccumulator* const> accumulators,
                        float dt)
{
    const size_t n = bodies.size();
    // Reused between calls: the integrator runs every tick.
    static thread_local std::vector<TRigidBodySnapshot> s0, s1, s2, result;
    s0.resize(n);
    s1.resize(n);
    s2.resize(n);
    result.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // The result starts as a copy of the start state, which is why its frame is still the
        // start frame when it is copied back.
        s0[i] = result[i] = bodies[i]->GetSnapshot();
        bodies[i]->ClearForces();
    }
    // Accumulators may couple bodies, so they run only once every body stands at the same stage;
    // that is why each stage loops over all bodies separately.
    AccumulateAll(accumulators);

    for (size_t i = 0; i < n; ++i) {
        CRigidBodyState& b = *bodies[i];
        StepVelocities(b, dt);
        b.PredictFrame(dt);
        b.CommitPredictedFrame();
        s1[i] = b.GetSnapshot();
        // With a constant acceleration of 6 and dt 0.1 this stage adds 0.6 / 6 = 0.1, and each
        // half step adds 0.3 / 3 = 0.1.
        AddChange(result[i], b, s0[i].velocity, s0[i].angularMomentum, 0.16666659f);
    }
    for (size_t i = 0; i < n; ++i)
        SetMidpoint(*bodies[i], s0[i], s1[i]);
    AccumulateAll(accumulators);

    const float h = dt * 0.5f;
    for (size_t i = 0; i < n; ++i) {
        CRigidBodyState& b = *bodies[i];
        // Taken after SetMidpoint, so only this stage's own change is weighted, not the shift to
        // the midpoint.
        const TVector3 v = b.m_Velocity, l = b.m_AngularMomentum;
        StepVelocities(b, h);
        b.PredictFrame(h);
        b.CommitPredictedFrame();
        s2[i] = b.GetSnapshot();
        AddChange(result[i], b, v, l, 0.33333334f);
    }
    for (size_t i = 0; i < n; ++i)
        SetMidpoint(*bodies[i], s0[i], s2[i]);
    AccumulateAll(accumulators);

    for (size_t i = 0; i < n; ++i) {
        CRigidBodyState& b = *bodies[i];
        const TVector3 v = b.m_Velocity, l = b.m_AngularMomentum;
        StepVelocities(b, h);
        b.PredictFrame(h);
        b.CommitPredictedFrame();
        AddChange(result[i], b, v, l, 0.33333334f);
    }
    // The last stage takes its forces where stage three left the bodies, so there is no
    // SetMidpoint to clear the old ones.
    for (size_t i = 0; i < n; ++i)
        bodies[i]->ClearForces();
    AccumulateAll(accumulators);

    for (size_t i = 0; i < n; ++i) {
        CRigidBodyState& b = *bodies[i];
        const TVector3 v = b.m_Velocity, l = b.m_AngularMomentum;
        // No frame is predicted here, because no later stage needs a position.
        StepVelocities(b, dt);
        AddChange(result[i], b, v, l, 0.16666666f);
    }
    for (size_t i = 0; i < n; ++i) {
        CRigidBodyState& b = *bodies[i];
        b.ClearForces();
        b.CopyFrom(result[i]);
        b.UpdateAngularVelocity();
        b.m_TargetSet = 0;
    }
}
