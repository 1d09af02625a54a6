// Small numeric helpers the combat effects share: the game generator as a uniform value and the cheap distance
// measure of the area records.
#pragma once

#include "core/Random.h"
#include "core/Vector3.h"

#include <algorithm>
#include <cmath>

// Uniform in 0..1 (both ends included) from the game's generator.
inline float EffectUniform() { return static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX); }
// Uniform in -1..1.
inline float EffectSigned() { return EffectUniform() * 2.0f - 1.0f; }

// The largest absolute axis difference plus a quarter of the other two.
inline float EffectDistance(const TVector3& a, const TVector3& b)
{
    const float dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y), dz = std::fabs(a.z - b.z);
    const float largest = std::max({dx, dy, dz});
    return largest + 0.25f * (dx + dy + dz - largest);
}
