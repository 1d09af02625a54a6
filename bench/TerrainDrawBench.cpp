// The terrain drawing of the overhead view: a full redraw of a 256 map at 640 x 480 through the software back end at
// each zoom, with the default data set's textures and tree sprites (the game folder is the current directory, as in
// the game).
#include "core/ResourceLibrary.h"
#include "core/TickLength.h"
#include "physics/MeshResourceLoader.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "render/DisplayDrivers.h"
#include "render/SoftwareRasterizer.h"
#include "scene/MeshRenderer.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct TTerrainBench
{
    std::string previousDir = GetCurrentDir();
    CMeshResourceLoader loader;
    CResourceLibrary library;
    CSoftwareRasterizer rasterizer;
    CMeshRenderer context;
    std::unique_ptr<CSkiWorld> world;
    TTerrainBench()
    {
        SetCurrentDir(VALMORA_BENCH_GAME_DIR);
        TDisplayDescription display;
        display.width = 640;
        display.height = 480;
        rasterizer.CreateForWindow(nullptr, display);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        library.SetWorld(world.get());
        library.SetLoader(RESOURCE_MESH, &loader);
        RegisterGameResources(library);
        world->SetResourceLibrary(&library);
        context.Setup(&rasterizer, nullptr, world->GetFogParams(), world->GetLightSet(), 0x1D);
        world->SetRenderContext(&context);
        SetRasterizer(&rasterizer);
    }
    ~TTerrainBench()
    {
        if (world->GetLogicLayer())
            world->UnloadLogicLayer();
        world->Tick(TICK_SECONDS);
        world.reset();
        library.UnloadAll();
        SetRasterizer(nullptr);
        SetCurrentDir(previousDir);
    }
    bool Start()
    {
        auto* layer = new CCorvaneLayer(world.get());
        if (!world->BeginLevel(layer, true, false, "data/levels/Alpine Ridge.lev", 0))
            return false;
        layer->m_NoDrawYet = false;
        return true;
    }
};

// The whole picture drawn again every frame: ground layers, depth pass, skirt and tree sprites; at night the ground
// is drawn in the night's coloured light.
void BM_TerrainFullRedraw256(benchmark::State& state)
{
    TTerrainBench bench;
    if (!bench.Start()) {
        state.SkipWithError("the level did not start");
        return;
    }
    CSkiWorld& world = *bench.world;
    if (state.range(1) != 0) {
        // The dusk's last tick: the next one enters the night as the game does.
        CSkiLogicLayer* layer = world.GetLogicLayer();
        layer->SetDayPhase(DAY_PHASE_DUSK, TWILIGHT_TICKS);
        layer->UpdateDayPhase();
    }
    world.m_ZoomIndex = static_cast<int32_t>(state.range(0));
    world.RefreshCamera();
    // A forested slope in the middle of the map, where the view is all terrain.
    world.MoveCameraToGround(GRID_ORIGIN + 127.5f * CELL_SIZE, GRID_ORIGIN + 127.5f * CELL_SIZE);
    world.Draw(&bench.context);
    size_t cells = 0;
    for (auto _ : state) {
        world.InvalidateViewCache();
        world.Draw(&bench.context);
        cells += world.m_RedrawCells.size();
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerrainFullRedraw256)
    ->ArgNames({"zoom", "night"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
