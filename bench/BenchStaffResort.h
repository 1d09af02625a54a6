// The staff benchmarks' resort: the largest map (256 x 256 vertices) of a long slope with rolling ridges, under a
// fake clock, with money for every wage and the built-in wage table; the world and layer go when it does.
#pragma once

#include "core/Random.h"
#include "people/StaffHiring.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <cmath>
#include <memory>
#include <vector>

struct TBenchStaffResort
{
    static constexpr int32_t SIZE = 256;
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    std::unique_ptr<CCorvaneLayer> layer;

    TBenchStaffResort()
    {
        PlatformSetClock(&clock);
        world = std::make_unique<CSkiWorld>(nullptr, nullptr);
        layer = std::make_unique<CCorvaneLayer>(world.get());
        world->SetLogicLayer(layer.get());
        std::vector<double> heights(static_cast<size_t>(SIZE) * SIZE);
        for (int32_t c = 0; c < SIZE; ++c)
            for (int32_t r = 0; r < SIZE; ++r)
                heights[static_cast<size_t>(c) * SIZE + r] = 200.0 + 1.5 * (c + r) + 25.0 * std::sin(c * 0.11);
        GameSeedRand(1);
        layer->StartNewResort(SIZE, heights);
        layer->GetStats()->m_Cash = 1.0e12;
        LoadStaffWages("no/such/staff.ini");
    }
    ~TBenchStaffResort()
    {
        layer.reset();
        world.reset();
        PlatformSetClock(nullptr);
    }
    TBenchStaffResort(const TBenchStaffResort&) = delete;
    TBenchStaffResort& operator=(const TBenchStaffResort&) = delete;
};
