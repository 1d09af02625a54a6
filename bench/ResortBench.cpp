// The whole resort tick at scale: guests deciding, skiing, queueing and riding on the largest map among lifts, runs
// and buildings of the default data set. Arguments: guests placed at the start, lifts (with a run at the foot of
// each), buildings. Items processed are simulation ticks; the allocations made per tick in steady state are counted.
// Guests leave over the warm-up, so the counters say how many the resort holds when the measured ticks begin and
// end, and how many times faster than real time (one tick a frame at 30 ticks a second) the tick runs.
#include "bench/BenchPopulatedResort.h"
#include "bench/BenchResortTick.h"

#include "people/Skier.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>
// Where valgrind's header is installed, a profile of the measured ticks needs no simulation of the warm-up:
// callgrind --instr-atstart=no starts there (elsewhere, and outside valgrind, this does nothing).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Every plain allocation of this program is counted, so the tick can report how many it makes. The replacements
// pair malloc with free; gcc sees the inlined standard operators' calls and would warn of a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> g_Allocations{0};
// Allocations of exactly a guest object's size, also counted apart: an arriving guest is an object of its own.
std::atomic<uint64_t> g_GuestSizedAllocations{0};
} // namespace

void* operator new(size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == sizeof(CSkier))
        g_GuestSizedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const std::string GAME = VALMORA_BENCH_GAME_DIR;
// One run per case: building the resort takes far longer than a tick, so the benchmark does not search for an
// iteration count. The warm-up (9,000 ticks, five to six game days) lasts until the lists that crowds fill (cells by
// the lifts, lift lines, the longest paths) have found their room, and ends before most guests' visits do (nobody
// arrives in their place): what is measured is the steady round of a resort still nearly full.
constexpr int32_t WARM_UP_TICKS = 9000;
// VALMORA_RESORT_MEASURED_TICKS shortens the measured run (for a cache simulation, which runs a tick a hundred
// times slower); the warm-up stays as it is, so the ticks measured are the same first ones.
int32_t MeasuredTicks()
{
    const char* text = std::getenv("VALMORA_RESORT_MEASURED_TICKS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 && n <= 2000 ? static_cast<int32_t>(n) : 2000;
}
const int32_t MEASURED_TICKS = MeasuredTicks();

using namespace bench_resort;

// Out of line, so that a profile (valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no
// --toggle-collect='*MeasuredTick*') takes the measured ticks alone, without the warm-up's.
__attribute__((noinline)) void MeasuredTick(TPopulatedResort& r) { Tick(r); }

void BM_ResortTick(benchmark::State& state)
{
    TPopulatedResort r;
    if (!PopulateResort(r, GAME, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                        static_cast<int32_t>(state.range(2)), WARM_UP_TICKS)) {
        state.SkipWithError("the default data set (game/data) is not built for this preset");
        return;
    }
    CResortModel& L = *r.resort.model;
    const int32_t guestsAtStart = L.GetGuestCount();
    const uint64_t allocationsBefore = g_Allocations.load();
    const uint64_t guestObjectsBefore = g_GuestSizedAllocations.load();
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state)
        MeasuredTick(r);
    state.counters["allocations_per_tick"] =
        static_cast<double>(g_Allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    // Of those, the objects of arriving guests.
    state.counters["guest_objects_per_tick"] =
        static_cast<double>(g_GuestSizedAllocations.load() - guestObjectsBefore) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["guests_placed"] = r.guestsPlaced;
    state.counters["guests_at_start"] = guestsAtStart;
    state.counters["guests"] = static_cast<double>(L.GetGuestCount());
    // 30 ticks of 33 ms make a second of play.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.033, benchmark::Counter::kIsRate);
    state.counters["lifts"] = r.lifts;
    state.counters["runs"] = r.markers;
    state.counters["buildings"] = r.buildings;
}
// A running level's memory: after five minutes of play (the warm-up), range(3) more minutes at one tick a frame,
// the guests who left replaced at each minute's end so that a day's visitors come and go as in play. The counters
// give the resident memory when the measured ticks begin and how much it grew (in MB: the largest rise over the
// samples, a game minute apart, and the last). A resort whose caches fill or that leaks grows here; a flat one stays
// within a few pages. Run by name (it takes minutes): --benchmark_filter=BM_ResortMemory.
void BM_ResortMemory(benchmark::State& state)
{
    TPopulatedResort r;
    if (!PopulateResort(r, GAME, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                        static_cast<int32_t>(state.range(2)), WARM_UP_TICKS)) {
        state.SkipWithError("the default data set (game/data) is not built for this preset");
        return;
    }
    constexpr int32_t TICKS_PER_MINUTE = 60 * 30;
    const int32_t minutes = static_cast<int32_t>(state.range(3));
    CResortModel& L = *r.resort.model;
    const int32_t guestsAtStart = L.GetGuestCount();
    double startMb = 0.0, peakRiseMb = 0.0, lastRiseMb = 0.0;
    int32_t arrived = 0;
    for (auto _ : state) {
        const uint64_t start = PlatformResidentBytes();
        startMb = static_cast<double>(start) / (1024.0 * 1024.0);
        for (int32_t minute = 0; minute < minutes; ++minute) {
            for (int32_t tick = 0; tick < TICKS_PER_MINUTE; ++tick)
                Tick(r);
            // Guests keep arriving as they leave, so the objects of a day's visitors come and go as in play.
            arrived += PlaceGuests(r, guestsAtStart - L.GetGuestCount());
            const double rise =
                (static_cast<double>(PlatformResidentBytes()) - static_cast<double>(start)) / (1024.0 * 1024.0);
            peakRiseMb = std::max(peakRiseMb, rise);
            lastRiseMb = rise;
        }
    }
    state.counters["rss_start_mb"] = startMb;
    state.counters["rss_peak_growth_mb"] = peakRiseMb;
    state.counters["rss_growth_mb"] = lastRiseMb;
    state.counters["minutes"] = minutes;
    state.counters["guests_at_start"] = guestsAtStart;
    state.counters["guests"] = static_cast<double>(L.GetGuestCount());
    state.counters["guests_arrived"] = arrived;
}
BENCHMARK(BM_ResortMemory)
    ->ArgNames({"guests", "lifts", "buildings", "minutes"})
    ->Args({3000, 20, 60, 3})
    ->Args({3000, 20, 60, 30})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK(BM_ResortTick)
    ->ArgNames({"guests", "lifts", "buildings"})
    ->Args({3000, 20, 60})
    ->Args({5000, 40, 300})
    ->Args({10000, 60, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(MEASURED_TICKS);

} // namespace
