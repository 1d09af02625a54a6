// A small moving sphere that flies under its own gravity, hands a damage record to whatever it touches and ends on
// contact or when its lifetime runs out. The common part of shells, bullets and missiles.
#pragma once

#include "hub/GameObject.h"
#include "objects/DamageCollisionInfo.h"
#include "physics/SphereCollisionObject.h"
#include "scene/AttachObjectCarrier.h"

#include <cstdint>

constexpr float PROJECTILE_SOUND_RADIUS = 50.0f;
// Speeds a peer may send for a projectile, and how far from the origin it may be; beyond is a broken message.
constexpr float PROJECTILE_MAX_SPEED = 10000.0f;
constexpr float PROJECTILE_MAX_COORDINATE = 1.0e6f;

class CProjectile : public CGameObject, public CSphereCollisionObject, public CAttachObjectCarrier
{
public:
    CProjectile();
    ~CProjectile() override;

    void Launch(const COrientation& frame, const TVector3& velocity, float radius, int32_t meshId, int32_t flightSound,
                float damage, float lifetime, float gravity);
    bool IsLaunched() const { return HasRadius(); }

    // Game-object part.
    void Update(float dt) override;
    virtual void OnContact() { MarkDeleted(); }
    virtual void Expire() { MarkDeleted(); }

    // Collision part.
    void Render(CMeshRenderer* context) override;

    CDamageCollisionInfo m_DamageInfo;
    int32_t m_MeshId = -1;
    int32_t m_FlightSound = -1;
    float m_Lifetime = 0.0f;
    float m_Gravity = 0.0f;

protected:
    // Plays the sound once where the projectile is, when the world added it itself and has a sound manager.
    void PlayLaunchSound(bool announce, const char* sound);
    // The explosion of shells and missiles at the contact (only marked for deletion on a client).
    void ExplodeAtContact();
};

// Whether a position and a velocity a peer sent are ones a projectile can have.
bool IsProjectileMotionValid(const float* position, const float* velocity);
