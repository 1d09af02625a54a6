// A resort built from the default data set on the largest map: lifts with a run at the foot of each, buildings of
// every service class and guests spread over the map deciding what to do, run past the first choices into the
// steady round of queues, rides, runs and meals. What the resort and guest benchmarks run on.
#pragma once

#include "bench/BenchResort.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityFactory.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "scene/Mesh.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace bench_resort {

inline std::string LowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline bool BuildLift(CResortModel& L, int32_t key, int32_t col, int32_t row, int32_t topCol)
{
    std::unique_ptr<CLift> lift(CreateLiftForDefinition(key));
    if (!lift->InitFromDefinition(&L, key, 10.0f, 10.0f))
        return false;
    lift->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(&L);
    lift->Commit(&L);
    lift->PlaceAt(&L, topCol * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(&L);
    if (!lift->Commit(&L))
        return false;
    lift.release();
    return true;
}

inline bool BuildStructure(CResortModel& L, int32_t type, int32_t col, int32_t row)
{
    auto s = std::make_unique<CStructure>();
    if (!s->InitFromDefinition(&L, type, 0, col * CELL_SIZE, row * CELL_SIZE))
        return false;
    s->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    s->UpdatePlacement(&L);
    if (!s->Commit(&L))
        return false;
    s.release();
    return true;
}

inline bool BuildMarker(CResortModel& L, int32_t index, int32_t col, int32_t row)
{
    auto marker = std::make_unique<CRunMarker>();
    if (!marker->InitFromDefinition(&L, index, 10.0f, 10.0f))
        return false;
    marker->PlaceAt(&L, col * CELL_SIZE, row * CELL_SIZE);
    marker->UpdatePlacement(&L);
    if (!marker->Commit(&L))
        return false;
    marker.release();
    return true;
}

// The building classes of the default data set, in the order they are placed: the services guests look for most
// often come round most often, and a power plant now and then keeps the powered ones open.
const int32_t BUILDING_TYPES[] = {
    STRUCTURE_RESTAURANT, STRUCTURE_BATHROOM,      STRUCTURE_RENTAL,     STRUCTURE_WARMUP_HUT, STRUCTURE_BATHROOM,
    STRUCTURE_MEDICAL,    STRUCTURE_SKI_SCHOOL,    STRUCTURE_RESTAURANT, STRUCTURE_RETAIL,     STRUCTURE_BATHROOM,
    STRUCTURE_WARMUP_HUT, STRUCTURE_ENTERTAINMENT, STRUCTURE_SKI_LOCKER, STRUCTURE_RESTAURANT, STRUCTURE_BANK,
    STRUCTURE_BATHROOM,   STRUCTURE_SKI_PATROL,    STRUCTURE_RENTAL,     STRUCTURE_WARMUP_HUT, STRUCTURE_POWER_PLANT,
};

// What the resort was built with, and the meshes the guests' animations read while it lives.
struct TPopulatedResort
{
    TBenchTerrainResort resort;
    std::vector<std::unique_ptr<CMesh>> meshes;
    int32_t lifts = 0, markers = 0, buildings = 0, guestsPlaced = 0;

    TPopulatedResort() = default;
    TPopulatedResort(const TPopulatedResort&) = delete;
    TPopulatedResort& operator=(const TPopulatedResort&) = delete;
    ~TPopulatedResort()
    {
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, nullptr);
        SetLiftShapeSource(nullptr);
    }
};

// Adds up to count guests spread over the map, deciding what to do, with money to spend; answers how many it placed.
inline int32_t PlaceGuests(CResortModel& L, int32_t count)
{
    int32_t placed = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* g = new CSkier();
        g->m_Kind = GameRand() % 2 == 0 ? SKIER_KIND_SKIER : SKIER_KIND_SNOWBOARDER;
        g->Init(&L, 50.0f + static_cast<float>(GameRand() % 2400), 50.0f + static_cast<float>(GameRand() % 2400),
                false);
        g->m_Stats.m_Cash = 5000.0f;
        g->m_Stats.m_PriceTolerance = 1.0f;
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        if (!L.AddSkier(g)) {
            delete g;
            continue;
        }
        L.UpdateElementCell(g);
        ++placed;
    }
    return placed;
}

inline int32_t PlaceGuests(TPopulatedResort& r, int32_t count)
{
    const int32_t placed = PlaceGuests(*r.resort.model, count);
    r.guestsPlaced += placed;
    return placed;
}

// Builds the resort from the default data set and runs it past the first choices, into the steady round of queues,
// rides, runs and meals, until the buffers the guests reuse have grown. False when the data set is missing.
bool PopulateResort(TPopulatedResort& r, const std::string& game, int32_t guestTarget, int32_t liftTarget,
                    int32_t buildingTarget, int32_t warmUpTicks);

} // namespace bench_resort
