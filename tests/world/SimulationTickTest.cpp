// The simulation tick: the menu hold, element removal, guest averages, collisions, the sasquatch, the rollovers
// and a deterministic headless run.
#include "core/Random.h"
#include "people/Skier.h"
#include "people/SkierStats.h"
#include "people/StaffMember.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "tests/people/TestJump.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// An element that lives for a given number of ticks.
class CCountdownElement : public CCorvaneElement
{
public:
    explicit CCountdownElement(int32_t ticks) : m_Left(ticks) { m_ClassId = CLASS_ID_STRUCTURE; }
    bool Tick(CResortModel*) override { return --m_Left > 0; }
    int32_t m_Left;
};

CSkier* AddGuest(CSkiLogicLayer& L, float x, float y, float speed, int32_t kind = SKIER_KIND_SKIER)
{
    auto* s = new CSkier();
    s->m_Kind = kind;
    s->m_Speed = speed;
    s->m_Position.Set(x, y, L.GetHeightAt(x, y, nullptr, false));
    L.AddSkier(s);
    L.UpdateElementCell(s);
    return s;
}

// No guests arrive unless a test wants them: capacity stays 0 without a rating.
void StopArrivals(CTestResort& resort) { resort.PlayLayer().SetArrivalFactor(0.0f); }

TEST(SimulationTick, AnOpenMenuHoldsTimeAndMoneyButClearsDrawnFlags)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    auto* e = new CCountdownElement(1000);
    e->m_Drawn = true;
    L.AddElement(e);
    resort.Tick(5);
    const float seconds = resort.Stats().m_GameSeconds;
    const double cash = resort.Stats().m_Cash;
    const int32_t ticks = GetSimulationTickCounter();
    e->m_Drawn = true;
    resort.World().m_Paused = true;
    resort.Tick(50);
    EXPECT_EQ(resort.Stats().m_GameSeconds, seconds);
    EXPECT_EQ(resort.Stats().m_Cash, cash);
    EXPECT_EQ(GetSimulationTickCounter(), ticks);
    EXPECT_EQ(e->m_Left, 1000 - 5);
    EXPECT_FALSE(e->m_Drawn);
    resort.World().m_Paused = false;
    resort.Tick(1);
    EXPECT_NEAR(resort.Stats().m_GameSeconds, seconds + 0.033f, 1e-4f);
}

TEST(SimulationTick, AFinishedElementLeavesItsCellAndRegistryInTheSameTick)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    auto* e = new CCountdownElement(2);
    const int32_t id = e->GetElementId();
    L.AddElement(e);
    e->m_Cell = L.GetCellAt(4, 4);
    e->m_Cell->AddElement(e);
    L.GetCellAt(5, 4)->AddElement(e);    // a large element stands on two cells
    auto* plain = new CCorvaneElement(); // no Tick of its own: removed after its first tick
    const int32_t plainId = plain->GetElementId();
    L.AddElement(plain);
    resort.Tick(1);
    EXPECT_EQ(L.FindElement(plainId), nullptr);
    ASSERT_EQ(L.FindElement(id), e);
    resort.Tick(1);
    EXPECT_EQ(L.FindElement(id), nullptr);
    EXPECT_TRUE(L.GetCellAt(4, 4)->m_Elements.empty());
    EXPECT_TRUE(L.GetCellAt(5, 4)->m_Elements.empty());
    EXPECT_EQ(resort.Stats().m_AssetValue, 0.0f);
}

TEST(SimulationTick, StaffThatQuitLeaveAndAreDeletedAndSelectionsCleared)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    auto* staff = new CStaffMember(2);
    const int32_t id = staff->GetElementId();
    staff->Init(&L, 1050.0f, 1050.0f, false);
    L.AddStaff(staff);
    resort.Tick(1);
    ASSERT_EQ(L.FindStaff(id), staff);
    // A member that quits walks out through the entrance and is deleted there.
    staff->Quit();
    EXPECT_EQ(staff->m_StateMachine.m_State, STAFF_STATE_LEAVING);
    for (int32_t t = 0; t < 600 && L.FindStaff(id); ++t)
        resort.Tick(1);
    EXPECT_EQ(L.FindStaff(id), nullptr);

    CSkier* guest = AddGuest(L, 1050.0f, 1050.0f, 0.0f);
    SelectedSkier = guest;
    DialogSkier = guest;
    CQuadBucket* cell = guest->m_Cell;
    guest->Remove();
    resort.Tick(1);
    EXPECT_EQ(SelectedSkier, nullptr);
    EXPECT_EQ(DialogSkier, nullptr);
    EXPECT_TRUE(cell->m_Elements.empty());
    EXPECT_EQ(L.GetGuestCount(), 0);
}

TEST(SimulationTick, GuestAveragesWithAndWithoutGuests)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    resort.Tick(1);
    const CResortStats& s = resort.Stats();
    EXPECT_EQ(s.m_AvgHappiness, 1.0f);
    EXPECT_EQ(s.m_AvgHunger, 0.0f);
    EXPECT_EQ(s.m_AvgEnergy, 1.0f);
    EXPECT_EQ(s.m_AvgInjury, 0.0f);
    EXPECT_EQ(s.m_AvgSafetyConcern, 0.0f);
    EXPECT_EQ(s.m_AvgThriftiness, 1.0f);
    EXPECT_EQ(s.m_AvgWarmth, 1.0f);
    EXPECT_EQ(s.m_AvgBoredom, 0.0f);
    EXPECT_EQ(s.m_AvgCash, 1000.0f);
    EXPECT_EQ(s.m_AvgBladder, 0.0f);

    CSkier* a = AddGuest(L, 1050.0f, 1050.0f, 0.0f);
    a->m_Stats.m_Hunger = 0.25f;
    a->m_Stats.m_Cash = 80.0f;
    a->m_Stats.m_PriceTolerance = 0.3f;
    a->m_Stats.m_Satisfaction = 0.5f;
    resort.Tick(1);
    EXPECT_FLOAT_EQ(s.m_AvgHunger, 0.25f);
    EXPECT_FLOAT_EQ(s.m_AvgCash, 80.0f);
    EXPECT_FLOAT_EQ(s.m_AvgThriftiness, 0.7f);
    // The guest's tick computes its satisfaction from its needs before the average takes it.
    EXPECT_NE(a->m_Stats.m_Satisfaction, 0.5f);
    EXPECT_FLOAT_EQ(s.m_AvgHappiness, a->m_Stats.m_Satisfaction);
    CSkier* b = AddGuest(L, 1080.0f, 1080.0f, 0.0f);
    b->m_Stats.m_Hunger = 0.75f;
    b->m_Stats.m_Cash = 20.0f;
    resort.Tick(1);
    EXPECT_FLOAT_EQ(s.m_AvgHunger, 0.5f);
    EXPECT_FLOAT_EQ(s.m_AvgCash, 50.0f);
}

TEST(SimulationTick, CollisionDistancesAndKnockDowns)
{
    // Guests are visited in id order, A (added first) before B. A fast guest knocks both down when it is visited,
    // or when the slow one is visited on steep ground; the slow one's visit on gentle ground pushes the pair apart
    // (after the push they no longer touch), knocked down or not.
    struct TCase
    {
        const char* what;
        float distance, speedA, speedB;
        int32_t kindB;
        bool steep;
        bool fall, pushed;
    };
    const TCase cases[] = {
        {"exactly 1.8 apart", 1.8f, 0.2f, 0.2f, 0, false, false, false},
        {"close and slow", 1.0f, 0.2f, 0.2f, 0, false, false, true},
        {"both fast", 1.0f, 0.33f, 0.4f, 1, false, true, false},
        {"the fast one first on gentle ground", 1.0f, 0.33f, 0.1f, 0, false, true, true},
        {"the slow one first on gentle ground", 1.0f, 0.1f, 0.33f, 0, false, false, true},
        {"the slow one first on steep ground", 1.0f, 0.1f, 0.33f, 0, true, true, false},
        {"the knock-down speed itself", 1.0f, 0.325926f, 0.325926f, 0, false, true, false},
        {"B standing still", 1.0f, 0.33f, 0.0f, 0, false, false, false},
        {"B does not ski", 1.0f, 0.33f, 0.2f, 2, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Steep: both halves of every cell steeper than about 31.8 degrees.
        const std::vector<double> heights =
            MakeHeights(17, [&](int32_t col, int32_t) { return c.steep ? 7.0 * col : 50.0; });
        CTestResort resort(17, &heights);
        CSkiLogicLayer& L = resort.PlayLayer();
        StopArrivals(resort);
        CSkier* a = AddGuest(L, 1053.0f, 1055.0f, c.speedA);
        CSkier* b = AddGuest(L, 1053.0f + c.distance, 1055.0f, c.speedB, c.kindB);
        ASSERT_EQ(a->m_Cell, b->m_Cell);
        ASSERT_EQ(L.GetSkiers().begin()->second, a);
        const float before = (a->m_Position - b->m_Position).Length();
        L.CollideSkiers();
        EXPECT_EQ(a->m_KnockedDown, c.fall);
        EXPECT_EQ(b->m_KnockedDown, c.fall);
        EXPECT_EQ(a->m_MotionState, c.fall ? SKIER_MOTION_FALLEN : 0);
        const float apart = (a->m_Position - b->m_Position).Length();
        if (c.pushed) {
            EXPECT_GT(apart, before);
            EXPECT_GE(apart * apart, COLLISION_DISTANCE_SQUARED);
            // Both stay on their cell and on the ground.
            for (CSkier* s : {a, b}) {
                EXPECT_GE(s->m_Position.x, 1050.0f);
                EXPECT_LE(s->m_Position.x, 1060.0f);
                EXPECT_NEAR(s->m_Position.z, L.GetHeightAt(s->m_Position.x, s->m_Position.y, nullptr, false), 1e-3f);
            }
        } else {
            EXPECT_NEAR(apart, before, 1e-4f);
        }
    }
}

TEST(SimulationTick, ACrowdedCellIsSkipped)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    std::vector<CSkier*> guests;
    for (int32_t i = 0; i < 8; ++i)
        guests.push_back(AddGuest(L, 1051.0f + 0.1f * i, 1055.0f, 0.5f));
    L.CollideSkiers();
    for (CSkier* s : guests) {
        EXPECT_FALSE(s->m_KnockedDown);
    }
}

TEST(SimulationTick, TheSasquatchTakesASkierNearTrees)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    auto* sasquatch = new CStaffMember(STAFF_TYPE_SASQUATCH);
    L.AddStaff(sasquatch);
    CSkier* skier = AddGuest(L, 1085.0f, 1085.0f, 0.2f);
    skier->m_StateMachine.m_TopState = TOP_LEVEL_SKIER_GETTING_FOOD;
    skier->m_StateMachine.m_SubState = BUILDING_VISIT_WALKING;
    L.SetSasquatchOdds(1);                         // every draw passes
    EXPECT_FALSE(L.TrySasquatchEncounter(0.033f)); // no trees near
    L.GetCellAt(10, 9)->SetTreeKind(5);
    sasquatch->m_StateMachine.m_State = 2;
    EXPECT_FALSE(L.TrySasquatchEncounter(0.033f)); // busy
    sasquatch->m_StateMachine.m_State = STAFF_STATE_READY;
    EXPECT_TRUE(L.TrySasquatchEncounter(0.033f));
    EXPECT_EQ(skier->m_StateMachine.m_TopState, TOP_LEVEL_SASQUATCH_ABDUCTION);
    EXPECT_EQ(sasquatch->m_TargetId, skier->GetElementId());
    EXPECT_EQ(sasquatch->m_StateMachine.m_SubState, SASQUATCH_FETCH);
    EXPECT_EQ(sasquatch->m_Cell, L.GetCellAt(10, 9));
    EXPECT_EQ(sasquatch->m_Position, L.GetCellAt(10, 9)->m_Centre);
    // The default odds: one chance in 18000 per tick.
    L.SetSasquatchOdds(SASQUATCH_ODDS);
    skier->m_StateMachine.m_TopState = TOP_LEVEL_SKIER_GETTING_FOOD;
    skier->m_StateMachine.m_SubState = BUILDING_VISIT_WALKING;
    int32_t hits = 0;
    for (int32_t i = 0; i < 18000 * 5; ++i)
        if (L.TrySasquatchEncounter(0.033f)) {
            ++hits;
            skier->m_StateMachine.m_TopState = TOP_LEVEL_SKIER_GETTING_FOOD;
            skier->m_StateMachine.m_SubState = BUILDING_VISIT_WALKING;
        }
    EXPECT_GE(hits, 1);
    EXPECT_LE(hits, 16);
}

TEST(SimulationTick, TheRatingRunsOncePerGameHour)
{
    CScratchFile ini("resort.ini", "[INIT]\nclean_snow_attract_cap=100\nhappiness_attract_cap=100\n");
    CTestResort resort(17, nullptr, ini.Path());
    StopArrivals(resort);
    // 50 s a day: an hour is 2.083 s, 63 ticks. Litter after the first hour shows only at the next one.
    resort.Tick(64);
    EXPECT_EQ(resort.Stats().m_Hour, 1);
    EXPECT_FLOAT_EQ(resort.Stats().m_Rating, 230.0f);
    resort.PlayLayer().GetCellAt(5, 5)->SetFlags(CF_LITTER);
    resort.Tick(10);
    EXPECT_FLOAT_EQ(resort.Stats().m_Rating, 230.0f);
    resort.Tick(60);
    EXPECT_EQ(resort.Stats().m_Hour, 2);
    EXPECT_FLOAT_EQ(resort.Stats().m_Rating, 229.0f);
    resort.PlayLayer().GetCellAt(5, 5)->ClearFlags(CF_LITTER);
    EXPECT_GE(resort.Stats().m_GuestCapacity, 10);
}

TEST(SimulationTick, GuestsArriveWhenTheResortHasARating)
{
    CScratchFile ini("resort.ini", "[INIT]\nclean_snow_attract_cap=100\nhappiness_attract_cap=100\n");
    CTestJumps jumps;
    CTestResort resort(33, nullptr, ini.Path());
    ASSERT_NE(jumps.Add(resort.PlayLayer(), 1150.0f, 1150.0f),
              nullptr); // guests stay only where there is something to ski
    resort.Tick(30 * 60);
    const int32_t guests = resort.PlayLayer().GetGuestCount();
    EXPECT_GT(guests, 0);
    EXPECT_LE(guests, resort.Stats().m_GuestCapacity);
    for (const auto& [id, skier] : resort.PlayLayer().GetSkiers()) {
        ASSERT_NE(skier->m_Cell, nullptr);
        EXPECT_TRUE(skier->m_Cell->ContainsElement(skier));
    }
}

struct TRunResult
{
    float gameSeconds;
    int32_t day, week, hour;
    double cash;
    float temperature, snowDepth, windDirection, fog, rating;
    uint8_t sky;
    int32_t guests;
    size_t dailyEntries;
};

TRunResult HeadlessRun(const std::string& tuning)
{
    const std::vector<double> heights =
        MakeHeights(33, [](int32_t c, int32_t r) { return 20.0 + 6.0 * c + 3.0 * std::sin(r * 0.5); });
    CTestJumps jumps;
    CTestResort resort(33, &heights, tuning, 20240601);
    if (!jumps.Add(resort.PlayLayer(), 1150.0f, 1150.0f))
        ADD_FAILURE() << "no jump";
    resort.Stats().m_Cash = 50000.0;
    for (int32_t i = 0; i < 10000; ++i) {
        resort.Tick(1);
        if (i % 100 == 0)
            resort.Stats().Spend(12.5f, MONEY_WAGES, false);
        if (i % 250 == 0)
            resort.Stats().Earn(40.0f, MONEY_ADMISSIONS, false);
    }
    const CResortStats& s = resort.Stats();
    return {s.m_GameSeconds,
            s.m_Day,
            s.m_Week,
            s.m_Hour,
            s.m_Cash,
            s.m_Temperature,
            s.m_SnowDepth,
            s.m_WindDirection,
            s.m_FogDensity,
            s.m_Rating,
            s.m_SkyState,
            resort.PlayLayer().GetGuestCount(),
            s.m_CashHistory.size()};
}

TEST(SimulationTick, TenThousandTicksAreDeterministic)
{
    CScratchFile ini("resort.ini", "[INIT]\nprobability_fog=0.001\nmax_wind_speed=2\nclean_snow_attract_cap=80\n"
                                   "happiness_attract_cap=100\npopulation_attract_cap=100\n");
    const TRunResult a = HeadlessRun(ini.Path());
    const TRunResult b = HeadlessRun(ini.Path());
    EXPECT_EQ(a.gameSeconds, b.gameSeconds);
    EXPECT_EQ(a.cash, b.cash);
    EXPECT_EQ(a.temperature, b.temperature);
    EXPECT_EQ(a.snowDepth, b.snowDepth);
    EXPECT_EQ(a.windDirection, b.windDirection);
    EXPECT_EQ(a.fog, b.fog);
    EXPECT_EQ(a.sky, b.sky);
    EXPECT_EQ(a.rating, b.rating);
    EXPECT_EQ(a.guests, b.guests);
    // The calendar follows from the tick alone: 10,000 x 0.033 s = 330 s, 6.6 days of 50 s.
    EXPECT_NEAR(a.gameSeconds, 330.0f, 0.05f);
    EXPECT_EQ(a.day, 6);
    EXPECT_EQ(a.week, 0);
    EXPECT_EQ(a.hour, 158);
    EXPECT_EQ(a.dailyEntries, 6u);
    // 100 wages of 12.5 and 40 admissions of 40 on top of the starting cash.
    EXPECT_DOUBLE_EQ(a.cash, 50000.0 - 1250.0 + 1600.0);
    EXPECT_GE(a.snowDepth, LOWEST_SNOW_DEPTH - 0.05f);
    EXPECT_LE(a.snowDepth, HIGHEST_SNOW_DEPTH + 0.05f);
    EXPECT_GT(a.guests, 0);
}

// The saved game of a seeded resort with arriving guests after some ticks, the fake clock set before every tick by
// the given rule. The ticks are the layer's own, as the world runs them, so only the rule differs between runs.
std::vector<uint8_t> SavedAfterTicks(const std::string& tuning, const std::function<uint32_t(int32_t)>& clockAt)
{
    CScratchCurrentDir folder("pure");
    // The guests' name and serial counters and the thought reports are program-wide: every run starts them over.
    SkierNameCounter = 0;
    BoarderNameCounter = 0;
    SkierSerialCounter = 0;
    ResetThoughtReportCounts();
    const std::vector<double> heights =
        MakeHeights(33, [](int32_t c, int32_t r) { return 20.0 + 6.0 * c + 3.0 * std::sin(r * 0.5); });
    CTestJumps jumps;
    CTestResort resort(33, &heights, tuning, 20240601);
    CCorvaneElement* jump = jumps.Add(resort.PlayLayer(), 1150.0f, 1150.0f);
    if (!jump)
        ADD_FAILURE() << "no jump";
    // Past the autosave's game-time minimum early, so the autosave's timing is part of what is compared.
    resort.Stats().m_GameSeconds = AUTOSAVE_MIN_GAME_SECONDS;
    for (int32_t tick = 0; tick < 3000; ++tick) {
        resort.Clock().Set(clockAt(tick));
        resort.PlayLayer().Update(0.033f);
    }
    EXPECT_GT(resort.PlayLayer().GetGuestCount(), 0) << "guests took part";
    EXPECT_EQ(resort.PlayLayer().GetAutosaveInFlight(), nullptr);
    // The test jump has no record of its own: the rest of the resort is saved without it.
    if (jump)
        resort.PlayLayer().DeleteElement(jump);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(resort.PlayLayer().SaveFile("Pure"));
    EXPECT_TRUE(ReadWholeFile("data/saved_games/Pure.sav", bytes));
    EXPECT_FALSE(FileExists("data/saved_games/AutoSave.sav")) << "3000 ticks are less than the autosave interval";
    return bytes;
}

TEST(SimulationTick, TheTickGivesTheSameResortWhateverTheClockSays)
{
    CScratchFile ini("resort.ini", "[INIT]\nprobability_fog=0.001\nmax_wind_speed=2\nclean_snow_attract_cap=80\n"
                                   "happiness_attract_cap=100\npopulation_attract_cap=100\n");
    struct TClock
    {
        const char* name;
        std::function<uint32_t(int32_t)> at;
    };
    const TClock clocks[] = {
        {"a frame loop's 33 ms a tick", [](int32_t tick) { return 500000u + 33u * static_cast<uint32_t>(tick); }},
        {"stopped", [](int32_t) { return 7u; }},
        {"hours between ticks, wrapping",
         [](int32_t tick) { return static_cast<uint32_t>(tick) * 3600000u * 7u + 0xFFFF0000u; }},
        {"jumping back and forth",
         [](int32_t tick) { return (static_cast<uint32_t>(tick) * 2654435761u) ^ (tick % 3 == 0 ? 0u : 0x80000000u); }},
    };
    const std::vector<uint8_t> first = SavedAfterTicks(ini.Path(), clocks[0].at);
    ASSERT_FALSE(first.empty());
    for (const TClock& clock : clocks) {
        const std::vector<uint8_t> bytes = SavedAfterTicks(ini.Path(), clock.at);
        EXPECT_TRUE(bytes == first) << clock.name;
    }
}

} // namespace

namespace {

TEST(SimulationTick, SnowfallRecoversWornSnowASixteenthOfTheGridPerTick)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    for (CQuadBucket& cell : L.Cells()) {
        cell.m_SnowWear = 50.0f;
        cell.UpdateWearTexture();
    }
    CResortStats& s = resort.Stats();
    s.m_ProbabilityFog = 0.0f;
    s.StartPrecipitation(PRECIPITATION_SNOW);
    SetSimulationTickCounter(0);
    resort.Tick(1);
    // Tick 1 recovers cells 1, 17, 33, ... by 1.6 scaled by altitude (flat ground: the same altitude, 1.6).
    int32_t recovered = 0;
    for (size_t i = 0; i < L.Cells().size(); ++i) {
        const float wear = L.Cells()[i].m_SnowWear;
        if (i % 16 == 1) {
            EXPECT_NEAR(wear, 50.0f - 1.6f, 1e-4f) << i;
            ++recovered;
        } else {
            EXPECT_EQ(wear, 50.0f) << i;
        }
    }
    EXPECT_EQ(recovered, 16);
    resort.Tick(15);
    for (const CQuadBucket& cell : L.Cells())
        EXPECT_NEAR(cell.m_SnowWear, 50.0f - 1.6f, 1e-4f);
}

} // namespace

namespace {

// An element that registers a new one on every tick, as a facility hiring staff or spawning a helper would.
class CSpawningElement : public CCorvaneElement
{
public:
    bool Tick(CResortModel* layer) override
    {
        auto* child = new CCountdownElement(1000);
        layer->AddElement(child);
        m_Children.push_back(child);
        return true;
    }
    std::vector<CCountdownElement*> m_Children;
};

TEST(SimulationTick, ElementsRegisteredDuringTheWalkTickFromTheNextTick)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    auto* spawner = new CSpawningElement();
    L.AddElement(spawner);
    // 300 registrations during the walks: the registry rehashes on the way.
    resort.Tick(300);
    ASSERT_EQ(spawner->m_Children.size(), 300u);
    EXPECT_EQ(L.GetPlacedElements().size(), 301u);
    // A child spawned on tick k first ticks on tick k + 1.
    EXPECT_EQ(spawner->m_Children.front()->m_Left, 1000 - 299);
    EXPECT_EQ(spawner->m_Children.back()->m_Left, 1000);
}

// An element that removes every other placed element and every guest when it ticks: what the walk has not reached
// yet must be skipped, not ticked after it is gone (the sanitizer build sees a use after free otherwise).
class CClearingElement : public CCorvaneElement
{
public:
    bool Tick(CResortModel* layer) override
    {
        ++m_Ticks;
        std::vector<CCorvaneElement*> doomed;
        for (const auto& [id, element] : layer->GetPlacedElements())
            if (element != this)
                doomed.push_back(element);
        for (const auto& [id, guest] : layer->GetSkiers())
            doomed.push_back(guest);
        for (CCorvaneElement* element : doomed)
            layer->DeleteElement(element);
        return true;
    }
    int32_t m_Ticks = 0;
};

TEST(SimulationTick, ElementsAndGuestsRemovedDuringTheWalkAreSkipped)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    for (int32_t i = 0; i < 40; ++i)
        L.AddElement(new CCountdownElement(1000));
    auto* clearing = new CClearingElement();
    L.AddElement(clearing);
    for (int32_t i = 0; i < 40; ++i)
        L.AddElement(new CCountdownElement(1000));
    for (int32_t i = 0; i < 20; ++i)
        AddGuest(L, 1020.0f + static_cast<float>(i), 1030.0f, 0.0f);
    resort.Tick(3);
    EXPECT_EQ(clearing->m_Ticks, 3);
    EXPECT_EQ(L.GetPlacedElements().size(), 1u);
    EXPECT_EQ(L.GetGuestCount(), 0);
}

} // namespace

namespace {

// Guests that count their updates, and one that removes every other guest from the resort when it updates.
int32_t g_CountedUpdates = 0;

class CCountedGuest : public CSkier
{
public:
    bool UpdateGuest(CResortModel*, float) override
    {
        ++g_CountedUpdates;
        return true;
    }
};

class CClearingGuest : public CSkier
{
public:
    bool UpdateGuest(CResortModel* layer, float) override
    {
        std::vector<CCorvaneElement*> doomed;
        for (const auto& [id, guest] : layer->GetSkiers())
            if (guest != this)
                doomed.push_back(guest);
        for (CCorvaneElement* guest : doomed)
            layer->DeleteElement(guest);
        return true;
    }
};

TEST(SimulationTick, GuestsRemovedByAnotherGuestAreNotUpdated)
{
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    StopArrivals(resort);
    g_CountedUpdates = 0;
    // Guests tick in id order: the five registered first update before the clearing guest, the five after it are
    // gone by their turn.
    for (int32_t i = 0; i < 11; ++i) {
        CSkier* guest = i == 5 ? static_cast<CSkier*>(new CClearingGuest()) : new CCountedGuest();
        guest->m_Position.Set(1020.0f + static_cast<float>(i), 1030.0f,
                              L.GetHeightAt(1020.0f, 1030.0f, nullptr, false));
        ASSERT_TRUE(L.AddSkier(guest));
        L.UpdateElementCell(guest);
    }
    resort.Tick(1);
    EXPECT_EQ(g_CountedUpdates, 5);
    EXPECT_EQ(L.GetGuestCount(), 1);
    resort.Tick(1);
    EXPECT_EQ(g_CountedUpdates, 5);
}

} // namespace
