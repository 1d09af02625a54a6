// A running level's memory as the player's game holds it: the real window, start-up and frame loop (heads-up
// display, minimap, overhead view and its caches, the chosen back end) on a 256 x 256 level with lifts, runs,
// buildings, a forest and guests placed the way the resort benchmarks place them, the camera gliding over the resort,
// zooming and turning. Arguments: the back end (0 hardware, OpenGL; 1 software), guests, lifts, buildings, the game
// minutes of warm-up and the game minutes measured after it, one tick and one drawn frame at a time. The counters give
// the resident memory, its anonymous part and the heap in use when the measured minutes begin and how much each grew
// (MB: the resident memory's largest rise over the samples, a game minute apart, and the last of each); guests who
// left are replaced at each minute's end. The code pages of the program and its libraries (the OpenGL driver's
// shader compiler) come in as new paths first run: they count in the resident memory, not in its anonymous part.
// Needs a display (xvfb-run -a -s "-screen 0 1024x768x24"); run by name, it takes minutes:
// --benchmark_filter=BM_RenderedResortMemory.
#include "bench/BenchPopulatedResort.h"

#include "core/ByteWriter.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "play/CorvaneLayer.h"
#include "render/RasterizerInterface.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t TICKS_PER_MINUTE = 60 * 30;
constexpr double MB = 1024.0 * 1024.0;

// The resort benchmarks' rolling terrain as a level file the game starts from; empty on failure.
std::string WriteBenchLevel()
{
    CCorvaneLayer writer(nullptr);
    if (!writer.SetHeightGrid(BENCH_MAP_SIZE, BENCH_MAP_SIZE, BenchRollingHeights(BENCH_MAP_SIZE)))
        return {};
    writer.BuildTerrain(false);
    CByteWriter bytes;
    if (!CLevelFile::Write(writer, bytes))
        return {};
    const std::string folder = std::filesystem::temp_directory_path().string();
    // A name of its own, so that runs side by side do not take each other's file away.
    const std::string path = folder + "/valmora-memory-bench-" + std::to_string(std::random_device{}()) + ".lev";
    return CLevelFile::WriteFileSafely(folder, path, bytes.Bytes()) ? path : std::string();
}

// The game from its window to a started level, driven frame by frame under a fake clock.
class CRunningGame
{
public:
    CRunningGame()
    {
        m_SavedDir = GetCurrentDir();
        SetCurrentDir(VALMORA_GAME_DIR);
        PlatformSetDebugEcho(false);
        PlatformSetClock(&m_Clock);
    }
    ~CRunningGame()
    {
        GameShutdown();
        PlatformDestroyWindow();
        PlatformSetClock(nullptr);
        PlatformSetDebugEcho(true);
        SetCurrentDir(m_SavedDir);
    }
    CRunningGame(const CRunningGame&) = delete;
    CRunningGame& operator=(const CRunningGame&) = delete;

    bool Open(int32_t renderer)
    {
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        windowed.m_Display.renderer = renderer;
        if (!windowed.Save() || !RegisterMainWindowClass(&s_Token) || !CreateMainWindow(&s_Token, 1))
            return false;
        Frame();
        m_World = dynamic_cast<CSkiWorld*>(GetGameWorld());
        if (!m_World)
            return false;
        if (renderer == 0) {
            GetSettings()->m_Display.renderer = 0;
            UseD3DRasterizer();
        }
        return GetRasterizer() && GetRasterizer()->GetKind() == renderer;
    }
    // A play level started as the start screens start one: the front end's layers leave the stack.
    CCorvaneLayer* StartLevel(const std::string& path)
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            layer->m_Flags |= OBJECT_PENDING_DELETE;
        auto* layer = new CCorvaneLayer(m_World);
        GameSeedRand(PlatformTimeMs());
        return m_World->BeginLevel(layer, true, false, path, 0) ? layer : nullptr;
    }
    // One tick and, as with the window in front, one drawn frame.
    void Frame()
    {
        m_Clock.Advance(TICK_MS);
        g_AppActive = 1;
        RunFrame();
    }
    CSkiWorld& World() { return *m_World; }

private:
    CFakeClock m_Clock{500000};
    CSkiWorld* m_World = nullptr;
    std::string m_SavedDir;
    static inline int s_Token = 1;
};

// A forest on every seventh cell, lifts with a run at the foot of each and buildings between them, laid out as the
// resort benchmarks lay them out on this terrain.
void BuildResort(CSkiLogicLayer& L, int32_t liftTarget, int32_t buildingTarget, int32_t& lifts, int32_t& buildings)
{
    GameSeedRand(3);
    for (int32_t i = 0; i < static_cast<int32_t>(L.Cells().size()); i += 7)
        if (L.Cells()[static_cast<size_t>(i)].PlantRandomTree())
            L.RefreshTreeCover(L.Cells()[static_cast<size_t>(i)]);
    L.GetStats()->m_Cash = 1.0e9;
    constexpr int32_t BAND_PITCH = 62;
    const int32_t bands = std::max(1, (liftTarget + 9) / 10);
    for (int32_t i = 0; i < liftTarget; ++i) {
        const int32_t band = i % bands;
        const int32_t col = 10 + BAND_PITCH * band;
        const int32_t row = 12 + 23 * (i / bands);
        lifts += bench_resort::BuildLift(L, (i / bands + band) % 3 + 1, col, row, col + 28) ? 1 : 0;
        bench_resort::BuildMarker(L, (i / bands + band) % 4, col - 6, row + 3);
    }
    constexpr int32_t TYPES = static_cast<int32_t>(std::size(bench_resort::BUILDING_TYPES));
    for (int32_t slot = 0; slot < 3 * 31 * bands && buildings < buildingTarget; ++slot) {
        const int32_t band = slot % bands;
        const int32_t col = 10 + BAND_PITCH * band + 33 + 7 * (slot / bands % 3);
        const int32_t row = 4 + 8 * (slot / bands / 3);
        buildings += bench_resort::BuildStructure(L, bench_resort::BUILDING_TYPES[buildings % TYPES], col, row) ? 1 : 0;
    }
}

// The player's view over one game minute: the camera glides round a circle over the resort (once in three minutes),
// and the minute's number picks the zoom and, every fourth minute, turns the view.
void PlayMinute(CRunningGame& game, CSkiLogicLayer& L, int32_t minute)
{
    CSkiWorld& world = game.World();
    // From the middle zoom in, out, out and in again: every zoom comes round.
    if (minute % 4 == 0 || minute % 4 == 3)
        world.ZoomIn();
    else
        world.ZoomOut();
    if (minute % 4 == 3) {
        L.Play().SetViewDirection((L.Play().GetViewDirection() + 1) & 3);
        world.RefreshCamera();
    }
    const float middle = GRID_ORIGIN + 0.5f * static_cast<float>(L.GetColumns()) * L.GetCellSize();
    for (int32_t tick = 0; tick < TICKS_PER_MINUTE; ++tick) {
        const float angle =
            6.2831853f * static_cast<float>(minute * TICKS_PER_MINUTE + tick) / (3.0f * TICKS_PER_MINUTE);
        world.MoveCameraToGround(middle + 0.3f * middle * std::cos(angle), middle + 0.3f * middle * std::sin(angle));
        game.Frame();
    }
}

void BM_RenderedResortMemory(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1024x768x24\")");
        return;
    }
    const auto renderer = static_cast<int32_t>(state.range(0));
    const auto guests = static_cast<int32_t>(state.range(1));
    const auto warmUp = static_cast<int32_t>(state.range(4));
    const auto minutes = static_cast<int32_t>(state.range(5));
    const std::string level = WriteBenchLevel();
    CRunningGame game;
    if (level.empty() || !game.Open(renderer)) {
        state.SkipWithError("the window or the back end could not be opened");
        return;
    }
    CCorvaneLayer* layer = game.StartLevel(level);
    std::filesystem::remove(level);
    if (!layer) {
        state.SkipWithError(("the level did not start: " + game.World().GetLevelError()).c_str());
        return;
    }
    game.Frame();
    int32_t lifts = 0, buildings = 0;
    BuildResort(*layer, static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(3)), lifts, buildings);
    GameSeedRand(7);
    bench_resort::PlaceGuests(*layer, guests);
    layer->GetStats()->m_GuestCapacity = guests;
    int32_t minute = 0;
    for (; minute < warmUp; ++minute) {
        PlayMinute(game, *layer, minute);
        bench_resort::PlaceGuests(*layer, guests - layer->GetGuestCount());
    }
    double startMb = 0.0, peakRiseMb = 0.0, lastRiseMb = 0.0, heapStartMb = 0.0, heapRiseMb = 0.0;
    double anonStartMb = 0.0, anonRiseMb = 0.0;
    for (auto _ : state) {
        const uint64_t start = PlatformResidentBytes(), heapStart = PlatformHeapBytesInUse();
        const uint64_t anonStart = PlatformResidentAnonymousBytes();
        startMb = static_cast<double>(start) / MB;
        heapStartMb = static_cast<double>(heapStart) / MB;
        anonStartMb = static_cast<double>(anonStart) / MB;
        for (int32_t measured = 0; measured < minutes; ++measured, ++minute) {
            PlayMinute(game, *layer, minute);
            bench_resort::PlaceGuests(*layer, guests - layer->GetGuestCount());
            const double rise = (static_cast<double>(PlatformResidentBytes()) - static_cast<double>(start)) / MB;
            peakRiseMb = std::max(peakRiseMb, rise);
            lastRiseMb = rise;
            heapRiseMb = (static_cast<double>(PlatformHeapBytesInUse()) - static_cast<double>(heapStart)) / MB;
            anonRiseMb = (static_cast<double>(PlatformResidentAnonymousBytes()) - static_cast<double>(anonStart)) / MB;
            if (std::getenv("VALMORA_BENCH_VERBOSE"))
                std::fprintf(stderr, "minute %d: rss %+.2f MB (anonymous %+.2f MB), heap %+.2f MB, guests %d\n",
                             measured + 1, rise, anonRiseMb, heapRiseMb, layer->GetGuestCount());
        }
    }
    state.counters["rss_start_mb"] = startMb;
    state.counters["rss_peak_growth_mb"] = peakRiseMb;
    state.counters["rss_growth_mb"] = lastRiseMb;
    state.counters["rss_anon_start_mb"] = anonStartMb;
    state.counters["rss_anon_growth_mb"] = anonRiseMb;
    state.counters["heap_start_mb"] = heapStartMb;
    state.counters["heap_growth_mb"] = heapRiseMb;
    state.counters["guests"] = static_cast<double>(layer->GetGuestCount());
    state.counters["lifts"] = lifts;
    state.counters["buildings"] = buildings;
}
// The warm-up shows every zoom and view direction once (the camera needs 16 game minutes for all of them): a view
// first shown takes its memory once (on OpenGL the heap rises by tens of MB with the driver's first draws of it), which
// is not growth of a running level.
BENCHMARK(BM_RenderedResortMemory)
    ->ArgNames({"renderer", "guests", "lifts", "buildings", "warmup", "minutes"})
    ->Args({1, 600, 20, 60, 16, 10})
    ->Args({0, 600, 20, 60, 16, 10})
    ->Args({1, 600, 20, 60, 16, 30})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
