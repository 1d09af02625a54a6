// The structures' share of a tick in a busy resort: 300 structures with 1,000 guests queued at them.
#include "core/Random.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times the ticks of a block of restaurants with guests waiting in their queues. The fixture
// installs a fake clock, builds the world and its logic layer, starts a flat resort and loads the
// definitions, all of which must precede the first structure. The same guests are dealt out again
// after every eighth tick with the timer paused, so that the queues do not stay drained.
constexpr int32_t SIZE = 256;

struct TBenchResort
{
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    std::unique_ptr<CCorvaneLayer> layer;

    TBenchResort()
    {
        PlatformSetClock(&clock);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        layer = std::make_unique<CCorvaneLayer>(world.get());
        world->SetLogicLayer(layer.get());
        GameSeedRand(1);
        layer->StartNewResort(SIZE, std::vector<double>(static_cast<size_t>(SIZE) * SIZE, 200.0));
        LoadStructureDefinitionsFrom(VALMORA_BENCH_GAME_DIR, 50.0f);
        // Set after the resort has started, so that this is the balance the structures are
        // committed with.
        layer->GetStats()->m_Cash = 1.0e9;
    }
    ~TBenchResort()
    {
        // Taken down in reverse: the layer was built on the world, so it goes first. Both are
        // reset here rather than left to the members' destructors, so that the clock is still
        // installed while they go.
        layer.reset();
        world.reset();
        ClearStructureDefinitions();
        PlatformSetClock(nullptr);
    }
};

// Queues the guests round the structures again, all waiting to go in, with nobody inside.
void Refill(std::vector<CStructure*>& structures, std::vector<CSkier*>& guests)
{
    // All queues are emptied before any guest is dealt out, so no guest stands in two of them.
    // There must be at least one structure, as the deal takes the index modulo their number; 1,000
    // guests over 300 structures give the first 100 four each and the rest three.
    for (CStructure* s : structures) {
        s->m_Line.Queue().clear();
        s->m_Stats.m_Occupants = 0;
    }
    for (size_t i = 0; i < guests.size(); ++i) {
        guests[i]->m_StateMachine.m_SubState = BUILDING_VISIT_AT_FRONT;
        structures[i % structures.size()]->m_Line.Queue().push_back(guests[i]);
    }
}

void BM_ThreeHundredStructuresTick(benchmark::State& state)
{
    TBenchResort resort;
    CResortModel* layer = resort.layer.get();
    std::vector<CStructure*> structures;
    // Snack bars (2 x 2) four cells apart: 60 a row, five rows.
    for (int32_t row = 0; row < 5 && structures.size() < 300; ++row)
        for (int32_t col = 0; col < 60 && structures.size() < 300; ++col) {
            auto* s = new CStructure();
            const float x = static_cast<float>(8 + col * 4) * CELL_SIZE,
                        y = static_cast<float>(10 + row * 40) * CELL_SIZE;
            s->InitFromDefinition(layer, STRUCTURE_RESTAURANT, 0, x, y);
            s->PlaceAt(layer, x, y);
            // A refused site is skipped, so fewer than 300 may stand; the counter at the end
            // reports the real number.
            if (!s->Commit(layer)) {
                delete s;
                continue;
            }
            structures.push_back(s);
        }
    std::vector<CSkier*> guests;
    for (int32_t i = 0; i < 1000; ++i) {
        auto* skier = new CSkier();
        layer->AddSkier(skier);
        guests.push_back(skier);
    }
    Refill(structures, guests);
    int32_t ticks = 0;
    for (auto _ : state) {
        for (CStructure* s : structures)
            s->Tick(layer);
        if (++ticks % 8 == 0) {
            state.PauseTiming();
            Refill(structures, guests);
            state.ResumeTiming();
        }
    }
    // The queues hold plain pointers to guests, so they are emptied before the resort is torn down
    // on return.
    for (CStructure* s : structures)
        s->m_Line.Queue().clear();
    state.counters["structures"] = static_cast<double>(structures.size());
}
BENCHMARK(BM_ThreeHundredStructuresTick)->Unit(benchmark::kMillisecond);

} // namespace
