// Software triangle pipeline: the block step of the span routines divides exactly.
#include "render/SoftwarePipeline.h"

#include "core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(SoftwarePipeline, BlockStepIsTheTruncatedQuotientForEveryBlockLength)
{
    // The interpolants differ by at most 2^30 + 2^15 between block ends; the step must hold to 2^31 - 1.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> differences = {0, 1, 2, 3, 7, 8, 9, 255, 65535, 65536, 65537, (1 << 30) + (1 << 15), MAX, MAX - 1};
    for (int32_t n = 1; n <= 8; ++n)
        for (int32_t k : {1, 2, 3, 1000, 65536, MAX / 8})
            for (int32_t near : {-1, 0, 1})
                differences.push_back(n * k + near);
    GameSeedRand(12345);
    for (int32_t i = 0; i < 2000; ++i) {
        const int32_t high = GameRand();
        const int32_t mid = GameRand();
        const int32_t low = GameRand() & 1;
        differences.push_back(static_cast<int32_t>((static_cast<uint32_t>(high) << 16 | static_cast<uint32_t>(mid) << 1 | low) & 0x7FFFFFFFu));
    }
    for (int32_t n = 1; n <= 8; ++n)
        for (const int32_t d : differences)
            for (const int32_t signedD : {d, -d}) {
                ASSERT_EQ(SoftBlockStep(signedD, n), signedD / n) << signedD << " / " << n;
            }
}

} // namespace
