// The process's memory readings the benchmarks watch for growth: touched heap pages show in the resident and the
// anonymous resident bytes and in the heap's bytes in use, and go out of the heap's count when freed.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(MemoryReadings, TouchedAllocationsShowAndFreedOnesLeaveTheHeapCount)
{
    constexpr size_t BYTES = 64u << 20;
    constexpr double SLACK = 8u << 20; // other threads and the allocator's own pages
    const double resident = static_cast<double>(PlatformResidentBytes());
    const double anonymous = static_cast<double>(PlatformResidentAnonymousBytes());
    const double heap = static_cast<double>(PlatformHeapBytesInUse());
    ASSERT_GT(resident, 0.0);
    EXPECT_LE(anonymous, resident);
    EXPECT_GT(heap, 0.0);

    auto* block = static_cast<unsigned char*>(std::malloc(BYTES));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, BYTES);
    EXPECT_NEAR(static_cast<double>(PlatformResidentBytes()) - resident, static_cast<double>(BYTES), SLACK);
    EXPECT_NEAR(static_cast<double>(PlatformResidentAnonymousBytes()) - anonymous, static_cast<double>(BYTES), SLACK);
    EXPECT_NEAR(static_cast<double>(PlatformHeapBytesInUse()) - heap, static_cast<double>(BYTES), SLACK);
    // The block is read back, so the writes cannot be left out.
    EXPECT_EQ(block[BYTES / 2], 0x5A);
    std::free(block);
    EXPECT_NEAR(static_cast<double>(PlatformHeapBytesInUse()), heap, SLACK);
}
