// The whole resort tick at scale: 3,000 guests deciding, skiing, queueing and riding on the largest map with 20
// lifts, 20 runs and 60 buildings of the default data set. Items processed are simulation ticks; the allocations
// made per tick are counted.
#include "BenchResort.h"

#include "core/Random.h"
#include "facilities/FacilityFactory.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "people/SkierSettings.h"
#include "scene/Mesh.h"
#include "world/ResortStats.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every plain allocation of this program is counted, so the tick can report how many it makes. The replacements
// pair malloc with free; gcc sees the inlined standard operators' calls and would warn of a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> g_Allocations{0};
}

void* operator new(size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const std::string GAME = VALMORA_BENCH_GAME_DIR;

std::string LowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool BuildLift(CSkiLogicLayer& L, int32_t key, int32_t col, int32_t row, int32_t topCol)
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

bool BuildStructure(CSkiLogicLayer& L, int32_t type, int32_t col, int32_t row)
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

bool BuildMarker(CSkiLogicLayer& L, int32_t index, int32_t col, int32_t row)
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

void BM_ResortTick(benchmark::State& state)
{
    TBenchTerrainResort resort;
    CSkiLogicLayer& L = *resort.layer;
    CResortStats& stats = *L.GetStats();
    LoadLiftDefinitionsFrom(GAME + "/data/scenery/lifts.ini", stats.m_SecondsPerDay, nullptr);
    LoadStructureDefinitionsFrom(GAME, stats.m_SecondsPerDay);
    LoadRunMarkerDefinitionsFrom(GAME + "/data/scenery/runmarker.ini", nullptr);
    SetLiftShapeSource(MakeMeshFileShapeSource(GAME + "/data/scenery/lifts"));
    InstallFacilityFactory();
    ReadSkierSettings(GAME + "/data/scenery/skiers.ini");
    std::vector<std::unique_ptr<CMesh>> meshes;
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
        auto mesh = std::make_unique<CMesh>();
        if (mesh->Load(GAME + "/" + LowerCase(GetPeopleMeshPath(slot)), nullptr, 0, false, false))
            SetPeopleMeshSequences(slot, mesh->GetSequenceList());
        meshes.push_back(std::move(mesh));
    }
    stats.m_Cash = 1.0e8;
    // Lifts climb toward higher columns on this map: two columns of ten, a run at the foot of each.
    int32_t lifts = 0, markers = 0, buildings = 0;
    for (int32_t i = 0; i < 10; ++i) {
        for (int32_t band = 0; band < 2; ++band) {
            const int32_t col = band == 0 ? 20 : 150;
            const int32_t row = 12 + 23 * i;
            lifts += BuildLift(L, (i + band) % 3 + 1, col, row, col + 28) ? 1 : 0;
            markers += BuildMarker(L, (i + band) % 4, col - 6, row + 3) ? 1 : 0;
        }
    }
    const int32_t types[] = {STRUCTURE_RESTAURANT, STRUCTURE_BATHROOM, STRUCTURE_RENTAL, STRUCTURE_WARMUP_HUT,
                             STRUCTURE_RESTAURANT, STRUCTURE_BATHROOM};
    for (int32_t i = 0; i < 80 && buildings < 60; ++i)
        buildings += BuildStructure(L, types[i % 6], 70 + (i % 10) * 7, 8 + (i / 10) * 30) ? 1 : 0;
    // 3,000 guests spread over the map, deciding what to do.
    GameSeedRand(7);
    for (int32_t i = 0; i < 3000; ++i) {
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
    }
    if (lifts == 0 || buildings == 0) {
        state.SkipWithError("the default data set (game/data) is not built for this preset");
        return;
    }
    stats.m_GuestCapacity = 3000;
    // Past the first choices, into the steady round of queues, rides and runs.
    for (int32_t t = 0; t < 300; ++t) {
        resort.clock.Advance(33);
        L.Update(0.033f);
    }
    const uint64_t allocationsBefore = g_Allocations.load();
    for (auto _ : state) {
        resort.clock.Advance(33);
        L.Update(0.033f);
    }
    state.counters["allocations_per_tick"] =
        static_cast<double>(g_Allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["guests"] = static_cast<double>(L.GetGuestCount());
    state.counters["lifts"] = lifts;
    state.counters["runs"] = markers;
    state.counters["buildings"] = buildings;
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
        SetPeopleMeshSequences(slot, nullptr);
    SetLiftShapeSource(nullptr);
}
BENCHMARK(BM_ResortTick)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
