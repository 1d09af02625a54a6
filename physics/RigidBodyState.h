// The motion of one rigid body: frame, velocity, angular momentum, the forces of the current step and the frame
// its move sweeps towards. Velocities change here; positions only when a move is committed.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsMaterial.h"

#include <span>

class CForceAccumulator;

// What the four-stage integrator keeps of a body between its stages, and what a network state message carries.
struct TRigidBodySnapshot
{
    COrientation frame;
    TVector3 velocity;
    TVector3 angularMomentum;
};

class CRigidBodyState
{
public:
    // Rotation rows are the body's axes in world space; the position is the centre of mass.
    COrientation m_Frame;
    TVector3 m_Velocity;
    // World space.
    TVector3 m_AngularMomentum;
    const MassProperties* m_MassProperties = nullptr;
    const PhysicsMaterial* m_Material = nullptr;
    // Always derived from the angular momentum.
    TVector3 m_AngularVelocity;
    TVector3 m_Force;
    TVector3 m_Torque;
    COrientation m_PredictedFrame;
    COrientation m_TargetFrame;
    // While set, the next prediction starts from the target frame.
    int32_t m_TargetSet = 0;
    float m_BreakLooseImpulse = 0.0f;
    bool m_Fixed = false;
    // A locked body takes no torque and keeps no spin.
    bool m_RotationLocked = false;

    void Init(const COrientation& frame, const TVector3& velocity, const TVector3& angularVelocity,
              const MassProperties* massProperties, const PhysicsMaterial* material, bool rotationLocked);
    void SetBreakLooseImpulse(float impulse);
    void SetNetworkTarget(const TRigidBodySnapshot& state);
    void SetRotationLocked(bool locked);
    // R^T x I_body^-1 x R.
    TMatrix& GetWorldInverseInertia(TMatrix& out) const;
    // R^T x I_body x R.
    TMatrix& GetWorldInertia(TMatrix& out) const;
    TMatrix& GetRotationTransposed(TMatrix& out) const;
    void ClearForces();
    void AddForce(const TVector3& force);
    void AddForceAtPoint(const TVector3& force, const TVector3& point);
    void AddTorque(const TVector3& torque);
    TVector3& GetPointVelocity(TVector3& out, const TVector3& point) const;
    void ApplyImpulse(const TVector3& impulse);
    void ApplyImpulseAtPoint(const TVector3& impulse, const TVector3& point);
    void ApplyAngularImpulse(const TVector3& deltaL);
    // The Euler step of velocity and angular momentum.
    void ApplyForces(float dt);
    void PredictFrame(float dt);
    void CommitPredictedFrame();
    void CopyFrom(const TRigidBodySnapshot& snapshot);
    TRigidBodySnapshot GetSnapshot() const;
    // omega = I_world^-1 L (zero while locked).
    void UpdateAngularVelocity();

private:
    float InverseMass() const { return m_MassProperties ? m_MassProperties->inverseMass : 0.0f; }
};

// a = F / m + alpha x r + omega x (omega x r) at a world point, alpha = I_world^-1 (T - omega x L).
TVector3 GetPointAcceleration(const CRigidBodyState& state, float x, float y, float z);

// Advances the velocities and angular momenta of bodies coupled through the accumulators by one step of dt. The
// stage weights are a sixth of the full-step changes and a third of the half-step changes, so a constant force
// changes the velocity by two thirds of F / m x dt; the frames end where they started.
void IntegrateBodiesRK4(std::span<CRigidBodyState* const> bodies, std::span<CForceAccumulator* const> accumulators,
                        float dt);
