// The guest core: tuning table, needs by state, satisfaction and thoughts with their news, the tick's order and
// small handlers, animation timing, arrival and the saved record.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteMeshRegistry.h"
#include "tests/DebugCapture.h"
#include "tests/people/TestJump.h"
#include "tests/world/WorldFixture.h"
#include "world/LayerPeople.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// Every guest test starts from the built-in tuning and fresh counters.
class GuestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        ResetThoughtReportCounts();
        SkierNameCounter = 0;
        BoarderNameCounter = 0;
    }
    void TearDown() override
    {
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
    }
};

CSkier* AddGuest(CResortModel& L, int32_t kind = SKIER_KIND_SKIER)
{
    auto* s = new CSkier();
    s->m_Kind = kind;
    s->Init(&L, 20.0f, 20.0f, false);
    EXPECT_TRUE(L.AddSkier(s));
    L.UpdateElementCell(s);
    return s;
}

} // namespace

TEST_F(GuestTest, TuningTableDefaultsWithoutAFileAndTheTrailingBlankKey)
{
    GetSkierSettings().maxSkiers = 100;
    ReadSkierSettings("/nonexistent/skiers.ini");
    const TSkierSettings& s = GetSkierSettings();
    EXPECT_EQ(s.maxSkiers, 100);
    EXPECT_EQ(s.maxSkiersByRating, 400);
    EXPECT_EQ(s.skiersPerSecondEmpty, 0.2f);
    EXPECT_EQ(s.normalStartingCash, 500.0f);
    EXPECT_EQ(s.normalVisitDays, 12.0f);
    EXPECT_EQ(s.lodgingVarianceDays, 48.0f);
    EXPECT_EQ(s.percentSkiers, 0.5f);
    EXPECT_EQ(s.levelShareSums[3], 1.0f);
    EXPECT_EQ(s.normal.hunger, 0.0f);
    EXPECT_EQ(s.levels[2].targetMinSlope, 30.0f);
    EXPECT_EQ(s.levels[3].targetMaxSlope, 60.0f);
    EXPECT_EQ(s.litterInterval, 120.0f);
    EXPECT_TRUE(s.peeOnSnow);

    // A file without max_skiers keeps the value the previous level had; the key written without the blank
    // does not set the value read with it; empty values read as 0.
    GetSkierSettings().maxSkiers = 250;
    CScratchFile file("skiers.ini", "[control]\nlodging_variance_days=7\nHungerTickNormal=0.001\n"
                                    "skiers_per_second_half=\n[distribution]\npercent_beginner=0.5\n"
                                    "percent_intermediate=0.1\n[behavior]\npee_on_snow=0\n");
    ReadSkierSettings(file.Path());
    EXPECT_EQ(s.maxSkiers, 250);
    EXPECT_EQ(s.lodgingVarianceDays, 48.0f);
    EXPECT_EQ(s.normal.hunger, 0.001f);
    EXPECT_EQ(s.skiersPerSecondHalf, 0.0f);
    EXPECT_FLOAT_EQ(s.levelShareSums[0], 0.5f);
    EXPECT_FLOAT_EQ(s.levelShareSums[1], 0.6f);
    EXPECT_FLOAT_EQ(s.levelShareSums[3], 1.1f);
    EXPECT_FALSE(s.peeOnSnow);
}

TEST_F(GuestTest, TheDefaultDataSetGivesGuestsReasonsToEatRestWarmUpAndLeave)
{
    ReadSkierSettings(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/skiers.ini");
    const TSkierSettings& s = GetSkierSettings();
    for (const TNeedRates* r : {&s.normal, &s.inLine}) {
        EXPECT_GT(r->hunger, 0.0f);
        EXPECT_GT(r->bladder, 0.0f);
        EXPECT_GT(r->boredom, 0.0f);
        EXPECT_LT(r->energy, 0.0f);
        EXPECT_LT(r->warmth, 0.0f);
    }
    EXPECT_GT(s.maxSkiers, 0);
    EXPECT_GT(s.skiersPerSecondEmpty, 0.0f);
    for (const TAbilitySettings& l : s.levels)
        EXPECT_LT(l.targetMinSlope, l.targetMaxSlope);
    EXPECT_FLOAT_EQ(s.levelShareSums[3], 1.0f);
}

TEST_F(GuestTest, NeedsChangeByStateAndSubstate)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    TSkierSettings& t = GetSkierSettings();
    t.normal = {0.001f, 0.002f, 0.003f, 0.004f, 0.005f};
    t.inLine = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f};
    t.onLift = {0.1f, 0.11f, 0.12f, 0.13f, 0.14f};
    t.energyTickOnRopetow = 0.2f;
    t.warmthTickOnGondola = 0.25f;
    static int32_t liftKind = 0;
    GetGuestFacilityHooks().liftKind = [](CCorvaneElement*) { return liftKind; };
    resort.Stats().m_Temperature = resort.Stats().m_MaxTemperature; // no cold, no bad weather
    resort.Stats().m_Temperature = 30.0f;
    CSkier* lift = AddGuest(L); // any element serves as the lift the hook describes
    struct TCase
    {
        int32_t state, sub, liftKind;
        TNeedRates expected; // warmth, energy, boredom, bladder, hunger
    };
    const TNeedRates none{}, normal = t.normal, inLine = t.inLine;
    const TCase cases[] = {
        {1, 0, 0, normal},
        {8, 3, 0, normal},
        {12, 0, 0, normal},
        {4, 5, 0, inLine},
        {13, 11, 0, inLine},
        {3, 2, 0, normal},
        {9, 6, 0, inLine},
        {9, 14, 0, inLine},
        {9, 3, 0, normal},
        {10, 0, 0, none},
        {0, 0, 0, none},
        {15, 0, 0, none},
        {35, 0, 0, none},
        {-4, 0, 0, none},
        {999, 5, 0, none},
        {9, 10, 2, {0.1f, 0.11f, 0.12f, 0.13f, 0.14f}},
        {9, 10, 1, {0.1f, 0.2f, 0.12f, 0.13f, 0.14f}},
        {9, 10, 5, {0.25f, 0.11f, 0.12f, 0.13f, 0.14f}},
        {5, 13, 0, {0.01f, 0.02f, -0.001f, 0.04f, 0.05f}},
    };
    for (const TCase& c : cases) {
        CSkier g;
        g.m_TargetId = lift->GetElementId();
        liftKind = c.liftKind;
        CSkierStats& s = g.m_Stats;
        s.m_Warmth = s.m_Energy = s.m_Boredom = s.m_Bladder = s.m_Hunger = 0.5f;
        g.m_StateMachine.m_TopState = c.state;
        g.m_StateMachine.m_SubState = c.sub;
        g.UpdateNeeds(&L);
        const std::string at = std::to_string(c.state) + "/" + std::to_string(c.sub) + "/" + std::to_string(c.liftKind);
        EXPECT_FLOAT_EQ(s.m_Warmth, 0.5f + c.expected.warmth) << at;
        EXPECT_FLOAT_EQ(s.m_Energy, 0.5f + c.expected.energy) << at;
        EXPECT_FLOAT_EQ(s.m_Boredom, 0.5f + c.expected.boredom) << at;
        EXPECT_FLOAT_EQ(s.m_Bladder, 0.5f + c.expected.bladder) << at;
        EXPECT_FLOAT_EQ(s.m_Hunger, 0.5f + c.expected.hunger) << at;
    }
}

TEST_F(GuestTest, NeedsAreClampedAndNotANumberBecomesZero)
{
    CTestResort resort(9);
    // In every state, also those whose needs do not change (wounded, spawning, beyond the visits).
    for (int32_t state : {TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, TOP_LEVEL_SKIER_WOUNDED, TOP_LEVEL_SKIER_SPAWNING,
                          TOP_LEVEL_SKIER_LEAVING_PARK}) {
        CSkier g;
        g.m_StateMachine.m_TopState = state;
        g.InjureBadly();
        g.m_Stats.m_Hunger = std::numeric_limits<float>::quiet_NaN();
        g.m_Stats.m_Boredom = -0.5f;
        g.m_Stats.m_Warmth = 1.5f;
        g.m_Stats.m_Cash = -40.0f;
        g.UpdateNeeds(&resort.Layer());
        EXPECT_EQ(g.m_Stats.m_Injury, 1.0f) << state;
        EXPECT_EQ(g.m_Stats.m_Hunger, 0.0f) << state;
        EXPECT_EQ(g.m_Stats.m_Boredom, 0.0f) << state;
        EXPECT_EQ(g.m_Stats.m_Warmth, 1.0f) << state;
        EXPECT_EQ(g.m_Stats.m_Cash, -40.0f) << state;
    }
}

TEST_F(GuestTest, ProvisionsInsideABuildingAreChargedAsLodgingOrSales)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CCorvaneElement* entrance = L.CreateEntrance(0);
    ASSERT_NE(entrance, nullptr);
    static bool lodging = false;
    GetGuestFacilityHooks().provisions = [](CResortModel*, CCorvaneElement*, TProvisions& p) {
        p.food = 0.1f;
        p.costPerTick = 3.0f;
        p.lodging = lodging;
        return true;
    };
    for (bool lodge : {true, false}) {
        lodging = lodge;
        CSkier g;
        g.m_TargetId = entrance->GetElementId();
        g.m_StateMachine.m_TopState = 4;
        g.m_StateMachine.m_SubState = 9;
        g.m_Stats.m_Hunger = 0.5f;
        g.m_Stats.m_Cash = 1.0f;
        const float lodgingBefore = resort.Stats().m_Balances[MONEY_LODGING - 1];
        const float salesBefore = resort.Stats().m_Balances[MONEY_SALES - 1];
        g.UpdateNeeds(&L);
        EXPECT_FLOAT_EQ(g.m_Stats.m_Hunger, 0.4f);
        EXPECT_FLOAT_EQ(g.m_Stats.m_Cash, -2.0f);
        EXPECT_FLOAT_EQ(resort.Stats().m_Balances[MONEY_LODGING - 1] - lodgingBefore, lodge ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ(resort.Stats().m_Balances[MONEY_SALES - 1] - salesBefore, lodge ? 0.0f : 3.0f);
    }
    // A target that is no structure sends the guest back to deciding.
    CSkier g;
    g.m_StateMachine.m_TopState = 4;
    g.m_StateMachine.m_SubState = 9;
    g.UpdateNeeds(&L);
    EXPECT_EQ(g.m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
}

TEST_F(GuestTest, SatisfactionAndTheThoughtList)
{
    CSkierStats s;
    s.m_Injury = 0.5f;
    s.m_Boredom = 0.25f;
    s.m_Hunger = 0.75f;
    s.m_Bladder = 0.5f;
    s.m_Energy = 0.5f;
    s.m_Warmth = 1.0f;
    s.UpdateSatisfaction();
    EXPECT_FLOAT_EQ(s.m_Satisfaction, (4.0f + 2.25f + 0.5f + 0.5f + 1.0f + 3.0f) / 19.0f);
    s.m_Injury = s.m_Boredom = s.m_Hunger = s.m_Bladder = 0.0f;
    s.m_Energy = s.m_Warmth = 1.0f;
    s.UpdateSatisfaction();
    EXPECT_FLOAT_EQ(s.m_Satisfaction, 1.0f);

    s.AddThought(THOUGHT_HUNGER);
    ASSERT_NE(s.GetNewestThought(), nullptr);
    EXPECT_EQ(s.GetNewestThought()->kind, THOUGHT_HUNGER);
    EXPECT_EQ(s.m_Icon, 0);
    for (int32_t i = 0; i < 16; ++i)
        s.AddThought(THOUGHT_COLD);
    EXPECT_EQ(s.m_Thoughts.size(), 16u);
    EXPECT_EQ(s.m_Thoughts.back()->kind, THOUGHT_COLD); // the hunger thought, the oldest, went
    s.AddThought(99);
    EXPECT_EQ(s.GetNewestThought()->kind, THOUGHT_COLD);
}

TEST_F(GuestTest, TheThoughtTableIsComplete)
{
    for (int32_t kind = 0; kind < THOUGHT_KINDS; ++kind) {
        for (int32_t e = 0; e < THOUGHTS_PER_KIND; ++e) {
            const TThought& t = GetThought(kind, e);
            EXPECT_EQ(t.kind, kind);
            EXPECT_GE(t.icon, -1);
            EXPECT_LE(t.icon, 6);
            ASSERT_NE(t.text, nullptr);
            EXPECT_GT(std::string(t.text).size(), 2u);
        }
    }
    EXPECT_STREQ(GetThought(0, 0).text, "Buying Lift Ticket");
    EXPECT_STREQ(GetThought(4, 0).text, "\"I need to go pee!\"");
    EXPECT_STREQ(GetThought(17, 24).text, "\"I don't think I can afford that?\"");
    EXPECT_EQ(GetThought(15, 0).icon, 5);
    EXPECT_EQ(GetThought(15, 4).icon, 1);
    EXPECT_EQ(GetThought(0, 4).icon, 6);
}

TEST_F(GuestTest, DepartingThoughtsMakeTheNews)
{
    CResortStats resort;
    CSkierStats s;
    s.m_Thoughts.clear();
    ReportThoughts(s, &resort); // no thoughts: nothing
    s.AddThought(THOUGHT_ARRIVAL);
    ReportThoughts(s, &resort); // arrival has no threshold
    EXPECT_TRUE(resort.m_News.empty());
    s.AddThought(THOUGHT_BATHROOM);
    for (int32_t i = 0; i < 4; ++i)
        ReportThoughts(s, &resort);
    EXPECT_TRUE(resort.m_News.empty());
    EXPECT_EQ(GetThoughtReportCount(THOUGHT_BATHROOM), 4);
    ReportThoughts(s, &resort);
    ASSERT_EQ(resort.m_News.size(), 1u);
    EXPECT_STREQ(GetNewsText(resort.m_News.front().message), "Guests are departing in search of restrooms");
    EXPECT_EQ(GetThoughtReportCount(THOUGHT_BATHROOM), 0);

    // A price complaint counts toward its own news and toward the thought before it.
    CSkierStats p;
    p.AddThought(THOUGHT_HUNGER);
    p.AddThought(THOUGHT_PRICES_TOO_HIGH);
    ReportThoughts(p, &resort);
    EXPECT_EQ(GetThoughtReportCount(THOUGHT_PRICES_TOO_HIGH), 1);
    EXPECT_EQ(GetThoughtReportCount(THOUGHT_HUNGER), 1);
}

TEST_F(GuestTest, NamesCountUpPerKindAndAnAngelTakesASkierNumber)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CSkier* a = AddGuest(L, SKIER_KIND_SKIER);
    CSkier* b = AddGuest(L, SKIER_KIND_SNOWBOARDER);
    CSkier* c = AddGuest(L, SKIER_KIND_ANGEL);
    CSkier* d = AddGuest(L, SKIER_KIND_SKIER);
    CSkier* e = AddGuest(L, SKIER_KIND_SKI_PATROL);
    EXPECT_EQ(a->GetName(), "Skier #0");
    EXPECT_EQ(b->GetName(), "Boarder #0");
    EXPECT_EQ(c->GetName(), "Angel #1");
    EXPECT_EQ(d->GetName(), "Skier #2");
    EXPECT_EQ(e->GetName(), "Nameless Object");
    EXPECT_GE(a->m_ColourVariant, 0);
    EXPECT_LT(a->m_ColourVariant, 6);
    EXPECT_LT(b->m_ColourVariant, 4);
    EXPECT_EQ(a->m_Position.x, 1020.0f);
    EXPECT_LT(a->m_Serial, d->m_Serial);
}

TEST_F(GuestTest, ArrivalsRegisterPayAdmissionAndThinkOfTheirTicket)
{
    CTestJumps jumps;
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    ASSERT_NE(jumps.Add(L, 1050.0f, 1050.0f), nullptr); // something to ski, or nobody stays
    ASSERT_NE(L.CreateEntrance(0), nullptr);
    L.SetEntrancePrice(40);
    resort.Stats().m_GuestCapacity = 1000;
    GetSkierSettings().skiersPerSecondEmpty = 1.0e6f; // every tick brings a guest
    GetSkierSettings().skiersPerSecondHalf = 1.0e6f;
    L.SetArrivalFactor(1.0f);
    const float before = resort.Stats().m_Balances[MONEY_ADMISSIONS - 1];
    for (int32_t i = 0; i < 5; ++i)
        SpawnArrivingSkier(&L, 0.033f);
    ASSERT_EQ(L.GetGuestCount(), 5);
    EXPECT_FLOAT_EQ(resort.Stats().m_Balances[MONEY_ADMISSIONS - 1] - before, 200.0f);
    for (const auto& [id, g] : L.GetSkiers()) {
        EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_SPAWNING);
        // The arrival's thought first; the decision that let the guest stay may add more after it.
        ASSERT_FALSE(g->m_Stats.m_Thoughts.empty());
        EXPECT_EQ(g->m_Stats.m_Thoughts.back()->kind, THOUGHT_ARRIVAL);
        EXPECT_FLOAT_EQ(g->m_Stats.m_Cash, g->m_Stats.m_StartingCash - 40.0f);
        EXPECT_GE(g->m_Stats.m_StartingCash, 400.0f);
        EXPECT_LE(g->m_Stats.m_StartingCash, 600.0f);
        EXPECT_GE(g->m_Stats.m_PriceTolerance, 0.1f);
        EXPECT_GT(g->m_VisitTicks, 0);
        EXPECT_GE(g->m_Position.x, 1000.0f + 2.0f * L.GetCellSize());
    }
    // No arrivals at rate 0.
    GetSkierSettings().skiersPerSecondEmpty = 0.0f;
    GetSkierSettings().skiersPerSecondHalf = 0.0f;
    for (int32_t i = 0; i < 50; ++i)
        SpawnArrivingSkier(&L, 0.033f);
    EXPECT_EQ(L.GetGuestCount(), 5);
}

// Hostile numbers in the guest table are clamped into what the game converts and multiplies: the whole-number keys
// stay inside an int, and the longest visit at the longest day still counts its ticks in an int32.
TEST_F(GuestTest, HostileTuningValuesAreClampedAndTheFirstArrivalCountsItsVisit)
{
    for (const char* value : {"1e30", "-1e30", "1e-30", "nan", "inf", "-inf"}) {
        SCOPED_TRACE(value);
        GetSkierSettings() = TSkierSettings();
        const std::string v(value);
        CScratchFile file("skiers.ini", "[control]\nmax_skiers_by_rating=" + v + "\nmax_skiers=" + v +
                                            "\nnormal_visit_days=" + v + "\nnormal_variance_days=" + v +
                                            "\nlodging_visit_days=" + v + "\nnormal_starting_cash=" + v +
                                            "\nskiers_per_second_empty=1e6\nskiers_per_second_half=1e6\n"
                                            "[behavior]\npee_on_snow=" +
                                            v + "\n");
        ReadSkierSettings(file.Path());
        const TSkierSettings& s = GetSkierSettings();
        EXPECT_GE(s.maxSkiersByRating, 0);
        EXPECT_LE(s.maxSkiersByRating, 1000000);
        EXPECT_GE(s.maxSkiers, 0);
        EXPECT_LE(std::fabs(s.normalVisitDays), 1000.0f);
        EXPECT_LE(std::fabs(s.normalVarianceDays), 1000.0f);
        EXPECT_TRUE(std::isfinite(s.normalStartingCash));

        CTestJumps jumps;
        CTestResort resort(9);
        CResortModel& L = resort.Layer();
        ASSERT_NE(jumps.Add(L, 1050.0f, 1050.0f), nullptr);
        resort.Stats().m_SecondsPerDay = MAX_SECONDS_PER_DAY;
        resort.Stats().m_GuestCapacity = 1000;
        L.SetArrivalFactor(1.0f);
        for (int32_t i = 0; i < 5; ++i)
            SpawnArrivingSkier(&L, 0.033f);
        for (const auto& [id, g] : L.GetSkiers())
            EXPECT_LE(std::abs(static_cast<int64_t>(g->m_VisitTicks)), int64_t{1} << 30);
        resort.Tick(100);
    }
    // Values inside the ranges read as they are written.
    CScratchFile file("skiers.ini", "[control]\nmax_skiers_by_rating=650\nnormal_visit_days=2.5\n"
                                    "[behavior]\npee_on_snow=2\n");
    ReadSkierSettings(file.Path());
    EXPECT_EQ(GetSkierSettings().maxSkiersByRating, 650);
    EXPECT_EQ(GetSkierSettings().normalVisitDays, 2.5f);
    EXPECT_TRUE(GetSkierSettings().peeOnSnow);
}

TEST_F(GuestTest, TheTickRunsItsStepsInOrder)
{
    CTestJumps jumps;
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    ASSERT_NE(jumps.Add(L, 1050.0f, 1050.0f), nullptr);
    GetSkierSettings().normal.hunger = 0.01f;
    CSkier* g = AddGuest(L);
    g->m_Stats.m_Hunger = 0.0f;
    g->m_Stats.m_Cash = 100.0f;
    // Spawning and buying a ticket last one tick each; a guest who decides to stay goes skiing.
    EXPECT_TRUE(g->UpdateGuest(&L, 0.033f));
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_EQ(g->m_Stats.m_Hunger, 0.0f); // state 0 changes no need
    EXPECT_TRUE(g->UpdateGuest(&L, 0.033f));
    EXPECT_FLOAT_EQ(g->m_Stats.m_Hunger, 0.01f);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_GOING_TO_LIFT);
    EXPECT_EQ(g->m_StateMachine.m_SubStateTicks, 0);
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_SKIING, 0, true);
    EXPECT_TRUE(g->UpdateGuest(&L, 0.033f));
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_EQ(g->m_StateMachine.m_PreviousState, TOP_LEVEL_SKIER_SKIING);

    // A waypoint off the map's low edge starts over from state 21, then deciding.
    g->m_NextWaypoint.Set(900.0f, 1030.0f, 0.0f);
    g->UpdateGuest(&L, 0.033f);
    EXPECT_EQ(g->m_NextWaypoint.x, 1061.0f);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_EQ(g->m_StateMachine.m_PreviousState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    // Outside the map it is put back at (1020, 1020).
    g->m_Position.Set(5000.0f, 1030.0f, 0.0f);
    g->UpdateGuest(&L, 0.033f);
    EXPECT_EQ(g->m_Position.x, 1020.0f);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);

    // A removed guest is finished at once, with no need changes.
    const float hunger = g->m_Stats.m_Hunger;
    g->Remove();
    EXPECT_FALSE(g->UpdateGuest(&L, 0.033f));
    EXPECT_EQ(g->m_Stats.m_Hunger, hunger);
}

TEST_F(GuestTest, AGuestMarkedRemovedIsDeletedTheTickAfter)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    resort.Stats().m_GuestCapacity = 0; // no arrivals
    CSkier* g = AddGuest(L);
    const int32_t id = g->GetElementId();
    resort.Tick();
    EXPECT_NE(L.FindSkier(id), nullptr);
    g->Remove();
    resort.Tick();
    EXPECT_EQ(L.FindSkier(id), nullptr);
}

TEST_F(GuestTest, GuestsAtTheirWorstLeaveAndTheEntranceFeeStopsAtZeroCash)
{
    CTestJumps jumps;
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    ASSERT_NE(jumps.Add(L, 1050.0f, 1050.0f), nullptr);
    ASSERT_NE(L.CreateEntrance(0), nullptr);
    GetGuestFacilityHooks().entranceCostPerTick = [](CResortModel*) { return 30.0f; };
    CSkier* g = AddGuest(L);
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
    g->m_Stats.m_Cash = 50.0f;
    g->UpdateGuest(&L, 0.033f);
    EXPECT_FLOAT_EQ(g->m_Stats.m_Cash, 20.0f);
    g->UpdateGuest(&L, 0.033f);
    EXPECT_FLOAT_EQ(g->m_Stats.m_Cash, -10.0f);
    g->UpdateGuest(&L, 0.033f);
    EXPECT_FLOAT_EQ(g->m_Stats.m_Cash, -10.0f);

    g->m_Stats.m_Hunger = 1.0f;
    g->m_Stats.m_Bladder = 1.0f;
    // Between activities: no route left to go on with.
    g->ResetRoute(&L);
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
    g->UpdateGuest(&L, 0.033f); // hunger, bladder and cash at their worst
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_LEAVING_PARK);
    EXPECT_EQ(g->m_VisitTicks, 0);
}

TEST_F(GuestTest, LitterAndYellowSnowOnPoweredCells)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CSkier* g = AddGuest(L);
    ASSERT_NE(g->m_Cell, nullptr);
    g->m_Cell->SetFlags(CF_POWERED);
    // A state whose handler neither moves the guest nor changes its propel state.
    const int32_t standStill = 18;
    g->m_StateMachine.SetState(standStill, 0, true);
    g->m_StateMachine.SetPropelState(SELF_PROPEL_WALK);
    g->m_StateMachine.SetPropelState(SELF_PROPEL_WALK);
    g->m_Stats.m_Bladder = 0.995f;
    g->UpdateGuest(&L, 0.033f);
    EXPECT_TRUE(g->m_Cell->HasFlags(CF_YELLOW_SNOW));
    EXPECT_EQ(g->m_Stats.m_Bladder, 0.0f);
    g->m_StateMachine.SetState(standStill, 0, false);
    // Litter comes about once per interval of walking (3630 ticks at 120 s); 1 s makes it nearly certain.
    GetSkierSettings().litterInterval = 1.0f;
    for (int32_t i = 0; i < 300 && !g->m_Cell->HasFlags(CF_LITTER); ++i)
        g->UpdateGuest(&L, 0.033f);
    EXPECT_TRUE(g->m_Cell->HasFlags(CF_LITTER));
    // An interval so large that the modulus would wrap drops no litter (and does not fail).
    g->m_Cell->ClearFlags(CF_LITTER);
    GetSkierSettings().litterInterval = 3.0e9f;
    for (int32_t i = 0; i < 200; ++i)
        g->UpdateGuest(&L, 0.033f);
    EXPECT_FALSE(g->m_Cell->HasFlags(CF_LITTER));
}

TEST_F(GuestTest, StateMachineSettersAndNames)
{
    CSkierStateMachine m;
    m.SetState(4, 7, false);
    m.m_PropelState = 9;
    m.m_SubStateTicks = 40;
    m.SetState(4, 2, false);
    EXPECT_EQ(m.m_PreviousState, 4);
    EXPECT_EQ(m.m_SubState, 2);
    EXPECT_EQ(m.m_SubStateTicks, 0);
    EXPECT_EQ(m.m_PropelState, 9);
    m.SetSubState(5, true);
    EXPECT_EQ(m.m_PreviousSubState, 2);
    EXPECT_EQ(m.m_PropelState, 0);
    EXPECT_EQ(m.SetPropelState(6), 0);
    EXPECT_EQ(m.m_PropelCounter, -1);
    EXPECT_STREQ(GetTopStateName(27), "TOP_LEVEL_SKIER_UNDER_USER_CONTROL");
    EXPECT_STREQ(GetTopStateName(28), "UNKNOWN_STATE_NAME");
    EXPECT_STREQ(GetTopStateName(-1), "UNKNOWN_STATE_NAME");
    EXPECT_STREQ(GetPropelStateName(2), "SELF_PROPEL_SHUFFLE,");
    EXPECT_STREQ(GetPropelStateName(23), "SLEF_PROPEL_PIPE_TRICK");
    EXPECT_STREQ(GetPropelStateName(24), "[BADSTATENAME!!]");
}

namespace {

// A mesh's sequence list: each name a group record followed by its track.
CAnimSequenceList MakeSequences(int32_t mode, int32_t length, float fps)
{
    CAnimSequenceList list;
    int32_t start = 0;
    for (const char* name : {"GlideSlow", "GlideMedium", "Crashed"}) {
        CAnimSequence group;
        group.m_Name = name;
        group.m_Kind = ANIM_KIND_GROUP;
        group.m_Extra = 1;
        group.m_Length = 1;
        list.Add(group);
        CAnimSequence track;
        track.m_Name = std::string(name) + "_track";
        track.m_Kind = ANIM_KIND_TRANSFORM;
        track.m_Mode = mode;
        track.m_StartFrame = start;
        track.m_Length = length;
        track.m_FramesPerSecond = fps;
        list.Add(track);
        start += length;
    }
    return list;
}

} // namespace

TEST_F(GuestTest, AnimationTimingAndLookup)
{
    const CAnimSequenceList loop = MakeSequences(ANIM_MODE_LOOP, 4, 30.0f);
    CSkierAnimation a;
    a.SetNames(&SKIER_ANIMATION_NAMES);
    a.SetAnimation(0);
    EXPECT_EQ(a.m_AnimationIndex, -1); // no mesh yet: nothing is stored
    a.SetSequenceList(&loop);
    a.SetAnimation(1);
    EXPECT_EQ(a.m_AnimationIndex, 1);
    EXPECT_FLOAT_EQ(a.m_FrameTicks, 1.01f);
    EXPECT_EQ(a.m_Sequence.m_StartFrame, 4); // the record after the group
    for (int32_t i = 0; i < 3; ++i)
        a.Advance();
    EXPECT_EQ(a.m_Frame, 2);
    EXPECT_FLOAT_EQ(a.GetFramePosition(), 6.0f);
    a.SetAnimation(1); // the same index without restart goes on
    EXPECT_EQ(a.m_Frame, 2);
    a.SetAnimation(1, true);
    EXPECT_EQ(a.m_Frame, 0);
    for (int32_t i = 0; i < 5; ++i)
        a.Advance();
    EXPECT_LT(a.m_Frame, 4); // looped
    EXPECT_FALSE(a.IsFinished());
    // A name the mesh lacks keeps the old timing and starts at frame 0; an index outside the table is none.
    a.SetAnimation(3);
    EXPECT_EQ(a.m_AnimationIndex, 3);
    EXPECT_EQ(a.m_Frame, 0);
    EXPECT_EQ(a.m_Sequence.m_StartFrame, 4);
    a.SetAnimation(64);
    EXPECT_EQ(a.m_AnimationIndex, -1);
    a.SetAnimation(61); // a slot no skier name fills
    EXPECT_EQ(a.m_AnimationIndex, -1);

    const CAnimSequenceList once = MakeSequences(ANIM_MODE_ONCE, 3, 0.0f);
    CSkierAnimation c;
    c.SetNames(&SKIER_ANIMATION_NAMES);
    c.SetSequenceList(&once);
    c.SetAnimation(6);                      // Crashed
    EXPECT_FLOAT_EQ(c.m_FrameTicks, 1.01f); // a rate of 0 counts as 30
    for (int32_t i = 0; i < 10; ++i)
        c.Advance();
    EXPECT_EQ(c.m_Frame, 2);
    EXPECT_TRUE(c.IsFinished());
    EXPECT_TRUE(c.IsAtLastFrame());

    const CAnimSequenceList back = MakeSequences(ANIM_MODE_BACKWARDS_ONCE, 5, 30.0f);
    CSkierAnimation b;
    b.SetNames(&SKIER_ANIMATION_NAMES);
    b.SetSequenceList(&back);
    b.SetAnimation(0);
    EXPECT_EQ(b.m_Frame, 4);
    EXPECT_FALSE(b.IsFinished());
    for (int32_t i = 0; i < 20; ++i)
        b.Advance();
    EXPECT_EQ(b.m_Frame, 0); // never below the first frame
    EXPECT_TRUE(b.IsFinished());
}

namespace {

std::vector<uint8_t> GuestBytes(CSkier& g, CResortModel& L)
{
    CByteWriter w;
    EXPECT_TRUE(g.Write(w, &L));
    return w.Bytes();
}

} // namespace

TEST_F(GuestTest, TheRecordRoundTripsAndRefusesWhatItCannotRead)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CSkier* g = AddGuest(L);
    g->m_Path.m_Points = {TVector3(1010.0f, 1011.0f, 12.0f), TVector3(1020.0f, 1021.0f, 13.0f)};
    g->m_PartnerId = 77;
    g->m_VisitTicks = 12345;
    g->m_Serial = 5000;
    g->m_Stats.m_Skill = 0.6f;
    g->m_Stats.m_EmployerId = 9;
    g->m_StateMachine.m_Timer = 31;
    g->m_Heading.Set(0.0f, 1.0f, 0.0f);
    const std::vector<uint8_t> bytes = GuestBytes(*g, L);

    CSkier loaded;
    CByteReader r(bytes);
    ASSERT_TRUE(loaded.Read(r, &L));
    EXPECT_EQ(r.Tell(), bytes.size());
    EXPECT_EQ(loaded.GetName(), g->GetName());
    EXPECT_EQ(loaded.m_Path.m_Points.size(), 2u);
    EXPECT_EQ(loaded.m_PartnerId, 77);
    EXPECT_EQ(loaded.m_Stats.m_EmployerId, 9);
    EXPECT_GT(SkierSerialCounter, 5000); // the counter passes every loaded serial
    EXPECT_EQ(GuestBytes(loaded, L), bytes);

    // A save makes room for its records from their sizes, so the size must be the record's, with any path.
    for (size_t points : {0u, 1u, 2u, 37u, 500u}) {
        CSkier p;
        p.m_Path.m_Points.assign(points, TVector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(GuestBytes(p, L).size(), GuestRecordBytes(p)) << points;
    }

    CDebugCapture log;
    // Version 3 and a negative or huge path count fail cleanly.
    std::vector<uint8_t> v3 = bytes;
    v3[0] = 3;
    CSkier a;
    CByteReader r3(v3);
    EXPECT_FALSE(a.Read(r3, &L));
    EXPECT_FALSE(r3.IsOk());
    // The path count sits after the version-1 fields: find it by its value.
    const size_t countAt = 4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 4 + 4 + 1 + 4 + 1 + 1 + 20 + 24 + 40 + 8 + 2;
    ASSERT_EQ(bytes[countAt], 2);
    for (int32_t bad : {-1, 1 << 20, 3}) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(&b[countAt], &bad, 4);
        if (bad == 3)
            b.resize(countAt + 4 + 24); // a third point the record does not hold
        CSkier c;
        CByteReader rb(b);
        EXPECT_FALSE(c.Read(rb, &L)) << bad;
    }
    // A short record of any length fails.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        std::vector<uint8_t> shortRecord(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        CSkier c;
        CByteReader rs(shortRecord);
        EXPECT_FALSE(c.Read(rs, &L)) << n;
    }
    // The largest serial loads without the counter overflowing (the fuzzer's find): the counter starts again.
    {
        CSkier last;
        last.m_Serial = INT32_MAX;
        const std::vector<uint8_t> b = GuestBytes(last, L);
        CSkier c;
        CByteReader rb(b);
        ASSERT_TRUE(c.Read(rb, &L));
        EXPECT_EQ(SkierSerialCounter, 0);
        CSkier next;
        EXPECT_EQ(next.m_Serial, 0);
    }
    // A need that is not a number loads as 0.
    std::vector<uint8_t> nan = bytes;
    const size_t hungerAt = 4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 4 + 4 + 1 + 4 + 1 + 1 + 20 + 24;
    const float q = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[hungerAt], &q, 4);
    CSkier n;
    CByteReader rn(nan);
    ASSERT_TRUE(n.Read(rn, &L));
    EXPECT_EQ(n.m_Stats.m_Hunger, 0.0f);
}

// A guest loaded from its record goes on with its motion where it was: the frame, the time within it and the way
// it runs (a ping-pong sequence on its way back, a backwards one), with the timing of the mesh it has now.
TEST_F(GuestTest, ALoadedGuestsMotionGoesOnAsTheSavedOne)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    const struct
    {
        const char* name;
        int32_t mode;
        int32_t index;
        int32_t ticks;
        float direction;
    } cases[] = {
        {"looping", ANIM_MODE_LOOP, 1, 6, 1.0f},
        {"ping-pong on its way back", ANIM_MODE_PING_PONG, 1, 6, -1.0f},
        {"ping-pong on its way out", ANIM_MODE_PING_PONG, 1, 2, 1.0f},
        {"backwards once", ANIM_MODE_BACKWARDS_ONCE, 6, 2, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CAnimSequenceList list = MakeSequences(c.mode, 4, 30.0f);
        for (int32_t slot = 0; slot < PEOPLE_MESH_FIRST_BOARDER; ++slot)
            SetPeopleMeshSequences(slot, &list);
        CSkier* g = AddGuest(L);
        g->m_Animation.SetAnimation(c.index);
        for (int32_t t = 0; t < c.ticks; ++t)
            g->m_Animation.Advance();
        ASSERT_EQ(g->m_Animation.m_Direction, c.direction);
        const std::vector<uint8_t> bytes = GuestBytes(*g, L);
        CSkier loaded;
        CByteReader r(bytes);
        ASSERT_TRUE(loaded.Read(r, &L));
        for (int32_t t = 0; t < 8; ++t) {
            const CSkierAnimation& a = g->m_Animation;
            const CSkierAnimation& b = loaded.m_Animation;
            EXPECT_EQ(b.m_AnimationIndex, a.m_AnimationIndex) << t;
            EXPECT_EQ(b.m_Frame, a.m_Frame) << t;
            EXPECT_EQ(b.m_Time, a.m_Time) << t;
            EXPECT_EQ(b.m_Direction, a.m_Direction) << t;
            g->m_Animation.Advance();
            loaded.m_Animation.Advance();
        }
        EXPECT_EQ(GuestBytes(loaded, L), GuestBytes(*g, L));
    }
    for (int32_t slot = 0; slot < PEOPLE_MESH_FIRST_BOARDER; ++slot)
        SetPeopleMeshSequences(slot, nullptr);
}

namespace {

// A level whose people meshes cannot register (no resource library here) keeps the sequences the guests had, gives
// no mesh for any slot, and its guests draw nothing in either view.
TEST_F(GuestTest, PeopleMeshesThatDoNotRegisterLeaveTheSequencesAndDrawNothing)
{
    CTestResort resort(17);
    CResortModel& L = resort.Layer();
    CAnimSequenceList installed;
    SetPeopleMeshSequences(0, &installed);
    L.SetSpriteMeshRegistry(std::make_unique<CSpriteMeshRegistry>());
    {
        CDebugCapture capture;
        LoadSkierMeshes(&L);
        EXPECT_EQ(capture.Count(" Is a bogus name.\n"), PEOPLE_MESHES);
    }
    for (int32_t slot : {0, PEOPLE_MESH_FIRST_BOARDER, PEOPLE_MESH_SLED, PEOPLE_MESHES - 1})
        EXPECT_EQ(GetPeopleMesh(&L, slot), nullptr) << slot;
    EXPECT_EQ(GetPeopleMesh(&L, PEOPLE_MESHES), nullptr);
    EXPECT_EQ(GetPeopleMesh(nullptr, 0), nullptr);
    EXPECT_EQ(GetPeopleMeshSequences(0), &installed);
    CSkier guest;
    guest.m_Layer = &L;
    guest.Init(&L, 20.0f, 20.0f, false);
    EXPECT_EQ(guest.GetMesh(), nullptr);
    EXPECT_FALSE(guest.Draw(nullptr));
    EXPECT_FALSE(guest.DrawOverlay(nullptr, nullptr, 0));
    guest.m_Layer = nullptr;
    SetPeopleMeshSequences(0, nullptr);
    L.SetSpriteMeshRegistry(nullptr);
    LoadSkierMeshes(&L);
}

} // namespace
