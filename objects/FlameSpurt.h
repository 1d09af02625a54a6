// A ball of fire flying out along a direction: it grows as it goes and burns (area damage), pushes (area force)
// and heats whatever it touches, trailing fireballs and, late in its flight, smoke.
#pragma once

#include "hub/GameObject.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>

class CFlameSpurt : public CSphereCollisionObject, public CGameObject
{
public:
    CFlameSpurt();

    // A speed or range that is not positive is taken as the smallest an effect may have.
    void Launch(const COrientation& frame, float speed, float range, float radius, float damage, float force,
                float heat, int32_t ownerId);

    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<FlameSpurt>"; }

    bool IsLaunched() const { return m_Duration > 0.0f; }

    CDamageCollisionInfo m_DamageInfo;
    CDamageCollisionInfo m_ForceInfo;
    CDamageCollisionInfo m_HeatInfo;
    float m_Speed = 0.0f;
    float m_Growth = 0.0f;
    float m_Range = 0.0f;
    float m_LifeLeft = 0.0f;
    float m_Duration = 0.0f;
    TVector3 m_Direction;
    uint8_t m_FirstPuff = 0;
    // Fireballs emitted so far (the tests count them).
    int32_t m_Fireballs = 0;
};
