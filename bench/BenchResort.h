// A resort on the largest map (256 x 256 vertices) of rolling terrain with a tree on every seventh cell, under a
// fake clock: what the resort-model benchmarks run on.
#pragma once

#include "core/Random.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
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

struct TBenchTerrainResort
{
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    std::unique_ptr<CCorvaneLayer> layer;

    TBenchTerrainResort()
    {
        PlatformSetClock(&clock);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        layer = std::make_unique<CCorvaneLayer>(world.get());
        world->SetLogicLayer(layer.get());
        GameSeedRand(1);
        layer->StartNewResort(BENCH_MAP_SIZE, BenchRollingHeights(BENCH_MAP_SIZE));
        // Some trees, so that the prone-cell search, the box heights and the tree clearing have something to do.
        for (size_t i = 0; i < layer->Cells().size(); i += 7)
            layer->Cells()[i].SetFlags(CF_TREES);
    }
    ~TBenchTerrainResort()
    {
        layer.reset();
        world.reset();
        PlatformSetClock(nullptr);
    }
    TBenchTerrainResort(const TBenchTerrainResort&) = delete;
    TBenchTerrainResort& operator=(const TBenchTerrainResort&) = delete;
};
