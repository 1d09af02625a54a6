// One wheel of a vehicle body: a sphere on a suspension that slides along a fixed direction from a hub on the
// body. Each tick it sweeps along its travel for the ground, steps its damped spring in closed form, turns drive
// torque into traction and applies tyre forces with a grip-or-slide state, rolling resistance and bumpiness.
#pragma once

#include "core/Orientation.h"
#include "physics/ActiveCollisionObject.h"
#include "physics/CollisionInfo.h"
#include "physics/ForceAccumulator.h"
#include "physics/WheelModel.h"

class CRigidCollisionBody;

class CWheel : public CActiveCollisionObject, public CForceAccumulator
{
public:
    CRigidCollisionBody* m_Body = nullptr;
    COrientation m_Frame;
    float m_Extension = 0.0f;
    float m_ExtensionRate = 0.0f;
    float m_Radius = 0.0f;
    float m_BumpOffset = 0.0f;
    float m_BumpTarget = 0.0f;
    float m_PredictedExtension = 0.0f;
    float m_PredictedRate = 0.0f;
    float m_Spin = 0.0f;
    float m_SpinAngle = 0.0f;
    float m_SteeringAngle = 0.0f;
    TVector3 m_SuspensionForce;
    // The wheel centre's velocity over its last move (set by the vehicle after each move).
    TVector3 m_GroundVelocity;
    bool m_Gripping = false;
    bool m_Locked = false;
    const PhysicsMaterial* m_GroundMaterial = nullptr;
    CWheelModel m_Model;
    // Kind 2: owner the vehicle body, material the tyre's.
    CCollisionInfo m_Info;
    // The bumpiness draws (15-bit values over 32767), seeded per wheel so runs repeat.
    uint32_t m_RandomState = 1;

    CWheel();

    void Init(CRigidCollisionBody* body, float extension, float extensionRate, const CWheelModel& model);
    void UpdatePose(COctree* octree);
    float GetLoadMass() const;
    TVector3 GetHubPosition() const;
    TVector3 GetSuspensionDirection() const;
    TVector3 GetCentre() const;
    TVector3 GetCentreLocal() const;
    TVector3 GetSuspensionOffset() const;
    TVector3 GetTreadVelocity() const;
    // The spin that rolls over the ground without sliding (0 in the air).
    float GetGroundSpin() const;
    void SetState(float extension, float extensionRate, float spin);
    void SetLocked(bool locked);
    void UpdateSuspension(float dt);
    void ApplyTorque(float torque, float dt);
    void ApplyTireForces(float dt);
    // Where the ground met in a move puts the wheel: the extension at which it touches the plane there.
    void SetGroundContact(const TVector3& point, const TVector3& normal, const PhysicsMaterial* material);

    bool TestIntersection(GenericIntersection* query) override;
    CCollisionInfo* GetCollisionInfo(CCollisionObject*) override { return &m_Info; }
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    // A sweep of the wheel's sphere down its travel, from the predicted extension to full extension.
    GenericIntersection* BeginMove(float dt) override;
    void EndMove(COctree* octree, GenericIntersection* motion) override;

private:
    void UpdateBumpiness(float dt);
    float Random01();
    TVector3 Axle() const { return m_Frame.GetYAxis(); }
};
