// Building one 26-piece ski jump on the largest map: the terrain shaping, the whole-grid height push with its
// relight, the cell marks and the paths, as the second click of the player does it.
#include "bench/BenchResort.h"
#include "facilities/Jump.h"
#include "world/ResortStats.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TJumpBenchResort : TBenchTerrainResort
{
    TJumpBenchResort()
    {
        LoadJumpDefinitionsFrom(std::string(VALMORA_BENCH_GAME_DIR) + "/data/scenery/jumps.ini", 50.0f, nullptr);
        model->GetStats()->m_Cash = 1.0e9;
    }
    ~TJumpBenchResort()
    {
        Close();
        world.reset();
        ClearJumpDefinitions();
    }

    // A ski jump started at cell (col, row) and dragged 30 cells down the run, held before its second click.
    CJump* Drag(int32_t col, int32_t row)
    {
        CJump* jump = CreateJumpForIndex(JUMP_KIND_JUMP);
        jump->InitFromDefinition(model, JUMP_KIND_JUMP, 10.0f, 10.0f);
        jump->PlaceAt(model, col * CELL_SIZE, row * CELL_SIZE);
        jump->UpdatePlacement(model);
        jump->Commit(model);
        jump->PlaceAt(model, col * CELL_SIZE, (row - 30) * CELL_SIZE);
        jump->UpdatePlacement(model);
        return jump;
    }
};

void BM_BuildSkiJumpOnLargestMap(benchmark::State& state)
{
    TJumpBenchResort resort;
    const std::vector<double> heights = resort.model->Heights();
    int32_t col = 10;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh spot every time, on the unshaped ground.
        resort.model->SetHeights(heights);
        CJump* jump = resort.Drag(col, 200);
        col = col + 5 > 240 ? 10 : col + 5;
        if (jump->m_Pieces.size() != 26 || !jump->m_PlacementValid) {
            state.SkipWithError("the ski jump could not be placed");
            delete jump;
            break;
        }
        state.ResumeTiming();
        const bool built = jump->Commit(resort.model);
        benchmark::DoNotOptimize(built);
        state.PauseTiming();
        jump->Remove();
        resort.model->DeleteElement(jump);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildSkiJumpOnLargestMap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
