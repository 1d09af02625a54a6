// A resort on the largest map (256 x 256 vertices) of rolling terrain with a tree on every seventh cell, under a
// fake clock: what the resort-model benchmarks run on.
#pragma once

#include "core/Random.h"
#include "platform/Clock.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cmath>
#include <memory>
#include <vector>

constexpr int32_t BENCH_MAP_SIZE = 256;

// The resort benchmarks' rolling terrain: a slope with gentle waves, heights by column then row.
inline std::vector<double> BenchRollingHeights(int32_t size)
{
    std::vector<double> heights(static_cast<size_t>(size) * size);
    for (int32_t c = 0; c < size; ++c)
        for (int32_t r = 0; r < size; ++r)
            heights[static_cast<size_t>(c) * size + r] =
                200.0 + 1.5 * (c + r) + 25.0 * std::sin(c * 0.11) * std::cos(r * 0.07);
    return heights;
}

class CCorvaneLayer;

// The play layer is made, started and deleted in BenchResort.cpp: a benchmark that sees the resort as its elements
// do needs the model's header alone.
struct TBenchTerrainResort
{
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    // The resort as the elements see it (none once closed).
    CResortModel* model = nullptr;

    TBenchTerrainResort();
    ~TBenchTerrainResort();
    TBenchTerrainResort(const TBenchTerrainResort&) = delete;
    TBenchTerrainResort& operator=(const TBenchTerrainResort&) = delete;

    // The play layer itself, for a benchmark that times the layer's own operations (play/CorvaneLayer.h).
    CCorvaneLayer& PlayLayer() { return *m_PlayLayer; }
    // The layer and the world deleted now, for a derived fixture whose own clean-up must come after them.
    void Close();

private:
    CCorvaneLayer* m_PlayLayer = nullptr;
};
