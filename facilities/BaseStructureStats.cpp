/*
 * Ages a facility's money value and condition tick by tick and restores the condition in small
 * paid steps. InitFromCost must run first, because LoseValue works with the minimum and the loss
 * per tick derived there. Wear and Repair keep their own cost totals and also book the expense
 * when resort statistics are given.
 */
#include "facilities/BaseStructureStats.h"

#include "world/ResortStats.h"

#include <algorithm>

void CBaseStructureStats::InitFromCost(float cost)
{
    m_Value = cost;
    // A cost of 20000 gives a floor of 10000 and a loss of 0.2 a tick, so the floor is reached
    // after about 50000 ticks.
    m_MinimumValue = cost * STATS_MINIMUM_VALUE_SHARE;
    m_ValueLossPerTick = cost * STATS_VALUE_LOSS_SHARE;
    m_Condition = 1.0f;
}

void CBaseStructureStats::LoseValue()
{
    m_Value -= m_ValueLossPerTick;
    if (m_Value < m_MinimumValue)
        m_Value = m_MinimumValue;
}

void CBaseStructureStats::Wear(float wearPerTick, float operatingCostPerTick, CResortStats* stats)
{
    m_Condition -= wearPerTick;
    if (m_Condition <= 0.0f)
        m_Condition = 0.0f;
    m_RunningCosts += operatingCostPerTick;
    if (stats)
        stats->Spend(operatingCostPerTick, EXPENSE_OPERATIONS, false);
}

float CBaseStructureStats::Repair(float maintenanceCost, CResortStats* stats)
{
    const float before = m_Condition;
    m_Condition = std::min(1.0f, m_Condition + STATS_REPAIR_STEP);
    if (m_Condition >= 1.0f) {
        m_Condition = 1.0f;
        // The broken flag stays set through partial repairs, so a facility at 0.6 is still out of
        // work.
        m_Broken = false;
        m_Repairer = nullptr;
        m_RepairerId = 0;
    }
    // Paid by the condition really gained: a last step from 0.995 to 1.0 at a maintenance cost of
    // 10 costs about 5, not 10.
    const float cost = (m_Condition - before) * maintenanceCost * 100.0f;
    m_MaintenanceCosts += cost;
    if (stats)
        stats->Spend(cost, EXPENSE_MAINTENANCE, false);
    return cost;
}

template <typename TArchive>
void CBaseStructureStats::SerializeBlock(TArchive& ar, TArchived<TArchive, CBaseStructureStats>& stats)
{
    ar.I32(stats.m_LifetimeGuests);
    ar.F32(stats.m_Revenue);
    ar.F32(stats.m_MaintenanceCosts);
    ar.F32(stats.m_RunningCosts);
    ar.F32(stats.m_Condition);
    ar.Bool(stats.m_Broken);
    ar.Bool(stats.m_Closed);
    ar.F32(stats.m_Value);
    ar.F32(stats.m_MinimumValue);
    ar.F32(stats.m_ValueLossPerTick);
    ar.I32(stats.m_Occupants);
    ar.I32(stats.m_StaffCounter);
}

template void CBaseStructureStats::SerializeBlock(CLoadArchive&, CBaseStructureStats&);
template void CBaseStructureStats::SerializeBlock(CSaveArchive&, const CBaseStructureStats&);
