// A guest's needs, satisfaction and thoughts, and the news its last thoughts make when it goes.
#include "people/SkierStats.h"

#include "core/Random.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Into 0..1, with a NaN (which fails the first comparison) as 0; written as one select a need, since every guest
// clamps its needs each tick.
float Clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

// How many departing guests of a kind it takes to make the news, and which news item (0: never reported).
struct TThoughtNews
{
    int32_t threshold;
    int32_t news;
};
constexpr TThoughtNews THOUGHT_NEWS[THOUGHT_KINDS] = {
    {0, 0}, {0, 0},   {0, 0},   {0, 0},   {5, 7},   {5, 6},   {5, 8}, {5, 10},  {0, 0},
    {0, 0}, {20, 16}, {20, 12}, {20, 13}, {10, 14}, {20, 12}, {5, 9}, {30, 15}, {30, 11},
};

int32_t g_ReportCounts[THOUGHT_KINDS] = {};

void CountTowardNews(int32_t kind, CResortStats* resort)
{
    if (kind < 0 || kind >= THOUGHT_KINDS || THOUGHT_NEWS[kind].threshold == 0)
        return;
    if (++g_ReportCounts[kind] < THOUGHT_NEWS[kind].threshold)
        return;
    g_ReportCounts[kind] = 0;
    if (resort)
        resort->AddNews(THOUGHT_NEWS[kind].news);
}

} // namespace

CSkierStats::CSkierStats()
{
    m_Hunger = 0.3f * GameRandFraction();
    m_Energy = 1.0f - 0.35f * GameRandFraction();
    m_Warmth = 1.0f - 0.3f * GameRandFraction();
    m_Cash = 300.0f + 1000.0f * GameRandFraction();
    m_Bladder = 0.35f * GameRandFraction();
    m_Boredom = 0.3f * GameRandFraction();
    ChooseAbility(*this);
    UpdateSatisfaction();
}

void ChooseAbility(CSkierStats& stats)
{
    const TSkierSettings& s = GetSkierSettings();
    const float u = GameRandFraction();
    for (int32_t level = 0; level < ABILITY_LEVELS; ++level) {
        if (u <= s.levelShareSums[level]) {
            stats.m_Ability = level;
            stats.m_Skill = 0.25f * static_cast<float>(level) + 0.25f * GameRandFraction();
            return;
        }
    }
}

void CSkierStats::ResetNeeds()
{
    m_Hunger = 0.3f * GameRandFraction();
    m_Energy = 1.0f - 0.35f * GameRandFraction();
    m_Warmth = 1.0f - 0.3f * GameRandFraction();
    m_Injury = 0.0f;
    m_Bladder = 0.35f * GameRandFraction();
    m_SafetyConcern = 0.0f;
    m_Boredom = 0.3f * GameRandFraction();
}

void CSkierStats::UpdateSatisfaction()
{
    m_Satisfaction = (8.0f * (1.0f - m_Injury) + 3.0f * (1.0f - m_Boredom) + 2.0f * (1.0f - m_Hunger) +
                      (1.0f - m_Bladder) + 2.0f * m_Energy + 3.0f * m_Warmth) /
                     19.0f;
}

void CSkierStats::AddThought(int32_t kind)
{
    if (kind < 0 || kind >= THOUGHT_KINDS)
        return;
    // The list keeps the newest MAX_THOUGHTS: a full one lets its oldest go.
    m_Thoughts.push_front(&GetThought(kind, GameRand() % THOUGHTS_PER_KIND));
    m_Icon = m_Thoughts.front()->icon;
    m_IconTicks = 0;
}

void CSkierStats::ClampNeeds()
{
    m_Warmth = Clamp01(m_Warmth);
    m_Bladder = Clamp01(m_Bladder);
    m_Hunger = Clamp01(m_Hunger);
    m_Injury = Clamp01(m_Injury);
    m_Boredom = Clamp01(m_Boredom);
    m_Energy = Clamp01(m_Energy);
    m_Satisfaction = Clamp01(m_Satisfaction);
}

void ReportThoughts(const CSkierStats& stats, CResortStats* resort)
{
    if (stats.m_Thoughts.empty())
        return;
    const int32_t newest = stats.m_Thoughts.front()->kind;
    CountTowardNews(newest, resort);
    // A line or price complaint often follows the real reason; that one counts too.
    if ((newest == THOUGHT_LINES_TOO_LONG || newest == THOUGHT_PRICES_TOO_HIGH) && stats.m_Thoughts.size() > 1)
        CountTowardNews(stats.m_Thoughts[1]->kind, resort);
}

void ResetThoughtReportCounts()
{
    for (int32_t& c : g_ReportCounts)
        c = 0;
}

int32_t GetThoughtReportCount(int32_t kind) { return kind >= 0 && kind < THOUGHT_KINDS ? g_ReportCounts[kind] : 0; }

void SetThoughtReportCount(int32_t kind, int32_t count)
{
    if (kind >= 0 && kind < THOUGHT_KINDS)
        g_ReportCounts[kind] = count;
}
