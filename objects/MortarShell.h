// A mortar shell: a heavy ball thrown on a high arc that explodes where it lands.
#pragma once

#include "objects/Projectile.h"

struct TProjectileState;

constexpr float MORTAR_GRAVITY = 30.0f;

class CMortarShell : public CProjectile
{
public:
    void LaunchAt(const COrientation& frame, const TVector3& velocity, int32_t ownerId);
    // Throws the shell along the muzzle's X axis at the speed that lands it on the moving target (the target's
    // motion over the flight time taken into account); false, not launched, when no speed reaches it at the
    // muzzle's elevation.
    bool AimAt(const COrientation& muzzle, const TVector3& target, const TVector3& targetVelocity, int32_t ownerId);

    void OnAdded(bool announce) override { PlayLaunchSound(announce, "data/sounds/hard_launch.wav"); }
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    const char* GetName() override { return "<Mortar Shell>"; }
    void OnContact() override { ExplodeAtContact(); }

    TProjectileState GetState() const;
    void ApplyState(const TProjectileState& state);
};
