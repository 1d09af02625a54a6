// The ski world: a 256 map level from its file to the first frame, and the overhead view's frame of a 256 map at
// 640 x 480 through the software back end, redrawn whole, restored from the picture cache and scrolled.
#include "core/Camera.h"
#include "core/TickLength.h"
#include "play/CorvaneLayer.h"
#include "render/DisplayDrivers.h"
#include "render/SoftwareRasterizer.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const std::string LEVEL = std::string(VALMORA_BENCH_GAME_DIR) + "/data/levels/Alpine Ridge.lev";

struct TBenchWorld
{
    CSoftwareRasterizer rasterizer;
    CMeshRenderer context;
    std::unique_ptr<CSkiWorld> world;
    TBenchWorld()
    {
        TDisplayDescription display;
        display.width = 640;
        display.height = 480;
        rasterizer.CreateForWindow(nullptr, display);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        context.Setup(&rasterizer, nullptr, world->GetFogParams(), world->GetLightSet(), 0x1D);
        world->SetRenderContext(&context);
        SetRasterizer(&rasterizer);
    }
    ~TBenchWorld()
    {
        if (world->GetLogicLayer())
            world->UnloadLogicLayer();
        world->Tick(TICK_SECONDS);
        world.reset();
        SetRasterizer(nullptr);
    }
    bool Start()
    {
        auto* layer = new CCorvaneLayer(world.get());
        if (!world->BeginLevel(layer, true, false, LEVEL, 0))
            return false;
        // The first update lets the layer draw.
        layer->m_NoDrawYet = false;
        return true;
    }
};

void BM_LevelStartToFirstFrame256(benchmark::State& state)
{
    TBenchWorld bench;
    for (auto _ : state) {
        if (!bench.Start()) {
            state.SkipWithError("the level did not start");
            return;
        }
        bench.world->Draw(&bench.context);
        state.PauseTiming();
        bench.world->UnloadLogicLayer();
        bench.world->Tick(TICK_SECONDS);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStartToFirstFrame256)->Unit(benchmark::kMillisecond);

// mode 0: redrawn whole every frame; 1: restored from the cache; 2: scrolled two pixels a frame.
void BM_OverheadFrame256(benchmark::State& state)
{
    TBenchWorld bench;
    if (!bench.Start()) {
        state.SkipWithError("the level did not start");
        return;
    }
    CSkiWorld& world = *bench.world;
    world.m_ZoomIndex = static_cast<int32_t>(state.range(1));
    world.RefreshCamera();
    // The middle of the map, where the view is all terrain.
    world.MoveCameraToGround(GRID_ORIGIN + 127.5f * CELL_SIZE, GRID_ORIGIN + 127.5f * CELL_SIZE);
    CSkiObserverCam& camera = *world.GetObserverCam();
    const float pixel = camera.m_Camera.m_OrthoWidth / 640.0f;
    int32_t frame = 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            world.InvalidateViewCache();
        else if (state.range(0) == 2)
            camera.m_Camera.m_Frame.m_Position +=
                camera.m_Camera.m_Frame.m_YAxis * (((frame / 40) % 2 ? -2.0f : 2.0f) * pixel);
        world.Draw(&bench.context);
        ++frame;
    }
}
BENCHMARK(BM_OverheadFrame256)
    ->ArgNames({"mode", "zoom"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
