// The generator must give the classic sequence, so that seeded runs are the same on every machine.
#include "core/Random.h"

#include <gtest/gtest.h>

TEST(Random, ClassicSequenceFromSeedOne)
{
    GameSeedRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(GameRand(), e);
}

TEST(Random, StaysInRangeAndRepeatsFromASeed)
{
    GameSeedRand(12345);
    int first[100];
    for (int& v : first) {
        v = GameRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, GAME_RAND_MAX);
    }
    GameSeedRand(12345);
    for (int v : first)
        EXPECT_EQ(GameRand(), v);
}
