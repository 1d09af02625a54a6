/*
 * Checks the value, wear and repair arithmetic and the working flags of the facility statistics,
 * without a resort around them.
 */
#include "facilities/BaseStructureStats.h"

#include <gtest/gtest.h>

// The loss per tick is the cost divided by 100000, so the floor at half the cost is reached after
// 50000 ticks: 1000 ticks take 10000 to 9900, and the 500000 that follow are far more than needed
// to reach 5000.
TEST(StructureStats, ValueFallsToHalfTheCostAndStays)
{
    CBaseStructureStats stats;
    stats.InitFromCost(10000.0f);
    EXPECT_FLOAT_EQ(stats.m_Value, 10000.0f);
    EXPECT_FLOAT_EQ(stats.m_MinimumValue, 5000.0f);
    EXPECT_FLOAT_EQ(stats.m_ValueLossPerTick, 0.1f);
    for (int32_t i = 0; i < 1000; ++i)
        stats.LoseValue();
    EXPECT_NEAR(stats.m_Value, 9900.0f, 0.5f);
    for (int32_t i = 0; i < 500000; ++i)
        stats.LoseValue();
    EXPECT_FLOAT_EQ(stats.m_Value, 5000.0f);
}

TEST(StructureStats, WearStopsAtZeroAndRepairEndsAtOne)
{
    CBaseStructureStats stats;
    stats.m_Condition = 0.005f;
    stats.Wear(0.01f, 2.0f, nullptr);
    EXPECT_EQ(stats.m_Condition, 0.0f);
    EXPECT_FLOAT_EQ(stats.m_RunningCosts, 2.0f);

    stats.m_Condition = 0.995f;
    stats.m_Broken = true;
    stats.m_RepairerId = 12;
    const float cost = stats.Repair(3.0f, nullptr);
    EXPECT_EQ(stats.m_Condition, 1.0f);
    EXPECT_FALSE(stats.m_Broken);
    EXPECT_EQ(stats.m_RepairerId, 0);
    // A repair step is 0.01, but only the 0.005 still missing is charged: 0.005 * 3 * 100 = 1.5.
    EXPECT_NEAR(cost, 0.005f * 3.0f * 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(stats.m_MaintenanceCosts, cost);

    // A step below 1.0 keeps the facility broken and the worker on the job.
    stats.m_Condition = 0.5f;
    stats.m_Broken = true;
    stats.m_RepairerId = 12;
    stats.Repair(3.0f, nullptr);
    EXPECT_FLOAT_EQ(stats.m_Condition, 0.51f);
    EXPECT_TRUE(stats.m_Broken);
    EXPECT_EQ(stats.m_RepairerId, 12);
}

TEST(StructureStats, FlagsAndDefaults)
{
    CLiftStats stats;
    EXPECT_TRUE(stats.IsWorking());
    EXPECT_EQ(stats.m_Condition, 1.0f);
    EXPECT_FALSE(stats.HasNoPower());
    stats.SetClosed(true);
    EXPECT_FALSE(stats.IsWorking());
    stats.SetClosed(false);
    // Open again, but being broken is enough by itself to stop the work.
    stats.m_Broken = true;
    EXPECT_FALSE(stats.IsWorking());
    EXPECT_TRUE(stats.m_Texts.empty());
}
