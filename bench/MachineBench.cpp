// Terrain machines at work: ten groomers and ten snowmakers working orders spread over the largest map.
#include "bench/BenchResort.h"
#include "core/Random.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainEquipment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one tick of twenty terrain machines, called directly so that the rest of the resort stays
// out of the figure. Order wears cells down and queues them as targets, the machines work them
// off, and the loop calls Order again when a queue runs low.
constexpr int32_t MACHINES = 20;
constexpr int32_t CELLS_PER_ORDER = 400;

// Every machine gets a fresh order of worn, mogul-covered cells scattered over the map.
void Order(CResortModel& layer, std::vector<CTerrainEquipment*>& machines)
{
    const int32_t count = static_cast<int32_t>(layer.Cells().size());
    for (CTerrainEquipment* machine : machines)
        for (int32_t k = 0; k < CELLS_PER_ORDER; ++k) {
            // Two draws make one index, since a single draw of at most 32767 could not reach all
            // 65,025 cells of a 255 x 255 map; the largest sum, 1,073,741,823, still fits an
            // int32_t.
            CQuadBucket& cell = layer.Cells()[static_cast<size_t>((GameRand() * 32768 + GameRand()) % count)];
            cell.AddMoguls();
            cell.m_SnowWear = MAX_SNOW_WEAR;
            cell.UpdateWearTexture();
            // A cell that does not need this machine is passed over without another draw, so an
            // order may hold fewer than 400 targets.
            if (machine->GetKind() == MACHINE_GROOMER ? cell.NeedsGrooming() : cell.NeedsSnowmaking())
                machine->AddTarget(&cell);
        }
}

void BM_TwentyMachinesWorkingTick(benchmark::State& state)
{
    TBenchTerrainResort resort;
    CResortModel& layer = *resort.model;
    std::vector<CTerrainEquipment*> machines;
    for (int32_t i = 0; i < MACHINES; ++i) {
        auto* machine = new CTerrainEquipment(i % 2 == 0 ? MACHINE_GROOMER : MACHINE_SNOWMAKER, &layer);
        layer.AddEquipment(machine);
        machines.push_back(machine);
    }
    Order(layer, machines);
    int64_t ticks = 0;
    for (auto _ : state) {
        for (CTerrainEquipment* machine : machines)
            machine->Tick(&layer);
        if (++ticks % 2000 == 0) {
            state.PauseTiming();
            // One machine with fewer than 100 targets left is enough to give all twenty a new
            // order.
            for (CTerrainEquipment* machine : machines)
                if (machine->Targets().size() < CELLS_PER_ORDER / 4) {
                    Order(layer, machines);
                    break;
                }
            state.ResumeTiming();
        }
    }
    size_t waiting = 0;
    for (CTerrainEquipment* machine : machines)
        waiting += machine->Targets().size();
    state.counters["waiting_cells"] = static_cast<double>(waiting);
}
BENCHMARK(BM_TwentyMachinesWorkingTick)->Unit(benchmark::kMicrosecond);

} // namespace
