// The guests' share of a simulation tick: the living guests of a resort of the default data set (5,000 placed on
// the largest map among 40 lifts and 300 buildings, run for a game minute first) each running their per-tick
// operation (needs, state machine, motion, animation), with the path planning their decisions start. Guests that
// leave are not replaced, so the counters say how many were living when the measured ticks began and ended; items
// processed are the updates of living guests.
#include "bench/BenchPopulatedResort.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_BENCH_GAME_DIR;
constexpr int32_t WARM_UP_TICKS = 1800;

void BM_GuestTick(benchmark::State& state)
{
    bench_resort::TPopulatedResort r;
    if (!bench_resort::PopulateResort(r, GAME, static_cast<int32_t>(state.range(0)), 40, 300, WARM_UP_TICKS)) {
        state.SkipWithError("the default data set (game/data) is not built for this preset");
        return;
    }
    CResortModel& L = *r.resort.model;
    std::vector<CSkier*> guests;
    for (const auto& entry : L.GetSkiers())
        guests.push_back(entry.second);
    const auto living = [&] {
        int64_t n = 0;
        for (const CSkier* s : guests)
            n += s->IsRemoved() ? 0 : 1;
        return n;
    };
    const int64_t livingAtStart = living();
    int64_t updates = 0;
    for (auto _ : state) {
        r.resort.clock.Advance(33);
        for (CSkier* s : guests) {
            if (s->IsRemoved())
                continue;
            ++updates;
            benchmark::DoNotOptimize(s->UpdateGuest(&L, TICK_SECONDS));
        }
    }
    state.SetItemsProcessed(updates);
    state.counters["living_at_start"] = static_cast<double>(livingAtStart);
    state.counters["living_at_end"] = static_cast<double>(living());
    state.counters["updates_per_tick"] =
        static_cast<double>(updates) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_GuestTick)->Arg(5000)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
