// The statistics part of every paying or wearing facility: condition, broken and closed flags, money figures and
// guest counters. The owner applies the rules below from its Tick, maintenance staff repair through Repair.
#pragma once

#include "core/ByteArchive.h"

#include <cstdint>
#include <string>
#include <vector>

class CResortStats;
class CStaffMember;

constexpr float STATS_MINIMUM_VALUE_SHARE = 0.5f;
constexpr float STATS_VALUE_LOSS_SHARE = 0.00001f;
constexpr float STATS_BREAKDOWN_CONDITION = 0.3f;
constexpr float STATS_REPAIR_STEP = 0.01f;
constexpr int32_t EXPENSE_CONSTRUCTION = 1;
constexpr int32_t EXPENSE_OPERATIONS = 2;
constexpr int32_t EXPENSE_MAINTENANCE = 3;

class CBaseStructureStats
{
public:
    CBaseStructureStats() = default;
    virtual ~CBaseStructureStats() = default;

    virtual void SetClosed(bool closed) { m_Closed = closed; }
    virtual bool HasNoPower() const { return false; }

    bool IsWorking() const { return !m_Closed && !m_Broken; }
    // Committing the facility: its value is its cost, falling 0.001 % of it a tick down to half.
    void InitFromCost(float cost);
    // Every tick whatever the flags.
    void LoseValue();
    // Every tick while working: wear (never below 0) and the running cost, booked as an operations expense.
    void Wear(float wearPerTick, float operatingCostPerTick, CResortStats* stats);
    // One step of a maintenance worker: +0.01 condition up to 1.0, paid as condition gained x cost x 100; at 1.0
    // the facility works again and the worker is free. Returns the money spent.
    float Repair(float maintenanceCost, CResortStats* stats);
    // The two usage counters (guests served and money taken) back to 0.
    void ResetUsage()
    {
        m_LifetimeGuests = 0;
        m_Revenue = 0.0f;
    }

    // The statistics block of the lift, jump and run-marker records: lifetime guests to staff counter, in
    // declaration order. (The structure record keeps these fields in an order of its own.)
    template <typename TArchive>
    static void SerializeBlock(TArchive& ar, TArchived<TArchive, CBaseStructureStats>& stats);

    int32_t m_LifetimeGuests = 0;
    float m_Revenue = 0.0f;
    float m_MaintenanceCosts = 0.0f;
    float m_RunningCosts = 0.0f;
    float m_Condition = 1.0f;
    bool m_Broken = false;
    bool m_Closed = false;
    float m_Value = 0.0f;
    float m_MinimumValue = 0.0f;
    float m_ValueLossPerTick = 0.0f;
    int32_t m_Occupants = 0;
    int32_t m_StaffCounter = 0;
    CStaffMember* m_Repairer = nullptr;
    // The repairer's element id between reading a record and the load fix-up.
    int32_t m_RepairerId = 0;
};

// A lift's statistics: a list of texts that stays empty and two reserved values its record keeps.
class CLiftStats : public CBaseStructureStats
{
public:
    std::vector<std::string> m_Texts;
    int32_t m_Reserved[2] = {};
};
