// The fire and explosion makers of bodies and vehicles.
#include "objects/BodyEffects.h"

namespace {
// Null means none is installed; setting another maker replaces the one before.
BodyFireStarter g_FireStarter = nullptr;
BodyExplosionStarter g_ExplosionStarter = nullptr;
} // namespace

void SetBodyFireStarter(BodyFireStarter starter) { g_FireStarter = starter; }
void SetBodyExplosionStarter(BodyExplosionStarter starter) { g_ExplosionStarter = starter; }

// With no maker installed the answer is -1, the same as for a fire that could not be made, so
// callers handle both alike.
int32_t StartBodyFire(CGameObject* target, const TVector3& point, float radius, float heat, float burnTime)
{
    return g_FireStarter ? g_FireStarter(target, point, radius, heat, burnTime) : -1;
}

int32_t StartBodyExplosion(const TBodyExplosion& explosion)
{
    return g_ExplosionStarter ? g_ExplosionStarter(explosion) : -1;
}
