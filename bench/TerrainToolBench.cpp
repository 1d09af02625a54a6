// A height-tool drag over a 20 x 20 selection of the 256 map, one tick of the tool per iteration: the tool's
// state step, the height change and what it brings with it (the vertices re-projected, cell geometry, boxes,
// normals and light of the touched cells, the elements snapped and the avalanche-prone cells found again).
#include "bench/BenchResort.h"
#include "world/SkiLogicLayer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t FIRST = 100;
constexpr int32_t LAST = FIRST + 19;

void BM_HeightToolDragTick(benchmark::State& state)
{
    const int32_t tool = static_cast<int32_t>(state.range(0));
    TBenchTerrainResort resort;
    CSkiLogicLayer& layer = *resort.layer;
    layer.SetMode(MODE_TERRAIN);
    layer.SetTerrainTool(tool);
    layer.m_SelFirstColumn = FIRST;
    layer.m_SelFirstRow = FIRST;
    layer.m_SelSecondColumn = LAST;
    layer.m_SelSecondRow = LAST;
    layer.SelectRectangle();
    // Grabbed at the middle of the selection, the button held.
    layer.m_SelectionState = 3;
    layer.m_PickColumn = layer.m_PickRow = (FIRST + LAST + 1) / 2;
    layer.m_PickFx = layer.m_PickFy = 0.5;
    layer.m_HoverColumn = layer.m_HoverRow = (FIRST + LAST) / 2;
    resort.world->LeftButtonDownFlag = 1;
    int32_t frame = 0;
    layer.m_PointerY = 240;
    for (auto _ : state) {
        // Up and down by four pixels in turn: one unit of height each tick, the terrain staying where it was.
        layer.m_PrevPointerY = layer.m_PointerY;
        layer.m_PointerY = (frame & 1) ? 240 : 236;
        layer.UpdateTerrainTool(frame++);
        benchmark::DoNotOptimize(layer.Height(layer.m_PickColumn, layer.m_PickRow));
    }
    if (layer.m_SelectionState != 3)
        state.SkipWithError("the drag ended");
}
BENCHMARK(BM_HeightToolDragTick)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
