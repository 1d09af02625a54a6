// Level files and saved games: writing and reading a 256 x 256 level and a resort with 2,000 guests (MB/s), the
// parse alone (the bytes into the records and the layer, without the terrain rebuild a load ends with), and the
// whole autosave with its temporary file, flush and rename, at once and as the tick runs it, a slice per tick.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "people/Skier.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "world/CorvaneElement.h"
#include "world/LevelFile.h"
#include "world/SaveGame.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct TBenchResort
{
    explicit TBenchResort(int32_t guests) : world(nullptr, nullptr)
    {
        PlatformSetDebugEcho(false);
        layer = std::make_unique<CCorvaneLayer>(&world);
        std::vector<double> heights(256 * 256);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<double>((i * 7919) % 400) * 0.25;
        layer->StartNewResort(256, heights);
        layer->CreateEntrance(0);
        for (int32_t i = 0; i < guests; ++i) {
            auto* s = new CSkier();
            s->m_Position.Set(1005.0f + static_cast<float>(i % 250) * 10.0f,
                              1005.0f + static_cast<float>(i / 250) * 10.0f, 1010.0f);
            layer->AddSkier(s);
            layer->UpdateElementCell(s);
        }
    }
    CSkiWorld world;
    std::unique_ptr<CCorvaneLayer> layer;
};

void BM_WriteLevel256(benchmark::State& state)
{
    TBenchResort resort(0);
    size_t bytes = 0;
    for (auto _ : state) {
        CByteWriter w;
        CLevelFile::Write(*resort.layer, w);
        bytes = w.Size();
        benchmark::DoNotOptimize(w.Bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteLevel256)->Unit(benchmark::kMillisecond);

void BM_ReadLevel256(benchmark::State& state)
{
    TBenchResort resort(0);
    CByteWriter w;
    CLevelFile::Write(*resort.layer, w);
    for (auto _ : state) {
        CByteReader r(w.Bytes());
        benchmark::DoNotOptimize(CLevelFile::Read(*resort.layer, r, MAX_PLAY_LEVEL_VERSION, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.Size()));
}
BENCHMARK(BM_ReadLevel256)->Unit(benchmark::kMillisecond);

// The level's bytes into its records, every cell record checked: what Read does before the layer changes.
void BM_ParseLevel256(benchmark::State& state)
{
    TBenchResort resort(0);
    CByteWriter w;
    CLevelFile::Write(*resort.layer, w);
    for (auto _ : state) {
        CByteReader r(w.Bytes());
        TLevelRecords level;
        benchmark::DoNotOptimize(CLevelFile::Parse(r, MAX_PLAY_LEVEL_VERSION, level));
        benchmark::DoNotOptimize(level.body.heights.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.Size()));
}
BENCHMARK(BM_ParseLevel256)->Unit(benchmark::kMillisecond);

// The parse and then the cell records into the cells of a terrain already built.
void BM_ParseLevel256IntoLayer(benchmark::State& state)
{
    TBenchResort resort(0);
    CByteWriter w;
    CLevelFile::Write(*resort.layer, w);
    for (auto _ : state) {
        CByteReader r(w.Bytes());
        TLevelRecords level;
        benchmark::DoNotOptimize(CLevelFile::Parse(r, MAX_PLAY_LEVEL_VERSION, level));
        CLevelFile::ReadCellRecords(*resort.layer, level.body, r);
        benchmark::DoNotOptimize(resort.layer->Cells().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.Size()));
}
BENCHMARK(BM_ParseLevel256IntoLayer)->Unit(benchmark::kMillisecond);

void BM_WriteSavedGame(benchmark::State& state)
{
    TBenchResort resort(static_cast<int32_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        CByteWriter w;
        CSaveGame::Write(*resort.layer, w);
        bytes = w.Size();
        benchmark::DoNotOptimize(w.Bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteSavedGame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadSavedGame2000(benchmark::State& state)
{
    TBenchResort resort(2000);
    CByteWriter w;
    CSaveGame::Write(*resort.layer, w);
    for (auto _ : state) {
        CByteReader r(w.Bytes());
        benchmark::DoNotOptimize(CSaveGame::Read(*resort.layer, r));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.Size()));
}
BENCHMARK(BM_ReadSavedGame2000)->Unit(benchmark::kMillisecond);

// The saved game's bytes into the layer: the head, the cell records and the guests registered in their cells, in
// a layer whose terrain is built already. The guests are removed again outside the timing.
void BM_ParseSavedGame2000(benchmark::State& state)
{
    TBenchResort source(2000);
    CByteWriter w;
    CSaveGame::Write(*source.layer, w);
    TBenchResort target(0);
    CSkiLogicLayer& layer = *target.layer;
    bool ok = true;
    for (auto _ : state) {
        CByteReader r(w.Bytes());
        TSavedGameHead head;
        ok = CSaveGame::ParseHead(layer, r, head) && ok;
        CLevelFile::ReadCellRecords(layer, head.body, r);
        TElementGroupLists groups;
        ok = CSaveGame::ReadResidents(layer, r, groups) && ok;
        benchmark::DoNotOptimize(groups.data());
        state.PauseTiming();
        std::vector<CSkier*> guests;
        for (const auto& [id, skier] : layer.GetSkiers())
            guests.push_back(skier);
        for (CSkier* skier : guests)
            layer.DeleteElement(skier);
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the saved game did not parse");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.Size()));
}
BENCHMARK(BM_ParseSavedGame2000)->Unit(benchmark::kMillisecond);

// The whole autosave at once: serialise, write the temporary file, flush to disk, rename.
void BM_AutosaveToDisk2000(benchmark::State& state)
{
    TBenchResort resort(2000);
    const std::string old = GetCurrentDir();
    const std::string folder = (std::filesystem::temp_directory_path() / "valmora-autosave-bench").string();
    std::filesystem::create_directories(folder);
    SetCurrentDir(folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(resort.layer->Autosave());
    SetCurrentDir(old);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AutosaveToDisk2000)->Unit(benchmark::kMillisecond);

// The autosave as the tick runs it, for a resort of range(0) guests: the first tick writes the header, the heights
// and the first cell records, the next ones the other cells and then a share of the guests each (the last with
// the staff and the elements), then the tick that hands the bytes to the flush thread, the ticks that ask whether
// its write, sync and rename are over (a millisecond apart, untimed, as frames would be) and the ticks that free the
// file it replaced (none: the flush thread removes it, and finishes before the next save, untimed). The time is the
// longest tick of each save, over 300 saves; the counters give the worst tick of the whole run (and its phase, counted
// from 0 in the order below), how many ticks of the run took over 4 ms, the same two for the main thread's processor
// time in a tick, the worst tick's own processor time with how often its thread waited and was taken off its core in it
// (a tick stretched by another program is told from one that works or waits that long), and, averaged over the saves,
// the first tick, the longest tick making the bytes, the hand-over, the longest asking tick, the commit (the thread's
// now, so 0 on the tick), the longest freeing the old file, the mean tick and how many ticks a save takes.
void BM_AutosaveLongestTick(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    TBenchResort resort(static_cast<int32_t>(state.range(0)));
    const std::string old = GetCurrentDir();
    const std::string folder = (std::filesystem::temp_directory_path() / "valmora-sliced-autosave-bench").string();
    std::filesystem::create_directories(folder);
    SetCurrentDir(folder);
    CSkiLogicLayer& layer = *resort.layer;
    enum EPhase { FIRST, MAKING, WRITING, SYNC, COMMIT, TIDY, PHASES };
    double phaseMs[PHASES] = {};
    double meanMs = 0.0, ticks = 0.0, worstMs = 0.0, over4 = 0.0, worstCpuMs = 0.0, over4Cpu = 0.0;
    int32_t worstPhase = FIRST, worstCpuPhase = FIRST;
    // The worst tick's own processor time and how often its thread waited or was taken off its core in it.
    double worstTickCpuMs = 0.0, worstTickWaits = 0.0, worstTickPreempted = 0.0;
    uint64_t waitsStart = 0, preemptedStart = 0;
    bool ok = true;
    for (auto _ : state) {
        double longest = 0.0, total = 0.0;
        double phaseLongest[PHASES] = {};
        int32_t n = 0;
        EPhase phase = FIRST;
        Clock::time_point start;
        double cpuStart = 0.0;
        auto startTick = [&] {
            start = Clock::now();
            cpuStart = PlatformThreadCpuSeconds();
            PlatformThreadSwitches(waitsStart, preemptedStart);
        };
        startTick();
        ok = layer.BeginAutosave() && ok;
        for (;;) {
            const double step = std::chrono::duration<double>(Clock::now() - start).count();
            // The main thread's own processor time in the tick: a tick that is long on the wall clock but short
            // here waited (on the kernel) or was taken off its core by another program.
            const double cpu = PlatformThreadCpuSeconds() - cpuStart;
            uint64_t waits = 0, preempted = 0;
            PlatformThreadSwitches(waits, preempted);
            if (step * 1e3 > worstMs) {
                worstTickCpuMs = cpu * 1e3;
                worstTickWaits = static_cast<double>(waits - waitsStart);
                worstTickPreempted = static_cast<double>(preempted - preemptedStart);
            }
            if (cpu * 1e3 > worstCpuMs) {
                worstCpuMs = cpu * 1e3;
                worstCpuPhase = phase;
            }
            over4Cpu += cpu > 4e-3 ? 1.0 : 0.0;
            phaseLongest[phase] = std::max(phaseLongest[phase], step);
            if (step * 1e3 > worstMs) {
                worstMs = step * 1e3;
                worstPhase = phase;
            }
            longest = std::max(longest, step);
            over4 += step > 4e-3 ? 1.0 : 0.0;
            total += step;
            ++n;
            const CSlicedSaveFile* save = layer.GetAutosaveInFlight();
            if (!save) {
                // The ticks after the commit free the file it replaced.
                phase = TIDY;
                startTick();
                if (!layer.TidyAutosave())
                    break;
                continue;
            }
            // While the flush thread writes, syncs and renames, each tick only asks (a frame apart).
            if (phase == SYNC)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            phase = !save->Serialised() ? MAKING : !save->HandedOver() ? WRITING : SYNC;
            startTick();
            ok = layer.ContinueAutosave() && ok;
        }
        for (int32_t p = 0; p < PHASES; ++p)
            phaseMs[p] += phaseLongest[p] * 1e3;
        meanMs += total / n * 1e3;
        ticks += n;
        state.SetIterationTime(longest);
        // Autosaves are minutes apart: what the flush thread has left of this one (the folder, the replaced file)
        // is done before the next begins, rather than on the core the next one's ticks run on.
        PlatformStopFileFlusher();
    }
    if (!ok)
        state.SkipWithError("the autosave failed");
    const char* names[PHASES] = {"first_ms", "make_ms", "write_ms", "sync_ms", "commit_ms", "tidy_ms"};
    for (int32_t p = 0; p < PHASES; ++p)
        state.counters[names[p]] = benchmark::Counter(phaseMs[p], benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_phase"] = worstPhase;
    state.counters["over_4ms"] = over4;
    state.counters["worst_cpu_ms"] = worstCpuMs;
    state.counters["worst_cpu_phase"] = worstCpuPhase;
    state.counters["over_4ms_cpu"] = over4Cpu;
    state.counters["worst_tick_cpu_ms"] = worstTickCpuMs;
    state.counters["worst_tick_waits"] = worstTickWaits;
    state.counters["worst_tick_preempted"] = worstTickPreempted;
    state.counters["mean_ms"] = benchmark::Counter(meanMs, benchmark::Counter::kAvgIterations);
    state.counters["ticks"] = benchmark::Counter(ticks, benchmark::Counter::kAvgIterations);
    state.counters["saves"] = static_cast<double>(state.iterations());
    SetCurrentDir(old);
    std::filesystem::remove_all(folder);
}
// 300 saves a case: the worst tick is the run's, and a stall that comes once in a hundred saves shows in it.
BENCHMARK(BM_AutosaveLongestTick)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
