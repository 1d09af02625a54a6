// A mine: a small sphere that falls until it lands, then lies there with a wider trigger sphere and explodes when
// a body or anything harmful touches it.
#pragma once

#include "hub/GameObject.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>

struct TProjectileState;

constexpr float MINE_GRAVITY = 20.0f;
constexpr float MINE_RADIUS = 0.25f;
constexpr float MINE_LANDED_RADIUS = 1.5f;
constexpr float MINE_ARMING_TIME = 0.1f;
// The collision-info kind of the shield's surface, which a mine rests against like a static one.
constexpr int32_t COLLISION_INFO_SHIELD = 12;

class CMine : public CSphereCollisionObject, public CGameObject
{
public:
    void Place(const TVector3& point, const TVector3& velocity, int32_t ownerId);
    bool IsPlaced() const { return HasRadius(); }

    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Mine>"; }

    void Render(CMeshRenderer* context) override;
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    virtual void OnLand();
    virtual void Explode();

    TProjectileState GetState() const;
    void ApplyState(const TProjectileState& state);

    bool m_Landed = false;
    float m_ArmingTimer = 0.0f;
    // Where the touch that sets it off happened.
    IntersectionHit m_Trigger;
};
