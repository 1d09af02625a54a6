// What the guests ask of the facilities: a building's per-tick provisions, a lift's kind, weather stations, the
// entrance's running cost and the companions' wage. The facilities install these; until then a guest finds
// no provisions, rides a plain lift and pays nothing per tick.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCorvaneElement;
class CResortModel;
class CSkierLine;

struct TProvisions
{
    float rest = 0.0f;
    float warmth = 0.0f;
    float entertainment = 0.0f;
    float bathroom = 0.0f;
    float food = 0.0f;
    float cash = 0.0f;
    float health = 0.0f;
    // The recurring cost per day converted to one tick.
    float costPerTick = 0.0f;
    bool lodging = false;
};

// What a guest reads of a jump, half-pipe or race course (kind 0, 1, 2) for its run.
struct TGuestJump
{
    CSkierLine* line = nullptr;
    const std::vector<TVector3>* approach = nullptr;
    const std::vector<TVector3>* course = nullptr;
    TVector3 exit;
    int32_t kind = 0;
    bool closed = false;
    bool broken = false;
};

struct TGuestFacilityHooks
{
    // False when the element is not a structure (the guest then decides again).
    bool (*provisions)(CResortModel* layer, CCorvaneElement* structure, TProvisions& out) = nullptr;
    // The lift's kind as guests see it (an EGuestLiftKind); GUEST_LIFT_NONE when the element is no lift.
    int32_t (*liftKind)(CCorvaneElement* lift) = nullptr;
    bool (*hasWeatherStation)(CResortModel* layer) = nullptr;
    float (*entranceCostPerTick)(CResortModel* layer) = nullptr;
    float (*patrolWagePerTick)() = nullptr;
    // False when the element is no jump (the jumps install this).
    bool (*jump)(CCorvaneElement* element, TGuestJump& out) = nullptr;
};

TGuestFacilityHooks& GetGuestFacilityHooks();

// The interface's thought icon sprites by icon index (null outside the set or before it is loaded); the level's
// screens install it, and guests draw the icon of their newest thought over their sprite.
class CSpriteAnim;
using TThoughtIconSource = CSpriteAnim* (*)(int32_t icon);
void SetThoughtIconSource(TThoughtIconSource source);
TThoughtIconSource GetThoughtIconSource();
