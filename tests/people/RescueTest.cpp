// Wounded guests and their rescuers: when a guest left alone dies and what its death costs, which rescuer a call
// picks, how fast each rescuer treats, the helicopter's flight, the rescuers' records in a saved game, and whole
// rescues by each rescuer in a resort of the default data set.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/InputMan.h"
#include "core/Random.h"
#include "facilities/Structure.h"
#include "people/ChopperPatrol.h"
#include "people/GuestHooks.h"
#include "people/SkiNav.h"
#include "people/SkiPatrol.h"
#include "people/Skier.h"
#include "people/SnowmobilePatrol.h"
#include "people/StaffHiring.h"
#include "scene/AnimSequence.h"
#include "tests/DebugCapture.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The root of the default data set comes from a compile-time macro the build must define.
// TRescueResort appends paths such as /data/scenery/staff.ini to it.
const std::string GAME = VALMORA_TEST_GAME_DIR;

// Every name of every table as a group record and a looping 20-frame track ("pickup" played once by its caller).
CAnimSequenceList MakeSequences()
{
    CAnimSequenceList list;
    // The tables can share names and have empty slots, so names are gathered first, skipping nulls
    // and duplicates. Each distinct name then yields exactly one group and one track, however many
    // people use it.
    std::vector<std::string> names;
    for (const TAnimationNames* table : {&SKIER_ANIMATION_NAMES, &SKI_PATROL_ANIMATION_NAMES, &ANGEL_ANIMATION_NAMES,
                                         &CHOPPER_ANIMATION_NAMES, &SNOWMOBILE_PATROL_ANIMATION_NAMES})
        for (int32_t i = 0; i < SKIER_ANIMATION_SLOTS; ++i)
            if ((*table)[i] && std::find(names.begin(), names.end(), (*table)[i]) == names.end())
                names.emplace_back((*table)[i]);
    // Each track gets its own stretch of 20 frames: the first name runs from frame 0, the second
    // from 20, the third from 40.
    int32_t start = 0;
    for (const std::string& name : names) {
        CAnimSequence group;
        group.m_Name = name;
        group.m_Kind = ANIM_KIND_GROUP;
        list.Add(group);
        CAnimSequence track;
        track.m_Name = name + "_track";
        track.m_Mode = ANIM_MODE_LOOP;
        track.m_StartFrame = start;
        track.m_Length = 20;
        start += 20;
        list.Add(track);
    }
    return list;
}

const CAnimSequenceList& Sequences()
{
    // Built at the first call and kept until the program ends. The mesh table is handed the
    // address of this list, so it has to outlive each world that registers it.
    static const CAnimSequenceList list = MakeSequences();
    return list;
}

// A 40 x 40 map falling 2 units per cell along +x, the people tables all given the sequences above.
struct TRescueWorld
{
    // The map has 41 height points a side for its 40 cells. The height depends on the column
    // alone: column 0 lies at 400, column 10 at 380 and column 40 at 320.
    TRescueWorld()
        : m_Heights(MakeHeights(41, [](int32_t c, int32_t) { return 400.0 - 2.0 * c; })), m_Resort(41, &m_Heights)
    {
        // Settings, facility hooks and mesh sequences are global, not part of the resort. They are
        // put back to defaults here and again in the destructor, so one test's changes cannot leak
        // into the next.
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, &Sequences());
        // The rescuers are paid and stay.
        m_Resort.Stats().m_Cash = 1.0e6;
    }
    ~TRescueWorld()
    {
        // The destructor body runs before the members are destroyed, so the resort is torn down
        // with the mesh table already emptied and the hooks already reset.
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot)
            SetPeopleMeshSequences(slot, nullptr);
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
    }

    CResortModel& L() { return m_Resort.Layer(); }

    // Makes a guest with known stats at a world position and registers it with the layer. The
    // default is a rested, warm skier with 1000 in cash.
    CSkier* Guest(float x = 100.0f, float y = 100.0f, int32_t kind = SKIER_KIND_SKIER)
    {
        auto* s = new CSkier();
        s->m_Kind = kind;
        s->Init(&L(), x, y, false);
        // Comes after Init so that fresh stats replace whatever Init left there. The values set
        // below are then the same for each guest a test makes.
        s->m_Stats = CSkierStats();
        s->m_Stats.m_Cash = 1000.0f;
        s->m_Stats.m_Energy = s->m_Stats.m_Warmth = 1.0f;
        EXPECT_TRUE(L().AddSkier(s));
        // Enters the guest in the ground cell it stands on. The death test later searches the
        // cells to see that this entry is gone.
        L().UpdateElementCell(s);
        return s;
    }
    // Puts the guest straight into the wounded state at full injury, without a crash. No rescuer
    // is called: a test does that itself through CallForRescue or sets the links by hand.
    CSkier* Wounded(float x = 100.0f, float y = 100.0f)
    {
        CSkier* g = Guest(x, y);
        g->m_Stats.m_Injury = 1.0f;
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
        return g;
    }
    // A built building at world (x, y) with a two-point line; the layer owns it.
    CStructure* Base(int32_t type, float x = 1200.0f, float y = 1200.0f)
    {
        auto* s = new CStructure();
        s->m_Definition.m_Type = type;
        s->m_Definition.m_Name = "Base";
        s->m_State = STRUCTURE_STATE_BUILT;
        s->m_Powered = true;
        s->m_Position = s->m_Anchor = {x, y, L().GetHeightAt(x, y, nullptr, false)};
        // The line points are given height 0 and get their real height from the terrain in
        // SnapPointsToTerrain, so the snap has to follow both AddWaypoint calls.
        s->m_Line.AddWaypoint({x + 5.0f, y, 0.0f});
        s->m_Line.AddWaypoint({x + 10.0f, y, 0.0f});
        s->m_Line.SnapPointsToTerrain(&L());
        EXPECT_TRUE(L().AddElement(s));
        return s;
    }
    // Makes a rescuer of type T standing at its home and already working in sub-state 0, so a call
    // can find it without any ticks first. T has to be a staff class with a default constructor.
    // Without a home it stands at (1100, 1100) and belongs to no building.
    template <class T>
    T* Rescuer(CStructure* home)
    {
        auto* m = new T();
        m->m_HomePoint = home ? home->m_Position : TVector3(1100.0f, 1100.0f, 0.0f);
        m->Init(&L(), m->m_HomePoint.x, m->m_HomePoint.y, false);
        EXPECT_TRUE(L().AddStaff(m));
        if (home)
            m->SetHome(home->GetElementId());
        m->m_StateMachine.SetState(STAFF_STATE_WORKING, 0);
        return m;
    }
    // A patroller and its companion guest, employed by the base.
    CSkiPatrol* Patroller(CStructure* base)
    {
        // A patroller is two objects: the staff record and a companion guest that moves and
        // treats. The companion is spawned first because the record is then placed at the
        // companion's position.
        auto* m = new CSkiPatrol();
        CSkier* companion = SpawnPatrolCompanionSkier(&L(), m, base);
        EXPECT_NE(companion, nullptr);
        m->Init(&L(), companion->m_Position.x, companion->m_Position.y, false);
        EXPECT_TRUE(L().AddStaff(m));
        m->SetHome(base->GetElementId());
        return m;
    }
    // Counts over the whole news list, which keeps its entries from one guest to the next. A test
    // that repeats an event has to clear m_News in between, as the lawsuit test does.
    int32_t CountNews(int32_t message)
    {
        int32_t n = 0;
        for (const TNewsEntry& e : m_Resort.Stats().m_News)
            n += e.message == message ? 1 : 0;
        return n;
    }

    // Has to stay declared before m_Resort: members are built in declaration order and destroyed
    // in reverse, so the heights exist before the resort receives their address and outlast it.
    std::vector<double> m_Heights;
    CTestResort m_Resort;
};

// The same count for resorts that are not a TRescueWorld, such as the one of the default data set.
int32_t CountNewsOf(const CResortStats& stats, int32_t message)
{
    int32_t n = 0;
    for (const TNewsEntry& e : stats.m_News)
        n += e.message == message ? 1 : 0;
    return n;
}

class RescueTest : public ::testing::Test, public TRescueWorld
{};

} // namespace

TEST_F(RescueTest, AGuestLeftAloneDiesAfter5000TicksAndRisesAsAnAngel)
{
    // The first two rows pin the limit to a single tick: 5000 updates leave the guest alive and
    // one more kills it. The third runs 3000 ticks past that limit with a rescuer assigned.
    const struct
    {
        bool rescuer; // a patrol companion has taken the guest as its patient
        int32_t ticks;
        bool dead;
    } cases[] = {{false, 5000, false}, {false, 5001, true}, {true, 8000, false}};
    for (const auto& c : cases) {
        CSkier* g = Wounded();
        const std::string name = g->GetName();
        if (c.rescuer) {
            CSkier* companion = Guest(300.0f, 300.0f, SKIER_KIND_SKI_PATROL);
            // The link is set by hand on both sides, since an assigned rescue joins both. The
            // companion itself is never updated, so the link alone keeps the guest alive here, not
            // any treatment.
            companion->m_PartnerId = g->GetElementId();
            g->m_PartnerId = companion->GetElementId();
            EXPECT_TRUE(g->IsRescueAssigned(&L()));
        }
        for (int32_t t = 0; t < c.ticks; ++t)
            ASSERT_TRUE(g->UpdateGuest(&L(), 0.033f)) << t;
        const CSkierStateMachine& m = g->m_StateMachine;
        EXPECT_EQ(m.m_TopState, TOP_LEVEL_SKIER_WOUNDED);
        EXPECT_EQ(g->GetName(), name);
        if (!c.dead) {
            EXPECT_EQ(m.m_PropelState, SELF_PROPEL_INJURED) << c.ticks;
            EXPECT_EQ(g->m_Kind, SKIER_KIND_SKIER);
            // The survivor is taken out before the next case puts a new guest on the same spot.
            g->Remove();
            continue;
        }
        EXPECT_EQ(m.m_PropelState, SELF_PROPEL_DEAD);
        EXPECT_EQ(g->m_Kind, SKIER_KIND_ANGEL);
        EXPECT_EQ(g->m_MeshSlot, PEOPLE_MESH_ANGEL);
        EXPECT_EQ(g->m_Animation.m_AnimationIndex, SKIER_ANIM_DEATH);
        // The counter still stands at its full 400 after the update that kills the guest, so
        // counting down begins with the next update.
        EXPECT_EQ(m.m_PropelCounter, 400);
        // It rises a third of a unit a tick for 400 ticks, then the news tells of it and it is gone.
        const float z = g->m_Position.z;
        for (int32_t t = 0; t < 10; ++t)
            ASSERT_TRUE(g->UpdateGuest(&L(), 0.033f));
        EXPECT_NEAR(g->m_Position.z - z, 3.3f, 1e-3f);
        EXPECT_EQ(CountNews(3), 0);
        // Starts at 10 for the updates already made. The loop adds 390 more that return true, and
        // the next call returns false without being counted, which gives 400. The bound of 1000
        // stops the loop should the guest never leave.
        int32_t ticks = 10;
        while (g->UpdateGuest(&L(), 0.033f) && ticks < 1000)
            ++ticks;
        EXPECT_EQ(ticks, 400);
        EXPECT_EQ(CountNews(3), 1);
        EXPECT_TRUE(g->IsRemoved());
        // Gone from the ground: no cell lists it any more.
        EXPECT_NE(g->m_Cell, nullptr);
        // The removed guest keeps its m_Cell pointer, so that pointer says nothing about whether
        // it is still listed. The cells themselves are searched instead.
        for (const CQuadBucket& cell : L().Cells())
            ASSERT_FALSE(cell.ContainsElement(g)) << cell.m_Column << "," << cell.m_Row;
    }
}

TEST_F(RescueTest, ADeathSuesForATenthOfTheCashUpTo10000ThreeTimesInTen)
{
    // The fee is a tenth of the cash, capped at 10000 and never below 0. So 50000 costs 5000,
    // 250000 would cost 25000 but is capped at 10000, and a debt of 300 costs nothing. The suit is
    // still announced and counted in that last case.
    const struct
    {
        double cash;
        double fees; // what a lawsuit costs
    } cases[] = {{50000.0, 5000.0}, {250000.0, 10000.0}, {-300.0, 0.0}};
    for (const auto& c : cases) {
        int32_t deaths = 0, suits = 0;
        for (; deaths < 400; ++deaths) {
            // Cash is reset for each death because a suit lowers it and the next fee is a tenth of
            // what is left: after one suit 50000 would be 45000 and the next fee 4500. The news is
            // cleared so that each count below concerns this death alone.
            m_Resort.Stats().m_Cash = c.cash;
            m_Resort.Stats().m_News.clear();
            CSkier* g = Wounded();
            g->m_StateMachine.SetPropelState(SELF_PROPEL_DEAD);
            // Set after the state, because entering the dead state loads the counter with its 400
            // ticks. With the counter at 0 the very next update ends the rise, and 400 deaths need
            // only 400 updates.
            g->m_StateMachine.m_PropelCounter = 0;
            EXPECT_FALSE(g->UpdateGuest(&L(), 0.033f));
            EXPECT_EQ(CountNews(3), 1);
            if (CountNews(17) == 1) {
                ++suits;
                EXPECT_NEAR(c.cash - m_Resort.Stats().m_Cash, c.fees, 0.01) << c.cash;
            } else {
                EXPECT_EQ(m_Resort.Stats().m_Cash, c.cash);
            }
        }
        // The outcome is random, so the share is compared loosely: 400 deaths at 0.3 give 120
        // suits on average, and 92 to 148 pass. The standard deviation is about 9 suits, so the
        // margin is roughly three of them.
        EXPECT_NEAR(static_cast<double>(suits) / deaths, 0.3, 0.07) << c.cash;
    }
}

TEST(Rescue, TheCallTakesAHelicopterThenASnowmobileThenAPatroller)
{
    enum { NONE, CHOPPER, SNOWMOBILE, PATROL };
    const struct
    {
        // The busy, unpowered and leaving flags have an effect only when the rescuer of that kind
        // is present in the same row.
        bool chopper, chopperBusy, padUnpowered, snowmobile, snowmobileLeaving, patrol, patrolBusy;
        int expected;
        const char* what;
    } cases[] = {
        {true, false, false, true, false, true, false, CHOPPER, "the helicopter first"},
        {true, true, false, true, false, true, false, SNOWMOBILE, "a busy helicopter is passed over"},
        {true, false, true, true, false, true, false, SNOWMOBILE, "a pad without power sends no helicopter"},
        {false, false, false, true, false, true, false, SNOWMOBILE, "then the snowmobile"},
        {false, false, false, true, true, true, false, PATROL, "a leaving snowmobile patrol is passed over"},
        {false, false, false, false, false, true, false, PATROL, "then the patroller"},
        {false, false, false, false, false, true, true, NONE, "a patroller with a patient has no time"},
        {false, false, false, false, false, false, false, NONE, "nobody to come"},
    };
    for (const auto& c : cases) {
        // A new world for each row, so that no rescuer left from an earlier row can answer the
        // call.
        TRescueWorld w;
        auto L = [&w]() -> CResortModel& { return w.L(); };
        CSkier* g = w.Wounded();
        CChopperPatrol* chopper = nullptr;
        CSnowmobilePatrol* snowmobile = nullptr;
        CSkiPatrol* patrol = nullptr;
        if (c.chopper) {
            CStructure* pad = w.Base(STRUCTURE_CHOPPER_PATROL, 1300.0f, 1300.0f);
            pad->m_Powered = !c.padUnpowered;
            chopper = w.Rescuer<CChopperPatrol>(pad);
            // A non-zero m_RescueSkierId is what makes a helicopter busy, and 0 means it is free.
            // No guest is made for this number.
            chopper->m_RescueSkierId = c.chopperBusy ? 12345 : 0;
        }
        if (c.snowmobile) {
            snowmobile = w.Rescuer<CSnowmobilePatrol>(w.Base(STRUCTURE_SNOWMOBILE_PATROL, 1300.0f, 1200.0f));
            if (c.snowmobileLeaving)
                snowmobile->m_StateMachine.SetState(STAFF_STATE_LEAVING, 0);
        }
        if (c.patrol) {
            patrol = w.Patroller(w.Base(STRUCTURE_SKI_PATROL, 1200.0f, 1300.0f));
            // A patroller's patient is kept on the companion, not on the staff record, so the
            // companion has to be marked to make the patroller busy.
            if (c.patrolBusy)
                patrol->GetCompanion(&L())->m_PartnerId = 12345;
        }
        EXPECT_FALSE(g->IsRescueAssigned(&L()));
        EXPECT_EQ(g->GetStatusText(false, 0, false), "Wounded - waiting for help");
        // The return value, IsRescueAssigned and the status text have to agree: a call that finds
        // nobody returns false and leaves the guest's m_PartnerId at 0.
        const bool assigned = g->CallForRescue(&L());
        EXPECT_EQ(assigned, c.expected != NONE) << c.what;
        EXPECT_EQ(g->IsRescueAssigned(&L()), c.expected != NONE) << c.what;
        // The guest's m_PartnerId names whoever treats it: a staff member for the helicopter and
        // the snowmobile, but the companion guest for a patroller. The rescuer points back through
        // m_RescueSkierId or, for the companion, through m_PartnerId. An id in m_PartnerId may
        // therefore belong to staff or to a guest.
        switch (c.expected) {
        case CHOPPER:
            EXPECT_EQ(chopper->m_RescueSkierId, g->GetElementId()) << c.what;
            EXPECT_EQ(g->m_PartnerId, chopper->GetElementId()) << c.what;
            // A guest waiting for the helicopter also has the pad as its target, since the pad is
            // where it will be treated.
            EXPECT_EQ(g->m_TargetId, chopper->m_HomeId) << c.what;
            EXPECT_EQ(chopper->m_StateMachine.m_State, STAFF_STATE_READY) << c.what;
            break;
        case SNOWMOBILE:
            EXPECT_EQ(snowmobile->m_RescueSkierId, g->GetElementId()) << c.what;
            EXPECT_EQ(g->m_PartnerId, snowmobile->GetElementId()) << c.what;
            EXPECT_EQ(snowmobile->m_TargetPoint, g->m_Position) << c.what;
            EXPECT_EQ(snowmobile->m_StateMachine.m_State, STAFF_STATE_FORGET_TARGET) << c.what;
            break;
        case PATROL: {
            CSkier* companion = patrol->GetCompanion(&L());
            EXPECT_EQ(companion->m_PartnerId, g->GetElementId()) << c.what;
            EXPECT_EQ(g->m_PartnerId, companion->GetElementId()) << c.what;
            EXPECT_EQ(companion->m_StateMachine.m_TopState, TOP_LEVEL_SKI_PATROL_RESCUE_SKIER) << c.what;
            EXPECT_EQ(companion->m_StateMachine.m_SubState, RESCUE_PLAN) << c.what;
            break;
        }
        default: EXPECT_EQ(g->m_PartnerId, 0) << c.what; break;
        }
        if (assigned) {
            EXPECT_EQ(g->GetStatusText(false, 0, false), "Wounded - help is on the way") << c.what;
        }
    }
}

TEST_F(RescueTest, EachRescuerTreatsAtItsOwnRate)
{
    // The ticks follow from the step per tick. The companion heals 0.001, so 0.9 takes 900. The
    // helicopter heals about a half, so 1.0 takes 2 and 0.2 takes 1. The snowmobile patrol heals
    // about 0.0066, and 0.5 / 0.0066 is 75.8, so 76.
    const struct
    {
        int32_t rescuer; // 0 patrol companion, 1 helicopter, 2 snowmobile
        float injury;
        int32_t ticks; // until the injury is gone
    } cases[] = {{0, 0.9f, 900}, {0, 0.001f, 1}, {1, 1.0f, 2}, {1, 0.2f, 1}, {2, 0.5f, 76}, {2, 0.0066f, 2}};
    for (const auto& c : cases) {
        CSkier* g = Wounded();
        g->m_Stats.m_Injury = c.injury;
        int32_t ticks = 0;
        if (c.rescuer == 0) {
            CSkiPatrol* patrol = Patroller(Base(STRUCTURE_SKI_PATROL));
            CSkier* companion = patrol->GetCompanion(&L());
            companion->m_PartnerId = g->GetElementId();
            g->m_PartnerId = companion->GetElementId();
            // The rescue starts directly in its treatment step, with no journey first.
            // DoPatrolRescue is then called on its own, so the count holds treatment calls and
            // nothing else.
            companion->m_StateMachine.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_TREAT, true);
            while (companion->m_StateMachine.m_SubState == RESCUE_TREAT && ticks < 2000) {
                companion->DoPatrolRescue(&L());
                ++ticks;
            }
            // The tick that finds no injury left moves on to the release.
            --ticks;
        } else if (c.rescuer == 1) {
            auto* chopper = Rescuer<CChopperPatrol>(Base(STRUCTURE_CHOPPER_PATROL));
            // Only the helicopter's side of the link is set. It finds its patient through
            // m_RescueSkierId, so treatment does not need the guest's m_PartnerId.
            chopper->m_RescueSkierId = g->GetElementId();
            chopper->m_StateMachine.SetState(STAFF_STATE_WORKING, CHOPPER_TREAT);
            while (chopper->m_StateMachine.m_SubState == CHOPPER_TREAT && ticks < 2000) {
                chopper->Work(&L(), STAFF_TICK_MS);
                ++ticks;
            }
            // As with the patroller, the call that leaves the treatment step is taken off the
            // count.
            --ticks;
        } else {
            auto* snowmobile = Rescuer<CSnowmobilePatrol>(Base(STRUCTURE_SNOWMOBILE_PATROL));
            snowmobile->m_RescueSkierId = g->GetElementId();
            g->m_PartnerId = snowmobile->GetElementId();
            snowmobile->m_StateMachine.SetState(STAFF_STATE_WORKING, SNOWMOBILE_PATROL_TREAT);
            // Here the call that leaves the treatment step stays in the count, unlike in the two
            // branches above.
            while (snowmobile->m_StateMachine.m_SubState == SNOWMOBILE_PATROL_TREAT && ticks < 2000) {
                snowmobile->Work(&L(), STAFF_TICK_MS);
                ++ticks;
            }
            // Healed on the spot, the guest gets up and decides again, owing nobody.
            EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
            EXPECT_EQ(g->m_PartnerId, 0);
        }
        // Within a tick: the steps add up in single precision.
        EXPECT_NEAR(ticks, c.ticks, 1) << c.rescuer << " " << c.injury;
        // Compared exactly, because the last step stops at 0 even when it is larger than what is
        // left, as when the helicopter treats an injury of 0.2.
        EXPECT_EQ(g->m_Stats.m_Injury, 0.0f);
    }
}

TEST_F(RescueTest, TheHelicopterClimbsFromThePadAndFliesAtItsHeights)
{
    CStructure* pad = Base(STRUCTURE_CHOPPER_PATROL, 1050.0f, 1200.0f);
    auto* chopper = Rescuer<CChopperPatrol>(pad);
    EXPECT_EQ(chopper->GetName().rfind("ChopperPatrol #", 0), 0u);
    EXPECT_EQ(chopper->m_Position, chopper->m_HomePoint);
    // The patient lies 750 by 1000 units from the pad, 1250 in a straight line. At top speed that
    // is about 940 ticks out and 1055 back, so the limit of 3000 below leaves room for climbing,
    // lifting and landing.
    CSkier* g = Wounded(300.0f, 200.0f);
    EXPECT_EQ(chopper->GetStatusText(0), "Watching for a skier in need.");
    ASSERT_TRUE(g->CallForRescue(&L()));
    const float padGround = L().GetHeightAt(pad->m_Position.x, pad->m_Position.y, nullptr, false);
    std::vector<int32_t> subs;
    std::vector<float> outSteps, backSteps;
    TVector3 last = chopper->m_Position;
    for (int32_t t = 0; t < 3000 && chopper->m_StateMachine.m_SubState != CHOPPER_RELEASE; ++t) {
        ASSERT_TRUE(chopper->Tick(&L()));
        const int32_t sub = chopper->m_StateMachine.m_SubState;
        // A sub-state is noted when it differs from the last one, so the list shows the order of
        // the phases and not their length. The state is read after the tick, so the release is
        // still noted before the loop condition ends the loop.
        if (subs.empty() || subs.back() != sub)
            subs.push_back(sub);
        const float step = std::hypot(chopper->m_Position.x - last.x, chopper->m_Position.y - last.y);
        // Ticks without sideways movement are left out. Otherwise a tick that merely enters the
        // phase could stand as its first step and spoil the check of the starting speed.
        if (sub == CHOPPER_FLY_OUT && step > 0.0f) {
            outSteps.push_back(step);
            // Out and back it keeps 24 above the ground under it.
            EXPECT_NEAR(chopper->m_Position.z -
                            L().GetHeightAt(chopper->m_Position.x, chopper->m_Position.y, nullptr, false),
                        24.0f, 1e-3f);
        }
        if (sub == CHOPPER_FLY_BACK && step > 0.0f)
            backSteps.push_back(step);
        if (sub == CHOPPER_FLY_OUT || sub == CHOPPER_LIFT_IN) {
            EXPECT_EQ(chopper->GetStatusText(0), "Rescuing " + g->GetName());
        }
        last = chopper->m_Position;
    }
    // The cruise height is taken from the ground at the pad.
    EXPECT_EQ(chopper->m_CruiseHeight, static_cast<int32_t>(std::trunc(padGround)) + 24);
    const std::vector<int32_t> expected = {CHOPPER_ON_PAD,  CHOPPER_TAKE_OFF, CHOPPER_CLIMB,
                                           CHOPPER_FLY_OUT, CHOPPER_LIFT_IN,  CHOPPER_FLY_BACK,
                                           CHOPPER_LAND,    CHOPPER_TREAT,    CHOPPER_RELEASE};
    EXPECT_EQ(subs, expected);
    // Has to be an ASSERT: front() and back() on an empty list are undefined, so the test must
    // stop here if no steps were recorded.
    ASSERT_GE(outSteps.size(), 3u);
    // The helicopter slows as it arrives. On the way out the step falls from about 1.33 units to
    // 0.06, and on the way back from about 1.19 to 0.15.
    EXPECT_NEAR(outSteps.front(), 90.0f / 67.5f, 1e-3f);
    EXPECT_NEAR(outSteps.back(), 4.0f / 67.5f, 1e-3f);
    ASSERT_GE(backSteps.size(), 3u);
    EXPECT_NEAR(backSteps.front(), 80.0f / 67.5f, 1e-3f);
    EXPECT_NEAR(backSteps.back(), 10.0f / 67.5f, 1e-3f);
    // Landed exactly on the pad; the release sets the healed guest down beside it and rests 100 ticks.
    EXPECT_EQ(chopper->m_Position, chopper->m_HomePoint);
    // The loop stopped as soon as the release step was entered, so this tick is the one that
    // carries it out.
    ASSERT_TRUE(chopper->Tick(&L()));
    EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    EXPECT_EQ(g->m_Stats.m_Injury, 0.0f);
    EXPECT_EQ(g->m_PartnerId, 0);
    EXPECT_NEAR(g->m_Position.x, chopper->m_Position.x, 1e-3f);
    EXPECT_EQ(chopper->m_RescueSkierId, 0);
    // Starts at 1 for the release tick just made. The 100 ticks of rest bring it to 101, when the
    // helicopter leaves the working state.
    int32_t rest = 1;
    while (chopper->m_StateMachine.m_State == STAFF_STATE_WORKING && rest < 500) {
        ASSERT_TRUE(chopper->Tick(&L()));
        ++rest;
    }
    EXPECT_EQ(rest, 101);
}

TEST_F(RescueTest, HoldingUHasEachHelicopterSayWhereItIsOnTheScreen)
{
    CStructure* pad = Base(STRUCTURE_CHOPPER_PATROL, 1050.0f, 1200.0f);
    auto* drawn = Rescuer<CChopperPatrol>(pad);
    auto* hidden = Rescuer<CChopperPatrol>(pad);
    // Nothing is rendered in this test, so the screen position and the drawn flag are set by hand.
    // The values have exact binary forms and therefore print without rounding in six decimals.
    drawn->m_ScreenPosition.Set(320.5f, 240.25f, 0.0f);
    drawn->m_Drawn = true;
    hidden->m_ScreenPosition.Set(-12.0f, 900.0f, 0.0f);
    hidden->m_Drawn = false;
    CDebugCapture log;
    ASSERT_TRUE(drawn->Tick(&L()));
    EXPECT_EQ(log.Text().find("X: "), std::string::npos) << "nothing while the key is up";
    // The input manager is global, so the key has to be released again before the test ends, or
    // later helicopter ticks would print too. Each helicopter ticks once while it is down, which
    // is why each line is expected exactly once.
    GetInputMan()->SetKeyState('U', true);
    ASSERT_TRUE(drawn->Tick(&L()));
    ASSERT_TRUE(hidden->Tick(&L()));
    GetInputMan()->SetKeyState('U', false);
    EXPECT_EQ(log.Count("X: 320.500000, Y: 240.250000 -> RENDERED\n"), 1) << log.Text();
    EXPECT_EQ(log.Count("X: -12.000000, Y: 900.000000 -> not rendered\n"), 1) << log.Text();
}

TEST_F(RescueTest, AVanishingPatientEndsEveryRescue)
{
    for (int32_t rescuer = 0; rescuer < 3; ++rescuer) {
        CSkier* g = Wounded(300.0f, 200.0f);
        CStaffMember* member = nullptr;
        CSkier* companion = nullptr;
        if (rescuer == 0) {
            CSkiPatrol* patrol = Patroller(Base(STRUCTURE_SKI_PATROL));
            companion = patrol->GetCompanion(&L());
        } else if (rescuer == 1) {
            member = Rescuer<CChopperPatrol>(Base(STRUCTURE_CHOPPER_PATROL, 1050.0f, 1200.0f));
        } else {
            member = Rescuer<CSnowmobilePatrol>(Base(STRUCTURE_SNOWMOBILE_PATROL, 1050.0f, 1200.0f));
        }
        ASSERT_TRUE(g->CallForRescue(&L()));
        // Lets the rescue get under way before the patient disappears. Either member or companion
        // is set, never both, and just that one is driven; the rest of the resort stands still.
        for (int32_t t = 0; t < 40; ++t) {
            if (member)
                member->Tick(&L());
            else
                companion->UpdateGuest(&L(), 0.033f);
        }
        g->Remove();
        // The helicopter notices on its way out, the snowmobile patrol when it comes to treat, the patroller at
        // once.
        for (int32_t t = 0; t < 3000; ++t) {
            if (member)
                member->Tick(&L());
            else
                companion->UpdateGuest(&L(), 0.033f);
            // For a patroller member is null, and dynamic_cast of a null pointer gives null, so
            // both casts fail and the companion is tested instead.
            auto* chopper = dynamic_cast<CChopperPatrol*>(member);
            auto* snowmobile = dynamic_cast<CSnowmobilePatrol*>(member);
            // The helicopter has to have dropped its patient and also be back in the working
            // state. If a rescuer never lets go, the loop runs out after 3000 ticks and the checks
            // below report it.
            if ((chopper && chopper->m_RescueSkierId == 0 && chopper->m_StateMachine.m_State == STAFF_STATE_WORKING) ||
                (snowmobile && snowmobile->m_RescueSkierId == 0) || (companion && companion->m_PartnerId == 0))
                break;
        }
        if (auto* chopper = dynamic_cast<CChopperPatrol*>(member)) {
            EXPECT_EQ(chopper->m_RescueSkierId, 0);
            EXPECT_EQ(chopper->GetStatusText(0), "Watching for a skier in need.");
        } else if (auto* snowmobile = dynamic_cast<CSnowmobilePatrol*>(member)) {
            EXPECT_EQ(snowmobile->m_RescueSkierId, 0);
        } else {
            EXPECT_EQ(companion->m_PartnerId, 0);
            EXPECT_NE(companion->m_StateMachine.m_TopState, TOP_LEVEL_SKI_PATROL_RESCUE_SKIER);
        }
    }
}

namespace {

// The small mountain resort of the default data set with plenty of cash and no arrivals.
struct TRescueResort
{
    // The initialisers depend on each other: the resort takes the address of the heights, and the
    // data set needs the resort's seconds per day. The members have to stay declared in this
    // order.
    TRescueResort()
        : heights(MakeHeights(65, people_test::MountainHeight)),
          resort(65, &heights, GAME + "/data/scenery/resort.ini", 5), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        // Without arrivals no other guest can crash and draw the rescuer away from the patient
        // under test.
        resort.Layer().SetArrivalFactor(0.0f);
        LoadStaffWages(GAME + "/data/scenery/staff.ini");
        resort.Stats().m_Cash = 1.0e6;
    }
    CResortModel& L() { return resort.Layer(); }
    // Finds the first staff member of type T whose home is the given building, or null if there is
    // none. Building a structure is what hires its staff, so this is called after BuildStructure.
    // Staff of another type with the same home are passed over.
    template <class T>
    T* HiredBy(const CStructure* base)
    {
        for (const auto& [id, m] : L().GetStaff())
            if (m->m_HomeId == base->GetElementId())
                if (auto* member = dynamic_cast<T*>(m))
                    return member;
        return nullptr;
    }
    // A guest lying wounded at the cell.
    CSkier* Wounded(int32_t col, int32_t row)
    {
        // The position is given in cells and scaled by CELL_SIZE. Nobody is called here: in these
        // tests the rescue has to come about through the resort's own ticks.
        auto* g = new CSkier();
        g->Init(&L(), static_cast<float>(col) * CELL_SIZE, static_cast<float>(row) * CELL_SIZE, false);
        g->m_Stats.m_Cash = 500.0f;
        g->m_Stats.m_Injury = 1.0f;
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
        g->m_Animation.SetAnimation(SKIER_ANIM_FACE_PLANT_STILL);
        EXPECT_TRUE(L().AddSkier(g));
        L().UpdateElementCell(g);
        return g;
    }

    std::vector<double> heights;
    CTestResort resort;
    people_test::CDefaultData data;
};

std::vector<uint8_t> SaveBytes(CTestResort& resort)
{
    CByteWriter w;
    // The check is an EXPECT because an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(resort.Save(w));
    return w.Bytes();
}

} // namespace

TEST(RescueResort, APatrollerSledsTheWoundedToTheHutAndTheLinksSurviveASave)
{
    TRescueResort r;
    CStructure* hut = people_test::BuildStructure(r.L(), STRUCTURE_SKI_PATROL, 40, 20);
    hut->m_Powered = true;
    CSkiPatrol* patrol = r.HiredBy<CSkiPatrol>(hut);
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->GetName().rfind("Ski Patrol #", 0), 0u);
    CSkier* companion = patrol->GetCompanion(&r.L());
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->m_Stats.m_EmployerId, hut->GetElementId());
    // What the player sees is the companion in the patrol's jacket (the record itself draws nothing).
    EXPECT_EQ(companion->m_MeshSlot, PEOPLE_MESH_SKI_PATROL);
    EXPECT_NE(GetPeopleMeshSequences(PEOPLE_MESH_SKI_PATROL), nullptr);
    CSkier* g = r.Wounded(45, 22);
    std::vector<uint8_t> saved;
    bool sled = false, treated = false;
    int32_t ticks = 0;
    for (; ticks < 8000; ++ticks) {
        r.resort.Tick(1);
        const CSkierStateMachine& m = companion->m_StateMachine;
        // The patient is on the sled during this phase, so the resort is saved at its first tick,
        // with all links in place. The save falls between two ticks, and the same run then goes on
        // to the end.
        if (m.m_TopState == TOP_LEVEL_SKI_PATROL_RESCUE_SKIER && m.m_SubState == RESCUE_ARRIVE_AT_BASE) {
            sled = sled || companion->m_HasSled;
            if (saved.empty())
                saved = SaveBytes(r.resort);
        }
        if (m.m_TopState == TOP_LEVEL_SKI_PATROL_RESCUE_SKIER && m.m_SubState == RESCUE_TREAT && !treated) {
            treated = true;
            EXPECT_EQ(patrol->GetStatusText(0), "Treating " + g->GetName());
        }
        // Leaving the wounded state marks the end of the rescue. The break comes before the
        // increment, so reaching 8000 means the guest was never released.
        if (g->m_StateMachine.m_TopState != TOP_LEVEL_SKIER_WOUNDED)
            break;
    }
    ASSERT_LT(ticks, 8000) << companion->GetStatusText(false, 0, false);
    EXPECT_TRUE(sled);
    EXPECT_TRUE(treated);
    EXPECT_EQ(g->m_Stats.m_Injury, 0.0f);
    EXPECT_EQ(g->m_PartnerId, 0);
    EXPECT_EQ(companion->m_PartnerId, 0);
    EXPECT_EQ(CountNewsOf(r.resort.Stats(), 3), 0);

    // Loaded from the save made on the way to the hut: patroller, companion and patient still know each other.
    ASSERT_FALSE(saved.empty());
    // The second resort starts without a hut, patroller or patient, so whatever is found in it
    // came from the save. The objects are looked up by the ids of the first resort, which loading
    // has to preserve.
    TRescueResort again;
    CByteReader reader(saved);
    ASSERT_TRUE(again.resort.Load(reader));
    const CSkier* patient = again.L().FindSkier(g->GetElementId());
    ASSERT_NE(patient, nullptr);
    const auto* loaded = dynamic_cast<const CSkiPatrol*>(again.L().FindStaff(patrol->GetElementId()));
    ASSERT_NE(loaded, nullptr);
    const CSkier* loadedCompanion = loaded->GetCompanion(&again.L());
    ASSERT_NE(loadedCompanion, nullptr);
    EXPECT_EQ(loadedCompanion->m_PartnerId, patient->GetElementId());
    EXPECT_EQ(patient->m_PartnerId, loadedCompanion->GetElementId());
    EXPECT_TRUE(loadedCompanion->m_HasSled);
    EXPECT_TRUE(patient->IsRescueAssigned(&again.L()));
}

TEST(RescueResort, ASnowmobilePatrolHealsOnTheSpotAndDrivesHome)
{
    TRescueResort r;
    CStructure* garage = people_test::BuildStructure(r.L(), STRUCTURE_SNOWMOBILE_PATROL, 40, 20);
    garage->m_Powered = true;
    auto* patrol = r.HiredBy<CSnowmobilePatrol>(garage);
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->GetName().rfind("Snowmobile Patrol #", 0), 0u);
    // Rider and vehicle both come from the data set, so the patrol shows on its snowmobile.
    EXPECT_NE(GetPeopleMeshSequences(PEOPLE_MESH_SKI_PATROL), nullptr);
    CSkier* g = r.Wounded(52, 30);
    // The id is kept because the healed guest may leave the resort before the patrol is home.
    // After the loop it is looked up again instead of using the old pointer.
    const int32_t guestId = g->GetElementId();
    std::vector<int32_t> subs;
    float farthest = 0.0f;
    int32_t ticks = 0;
    for (; ticks < 6000; ++ticks) {
        r.resort.Tick(1);
        const int32_t sub = patrol->m_StateMachine.m_SubState;
        // Sub-state numbers have a meaning only within their state, so they are noted only while
        // the patrol is working.
        if (patrol->m_StateMachine.m_State == STAFF_STATE_WORKING && (subs.empty() || subs.back() != sub))
            subs.push_back(sub);
        if (sub == SNOWMOBILE_PATROL_TREAT) {
            EXPECT_EQ(patrol->GetStatusText(0), "Rescuing " + g->GetName() + ".");
        }
        farthest = std::max(farthest, std::hypot(patrol->m_Position.x - garage->m_Position.x,
                                                 patrol->m_Position.y - garage->m_Position.y));
        // The patrol also begins in the waiting step, when the list holds one entry. Asking for
        // more than two makes the loop wait for its return.
        if (subs.size() > 2 && sub == SNOWMOBILE_PATROL_WAIT)
            break;
    }
    ASSERT_LT(ticks, 6000) << patrol->GetStatusText(0);
    const std::vector<int32_t> expected = {
        SNOWMOBILE_PATROL_WAIT,       SNOWMOBILE_PATROL_PLAN,     SNOWMOBILE_PATROL_DRIVE,
        SNOWMOBILE_PATROL_DISMOUNT,   SNOWMOBILE_PATROL_WALK_OUT, SNOWMOBILE_PATROL_TREAT,
        SNOWMOBILE_PATROL_WALK_BACK,  SNOWMOBILE_PATROL_MOUNT,    SNOWMOBILE_PATROL_PLAN_HOME,
        SNOWMOBILE_PATROL_DRIVE_HOME, SNOWMOBILE_PATROL_WAIT};
    EXPECT_EQ(subs, expected);
    // Healed, the guest skis on and may have left the resort since.
    if (const CSkier* healed = r.L().FindSkier(guestId)) {
        EXPECT_EQ(healed->m_Stats.m_Injury, 0.0f);
        EXPECT_NE(healed->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_WOUNDED);
    }
    // Parked beside the garage again (the path ends at the nearest open cell), after a drive far from it.
    EXPECT_GT(farthest, 100.0f);
    EXPECT_LT(std::hypot(patrol->m_Position.x - garage->m_Position.x, patrol->m_Position.y - garage->m_Position.y),
              20.0f);
    EXPECT_EQ(patrol->GetStatusText(0), "Watching for a skier in need.");
}

TEST_F(RescueTest, SavedRescueLinksToNobodyAreForgottenAndUnknownVersionsFailTheLoad)
{
    // Both guests have to exist before the table below, which reads their ids. One is an ordinary
    // guest, the other of the patrol kind, the only kind a patroller accepts as its companion.
    CSkier* guest = Guest(200.0f, 200.0f);
    CSkier* patrolGuest = Guest(220.0f, 200.0f, SKIER_KIND_SKI_PATROL);
    const struct
    {
        int32_t type;
        int32_t link;    // the patient (or, for the patroller, the companion) the record names
        int32_t version; // of the kind's own record (-1: as written)
        bool loads;
        const char* line; // the debug line, empty for none
        // A link to nobody is dropped with a debug line and the load still succeeds; an unknown
        // record version fails the load. For a patroller an existing guest of the wrong kind
        // counts the same as a missing one.
        bool linkKept;
    } cases[] = {
        {STAFF_TYPE_SNOWMOBILE_PATROL, guest->GetElementId(), -1, true, "", true},
        {STAFF_TYPE_SNOWMOBILE_PATROL, 99999, -1, true, "patient 99999 is no guest", false},
        {STAFF_TYPE_SNOWMOBILE_PATROL, 0, 2, false, "unknown snowmobile patrol record version 2", false},
        {STAFF_TYPE_HELICOPTER_PATROL, guest->GetElementId(), -1, true, "", true},
        {STAFF_TYPE_HELICOPTER_PATROL, 99999, -1, true, "patient 99999 is no guest", false},
        {STAFF_TYPE_HELICOPTER_PATROL, 0, 0, false, "unknown helicopter record version 0", false},
        {STAFF_TYPE_SKI_PATROL, patrolGuest->GetElementId(), -1, true, "", true},
        {STAFF_TYPE_SKI_PATROL, guest->GetElementId(), -1, true, "is no patrol guest", false},
        {STAFF_TYPE_SKI_PATROL, 99999, -1, true, "is no patrol guest", false},
    };
    for (const auto& c : cases) {
        // The member is initialised against the layer but never added to it, so the unique_ptr
        // remains its owner. The same holds for the loaded one.
        std::unique_ptr<CStaffMember> member(CreateStaffMember(c.type));
        member->Init(&L(), 1100.0f, 1100.0f, false);
        // The helicopter and the snowmobile patrol keep their patient in m_RescueSkierId, while a
        // patroller keeps its companion in m_SecondTargetId.
        if (auto* snowmobile = dynamic_cast<CSnowmobilePatrol*>(member.get()))
            snowmobile->m_RescueSkierId = c.link;
        else if (auto* chopper = dynamic_cast<CChopperPatrol*>(member.get()))
            chopper->m_RescueSkierId = c.link;
        else
            member->m_SecondTargetId = c.link;
        CByteWriter w;
        ASSERT_TRUE(member->Write(w, &L()));
        std::vector<uint8_t> bytes = w.Bytes();
        // The kind's record follows the base record and starts with its version.
        if (c.version >= 0) {
            ASSERT_GT(bytes.size(), STAFF_BASE_RECORD_BYTES + 4);
            const size_t at = STAFF_BASE_RECORD_BYTES;
            // Overwrites the version with its lowest byte first: version 2 becomes the bytes 2, 0,
            // 0, 0.
            for (int32_t k = 0; k < 4; ++k)
                bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(c.version >> (8 * k));
        }
        std::unique_ptr<CStaffMember> loaded(CreateStaffMember(c.type));
        // Created after the record is written, so it holds just what the load prints.
        CDebugCapture log;
        CByteReader r(bytes);
        EXPECT_EQ(loaded->Read(r, &L()), c.loads) << c.type << " " << c.link;
        if (*c.line) {
            EXPECT_EQ(log.Count(c.line), 1) << log.Text();
        } else {
            // Both messages about a dropped link contain the word "no" followed by a space, so its
            // absence shows that the link was accepted without complaint.
            EXPECT_EQ(log.Text().find("no "), std::string::npos) << log.Text();
        }
        if (!c.loads)
            continue;
        if (auto* snowmobile = dynamic_cast<CSnowmobilePatrol*>(loaded.get())) {
            EXPECT_EQ(snowmobile->m_RescueSkierId != 0, c.linkKept);
        } else if (auto* chopper = dynamic_cast<CChopperPatrol*>(loaded.get())) {
            EXPECT_EQ(chopper->m_RescueSkierId != 0, c.linkKept);
        } else {
            // A patroller without its companion lets go at its first tick.
            EXPECT_EQ(loaded->Tick(&L()), c.linkKept);
        }
    }
}

TEST_F(RescueTest, ADroppedPatrollerTakesTheInjuredBesideItAndAnInjuredGuestLiesDown)
{
    // A dropped patroller takes a guest that is near enough and hurt enough: 30 units and 0.5 will
    // do, but 60 units or an injury of 0.2 will not. A snowboarder takes nobody, even with a badly
    // hurt guest 10 units away. A dropped guest that is injured itself lies down wounded.
    const struct
    {
        int32_t kind;
        float injury;    // of the guest dropped
        float other;     // injury of a guest lying nearby, -1 for none
        float distance;  // from the dropped one
        int32_t state;   // after the drop
        bool takesOther; // the patroller's new patient
    } cases[] = {
        {SKIER_KIND_SKI_PATROL, 0.0f, 0.5f, 30.0f, TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, true},
        {SKIER_KIND_SKI_PATROL, 0.0f, 0.5f, 60.0f, TOP_LEVEL_AQUIRE_OBJECT_DELETE, false},
        {SKIER_KIND_SKI_PATROL, 0.0f, 0.2f, 10.0f, TOP_LEVEL_AQUIRE_OBJECT_DELETE, false},
        {SKIER_KIND_SKIER, 0.5f, -1.0f, 0.0f, TOP_LEVEL_SKIER_WOUNDED, false},
        {SKIER_KIND_SNOWBOARDER, 0.0f, 0.9f, 10.0f, TOP_LEVEL_AQUIRE_OBJECT_DELETE, false},
    };
    // Indexed by the crash variant, so a guest lies as it fell. The variants go 0, 1, 2, 3, 0 over
    // the rows; the wounded guest is in the fourth row and is therefore compared with the last
    // entry.
    const int32_t still[4] = {SKIER_ANIM_FACE_PLANT_STILL, SKIER_ANIM_CRASH2_STILL, SKIER_ANIM_CRASH3_STILL,
                              SKIER_ANIM_YARD_SALE_STILL};
    int32_t variant = 0;
    for (const auto& c : cases) {
        CSkier* dropped = Guest(150.0f, 150.0f, c.kind);
        dropped->m_Stats.m_Injury = c.injury;
        dropped->m_CrashVariant = variant++ % 4;
        CSkier* other = nullptr;
        if (c.other >= 0.0f) {
            other = Guest(150.0f + c.distance, 150.0f);
            other->m_Stats.m_Injury = c.other;
        }
        dropped->m_StateMachine.SetState(TOP_LEVEL_GOD_LET_YOU_GO, 0, true);
        // Called directly after the state is set, so the result is that of a single step with
        // nothing else in the resort moving.
        dropped->DoDropped(&L());
        EXPECT_EQ(dropped->m_StateMachine.m_TopState, c.state) << c.kind << " " << c.distance;
        if (c.takesOther) {
            EXPECT_EQ(dropped->m_PartnerId, other->GetElementId());
            EXPECT_TRUE(other->IsRescueAssigned(&L()));
        }
        if (c.state == TOP_LEVEL_SKIER_WOUNDED) {
            EXPECT_EQ(dropped->m_Animation.m_AnimationIndex, still[dropped->m_CrashVariant]);
        }
        // Both guests have to go before the next row, which drops at the same point. The injured
        // guest of the first row lies 30 units away and would otherwise be taken in the second
        // row, where nobody is in reach.
        dropped->Remove();
        if (other)
            other->Remove();
    }
}
