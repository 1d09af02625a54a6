// The lifts' share of a tick in a busy resort, and building one lift on the largest map.
#include "bench/BenchResort.h"
#include "core/Random.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "people/Skier.h"
#include "platform/Clock.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the lifts of a benchmark resort: one tick of up to forty of them with riders aboard, and
// the building of a single one. The resort loads the lift definitions and shapes before Build uses
// them, and SeatRiders puts plain pointers to guests on the chairs of the lifts that Build
// returns. The guests belong to the tick benchmark, so the chairs must be emptied before it ends.
constexpr int32_t SIZE = BENCH_MAP_SIZE;
constexpr int32_t DOUBLE_CHAIR = 2;

struct TBenchResort : TBenchTerrainResort
{
    TBenchResort()
    {
        const std::string game = VALMORA_BENCH_GAME_DIR;
        LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", 50.0f, nullptr);
        SetLiftShapeSource(MakeMeshFileShapeSource(game + "/data/scenery/lifts"));
        model->GetStats()->m_Cash = 1.0e9;
    }
    ~TBenchResort()
    {
        // The world goes first, while the definitions and shapes its lifts were built from are
        // still loaded.
        Close();
        world.reset();
        SetLiftShapeSource(nullptr);
        ClearLiftDefinitions();
    }

    // A double chair from cell (col, row) to (col + cells, row); null when it cannot be built there.
    CLift* Build(int32_t col, int32_t row, int32_t cells)
    {
        auto* lift = CreateLiftForDefinition(DOUBLE_CHAIR);
        lift->InitFromDefinition(model, DOUBLE_CHAIR, 10.0f, 10.0f);
        lift->PlaceAt(model, col * CELL_SIZE, row * CELL_SIZE);
        lift->UpdatePlacement(model);
        lift->Commit(model);
        lift->PlaceAt(model, (col + cells) * CELL_SIZE, row * CELL_SIZE);
        lift->UpdatePlacement(model);
        // The first Commit is for the near end and the second for the far end; only the second
        // decides between a lift and null.
        if (!lift->Commit(model)) {
            delete lift;
            return nullptr;
        }
        return lift;
    }
};

// Seats riders on the chairs of the uphill strands, where they stay until the top.
void SeatRiders(std::vector<CLift*>& lifts, std::vector<std::unique_ptr<CSkier>>& riders)
{
    size_t next = 0;
    // Every chair is emptied before any is filled, or a rider could end up on two chairs.
    for (CLift* lift : lifts)
        for (CLiftChairInstance& chair : lift->m_Chairs)
            chair.m_Riders.clear();
    for (CLift* lift : lifts)
        for (CLiftChairInstance& chair : lift->m_Chairs) {
            // Where the chair is on the loop, wrapped once: in a loop of 1000, offset 900 plus
            // cable position 300 gives 1200, so 200.
            double d = chair.m_LoopOffset + lift->m_CablePosition;
            if (d > lift->m_LoopLength)
                d -= lift->m_LoopLength;
            if (d < lift->m_UnloadDistance * 0.5 && next < riders.size())
                for (int32_t k = 0; k < 2 && next < riders.size(); ++k)
                    chair.m_Riders.push_back(riders[next++].get());
        }
}

void BM_FortyLiftsTick(benchmark::State& state)
{
    TBenchResort resort;
    std::vector<CLift*> lifts;
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t col = 0; col < 4; ++col)
            if (CLift* lift = resort.Build(5 + col * 62, 8 + row * 24, 57))
                lifts.push_back(lift);
    std::vector<std::unique_ptr<CSkier>> riders;
    for (int32_t i = 0; i < 1500; ++i)
        riders.push_back(std::make_unique<CSkier>());
    size_t chairs = 0;
    for (CLift* lift : lifts)
        chairs += lift->m_Chairs.size();
    SeatRiders(lifts, riders);
    int32_t ticks = 0;
    for (auto _ : state) {
        for (CLift* lift : lifts)
            lift->Tick(resort.model);
        // Riders stay aboard only until the top, so the load is renewed every 100 ticks, off the
        // clock.
        if (++ticks % 100 == 0) {
            state.PauseTiming();
            SeatRiders(lifts, riders);
            state.ResumeTiming();
        }
    }
    // The riders are destroyed before the resort, being declared after it, so no chair may still
    // point to them.
    for (CLift* lift : lifts)
        for (CLiftChairInstance& chair : lift->m_Chairs)
            chair.m_Riders.clear();
    state.counters["lifts"] = static_cast<double>(lifts.size());
    state.counters["chairs"] = static_cast<double>(chairs);
}
BENCHMARK(BM_FortyLiftsTick)->Unit(benchmark::kMillisecond);

void BM_BuildLiftOnLargestMap(benchmark::State& state)
{
    TBenchResort resort;
    for (auto _ : state) {
        CLift* lift = resort.Build(40, 100, 60);
        // Off the clock, the lift is taken away again so that the next round finds the same cells
        // free.
        state.PauseTiming();
        if (lift) {
            lift->Remove();
            resort.model->DeleteElement(lift);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildLiftOnLargestMap)->Unit(benchmark::kMillisecond);

} // namespace
