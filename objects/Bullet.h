// A machine-gun bullet: a fast straight tracer drawn as a beam from where it was fired; after a hit it stays
// where it is for a moment, fading, and then goes.
#pragma once

#include "objects/Projectile.h"

struct TProjectileState;

constexpr float BULLET_FADE_TIME = 0.1f;
// The longest beam drawn behind a bullet.
constexpr float BULLET_BEAM_LENGTH = 300.0f;

class CBullet : public CProjectile
{
public:
    void Fire(const TVector3& position, const TVector3& velocity, int32_t ownerId);

    void OnAdded(bool announce) override { PlayLaunchSound(announce, "data/sounds/machine_gun.wav"); }
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    const char* GetName() override { return "<Bullet>"; }
    void OnContact() override { Stop(); }
    void Expire() override { Stop(); }

    void Render(CMeshRenderer* context) override;
    void BounceStatic(CCollisionInfo*, IntersectionHit*) override { m_Velocity = TVector3(); }
    void BounceBody(CCollisionInfo*, IntersectionHit*) override { m_Velocity = TVector3(); }

    // The beam's tail and its colours at the tail and at the head (ARGB).
    TVector3 BeamTail() const;
    uint32_t TailColour() const;

    TProjectileState GetState() const;
    void ApplyState(const TProjectileState& state);

    TVector3 m_Start;
    bool m_Hit = false;

private:
    // Halts the bullet where it is and lets it fade.
    void Stop();
};
