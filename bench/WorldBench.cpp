// Full-grid operations of the resort model on the largest map (256 x 256 vertices) and the tick of an empty resort.
#include "bench/BenchResort.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "world/AvalancheManager.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t SIZE = BENCH_MAP_SIZE;
using TBenchResort = TBenchTerrainResort;

void BM_ApplyHeightsAll(benchmark::State& state)
{
    TBenchResort resort;
    for (auto _ : state) {
        resort.PlayLayer().Height(100, 100) += 0.01;
        benchmark::DoNotOptimize(resort.PlayLayer().ApplyHeights(true));
    }
}
BENCHMARK(BM_ApplyHeightsAll)->Unit(benchmark::kMillisecond);

void BM_ApplyHeightsSelection(benchmark::State& state)
{
    TBenchResort resort;
    // A 20 x 20 drag of a height tool.
    for (int32_t r = 100; r < 120; ++r)
        for (int32_t c = 100; c < 120; ++c)
            resort.PlayLayer().SelectCell(c + r * resort.PlayLayer().GetColumns());
    for (auto _ : state) {
        resort.PlayLayer().Height(110, 110) += 0.01;
        benchmark::DoNotOptimize(resort.PlayLayer().ApplyHeights(false));
    }
}
BENCHMARK(BM_ApplyHeightsSelection)->Unit(benchmark::kMillisecond);

void BM_PowerCoverage(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    // A grid of buildings every six cells, so power crosses the whole map; one plant in the middle.
    for (int32_t r = 3; r < L.GetRows() - 3; r += 6)
        for (int32_t c = 3; c < L.GetColumns() - 3; c += 6)
            L.GetCellAt(c, r)->SetFlags(CF_OBJECT);
    const std::vector<TPowerPlant> plants = {{L.GetCellAt(129, 129), 1000000}};
    for (auto _ : state)
        benchmark::DoNotOptimize(L.FloodPower(plants));
}
BENCHMARK(BM_PowerCoverage)->Unit(benchmark::kMillisecond);

void BM_RebuildCellMarks(benchmark::State& state)
{
    TBenchResort resort;
    for (auto _ : state)
        resort.PlayLayer().RebuildCellMarks();
}
BENCHMARK(BM_RebuildCellMarks)->Unit(benchmark::kMillisecond);

void BM_FindProneCells(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    for (auto _ : state)
        benchmark::DoNotOptimize(L.GetAvalancheManager()->FindProneCells(L.GetCellArray(), L.GetColumns(), L.GetRows(),
                                                                         L.GetVertexArray(), L.GetVertexColumns(),
                                                                         L.GetVertexRows()));
}
BENCHMARK(BM_FindProneCells)->Unit(benchmark::kMillisecond);

// The bench map made steep (a face falling towards the origin with ridges across it), so that many cells are
// avalanche-prone and the search follows every run-out.
void MakeSteep(CSkiLogicLayer& L)
{
    std::vector<double> heights(static_cast<size_t>(SIZE) * SIZE);
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            heights[static_cast<size_t>(c) * SIZE + r] = 12.0 * (c + r) + 20.0 * std::sin(c * 0.3) * std::cos(r * 0.2);
    L.SetHeights(heights);
    L.ApplyHeights(true);
}

void BM_FindProneCellsSteep(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    MakeSteep(L);
    int32_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = L.GetAvalancheManager()->FindProneCells(
                                     L.GetCellArray(), L.GetColumns(), L.GetRows(), L.GetVertexArray(),
                                     L.GetVertexColumns(), L.GetVertexRows()));
    state.counters["prone"] = found;
}
BENCHMARK(BM_FindProneCellsSteep)->Unit(benchmark::kMillisecond);

// One tick of a sliding avalanche down the steep map: the slide step, its edges and dust and the cells it buries.
void BM_AvalancheSlideTick(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    MakeSteep(L);
    CAvalancheManager& m = *L.GetAvalancheManager();
    if (m.m_ProneCells.empty()) {
        state.SkipWithError("the steep map has no prone cells");
        return;
    }
    CQuadBucket& start = *m.m_ProneCells.back();
    for (auto _ : state) {
        if (!m.m_Avalanche.m_Active) {
            state.PauseTiming();
            m.m_Avalanche.Start(L, start);
            state.ResumeTiming();
        }
        m.m_Avalanche.Update(L, 0.033f);
    }
}
BENCHMARK(BM_AvalancheSlideTick)->Unit(benchmark::kMicrosecond);

// One scenario step while no popup is open: the two-star challenge waiting for its rating, and the tutorial
// waiting for a building it looks up by name among the placed elements.
void BM_ScenarioWaitingStep(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    L.SetScenario(state.range(0) ? SCENARIO_TUTORIAL : SCENARIO_TWO_STAR, state.range(0) ? 3 : 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(L.RunScenario());
}
BENCHMARK(BM_ScenarioWaitingStep)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_ProjectVertices(benchmark::State& state)
{
    TBenchResort resort;
    CSkiLogicLayer& L = resort.PlayLayer();
    TMatrix4 view = L.Play().GetViewMatrix();
    view.SetTranslation(TVector3(-900.0f, -1000.0f, -1000.0f));
    L.SetViewMatrix(view);
    for (auto _ : state)
        L.ProjectVertices(0, 0, L.GetVertexColumns() - 1, L.GetVertexRows() - 1);
}
BENCHMARK(BM_ProjectVertices)->Unit(benchmark::kMillisecond);

void BM_RelightTerrain(benchmark::State& state)
{
    TBenchResort resort;
    for (auto _ : state)
        resort.PlayLayer().RelightTerrain();
}
BENCHMARK(BM_RelightTerrain)->Unit(benchmark::kMillisecond);

void BM_EmptyResortTick(benchmark::State& state)
{
    TBenchResort resort;
    resort.PlayLayer().SetArrivalFactor(0.0f);
    for (auto _ : state) {
        resort.clock.Advance(33);
        resort.PlayLayer().Update(TICK_SECONDS);
    }
}
BENCHMARK(BM_EmptyResortTick)->Unit(benchmark::kMicrosecond);

} // namespace
