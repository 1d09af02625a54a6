// A rocket: flies straight at its launch speed, or, with a seeker, turns towards the target it was given or the
// best one it finds in a cone ahead; leaves a trail of dust and explodes on contact.
#pragma once

#include "objects/Projectile.h"

struct TProjectileState;

constexpr float MISSILE_SEARCH_INTERVAL = 0.25f;
constexpr uint32_t MISSILE_SEARCH_MASK = 0x200000;
constexpr float MISSILE_TRAIL_RATE = 8.0f;

class CMissile : public CProjectile
{
public:
    void Launch(const TVector3& position, const TVector3& velocity, int32_t ownerId, float seekerRange, float turnRate,
                float seekerAngle, int32_t targetId);

    void OnAdded(bool) override {}
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Missile>"; }
    void OnContact() override { ExplodeAtContact(); }

    bool Guides() const { return m_TurnRate != 0.0f && m_SeekerRange != 0.0f && m_SeekerAngle != 0.0f; }
    // Looks the target up (or searches for one); true with the target point set when there is one.
    bool FindTarget(float dt);
    void Steer(float dt);

    TProjectileState GetState() const;
    void ApplyState(const TProjectileState& state);

    float m_Speed = 0.0f;
    float m_SeekerRange = 0.0f;
    float m_SeekerAngle = 0.0f;
    float m_TurnRate = 0.0f;
    TVector3 m_TargetPoint;
    bool m_TargetFound = false;
    int32_t m_TargetId = -1;
    float m_SearchTimer = 0.0f;
    // Only kept for a seeker angle in [0, pi/2); without them the missile never searches.
    bool m_HasCone = false;
    float m_CosAngle = 1.0f;
    float m_TanAngle = 0.0f;
    // Searches run so far (the tests watch them).
    int32_t m_Searches = 0;
};
