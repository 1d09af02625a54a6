// How bodies and vehicles set themselves alight and blow up: the fire and explosion objects live with the effects,
// which hand their makers in here; until they do, nothing burns and nothing explodes.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

class CGameObject;

// Makes a fire on target at point (radius, heat, burn time) and adds it to the world; its id, or -1.
using BodyFireStarter = int32_t (*)(CGameObject* target, const TVector3& point, float radius, float heat,
                                    float burnTime);
// The parameters of an explosion as a destroyed vehicle makes it.
struct TBodyExplosion
{
    TVector3 position;
    TVector3 direction{0.0f, 0.0f, 1.0f};
    float values[7] = {};
    int32_t ownerId = -1;
};
// Makes the explosion and adds it to the world; its id, or -1.
using BodyExplosionStarter = int32_t (*)(const TBodyExplosion& explosion);

void SetBodyFireStarter(BodyFireStarter starter);
void SetBodyExplosionStarter(BodyExplosionStarter starter);
int32_t StartBodyFire(CGameObject* target, const TVector3& point, float radius, float heat, float burnTime);
int32_t StartBodyExplosion(const TBodyExplosion& explosion);
