// Guest path finding on the largest map (255 x 255 cells) with trees and buildings: 1,000 FindPath calls between
// random cells, the worst case corner to corner, the smoothing of a long path, and a route search over 50 lifts.
#include "bench/BenchResort.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/SkiNav.h"
#include "people/Skier.h"
#include "people/SkierAquireObjectPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Times the guests' path finding, path smoothing and route search on one shared resort. The first
// call of Bench builds it: blocked cells for buildings, four guests of different ability, and a
// thousand start and goal pairs, drawn after a fixed seed so that runs can be compared. The
// benchmarks work on that one model without restoring it, so the fifty lifts that the route search
// adds stay there for whatever runs later.
constexpr int32_t PATH_CALLS = 1000;

struct TPathBench
{
    TBenchTerrainResort resort;
    std::vector<CSkier*> guests;
    std::vector<std::pair<TVector3, TVector3>> pairs;

    TPathBench()
    {
        CResortModel& L = *resort.model;
        // 60 buildings of 4 x 4 cells spread over the map.
        GameSeedRand(7);
        // The corner is at most cell 239, so a building ends at 242 and stays inside the 255
        // cells. Buildings may overlap. The pairs below come from the same random sequence, so
        // changing the number of buildings changes them too.
        for (int32_t b = 0; b < 60; ++b) {
            const int32_t c0 = GameRand() % 240, r0 = GameRand() % 240;
            for (int32_t c = c0; c < c0 + 4; ++c)
                for (int32_t r = r0; r < r0 + 4; ++r)
                    L.GetCellAt(c, r)->SetFlags(CF_OBJECT);
        }
        const float span = static_cast<float>(L.GetColumns()) * L.GetCellSize();
        for (int32_t i = 0; i < 4; ++i) {
            auto* s = new CSkier();
            s->Init(&L, 10.0f, 10.0f, false);
            // A guest's index is also its ability; the benchmarks below pick guests by it.
            s->m_Stats.m_Ability = i;
            L.AddSkier(s);
            guests.push_back(s);
        }
        for (int32_t i = 0; i < PATH_CALLS; ++i) {
            const auto point = [&] {
                // The product is a float before the division, so the result spans the whole map
                // instead of rounding down to 0.
                const float x = GRID_ORIGIN + span * static_cast<float>(GameRand()) / GAME_RAND_MAX;
                const float y = GRID_ORIGIN + span * static_cast<float>(GameRand()) / GAME_RAND_MAX;
                return TVector3(x, y, L.GetHeightAt(x, y, nullptr, false));
            };
            pairs.emplace_back(point(), point());
        }
    }
};

TPathBench& Bench()
{
    static TPathBench bench;
    return bench;
}

// Each iteration is one call of the 1,000; the counters give the nodes expanded per call and the median call.
void BM_FindPath1000Random(benchmark::State& state)
{
    TPathBench& b = Bench();
    CResortModel& L = *b.resort.model;
    std::vector<TVector3> path;
    std::vector<double> micros;
    micros.reserve(PATH_CALLS);
    int64_t nodes = 0, calls = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [start, goal] = b.pairs[i % b.pairs.size()];
        // With 1000 pairs and 4 guests, pair 5 always goes to guest 1. The last argument of
        // FindPath follows i too, so guests 0 and 2 are asked with true and guests 1 and 3 with
        // false.
        CSkier* guest = b.guests[i % b.guests.size()];
        // Each call is timed on its own, because the benchmark's own time is a total that gives no
        // median.
        const auto t0 = std::chrono::steady_clock::now();
        const bool found = FindPath(&L, guest, start, goal, path, i % 2 == 0);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found);
        if (micros.size() < PATH_CALLS)
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // This is the count of the last call only, so it is read before the next one.
        nodes += GetLastPathNodesExpanded();
        ++calls;
        ++i;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["nodes_per_call"] = calls ? static_cast<double>(nodes) / static_cast<double>(calls) : 0.0;
    // With 1000 sorted times, the median is entry 500 and the figure below is entry 900.
    state.counters["median_us"] = micros.empty() ? 0.0 : micros[micros.size() / 2];
    state.counters["p90_us"] = micros.empty() ? 0.0 : micros[micros.size() * 9 / 10];
}
BENCHMARK(BM_FindPath1000Random)->Iterations(PATH_CALLS)->Unit(benchmark::kMicrosecond);

// Corner to corner: the window covers the whole grid.
void BM_FindPathCornerToCorner(benchmark::State& state)
{
    TPathBench& b = Bench();
    CResortModel& L = *b.resort.model;
    std::vector<TVector3> path;
    // With cells 10 units wide, the 2540 units between the points on each axis are 254 steps, from
    // the first cell to the last of 255.
    const TVector3 start(1005.0f, 1005.0f, 0.0f), goal(3545.0f, 3545.0f, 0.0f);
    const int32_t level = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindPath(&L, b.guests[static_cast<size_t>(level)], start, goal, path, true));
    state.counters["nodes"] = GetLastPathNodesExpanded();
    state.counters["points"] = static_cast<double>(path.size());
}
BENCHMARK(BM_FindPathCornerToCorner)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SmoothSkierPath(benchmark::State& state)
{
    TPathBench& b = Bench();
    CResortModel& L = *b.resort.model;
    std::vector<TVector3> coarse, out;
    FindPath(&L, b.guests[2], TVector3(1005.0f, 1005.0f, 0.0f), TVector3(3545.0f, 3545.0f, 0.0f), coarse, true);
    for (auto _ : state) {
        SmoothSkierPath(&L, b.guests[2], coarse, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["coarse"] = static_cast<double>(coarse.size());
    state.counters["smoothed"] = static_cast<double>(out.size());
}
BENCHMARK(BM_SmoothSkierPath)->Unit(benchmark::kMicrosecond);

// 50 lifts and a building: about (50 + 2)^2 edge costs a search.
void BM_RouteSearch50Lifts(benchmark::State& state)
{
    TPathBench& b = Bench();
    CResortModel& L = *b.resort.model;
    static std::vector<CLift*> lifts;
    static CStructure* lodge = nullptr;
    static TLiftDefinition definition;
    // The library may call this function several times to settle the number of iterations; the
    // statics keep that from adding another fifty lifts each time.
    if (lifts.empty()) {
        for (int32_t i = 0; i < 50; ++i) {
            auto* lift = new CLift();
            lift->m_Definition = &definition;
            const float x = 1100.0f + 45.0f * static_cast<float>(i);
            lift->m_Position = TVector3(x, 1100.0f + 10.0f * static_cast<float>(i % 7), 200.0f);
            lift->m_Exit.m_Position = TVector3(x + 400.0f, lift->m_Position.y + 900.0f, 900.0f);
            lift->m_Line.AddWaypoint(lift->m_Position);
            L.AddElement(lift);
            lifts.push_back(lift);
        }
        lodge = new CStructure();
        lodge->m_Position = TVector3(3000.0f, 3000.0f, 1200.0f);
        lodge->m_Line.AddWaypoint(lodge->m_Position);
        L.AddElement(lodge);
    }
    CSkier* guest = b.guests[1];
    guest->m_Position = TVector3(1050.0f, 1050.0f, 150.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(guest->m_Route.Search(guest, lodge->GetElementId()));
    state.counters["route"] = static_cast<double>(guest->m_Route.m_Route.size());
}
BENCHMARK(BM_RouteSearch50Lifts)->Unit(benchmark::kMicrosecond);

} // namespace
