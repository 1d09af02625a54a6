// The staff benchmarks' resort: the largest map (256 x 256 vertices) of a long slope with rolling ridges, under a
// fake clock, with money for every wage and the built-in wage table; the world and layer go when it does.
#pragma once

#include "core/Random.h"
#include "people/StaffHiring.h"
#include "platform/Clock.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <cmath>
#include <memory>
#include <vector>

class CCorvaneLayer;

// The play layer is made, started and deleted in BenchStaffResort.cpp.
struct TBenchStaffResort
{
    static constexpr int32_t SIZE = 256;
    CFakeClock clock{500000};
    std::unique_ptr<CSkiWorld> world;
    // The resort as the elements see it.
    CResortModel* model = nullptr;

    TBenchStaffResort();
    ~TBenchStaffResort();
    TBenchStaffResort(const TBenchStaffResort&) = delete;
    TBenchStaffResort& operator=(const TBenchStaffResort&) = delete;

private:
    CCorvaneLayer* m_PlayLayer = nullptr;
};
