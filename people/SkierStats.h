// A guest's needs, money, ability and recent thoughts, and the built-in thought table.
#pragma once

#include "core/FixedDeque.h"

#include <cstddef>
#include <cstdint>

class CResortStats;
class CResortModel;
class CStructure;

constexpr int32_t THOUGHT_KINDS = 18;
constexpr int32_t THOUGHTS_PER_KIND = 25;
constexpr size_t MAX_THOUGHTS = 16;

constexpr int32_t THOUGHT_ARRIVAL = 0;
constexpr int32_t THOUGHT_HEADING_TO_RUN = 1;
constexpr int32_t THOUGHT_SKIING = 2;
constexpr int32_t THOUGHT_HEADING_TO_LIFT = 3;
constexpr int32_t THOUGHT_BATHROOM = 4;
constexpr int32_t THOUGHT_HUNGER = 5;
constexpr int32_t THOUGHT_COLD = 6;
constexpr int32_t THOUGHT_TIRED = 7;
constexpr int32_t THOUGHT_WAITING_IN_LINE = 8;
constexpr int32_t THOUGHT_ROPE_TOW_TOO_STEEP = 9;
constexpr int32_t THOUGHT_NO_RUNS = 10;
constexpr int32_t THOUGHT_LIFTS_CROWDED = 11;
constexpr int32_t THOUGHT_RENTALS = 12;
constexpr int32_t THOUGHT_SKI_SCHOOL = 13;
constexpr int32_t THOUGHT_LINES_TOO_LONG = 14;
constexpr int32_t THOUGHT_BORED = 15;
constexpr int32_t THOUGHT_BROKE = 16;
constexpr int32_t THOUGHT_PRICES_TOO_HIGH = 17;

struct TThought
{
    int32_t icon; // thought icon sprite, -1 for none
    int32_t kind;
    const char* text;
};

// Entry 0 <= entry < 25 of kind 0 <= kind < 18.
const TThought& GetThought(int32_t kind, int32_t entry);

class CSkierStats
{
public:
    // Needs drawn at random, the ability from the distribution shares of the tuning table.
    CSkierStats();

    int32_t GetUsedStructure() const { return m_UsedStructure; }
    int32_t GetEmployerId() const { return m_EmployerId; }
    // Starts using a building (its users and visits rise); LeaveStructure lowers the users of the one in use.
    CStructure* UseStructure(CStructure* structure);
    void LeaveStructure(CResortModel* layer);
    // New needs for a companion that rested at its base.
    void ResetNeeds();
    void UpdateSatisfaction();
    // Puts a random entry of the kind in front (newest first) and shows its icon; the oldest of 17 goes.
    void AddThought(int32_t kind);
    const TThought* GetNewestThought() const { return m_Thoughts.empty() ? nullptr : m_Thoughts.front(); }
    // Needs and satisfaction into [0, 1]; a value that is not a number becomes 0. Cash is left alone.
    void ClampNeeds();

    // The needs first: every tick reads and changes them, the thoughts only now and then.
    float m_Hunger = 0.0f;
    float m_Energy = 1.0f;
    float m_Warmth = 1.0f;
    float m_Boredom = 0.0f;
    float m_SafetyConcern = 0.0f;
    float m_Cash = 0.0f;
    float m_Bladder = 0.0f;
    float m_StartingCash = 0.0f;
    float m_Injury = 0.0f;
    float m_Satisfaction = 1.0f;
    int32_t m_UsedStructure = 0;
    int32_t m_EmployerId = 0;
    bool m_NeedsRentals = false;
    float m_Skill = 0.0f;
    int32_t m_Ability = 0;
    int32_t m_IconTicks = 0;
    // The icon of the newest thought while it is shown, -1 when none.
    int32_t m_Icon = -1;
    float m_PriceTolerance = 0.0f;
    TFixedDeque<const TThought*, MAX_THOUGHTS> m_Thoughts;
};

// Chooses the ability level and skill from one random fraction against the running sums of the distribution
// shares; a draw above the last sum leaves both as they are.
void ChooseAbility(CSkierStats& stats);

// The departing guest's newest thought (and, after a line or price complaint, the one before it) toward the
// resort's news: every kind with a threshold posts its news item when its process-wide count reaches it.
void ReportThoughts(const CSkierStats& stats, CResortStats* resort);
// The counts of ReportThoughts, zeroed for a new process or test.
void ResetThoughtReportCounts();
int32_t GetThoughtReportCount(int32_t kind);
// Sets one count back (a run carried on from another's state; a saved game holds none).
void SetThoughtReportCount(int32_t kind, int32_t count);
