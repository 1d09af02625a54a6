// Guest behaviour: the slope physics, what a guest chooses and how long it expects to wait, the decision table,
// the propel transitions, the building, lift and jump visits and the queue impatience check.
#include "core/Random.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestFacilities.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "people/SkierMotion.h"
#include "scene/AnimSequence.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

// Every slot of the skier names as a group record and its track: 20 frames each, the crashes and the leans
// played once (the code waits for their end), everything else looping.
CAnimSequenceList MakeSequences()
{
    CAnimSequenceList list;
    for (int32_t i = 0; i < SKIER_ANIMATION_SLOTS; ++i) {
        if (!SKIER_ANIMATION_NAMES[i])
            continue;
        CAnimSequence group;
        group.m_Name = SKIER_ANIMATION_NAMES[i];
        group.m_Kind = ANIM_KIND_GROUP;
        list.Add(group);
        CAnimSequence track;
        track.m_Name = std::string(SKIER_ANIMATION_NAMES[i]) + "_track";
        const bool once = i == 22 || i == 26 || i == 28 || i == 53 || (i >= 40 && i <= 51);
        track.m_Mode = once ? ANIM_MODE_ONCE : ANIM_MODE_LOOP;
        track.m_StartFrame = 20 * i;
        track.m_Length = 20;
        list.Add(track);
    }
    return list;
}

const CAnimSequenceList& Sequences()
{
    static const CAnimSequenceList list = MakeSequences();
    return list;
}

class GuestBehaviourTest : public ::testing::Test
{
protected:
    // A 40 x 40 map falling 2 units per cell along +x.
    GuestBehaviourTest()
        : m_Heights(MakeHeights(41, [](int32_t c, int32_t) { return 400.0 - 2.0 * c; })), m_Resort(41, &m_Heights)
    {
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        ResetThoughtReportCounts();
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, &Sequences());
    }
    ~GuestBehaviourTest() override
    {
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, nullptr);
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
    }

    CResortModel& L() { return m_Resort.Layer(); }

    CSkier* Guest(float x = 100.0f, float y = 100.0f, int32_t kind = SKIER_KIND_SKIER, int32_t ability = 0)
    {
        auto* s = new CSkier();
        s->m_Kind = kind;
        s->Init(&L(), x, y, false);
        s->m_Stats = CSkierStats();
        s->m_Stats.m_Ability = ability;
        s->m_Stats.m_Cash = 1000.0f;
        s->m_Stats.m_PriceTolerance = 1.0f;
        s->m_Stats.m_Hunger = s->m_Stats.m_Bladder = s->m_Stats.m_Boredom = 0.0f;
        s->m_Stats.m_Energy = s->m_Stats.m_Warmth = 1.0f;
        s->m_Stats.m_Injury = 0.0f;
        s->m_Stats.m_NeedsRentals = false;
        EXPECT_TRUE(L().AddSkier(s));
        L().UpdateElementCell(s);
        return s;
    }
    // A built structure at world (x, y) with a two-point line in front of it.
    CStructure* Building(int32_t type, const char* name, uint32_t provides, float x = 1200.0f, float y = 1200.0f)
    {
        auto* s = new CStructure();
        TStructureDefinition& d = s->m_Definition;
        d.m_Type = type;
        d.m_Name = name;
        d.m_Provides = provides;
        d.m_ItemCostMin = 0.0f;
        d.m_ItemCostMax = 100.0f;
        d.m_InversePriceRange = 0.01f;
        d.m_GuestOccupancy = 10;
        s->m_Price = 10.0f;
        s->m_State = STRUCTURE_STATE_BUILT;
        s->m_Position = s->m_Anchor = {x, y, L().GetHeightAt(x, y, nullptr, false)};
        s->m_Line.AddWaypoint({x + 5.0f, y, 0.0f});
        s->m_Line.AddWaypoint({x + 10.0f, y, 0.0f});
        s->m_Line.SnapPointsToTerrain(&L());
        EXPECT_TRUE(L().AddElement(s));
        return s;
    }
    // A built lift whose stations rise rise units over a run of 100 units.
    CLift* Lift(float rise, float x = 1250.0f, float y = 1100.0f)
    {
        auto* lift = new CLift();
        lift->m_Definition = &m_LiftDefinition;
        lift->m_Stage = LIFT_STAGE_BUILT;
        lift->m_Position = {x, y, L().GetHeightAt(x, y, nullptr, false)};
        lift->m_BottomCableAnchor = {x, y, 0.0f};
        lift->m_TopCableAnchor = {x - 100.0f, y, rise};
        lift->m_Exit.m_Position = {x - 100.0f, y, 0.0f};
        lift->m_ExitPoint = {x - 110.0f, y, 0.0f};
        lift->m_Line.AddWaypoint({x + 3.0f, y, 0.0f});
        lift->m_Line.AddWaypoint({x + 8.0f, y, 0.0f});
        lift->m_Line.SnapPointsToTerrain(&L());
        EXPECT_TRUE(L().AddElement(lift));
        return lift;
    }
    CRunMarker* Marker(int32_t level, CLift* feeding, float x = 1300.0f, float y = 1300.0f)
    {
        auto* marker = new CRunMarker();
        marker->m_Definition.m_Type = level;
        marker->m_FeedingLift = feeding;
        marker->m_FeedingLiftId = feeding ? feeding->GetElementId() : 0;
        marker->m_Position = {x, y, L().GetHeightAt(x, y, nullptr, false)};
        EXPECT_TRUE(L().AddElement(marker));
        return marker;
    }

    std::vector<double> m_Heights;
    CTestResort m_Resort;
    TLiftDefinition m_LiftDefinition;
};

} // namespace

TEST(SlopeTable, RowsBinsAndTheSlopeStep)
{
    struct TRow
    {
        int32_t row;
        float sine, friction, top, acceleration;
    } rows[] = {{0, 0.0f, 1.0f, 0.37037f, 0.056783f},       {3, 0.25882f, 0.99619f, 0.53081f, 0.138197f},
                {6, 0.5f, 0.98481f, 0.69141f, 0.21019f},    {9, 0.70711f, 0.96593f, 0.85185f, 0.267863f},
                {16, 0.98481f, 0.89363f, 1.22637f, 0.327f}, {18, 1.0f, 0.86603f, 1.33333f, 0.322033f}};
    for (const TRow& r : rows) {
        const TSlopeRow& t = SlopeTable[r.row];
        EXPECT_FLOAT_EQ(t.degrees, 5.0f * static_cast<float>(r.row));
        EXPECT_NEAR(t.sine, r.sine, 1e-5f) << r.row;
        EXPECT_NEAR(t.friction, r.friction, 1e-5f) << r.row;
        EXPECT_NEAR(t.topSpeed, r.top, 1e-5f) << r.row;
        EXPECT_NEAR(t.topSpeedSquared, r.top * r.top, 1e-4f) << r.row;
        EXPECT_NEAR(t.acceleration, r.acceleration, 2e-6f) << r.row;
        EXPECT_NEAR(t.friction, std::cos(t.degrees / 3.0f * 3.14159265f / 180.0f), 1e-5f) << r.row;
    }
    // The first row whose sine is at least |s|, both signs; beyond every row the last.
    const std::pair<float, int32_t> bins[] = {{0.0f, 0}, {0.05f, 1}, {-0.05f, 1}, {0.08716f, 1},
                                              {0.5f, 6}, {0.51f, 7}, {2.0f, 18},  {-2.0f, 18}};
    for (auto [s, bin] : bins)
        EXPECT_EQ(GetSlopeBinIndex(s), bin) << s;
    // Accelerating: (speed + acceleration) x friction, capped at the top speed; otherwise friction only.
    EXPECT_NEAR(SlopeStep(0.1f, 0.5f, true), (0.1f + SlopeTable[6].acceleration) * SlopeTable[6].friction, 1e-6f);
    EXPECT_FLOAT_EQ(SlopeStep(2.0f, 0.5f, true), SlopeTable[6].topSpeed);
    EXPECT_FLOAT_EQ(SlopeStep(0.3f, 0.5f, false), 0.3f * SlopeTable[6].friction);
    EXPECT_FLOAT_EQ(SlopeStep(0.3f, 0.0f, false), 0.3f);
}

TEST_F(GuestBehaviourTest, WaitCostTable)
{
    CSkier* g = Guest();
    EXPECT_EQ(g->GetWaitCost(&L(), nullptr), 100.0f);
    CStructure* diner = Building(STRUCTURE_RESTAURANT, "Diner", PROVIDES_FOOD);
    CStructure* lodge = Building(STRUCTURE_LODGING, "Lodge", PROVIDES_REST, 1300.0f, 1200.0f);
    CLift* lift = Lift(20.0f);
    std::vector<std::unique_ptr<CSkier>> queued;
    for (int32_t i = 0; i < 3; ++i) {
        queued.push_back(std::make_unique<CSkier>());
        diner->m_Line.AddSkier(queued.back().get());
        lodge->m_Line.AddSkier(queued.back().get());
        lift->m_Line.AddSkier(queued.back().get());
    }
    EXPECT_EQ(g->GetWaitCost(&L(), diner), 36.0f);
    EXPECT_EQ(g->GetWaitCost(&L(), lodge), 180.0f);
    // Four seconds between chairs of one seat: 16 a guest; of four seats the floor of 6 holds.
    m_LiftDefinition.m_SecondsBetweenChairs = 4.0f;
    m_LiftDefinition.m_Capacity = 1;
    EXPECT_EQ(g->GetWaitCost(&L(), lift), 48.0f);
    m_LiftDefinition.m_Capacity = 4;
    EXPECT_EQ(g->GetWaitCost(&L(), lift), 18.0f);
    CRunMarker* fed = Marker(0, lift);
    CRunMarker* unfed = Marker(0, nullptr);
    EXPECT_EQ(g->GetWaitCost(&L(), fed), 18.0f);
    EXPECT_EQ(g->GetWaitCost(&L(), unfed), 100.0f);
    // A definition that would divide by zero makes the lift one never chosen.
    m_LiftDefinition.m_Capacity = 0;
    EXPECT_GE(g->GetWaitCost(&L(), lift), 100.0f);
    m_LiftDefinition.m_Capacity = 4;
    // Closed or broken facilities cost 100, and so do the markers they feed.
    diner->m_Stats.m_Closed = true;
    lift->m_Stats.m_Broken = true;
    EXPECT_EQ(g->GetWaitCost(&L(), diner), 100.0f);
    EXPECT_EQ(g->GetWaitCost(&L(), lift), 100.0f);
    EXPECT_EQ(g->GetWaitCost(&L(), fed), 100.0f);
    // Any other element: 99.
    EXPECT_EQ(g->GetWaitCost(&L(), Guest()), 99.0f);
    for (auto& q : queued) {
        diner->m_Line.RemoveSkier(q.get());
        lodge->m_Line.RemoveSkier(q.get());
        lift->m_Line.RemoveSkier(q.get());
    }
}

TEST_F(GuestBehaviourTest, ChooseActivityFiltersByLevelAndSlopeBand)
{
    CLift* gentle = Lift(10.0f, 1250.0f, 1100.0f);
    CLift* middle = Lift(40.0f, 1250.0f, 1150.0f);
    CLift* steep = Lift(80.0f, 1250.0f, 1200.0f);
    ASSERT_LT(gentle->GetSteepness(), 0.15);
    ASSERT_GT(middle->GetSteepness(), 0.3);
    ASSERT_LT(middle->GetSteepness(), 0.5);
    ASSERT_GT(steep->GetSteepness(), 0.6);
    ASSERT_LT(steep->GetSteepness(), 1.0);
    // Lifts only: each level sees the lifts of its band.
    struct TCase
    {
        int32_t level;
        std::vector<CLift*> allowed;
    } cases[] = {{0, {gentle}}, {1, {middle}}, {2, {middle}}, {3, {steep}}};
    for (const TCase& c : cases) {
        CSkier* g = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, c.level);
        for (int32_t draw = 0; draw < 20; ++draw) {
            const int32_t id = g->ChooseActivity(&L());
            bool ok = false;
            for (CLift* lift : c.allowed)
                ok = ok || lift->GetElementId() == id;
            EXPECT_TRUE(ok) << "level " << c.level << " chose " << id;
        }
    }
    // A patrol companion takes every lift.
    CSkier* patrol = Guest(100.0f, 100.0f, SKIER_KIND_SKI_PATROL, 0);
    std::set<int32_t> seen;
    for (int32_t draw = 0; draw < 60; ++draw)
        seen.insert(patrol->ChooseActivity(&L()));
    EXPECT_EQ(seen.size(), 3u);

    // Run markers win over lifts, narrowed to the guest's own level first, else the one below.
    CRunMarker* blue = Marker(1, middle);
    CRunMarker* black = Marker(3, steep, 1350.0f, 1300.0f);
    CSkier* intermediate = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 1);
    CSkier* expert = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3);
    CSkier* advanced = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 2);
    for (int32_t draw = 0; draw < 20; ++draw) {
        EXPECT_EQ(intermediate->ChooseActivity(&L()), blue->GetElementId());
        EXPECT_EQ(expert->ChooseActivity(&L()), black->GetElementId());
        // Level 2 sees both (within one level) and narrows to level 1, the level below its own.
        EXPECT_EQ(advanced->ChooseActivity(&L()), blue->GetElementId());
    }
    // A level-0 guest sees no run within one level and falls back on its lift band.
    CSkier* beginner = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 0);
    EXPECT_EQ(beginner->ChooseActivity(&L()), blue->GetElementId());
    // Every candidate at a cost of 100 or more: nothing.
    middle->m_Stats.m_Closed = true;
    EXPECT_EQ(intermediate->ChooseActivity(&L()), 0);
}

TEST_F(GuestBehaviourTest, NothingToSkiGivesTheNoRunsThoughtAndJumpsComeThroughTheirHook)
{
    CSkier* g = Guest();
    EXPECT_EQ(g->ChooseActivity(&L()), 0);
    ASSERT_NE(g->m_Stats.GetNewestThought(), nullptr);
    EXPECT_EQ(g->m_Stats.GetNewestThought()->kind, THOUGHT_NO_RUNS);

    // Jumps: a plain jump for all, a half-pipe for boarders, a race course for skiers.
    static CSkierLine lines[3];
    static int32_t kinds[3];
    std::vector<CCorvaneElement*> jumps;
    for (int32_t k = 0; k < 3; ++k) {
        auto* e = new CCorvaneElement();
        e->m_ClassId = CLASS_ID_JUMP;
        e->m_InfoValue = k;
        kinds[k] = k;
        ASSERT_TRUE(L().AddElement(e));
        jumps.push_back(e);
    }
    GetGuestFacilityHooks().jump = [](CCorvaneElement* e, TGuestJump& out) {
        out.line = &lines[e->m_InfoValue];
        out.kind = kinds[e->m_InfoValue];
        return true;
    };
    CSkier* boarder = Guest(100.0f, 100.0f, SKIER_KIND_SNOWBOARDER);
    std::set<int32_t> skierChoices, boarderChoices;
    for (int32_t draw = 0; draw < 60; ++draw) {
        skierChoices.insert(g->ChooseActivity(&L()));
        boarderChoices.insert(boarder->ChooseActivity(&L()));
    }
    EXPECT_EQ(skierChoices, (std::set<int32_t>{jumps[0]->GetElementId(), jumps[2]->GetElementId()}));
    EXPECT_EQ(boarderChoices, (std::set<int32_t>{jumps[0]->GetElementId(), jumps[1]->GetElementId()}));
    // With runs as well, about three choices in ten are jumps.
    Marker(0, nullptr);
    Marker(0, Lift(10.0f));
    int32_t jumpChoices = 0;
    for (int32_t draw = 0; draw < 1000; ++draw) {
        const int32_t id = g->ChooseActivity(&L());
        jumpChoices += (id == jumps[0]->GetElementId() || id == jumps[2]->GetElementId()) ? 1 : 0;
    }
    EXPECT_GT(jumpChoices, 230);
    EXPECT_LT(jumpChoices, 370);
}

TEST_F(GuestBehaviourTest, DecisionTable)
{
    Marker(0, Lift(10.0f));
    struct TCase
    {
        const char* what;
        void (*set)(CSkierStats&);
        bool stays;
        int32_t state;
        int32_t thought;
    } cases[] = {
        {"content", [](CSkierStats&) {}, true, TOP_LEVEL_SKIER_GOING_TO_LIFT, THOUGHT_HEADING_TO_RUN},
        {"three needs at their worst",
         [](CSkierStats& s) {
             s.m_Hunger = s.m_Boredom = 0.995f;
             s.m_Warmth = 0.0f;
         },
         false, TOP_LEVEL_SKIER_LEAVING_PARK, -1},
        {"bladder 0.9 and no bathroom", [](CSkierStats& s) { s.m_Bladder = 0.9f; }, false, TOP_LEVEL_SKIER_LEAVING_PARK,
         THOUGHT_BATHROOM},
        {"bladder 0.75: one point", [](CSkierStats& s) { s.m_Bladder = 0.75f; }, true, TOP_LEVEL_SKIER_GOING_TO_LIFT,
         THOUGHT_HEADING_TO_RUN},
        {"two moderate needs",
         [](CSkierStats& s) {
             s.m_Energy = 0.25f;
             s.m_Hunger = 0.65f;
         },
         true, TOP_LEVEL_SKIER_GOING_TO_LIFT, THOUGHT_HEADING_TO_RUN},
        {"three moderate needs",
         [](CSkierStats& s) {
             s.m_Energy = 0.25f;
             s.m_Hunger = 0.65f;
             s.m_Cash = 10.0f;
         },
         false, TOP_LEVEL_SKIER_LEAVING_PARK, THOUGHT_BROKE},
        {"very cold", [](CSkierStats& s) { s.m_Warmth = 0.1f; }, false, TOP_LEVEL_SKIER_LEAVING_PARK, THOUGHT_COLD},
        {"badly hurt", [](CSkierStats& s) { s.m_Injury = 0.85f; }, false, TOP_LEVEL_SKIER_WOUNDED, -1},
        {"hurt, no patrol anywhere", [](CSkierStats& s) { s.m_Injury = 0.2f; }, false, TOP_LEVEL_SKIER_LEAVING_PARK,
         -1},
        {"needs rentals and no shop", [](CSkierStats& s) { s.m_NeedsRentals = true; }, false,
         TOP_LEVEL_SKIER_LEAVING_PARK, THOUGHT_RENTALS},
    };
    for (const TCase& c : cases) {
        CSkier* g = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3); // level 3: the school is all but never tried
        c.set(g->m_Stats);
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        EXPECT_EQ(g->DecideWhatToDo(&L(), true), c.stays) << c.what;
        EXPECT_EQ(g->m_StateMachine.m_TopState, c.state) << c.what;
        if (c.thought >= 0) {
            ASSERT_NE(g->m_Stats.GetNewestThought(), nullptr) << c.what;
            EXPECT_EQ(g->m_Stats.GetNewestThought()->kind, c.thought) << c.what;
        }
    }
}

TEST_F(GuestBehaviourTest, NeedsFindTheirBuildingsAndDearOnesAreInvisible)
{
    Marker(0, Lift(10.0f));
    CStructure* toilets = Building(STRUCTURE_BATHROOM, "Toilets", PROVIDES_BATHROOM);
    CSkier* g = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3);
    g->m_Stats.m_Bladder = 0.9f;
    EXPECT_TRUE(g->DecideWhatToDo(&L(), true));
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_USING_BATHROOM);
    // Without commit only the thoughts change.
    CSkier* h = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3);
    h->m_Stats.m_Bladder = 0.9f;
    h->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
    EXPECT_TRUE(h->DecideWhatToDo(&L(), false));
    EXPECT_EQ(h->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    // Priced above the guest's tolerance: not found, and the guest thinks of prices.
    toilets->m_Price = 90.0f;
    h->m_Stats.m_PriceTolerance = 0.5f;
    EXPECT_EQ(h->FindStructureForNeed(&L(), TOP_LEVEL_SKIER_USING_BATHROOM), 0);
    EXPECT_EQ(h->m_Stats.GetNewestThought()->kind, THOUGHT_PRICES_TOO_HIGH);
    EXPECT_EQ(h->m_StateMachine.m_PreviousState, TOP_LEVEL_SKIER_USING_BATHROOM);
    // A dear building sours the mood even when the guest is looking for something it does not sell.
    CSkier* hungry = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3);
    hungry->m_Stats.m_PriceTolerance = 0.5f;
    EXPECT_EQ(hungry->FindStructureForNeed(&L(), TOP_LEVEL_SKIER_GETTING_FOOD), 0);
    ASSERT_NE(hungry->m_Stats.GetNewestThought(), nullptr);
    EXPECT_EQ(hungry->m_Stats.GetNewestThought()->kind, THOUGHT_PRICES_TOO_HIGH);
    // Rental names: "S" serves skiers and beginner boarders, "B" boarders.
    Building(STRUCTURE_RENTAL, "Ski Shack", 0, 1400.0f, 1200.0f);
    CSkier* boarder = Guest(100.0f, 100.0f, SKIER_KIND_SNOWBOARDER, 2);
    EXPECT_EQ(boarder->FindStructureForNeed(&L(), TOP_LEVEL_SKIER_RENTING_SKIES), 0);
    boarder->m_Stats.m_Ability = 1;
    EXPECT_NE(boarder->FindStructureForNeed(&L(), TOP_LEVEL_SKIER_RENTING_SKIES), 0);
    EXPECT_NE(g->FindStructureForNeed(&L(), TOP_LEVEL_SKIER_RENTING_SKIES), 0);
}

TEST_F(GuestBehaviourTest, PropelTransitions)
{
    // Double-poling slowly on flat or rising ground turns into the shuffle.
    CSkier* g = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 2);
    g->m_Heading = {-1.0f, 0.0f, 0.0f}; // uphill on this map
    g->m_TargetPoint = g->m_NextWaypoint = g->m_Position + TVector3{-100.0f, 0.0f, 0.0f};
    g->m_StateMachine.SetPropelState(SELF_PROPEL_DBL_POLE);
    g->m_Speed = 0.05f;
    g->SelfPropel(&L(), 5.0f, false);
    EXPECT_EQ(g->m_StateMachine.m_PropelState, SELF_PROPEL_SHUFFLE);
    // Downhill faster than 20 mph on a slope steeper than 5 degrees: the glide, speed held at 20 mph.
    CSkier* fast = Guest(100.0f, 150.0f, SKIER_KIND_SKIER, 2);
    fast->m_Heading = {1.0f, 0.0f, 0.0f};
    fast->m_TargetPoint = fast->m_NextWaypoint = fast->m_Position + TVector3{300.0f, 0.0f, 0.0f};
    fast->m_StateMachine.SetPropelState(SELF_PROPEL_DBL_POLE);
    fast->m_Speed = 0.35f;
    fast->SelfPropel(&L(), 5.0f, false);
    EXPECT_EQ(fast->m_StateMachine.m_PropelState, SELF_PROPEL_GLIDE_SETUP);
    EXPECT_FLOAT_EQ(fast->m_Speed, 20.0f * MPH);
    // Gliding below 10 mph: back to double-poling.
    CSkier* slow = Guest(100.0f, 200.0f, SKIER_KIND_SKIER, 2);
    slow->m_Heading = {-1.0f, 0.0f, 0.0f};
    slow->m_TargetPoint = slow->m_NextWaypoint = slow->m_Position + TVector3{-300.0f, 0.0f, 0.0f};
    slow->m_StateMachine.SetPropelState(SELF_PROPEL_GLIDE);
    slow->m_Speed = 0.05f;
    slow->SelfPropel(&L(), 5.0f, false);
    EXPECT_EQ(slow->m_StateMachine.m_PropelState, SELF_PROPEL_DBL_POLE);
    // The knocked-down flag crashes a glider, but a patrol companion ignores it and never crash-rolls.
    GetSkierSettings().levels[2].probabilityCrash = 1.0f;
    for (int32_t kind : {SKIER_KIND_SKIER, SKIER_KIND_SKI_PATROL}) {
        CSkier* k = Guest(100.0f, 250.0f, kind, 2);
        k->m_Heading = {1.0f, 0.0f, 0.0f};
        k->m_TargetPoint = k->m_NextWaypoint = k->m_Position + TVector3{300.0f, 0.0f, 0.0f};
        k->m_StateMachine.SetPropelState(SELF_PROPEL_GLIDE);
        k->m_Speed = 0.6f;
        k->m_KnockedDown = true;
        k->SelfPropel(&L(), 5.0f, false);
        EXPECT_EQ(k->m_StateMachine.m_PropelState, kind == SKIER_KIND_SKIER ? SELF_PROPEL_CRASHING : SELF_PROPEL_GLIDE)
            << kind;
        EXPECT_EQ(k->m_KnockedDown, kind == SKIER_KIND_SKI_PATROL) << kind;
    }
    // A landing crashes unless probability_crash x 100 < r.
    struct TLanding
    {
        float crash;
        int32_t propel;
    } landings[] = {{0.01f, SELF_PROPEL_CRASHING}, {0.0f, SELF_PROPEL_GLIDE_SETUP}};
    for (const TLanding& l : landings) {
        GetSkierSettings().levels[2].probabilityCrash = l.crash;
        CSkier* j = Guest(100.0f, 300.0f, SKIER_KIND_SKIER, 2);
        j->m_TargetPoint = j->m_NextWaypoint = j->m_Position + TVector3{300.0f, 0.0f, 0.0f};
        j->m_StateMachine.SetPropelState(SELF_PROPEL_JUMP_LANDING);
        j->SelfPropel(&L(), 5.0f, false);
        EXPECT_EQ(j->m_StateMachine.m_PropelState, l.propel) << l.crash;
    }
}

TEST_F(GuestBehaviourTest, ACrashEndsInGettingUpOrAWound)
{
    for (float injury : {0.0f, 0.9f}) {
        CSkier* g = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 1);
        g->m_TargetPoint = g->m_NextWaypoint = g->m_Position + TVector3{300.0f, 0.0f, 0.0f};
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_RUN, 0, true);
        g->m_StateMachine.SetPropelState(SELF_PROPEL_CRASHING);
        g->m_Stats.m_Injury = injury;
        GetSkierSettings().levels[1].probabilityInjury = 0.0f;
        int32_t ticks = 0;
        while (g->m_StateMachine.m_PropelState != SELF_PROPEL_GETTING_UP &&
               g->m_StateMachine.m_TopState != TOP_LEVEL_SKIER_WOUNDED && ticks < 200) {
            g->m_Animation.Advance();
            g->SelfPropel(&L(), 5.0f, false);
            ++ticks;
        }
        if (injury > 0.8f) {
            EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_WOUNDED);
        } else {
            EXPECT_EQ(g->m_StateMachine.m_PropelState, SELF_PROPEL_GETTING_UP);
            EXPECT_GE(g->m_StateMachine.m_PropelCounter, 60);
            EXPECT_LT(g->m_StateMachine.m_PropelCounter, 100);
            const int32_t getUp[4] = {SKIER_ANIM_FACE_PLANT_STILL, SKIER_ANIM_CRASH2_STILL, SKIER_ANIM_CRASH3_STILL,
                                      SKIER_ANIM_YARD_SALE_STILL};
            ASSERT_GE(g->m_CrashVariant, 0);
            ASSERT_LT(g->m_CrashVariant, 4);
            EXPECT_EQ(g->m_Animation.m_AnimationIndex, getUp[g->m_CrashVariant]);
        }
        // The crash plays 20 frames once, so it ends in about 20 ticks.
        EXPECT_LT(ticks, 40);
    }
}

TEST_F(GuestBehaviourTest, BuildingVisitsRentingCashClassAndRefusedPrices)
{
    // Renting: 80 ticks inside, out without the needs-rentals flag.
    CStructure* shop = Building(STRUCTURE_RENTAL, "Ski Shack", 0);
    CSkier* renter = Guest();
    renter->m_Stats.m_NeedsRentals = true;
    renter->m_TargetId = shop->GetElementId();
    renter->m_StateMachine.SetState(TOP_LEVEL_SKIER_RENTING_SKIES, BUILDING_VISIT_PAY_AND_ENTER, true);
    const float cash = renter->m_Stats.m_Cash;
    renter->DoStructureVisit(&L());
    EXPECT_EQ(renter->m_StateMachine.m_SubState, BUILDING_VISIT_INSIDE);
    EXPECT_FLOAT_EQ(renter->m_Stats.m_Cash, cash - shop->m_Price);
    EXPECT_FLOAT_EQ(shop->m_Stats.m_Revenue, shop->m_Price);
    int32_t inside = 0;
    while (renter->m_StateMachine.m_SubState == BUILDING_VISIT_INSIDE && inside < 200) {
        renter->DoStructureVisit(&L());
        ++inside;
    }
    EXPECT_EQ(inside, 80);
    EXPECT_FALSE(renter->m_Stats.m_NeedsRentals);

    // A cash machine waits for 500, then lets the guest go at 1 in 60 a tick.
    CStructure* bank = Building(STRUCTURE_BANK, "Cash", PROVIDES_CASH, 1300.0f, 1200.0f);
    bank->m_Price = 0.0f;
    CSkier* broke = Guest();
    broke->m_Stats.m_Cash = 10.0f;
    broke->m_TargetId = bank->GetElementId();
    broke->m_StateMachine.SetState(TOP_LEVEL_SKIER_GETTING_CASH, BUILDING_VISIT_INSIDE, true);
    for (int32_t i = 0; i < 2000; ++i)
        broke->DoStructureVisit(&L());
    EXPECT_EQ(broke->m_StateMachine.m_SubState, BUILDING_VISIT_INSIDE);
    broke->m_Stats.m_Cash = 500.0f;
    int32_t ticks = 0;
    while (broke->m_StateMachine.m_SubState == BUILDING_VISIT_INSIDE && ticks < 5000) {
        broke->DoStructureVisit(&L());
        ++ticks;
    }
    EXPECT_EQ(broke->m_StateMachine.m_SubState, BUILDING_VISIT_COME_OUT);
    EXPECT_GT(ticks, 1);

    // A class: 0.00001 skill a tick; past 0.25 the beginner becomes intermediate, skill never above 1.
    CStructure* school = Building(STRUCTURE_SKI_SCHOOL, "School", 0, 1400.0f, 1200.0f);
    CSkier* student = Guest();
    student->m_Stats.m_Skill = 0.225f;
    student->m_TargetId = school->GetElementId();
    student->m_StateMachine.SetState(TOP_LEVEL_SKIER_IN_CLASS, BUILDING_VISIT_INSIDE, true);
    ticks = 0;
    while (student->m_StateMachine.m_SubState == BUILDING_VISIT_INSIDE && ticks < 10000) {
        student->DoStructureVisit(&L());
        ++ticks;
    }
    EXPECT_NEAR(ticks, 2500, 2);
    EXPECT_EQ(student->m_Stats.m_Ability, 1);
    CSkier* expert = Guest(100.0f, 100.0f, SKIER_KIND_SKIER, 3);
    expert->m_Stats.m_Skill = 0.999995f;
    expert->m_TargetId = school->GetElementId();
    expert->m_StateMachine.SetState(TOP_LEVEL_SKIER_IN_CLASS, BUILDING_VISIT_INSIDE, true);
    expert->DoStructureVisit(&L());
    EXPECT_EQ(expert->m_Stats.m_Ability, 3);
    EXPECT_LE(expert->m_Stats.m_Skill, 1.0f);

    // A price refused at the door: thought 17, target gone, nothing paid.
    CSkier* thrifty = Guest();
    thrifty->m_Stats.m_PriceTolerance = 0.05f;
    thrifty->m_TargetId = shop->GetElementId();
    thrifty->m_StateMachine.SetState(TOP_LEVEL_SKIER_RENTING_SKIES, BUILDING_VISIT_PAY_AND_ENTER, true);
    const float before = thrifty->m_Stats.m_Cash;
    thrifty->DoStructureVisit(&L());
    EXPECT_EQ(thrifty->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(thrifty->m_Stats.GetNewestThought()->kind, THOUGHT_PRICES_TOO_HIGH);
    EXPECT_FLOAT_EQ(thrifty->m_Stats.m_Cash, before);

    // First aid ends with full energy; coming out stands the guest at the line's last point.
    CStructure* clinic = Building(STRUCTURE_MEDICAL, "Clinic", PROVIDES_HEALTH, 1500.0f, 1200.0f);
    CSkier* hurt = Guest();
    hurt->m_Stats.m_Energy = 0.2f;
    hurt->m_TargetId = clinic->GetElementId();
    hurt->m_StateMachine.SetState(TOP_LEVEL_SKIER_GETTING_FIRST_AID, BUILDING_VISIT_INSIDE, true);
    hurt->DoStructureVisit(&L());
    EXPECT_EQ(hurt->m_StateMachine.m_SubState, BUILDING_VISIT_COME_OUT);
    EXPECT_EQ(hurt->m_Stats.m_Energy, 1.0f);
    hurt->DoStructureVisit(&L());
    EXPECT_EQ(hurt->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_FLOAT_EQ(hurt->m_Position.x, clinic->m_Line.GetLastPoint().x);
}

TEST_F(GuestBehaviourTest, QueueImpatienceByPlaceAndByWait)
{
    // Place 21 in a lift line complains of the line's length about 3.3 % of ticks; place 20 never does.
    CLift* lift = Lift(10.0f);
    std::vector<std::unique_ptr<CSkier>> ahead;
    for (int32_t i = 0; i < 21; ++i) {
        ahead.push_back(std::make_unique<CSkier>());
        lift->m_Line.AddSkier(ahead.back().get());
    }
    CSkier* g = Guest();
    g->m_TargetId = lift->GetElementId();
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_BEHIND_QUEUE, true);
    lift->m_Line.AddSkier(g);
    ASSERT_EQ(lift->m_Line.IndexOf(g), 21);
    int32_t ticks = 0;
    while (!g->CheckQueue(&L(), false) && ticks < 5000)
        ++ticks;
    EXPECT_LT(ticks, 400);
    EXPECT_EQ(g->m_Stats.GetNewestThought()->kind, THOUGHT_LINES_TOO_LONG);
    EXPECT_EQ(lift->m_Line.IndexOf(g), -1);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(g->m_QueueWait, 0);

    ahead.pop_back();
    lift->m_Line.Queue().pop_back();
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_BEHIND_QUEUE, true);
    lift->m_Line.AddSkier(g);
    ASSERT_EQ(lift->m_Line.IndexOf(g), 20);
    for (int32_t i = 0; i < 1800; ++i)
        ASSERT_FALSE(g->CheckQueue(&L(), false)) << i;
    // Past 1800 ticks of waiting, complaints come only on multiples of 30, each at 1 in 5.
    int32_t complainedAt = 0;
    for (int32_t i = 0; i < 3000 && complainedAt == 0; ++i)
        if (g->CheckQueue(&L(), false))
            complainedAt = g->m_QueueWait == 0 ? 1800 + i + 1 : -1;
    EXPECT_GT(complainedAt, 1800);
    EXPECT_EQ(complainedAt % 30, 0);
    EXPECT_EQ(g->m_Stats.GetNewestThought()->kind, THOUGHT_WAITING_IN_LINE);

    // A closed target makes every check give up at once; leave = true takes the guest out regardless.
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_BEHIND_QUEUE, true);
    lift->m_Line.AddSkier(g);
    lift->m_Stats.m_Closed = true;
    EXPECT_TRUE(g->CheckQueue(&L(), false));
    EXPECT_EQ(lift->m_Line.IndexOf(g), -1);
    lift->m_Stats.m_Closed = false;
    lift->m_Line.AddSkier(g);
    ASSERT_EQ(lift->m_Line.IndexOf(g), 20);
    g->CheckQueue(&L(), true);
    EXPECT_EQ(lift->m_Line.IndexOf(g), -1);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    for (auto& a : ahead)
        lift->m_Line.RemoveSkier(a.get());
}

TEST_F(GuestBehaviourTest, LiftVisitQueuesRidesAndGetsOff)
{
    CLift* lift = Lift(10.0f);
    CRunMarker* run = Marker(0, lift, 1300.0f, 1150.0f);
    CSkier* g = Guest(280.0f, 100.0f);
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, 0, true);
    g->DoLiftVisit(&L());
    // The run's route goes over its lift.
    EXPECT_EQ(g->m_StateMachine.m_SubState, LIFT_VISIT_WALKING);
    EXPECT_EQ(g->m_TargetId, lift->GetElementId());
    ASSERT_EQ(g->m_Route.m_Route.size(), 1u);
    EXPECT_EQ(g->m_Route.m_Route.front(), run->GetElementId());
    int32_t ticks = 0;
    while (g->m_StateMachine.m_SubState != LIFT_VISIT_AT_FRONT && ticks < 3000) {
        g->UpdateGuest(&L(), 0.033f);
        ++ticks;
    }
    ASSERT_EQ(g->m_StateMachine.m_SubState, LIFT_VISIT_AT_FRONT) << ticks;
    EXPECT_EQ(lift->m_Line.IndexOf(g), 0);
    // The lift takes the guest on (substate 10) and at the top lets it off (11), as its loading does.
    lift->m_Line.RemoveSkier(g);
    g->m_StateMachine.SetSubState(LIFT_VISIT_RIDING, true);
    g->UpdateGuest(&L(), 0.033f);
    EXPECT_EQ(g->m_StateMachine.m_SubState, LIFT_VISIT_RIDING);
    g->m_StateMachine.SetSubState(LIFT_VISIT_GETTING_OFF, true);
    g->DoLiftVisit(&L());
    EXPECT_EQ(g->m_StateMachine.m_SubState, LIFT_VISIT_LEAVING_TOP);
    EXPECT_GE(g->m_TargetPoint.x, lift->m_ExitPoint.x);
    EXPECT_LE(g->m_TargetPoint.x, lift->m_ExitPoint.x + 3.0f);
    EXPECT_GE(g->m_TargetPoint.y, lift->m_ExitPoint.y);
    EXPECT_LE(g->m_TargetPoint.y, lift->m_ExitPoint.y + 3.0f);
    EXPECT_FLOAT_EQ(g->m_Position.x, lift->m_Exit.m_Position.x);
    // Off the lift the guest decides again and goes on along its route to the run.
    ticks = 0;
    while (g->m_StateMachine.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && ticks < 1000) {
        g->UpdateGuest(&L(), 0.033f);
        ++ticks;
    }
    for (int32_t i = 0; i < 3 && g->m_StateMachine.m_TopState != TOP_LEVEL_SKIER_GOING_TO_RUN; ++i)
        g->UpdateGuest(&L(), 0.033f);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_GOING_TO_RUN);
    EXPECT_EQ(g->m_TargetId, run->GetElementId());

    // A guest who fell off its chair keeps its crash after getting off.
    CSkier* f = Guest(280.0f, 100.0f);
    f->m_TargetId = lift->GetElementId();
    f->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_GETTING_OFF, true);
    f->FallOffLift(lift->GetElementId());
    f->DoLiftVisit(&L());
    EXPECT_EQ(f->m_StateMachine.m_SubState, LIFT_VISIT_LEAVING_TOP);
    EXPECT_EQ(f->m_StateMachine.m_PropelState, SELF_PROPEL_CRASHING);
}

TEST_F(GuestBehaviourTest, JumpVisitQueuesToTheFrontAndABrokenJumpSendsTheGuestAway)
{
    // A jump as its hook shows it: a line of two points, the front one nearest the slope's top.
    static CSkierLine* s_Line = nullptr;
    static bool s_Broken = false;
    CSkierLine line;
    line.AddWaypoint({1110.0f, 1100.0f, 0.0f});
    line.AddWaypoint({1115.0f, 1100.0f, 0.0f});
    line.SnapPointsToTerrain(&L());
    s_Line = &line;
    s_Broken = false;
    auto* jump = new CCorvaneElement();
    jump->m_ClassId = CLASS_ID_JUMP;
    ASSERT_TRUE(L().AddElement(jump));
    GetGuestFacilityHooks().jump = [](CCorvaneElement*, TGuestJump& out) {
        out.line = s_Line;
        out.broken = s_Broken;
        return true;
    };

    CSkier* g = Guest(120.0f, 100.0f);
    g->m_TargetId = jump->GetElementId();
    g->m_NextWaypoint = g->m_TargetPoint = g->m_Position;
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_JUMP, JUMP_VISIT_JOIN_QUEUE, true);
    g->DoJumpVisit(&L());
    EXPECT_EQ(g->m_StateMachine.m_SubState, JUMP_VISIT_BEHIND_QUEUE);
    EXPECT_EQ(line.IndexOf(g), 0);
    bool onLine = false;
    int32_t ticks = 0;
    while (g->m_StateMachine.m_SubState != JUMP_VISIT_AT_FRONT && ticks < 3000) {
        g->UpdateGuest(&L(), 0.033f);
        onLine |= g->m_StateMachine.m_SubState == JUMP_VISIT_ON_QUEUE;
        ++ticks;
    }
    ASSERT_EQ(g->m_StateMachine.m_SubState, JUMP_VISIT_AT_FRONT) << ticks;
    EXPECT_TRUE(onLine);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_GOING_TO_JUMP);
    EXPECT_EQ(line.IndexOf(g), 0);

    // Waiting at the front primes the run (its point counter and the approach's poling) every tick, even on the
    // tick the broken jump sends the guest out of its line.
    g->m_StateMachine.m_Timer = 7;
    g->m_StateMachine.m_PropelCounter = 3;
    s_Broken = true;
    g->DoJumpVisit(&L());
    EXPECT_EQ(g->m_StateMachine.m_Timer, 0);
    EXPECT_EQ(g->m_StateMachine.m_PropelCounter, 45);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(line.IndexOf(g), -1);
    s_Line = nullptr;
}

TEST_F(GuestBehaviourTest, AFacilityThatGoesAwaySendsTheGuestToChooseAgain)
{
    CStructure* diner = Building(STRUCTURE_RESTAURANT, "Diner", PROVIDES_FOOD);
    CSkier* g = Guest();
    g->m_TargetId = diner->GetElementId();
    g->m_StateMachine.SetState(TOP_LEVEL_SKIER_GETTING_FOOD, BUILDING_VISIT_JOIN_QUEUE, true);
    g->DoStructureVisit(&L());
    EXPECT_EQ(g->m_StateMachine.m_SubState, BUILDING_VISIT_BEHIND_QUEUE);
    EXPECT_EQ(diner->m_Line.IndexOf(g), 0);
    diner->m_Stats.m_Broken = true;
    g->UpdateGuest(&L(), 0.033f);
    EXPECT_EQ(diner->m_Line.IndexOf(g), -1);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    // State 21 forgets the route and every line.
    diner->m_Stats.m_Broken = false;
    diner->m_Line.AddSkier(g);
    g->m_Route.m_Route = {diner->GetElementId()};
    g->UpdateGuest(&L(), 0.033f);
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_EQ(diner->m_Line.IndexOf(g), -1);
    EXPECT_TRUE(g->m_Route.m_Route.empty());
    EXPECT_EQ(g->m_TargetId, 0);
}

TEST_F(GuestBehaviourTest, NearestLiftAndStructureLinks)
{
    CSkier* g = Guest(100.0f, 100.0f);
    EXPECT_EQ(g->FindNearbyLift(&L()), -1);
    CLift* far = Lift(10.0f, 1390.0f, 1390.0f);
    far->m_Stats.m_Broken = true;
    EXPECT_EQ(g->FindNearbyLift(&L()), far->GetElementId());
    CLift* near = Lift(10.0f, 1110.0f, 1110.0f);
    EXPECT_EQ(g->FindNearbyLift(&L()), near->GetElementId());
    CStructure* lodge = Building(STRUCTURE_LODGING, "Lodge", PROVIDES_REST);
    EXPECT_EQ(g->m_Stats.UseStructure(lodge), lodge);
    EXPECT_EQ(g->m_Stats.GetUsedStructure(), lodge->GetElementId());
    EXPECT_EQ(lodge->m_Stats.m_Occupants, 1);
    EXPECT_EQ(lodge->m_Stats.m_LifetimeGuests, 1);
    g->m_Stats.LeaveStructure(&L());
    EXPECT_EQ(g->m_Stats.GetUsedStructure(), 0);
    EXPECT_EQ(lodge->m_Stats.m_Occupants, 0);
    g->m_Stats.LeaveStructure(&L());
    EXPECT_EQ(lodge->m_Stats.m_Occupants, 0);
}

TEST_F(GuestBehaviourTest, TheHandCarriesGuestsAndDropsThemAllWhereThereIsSnow)
{
    CSkier* a = Guest(100.0f, 100.0f);
    CSkier* b = Guest(150.0f, 100.0f);
    CSkier* free = Guest(200.0f, 100.0f);
    for (CSkier* g : {a, b})
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD, 0, true);
    a->m_Stats.m_UsedStructure = 77;
    // The pointer's cell corner, from the grid origin: the guest stands in the middle of the cell.
    a->PlaceAt(&L(), 120.0f, 130.0f);
    EXPECT_FLOAT_EQ(a->m_Position.x, 1125.0f);
    EXPECT_FLOAT_EQ(a->m_Position.y, 1135.0f);
    EXPECT_FLOAT_EQ(a->m_Position.z, L().GetHeightAt(1125.0f, 1135.0f, nullptr, false));
    // A guest not in the hand does not follow the pointer.
    const float x = free->m_Position.x;
    free->PlaceAt(&L(), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(free->m_Position.x, x);
    // Over a building the drop is refused and the guest stays in the hand.
    CQuadBucket* cell = L().GetCellAtPoint(1125.0f, 1134.0f);
    ASSERT_NE(cell, nullptr);
    cell->SetFlags(CF_OBJECT);
    a->UpdatePlacement(&L());
    EXPECT_FALSE(a->m_CanDrop);
    EXPECT_EQ(a->m_Cell, cell);
    EXPECT_TRUE(cell->ContainsElement(a));
    EXPECT_FALSE(a->Commit(&L()));
    EXPECT_EQ(b->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD);
    // On snow it drops, and every held guest with it; the stats links stay.
    cell->ClearFlags(CF_OBJECT);
    a->UpdatePlacement(&L());
    EXPECT_TRUE(a->m_CanDrop);
    EXPECT_TRUE(a->Commit(&L()));
    EXPECT_EQ(a->m_StateMachine.m_TopState, TOP_LEVEL_GOD_LET_YOU_GO);
    EXPECT_EQ(b->m_StateMachine.m_TopState, TOP_LEVEL_GOD_LET_YOU_GO);
    EXPECT_EQ(a->m_Stats.m_UsedStructure, 77);
    // A guest not in the hand may always be dropped.
    free->UpdatePlacement(&L());
    EXPECT_TRUE(free->m_CanDrop);
}
