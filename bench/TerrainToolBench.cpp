// A height-tool drag over a 20 x 20 selection of the 256 map, one tick of the tool per iteration: the tool's
// state step, the height change and what it brings with it (the vertices re-projected, cell geometry, boxes,
// normals and light of the touched cells, the elements snapped and the avalanche-prone cells found again).
#include "bench/BenchResort.h"
#include "play/CorvaneLayer.h"
#include "world/SkiLogicLayer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t FIRST = 100;
constexpr int32_t LAST = FIRST + 19;

void BM_HeightToolDragTick(benchmark::State& state)
{
    const int32_t tool = static_cast<int32_t>(state.range(0));
    TBenchTerrainResort resort;
    CSkiLogicLayer& layer = resort.PlayLayer();
    layer.SetMode(MODE_TERRAIN);
    layer.SetTerrainTool(tool);
    layer.Play().SetSelFirstColumn(FIRST);
    layer.Play().SetSelFirstRow(FIRST);
    layer.Play().SetSelSecondColumn(LAST);
    layer.Play().SetSelSecondRow(LAST);
    layer.SelectRectangle();
    // Grabbed at the middle of the selection, the button held.
    layer.Play().SetSelectionState(3);
    layer.Play().SetPickColumn((FIRST + LAST + 1) / 2);
    layer.Play().SetPickRow((FIRST + LAST + 1) / 2);
    layer.Play().SetPickFx(0.5);
    layer.Play().SetPickFy(0.5);
    layer.Play().SetHoverColumn((FIRST + LAST) / 2);
    layer.Play().SetHoverRow((FIRST + LAST) / 2);
    resort.world->LeftButtonDownFlag = 1;
    int32_t frame = 0;
    layer.Play().SetPointerY(240);
    for (auto _ : state) {
        // Up and down by four pixels in turn: one unit of height each tick, the terrain staying where it was.
        layer.Play().SetPrevPointerY(layer.Play().GetPointerY());
        layer.Play().SetPointerY((frame & 1) ? 240 : 236);
        layer.UpdateTerrainTool(frame++);
        benchmark::DoNotOptimize(layer.Height(layer.Play().GetPickColumn(), layer.Play().GetPickRow()));
    }
    if (layer.Play().GetSelectionState() != 3)
        state.SkipWithError("the drag ended");
}
BENCHMARK(BM_HeightToolDragTick)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
