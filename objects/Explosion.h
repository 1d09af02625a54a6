// A blast that grows in place over its duration: area damage, area force and heat to whatever it overlaps, a
// fireball and smoke puffs, a fading shock ring and, early on, flying shrapnel.
#pragma once

#include "core/Orientation.h"
#include "hub/GameObject.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>

constexpr float EXPLOSION_SOUND_RADIUS = 50.0f;
constexpr float SHRAPNEL_LIFETIME = 1.8f;

class CExplosion : public CSphereCollisionObject, public CGameObject
{
public:
    CExplosion();

    // A duration that is not positive is taken as the shortest one an effect may have.
    void Explode(const TVector3& point, const TVector3& normal, int32_t shrapnelKind, float duration,
                 float damageRadius, float forceRadius, float damage, float force, float heat, int32_t ownerId);

    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Explosion>"; }
    void Render(CMeshRenderer* context) override;

    float GetDuration() const { return m_InverseDuration > 0.0f ? 1.0f / m_InverseDuration : 0.0f; }
    // Whether the explosion still throws shrapnel (early) and smoke (late).
    bool ThrowsShrapnel() const { return (1.0f - m_TimeLeft) * m_InverseDuration < 0.5f; }
    bool MakesSmoke() const { return m_TimeLeft * m_InverseDuration < 0.5f; }

    CDamageCollisionInfo m_DamageInfo;
    CDamageCollisionInfo m_ForceInfo;
    CDamageCollisionInfo m_HeatInfo;
    TVector3 m_Normal;
    float m_DamageRadius = 0.0f;
    float m_ForceRadius = 0.0f;
    float m_TimeLeft = 0.0f;
    float m_InverseDuration = 0.0f;
    int32_t m_ShrapnelKind = 0;
    // The shock ring's texture, looked up at the first draw (-2 until then).
    int32_t m_RingTextureId = -2;
    // Shrapnel pieces thrown so far (the tests and benches count them).
    int32_t m_ShrapnelThrown = 0;
};
