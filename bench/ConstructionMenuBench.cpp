// The construction menus' share of an in-game frame at 1024 x 768: the buildings' menu of the largest category
// (its previews, info list and price), the lifts catalogue and the paths tool bar, drawn into a 16-bit back buffer
// from the default data set's packs.
#include "bench/BenchResort.h"
#include "facilities/LiftDefinition.h"
#include "facilities/StructureDefinition.h"
#include "hub/GameWorld.h"
#include "platform/Files.h"
#include "render/SurfaceInfo.h"
#include "ui/screens/FluffToolBar.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/LiftsConstructionToolBar.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/StructuresConstructionMenu.h"
#include "ui/ski/UIDialog.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct TMenuFrame
{
    TMenuFrame() : world(nullptr, nullptr)
    {
        g_ScreenDepth = 16;
        oldDir = GetCurrentDir();
        loaded = SetCurrentDir(VALMORA_GAME_DIR);
        LoadStructureDefinitionsFrom("", 600.0f);
        LoadLiftDefinitionsFrom("data/scenery/lifts.ini", 600.0f, nullptr);
        CUIDialog::SetDragRegion(0, 40, 1023, 728);
        auto* menu = new CStructuresConstructionMenu();
        menu->SetCategory(7); // Maintenance: eleven types
        world.AddLayer(new CHighLevelStatistics());
        world.AddLayer(menu);
        world.AddLayer(new CLiftsConstructionToolBar(CATALOGUE_LIFTS));
        world.AddLayer(new CFluffToolBar(FLUFF_PATHS, 0));
        loaded = loaded && menu->CurrentDefinition() != nullptr;
        pixels.assign(1024 * 768, 0x1234);
        info.pixels = pixels.data();
        info.width = 1024;
        info.height = 768;
        info.pitch = 2048;
        info.bytesPerPixel = 2;
        info.greenMask = 0x7E0;
    }
    ~TMenuFrame()
    {
        ClearStructureDefinitions();
        ClearLiftDefinitions();
        SetCurrentDir(oldDir);
    }
    void Draw()
    {
        SurfaceInfo* view = &info;
        for (CGameActionLayer* layer : world.GetLayers())
            layer->Draw(nullptr, &view);
    }
    CSkiWorld world;
    std::string oldDir;
    bool loaded = false;
    std::vector<uint16_t> pixels;
    SurfaceInfo info;
};

void BM_ConstructionMenusOnA1024Frame(benchmark::State& state)
{
    TMenuFrame frame;
    if (!frame.loaded) {
        state.SkipWithError("the default data set is not built");
        return;
    }
    for (auto _ : state) {
        frame.Draw();
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConstructionMenusOnA1024Frame)->Unit(benchmark::kMicrosecond);

} // namespace

// The minimap's picture of the largest map rebuilt, as it is after every build: the cells sampled, the diamond
// turned and averaged.
namespace {

void BM_MiniMapRedraw256(benchmark::State& state)
{
    TBenchTerrainResort resort;
    SetGameWorld(resort.world.get());
    g_ScreenDepth = 16;
    CMiniMapWindow map(false);
    for (auto _ : state) {
        map.RedrawMap();
        benchmark::DoNotOptimize(map.m_Display.data());
    }
    SetGameWorld(nullptr);
}
BENCHMARK(BM_MiniMapRedraw256)->Unit(benchmark::kMillisecond);

} // namespace
