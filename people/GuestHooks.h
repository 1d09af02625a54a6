// What the guests ask of the facilities: a building's per-tick provisions, a lift's kind, weather stations, the
// entrance's running cost and the companions' wage. The facilities install these; until then a guest finds
// no provisions, rides a plain lift and pays nothing per tick.
#pragma once

#include <cstdint>

class CCorvaneElement;
class CSkiLogicLayer;

struct TProvisions {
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

struct TGuestFacilityHooks {
    // False when the element is not a structure (the guest then decides again).
    bool (*provisions)(CSkiLogicLayer* layer, CCorvaneElement* structure, TProvisions& out) = nullptr;
    // The lift's kind (1 rope tow, 5 and above gondolas); -1 when the element is no lift.
    int32_t (*liftKind)(CCorvaneElement* lift) = nullptr;
    bool (*hasWeatherStation)(CSkiLogicLayer* layer) = nullptr;
    float (*entranceCostPerTick)(CSkiLogicLayer* layer) = nullptr;
    float (*patrolWagePerTick)() = nullptr;
};

TGuestFacilityHooks& GetGuestFacilityHooks();
