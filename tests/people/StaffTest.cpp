// Staff members: the state record, the per-tick driver, wages, the hiring table and the factory, the mechanics'
// choice of work and their repairs, and the staff record through a saved game.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/MaintenanceGuy.h"
#include "people/SkiNav.h"
#include "people/StaffHiring.h"
#include "people/StaffMember.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/DebugCapture.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Root folder for the scenery settings and default data that some of these tests load.
const std::string GAME = VALMORA_TEST_GAME_DIR;

// A member of the type, or without one a bare member with no work of its own, placed and registered (the
// layer deletes it).
CStaffMember* AddMember(CResortModel& L, float x, float y, int32_t type = 0)
{
    // Type 0 skips the factory and makes a plain base-class member, so the tests of the common
    // tick are not disturbed by the work of a particular job.
    CStaffMember* m = type ? CreateStaffMember(type) : new CStaffMember(STAFF_TYPE_SASQUATCH);
    m->Init(&L, x, y, false);
    m->m_Animation.SetNames(&SKIER_ANIMATION_NAMES);
    EXPECT_TRUE(L.AddStaff(m));
    L.UpdateElementCell(m);
    return m;
}

// A structure standing at the cell, its stats as given; the layer owns it.
CStructure* AddFacility(CResortModel& L, int32_t col, int32_t row, float condition, bool broken = false)
{
    auto* s = new CStructure();
    // Places the structure at the cell's centre: column 4 gives 1000 + 40 + 5 = 1045, the spot
    // where several tests also put their member.
    s->m_Position.Set(GRID_ORIGIN + col * CELL_SIZE + HALF_CELL, GRID_ORIGIN + row * CELL_SIZE + HALF_CELL, 0.0f);
    s->m_Anchor = s->m_Position;
    // The maintenance point is the structure's own position, so the point to repair from and the
    // structure itself coincide.
    s->m_MaintenancePoint = s->m_Position;
    s->m_Definition.m_Type = STRUCTURE_RESTAURANT;
    s->m_Definition.m_MaintenanceCost = 20.0f;
    s->m_Stats.m_Condition = condition;
    s->m_Stats.m_Broken = broken;
    EXPECT_TRUE(L.AddElement(s));
    return s;
}

std::vector<uint8_t> SaveBytes(CTestResort& resort)
{
    // A failed save is reported without ending the test, because this helper has to return a
    // value. The caller then gets whatever bytes were written.
    CByteWriter w;
    EXPECT_TRUE(resort.Save(w));
    return w.Bytes();
}

} // namespace

TEST(StaffStateMachine, ChangesClearWhatEachSays)
{
    CStaffStateMachine m;
    // Each field gets a value that differs from what a change writes, so both a forgotten reset
    // and an unwanted one show up.
    m.m_State = 5;
    m.m_SubState = 3;
    m.m_PreviousSubState = 9;
    m.m_Ticks = 40;
    m.m_Timer = 2.5f;
    m.m_MoveMode = STAFF_MOVE_WALK;
    m.m_MoveCounter = 12;
    // SetState moves the old state to m_PreviousState and resets the ticks, the timer and the move
    // mode, but leaves the move counter alone.
    m.SetState(STAFF_STATE_FORGET_TARGET, 2);
    EXPECT_EQ(m.m_State, STAFF_STATE_FORGET_TARGET);
    EXPECT_EQ(m.m_PreviousState, 5);
    EXPECT_EQ(m.m_SubState, 2);
    EXPECT_EQ(m.m_PreviousSubState, 9); // SetState keeps it
    EXPECT_EQ(m.m_Ticks, 0);
    EXPECT_EQ(m.m_Timer, 0.0f);
    EXPECT_EQ(m.m_MoveMode, STAFF_MOVE_STAND);
    EXPECT_EQ(m.m_MoveCounter, 12);

    // The move mode and ticks are set again because SetState has just cleared them. Otherwise the
    // next checks could not tell kept from reset.
    m.m_MoveMode = STAFF_MOVE_WALK;
    m.m_Ticks = 7;
    // The second argument decides whether the member stops: false keeps the current move mode,
    // true puts it back to standing. The tick count restarts here as well.
    m.SetSubState(4, false);
    EXPECT_EQ(m.m_PreviousSubState, 2);
    EXPECT_EQ(m.m_SubState, 4);
    EXPECT_EQ(m.m_Ticks, 0);
    EXPECT_EQ(m.m_MoveMode, STAFF_MOVE_WALK); // still walking
    m.SetSubState(1, true);
    EXPECT_EQ(m.m_MoveMode, STAFF_MOVE_STAND);
    // Choosing a move mode sets the counter to -1, whereas SetState above had left it at 12.
    m.SetMoveMode(STAFF_MOVE_SKI);
    EXPECT_EQ(m.m_MoveMode, STAFF_MOVE_SKI);
    EXPECT_EQ(m.m_MoveCounter, -1);
}

TEST(StaffTick, EachStateLeadsWhereTheTableSays)
{
    // Each row gives the state before one tick, whether the member has been fired, and the state
    // after it. Only the dropped state is tried both ways, since being fired turns it from
    // forgetting the target to leaving.
    const struct
    {
        int32_t state;
        bool fired;
        int32_t next;
    } cases[] = {
        {STAFF_STATE_NEW, false, STAFF_STATE_READY},
        {STAFF_STATE_READY, false, STAFF_STATE_WORKING},
        {STAFF_STATE_LEAVING, false, STAFF_STATE_LEAVING},
        {STAFF_STATE_HELD, false, STAFF_STATE_HELD},
        {STAFF_STATE_WORKING, false, STAFF_STATE_WORKING},
        {STAFF_STATE_FORGET_TARGET, false, STAFF_STATE_READY},
        {STAFF_STATE_DROPPED, false, STAFF_STATE_FORGET_TARGET},
        {STAFF_STATE_DROPPED, true, STAFF_STATE_LEAVING},
        {2, false, STAFF_STATE_FORGET_TARGET}, // never entered: a damaged record starts over
        {9, false, STAFF_STATE_FORGET_TARGET},
    };
    for (const auto& c : cases) {
        // Every case gets a resort of its own, so no member or target is left over from the row
        // before.
        CTestResort resort(9);
        CResortModel& L = resort.Layer();
        L.SetArrivalFactor(0.0f);
        if (!L.GetEntrance())
            L.CreateEntrance(0);
        CStaffMember* m = AddMember(L, 1045.0f, 1045.0f);
        m->m_StateMachine.SetState(c.state, 0);
        m->m_Fired = c.fired;
        // Non-zero ids are planted so that the clearing done by STAFF_STATE_FORGET_TARGET can be
        // seen.
        m->m_TargetId = 77;
        m->m_SecondTargetId = 78;
        // One tick is one step, so the table names direct successors and not where a chain of
        // states ends up.
        resort.Tick(1);
        ASSERT_EQ(L.FindStaff(m->GetElementId()), m) << c.state;
        EXPECT_EQ(m->m_StateMachine.m_State, c.next) << c.state;
        // A member already leaving moves on to sub state 1 in its first tick. A fired one that was
        // dropped has only just entered the leaving state, so it is still at 0.
        EXPECT_EQ(m->m_StateMachine.m_SubState, c.state == STAFF_STATE_LEAVING ? 1 : 0) << c.state;
        if (c.state == STAFF_STATE_FORGET_TARGET) {
            EXPECT_EQ(m->m_TargetId, 0);
            EXPECT_EQ(m->m_SecondTargetId, 0);
        }
        if (c.state == STAFF_STATE_LEAVING) {
            // Off towards the entrance.
            EXPECT_EQ(m->m_TargetId, L.GetEntrance()->GetElementId());
        }
    }
}

TEST(StaffTick, AMemberOrItsWaypointOffTheGridIsBroughtBack)
{
    // Nine height points a side make eight cells, so the grid runs from 1000 to 1080, and both
    // 1200 and 990 lie off it.
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    CStaffMember* m = AddMember(L, 1045.0f, 1045.0f);
    m->m_StateMachine.SetState(STAFF_STATE_WORKING, 0);
    m->m_Position.Set(1200.0f, 1045.0f, 0.0f);
    resort.Tick(1);
    EXPECT_EQ(m->m_Position.x, STAFF_OFF_GRID_RETURN.x);
    EXPECT_EQ(m->m_Position.y, STAFF_OFF_GRID_RETURN.y);
    // The state is still STAFF_STATE_FORGET_TARGET after the tick, so the target is only cleared
    // in the next one. With a bad waypoint, below, both steps fall into the same tick.
    EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_FORGET_TARGET);

    // A waypoint off the grid goes to state 6 before the state's step, which forgets the target at once.
    m->m_StateMachine.SetState(STAFF_STATE_WORKING, 0);
    m->m_NextWaypoint.Set(990.0f, 1030.0f, 0.0f);
    m->m_TargetId = 55;
    resort.Tick(1);
    EXPECT_EQ(m->m_NextWaypoint.x, STAFF_OFF_GRID_WAYPOINT.x);
    EXPECT_EQ(m->m_NextWaypoint.y, STAFF_OFF_GRID_WAYPOINT.y);
    EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_READY);
    // The previous state proves that the member passed through STAFF_STATE_FORGET_TARGET within
    // the tick and did not jump straight to ready.
    EXPECT_EQ(m->m_StateMachine.m_PreviousState, STAFF_STATE_FORGET_TARGET);
    EXPECT_EQ(m->m_TargetId, 0);
}

TEST(StaffTick, AMemberThatQuitsWalksOutThroughTheEntrance)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    if (!L.GetEntrance())
        L.CreateEntrance(0);
    CStaffMember* m = AddMember(L, 1065.0f, 1065.0f);
    // The id is copied because the layer deletes the member once he is out, and from then on m
    // must not be touched.
    const int32_t id = m->GetElementId();
    m->Quit();
    int32_t ticks = 0;
    float nearest = 1.0e9f;
    // FindStaff is asked before each pass, so m is used only while he is still registered. At
    // about 0.148 a tick, 2000 ticks cover some 296 units, well over this grid's diagonal of about
    // 113.
    for (; ticks < 2000 && L.FindStaff(id); ++ticks) {
        // Measured before the tick, since the member may no longer exist after it.
        nearest = std::min(nearest, (m->m_Position - m->m_TargetPoint).Length());
        resort.Tick(1);
    }
    EXPECT_EQ(L.FindStaff(id), nullptr);
    // It walked (at 10 / 67.5 a tick off the paths) rather than vanished.
    EXPECT_GT(ticks, 100);
    EXPECT_LT(nearest, 5.0f);
}

TEST(StaffWages, TheTableGivesDailyWagesAndEachTickItsShare)
{
    CDebugCapture log;
    // A file that cannot be found gives each of the five jobs the default of 20 a day.
    LoadStaffWages("no/such/staff.ini");
    // The reference is taken once and read again after the second load, so GetStaffWages has to
    // return the shared table itself and not a copy.
    const TStaffWages& w = GetStaffWages();
    for (float v : {w.patrol, w.maintenance, w.chopperPatrol, w.sanitation, w.instructor})
        EXPECT_EQ(v, 20.0f);

    const std::string file = "staff_test_wages.ini";
    // Each line tries one kind of value: a plain number, one with spaces round it, one far too
    // large, a negative one, and text that is no number. The last gives 0 and not the default.
    const std::string text = "[STATS]\npatrol_wages_per_day=60\nmaintenance_wages_per_day= 55.5 \n"
                             "chopperpatrol_wages_per_day=1e30\nsanitation_wages_per_day=-4\n"
                             "instructor_wages_per_day=abc\n";
    ASSERT_TRUE(WriteFileAtomic(file, text.data(), text.size()));
    // The INI reader keeps files in a cache, so it is flushed after writing the file and again
    // after deleting it. Otherwise a load could see old contents.
    IniFlushCache();
    LoadStaffWages(file);
    EXPECT_EQ(w.patrol, 60.0f);
    EXPECT_EQ(w.maintenance, 55.5f);
    EXPECT_EQ(w.chopperPatrol, 20.0f); // out of range: as if missing
    EXPECT_EQ(w.sanitation, 20.0f);
    EXPECT_EQ(w.instructor, 0.0f); // no number: none
    // A day of 50 seconds at 30 ticks a second has 1500 ticks, so a wage of 60 costs 0.04 a tick.
    EXPECT_FLOAT_EQ(WagePerTick(60.0f, 50.0f), 60.0f / 1500.0f);
    // A day length of zero is replaced by the default one, which avoids dividing by zero.
    EXPECT_FLOAT_EQ(WagePerTick(60.0f, 0.0f), 60.0f / (DEFAULT_SECONDS_PER_DAY * 30.0f));
    DeleteFilePath(file);
    IniFlushCache();
    // The wage table is shared by the whole process, so the defaults are put back for the tests
    // that run later.
    LoadStaffWages("no/such/staff.ini");
}

TEST(StaffWages, CashEqualToTheWagePaysLessMakesTheMemberLeave)
{
    // Loading a missing file fixes the wage at the default of 20, whatever an earlier test had
    // loaded.
    LoadStaffWages("no/such/staff.ini");
    const struct
    {
        // Cash is given as a multiple of one tick's wage. The row with 1.0 is the boundary: having
        // exactly the wage is still enough to pay.
        double cashInWages;
        bool pays;
    } cases[] = {{3.0, true}, {1.0, true}, {0.5, false}, {0.0, false}};
    for (const auto& c : cases) {
        CTestResort resort(9);
        CResortModel& L = resort.Layer();
        L.SetArrivalFactor(0.0f);
        auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1045.0f, 1045.0f, STAFF_TYPE_MAINTENANCE));
        m->m_StateMachine.SetState(STAFF_STATE_WORKING, MAINTENANCE_RELAX);
        const float wage = m->GetWagePerTick(&L);
        EXPECT_FLOAT_EQ(wage, 20.0f / (resort.Stats().m_SecondsPerDay * 30.0f));
        // Widening the float wage to double is exact, so for 1.0 the cash equals the wage to the
        // last bit.
        const double cash = c.cashInWages * wage;
        resort.Stats().m_Cash = cash;
        // Money kinds are numbered from 1 and the balances from 0, hence the - 1 wherever one is
        // looked up.
        const float wagesBefore = resort.Stats().m_Balances[MONEY_WAGES - 1];
        m->PayWages(&L);
        if (c.pays) {
            EXPECT_NEAR(resort.Stats().m_Cash, cash - wage, 1e-9) << c.cashInWages;
            // Expenses lower the balance of their kind, so the wage is subtracted here too.
            EXPECT_FLOAT_EQ(resort.Stats().m_Balances[MONEY_WAGES - 1], wagesBefore - wage);
            EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_WORKING);
        } else {
            // Nothing is paid in part: too little cash stays untouched, and the member leaves at
            // once.
            EXPECT_EQ(resort.Stats().m_Cash, cash) << c.cashInWages;
            EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_LEAVING);
            // Leaving, it pays nothing more.
            resort.Stats().m_Cash = 100.0;
            // The cash was raised first, so an unchanged wage balance after this tick is due to
            // the leaving state and not to lack of money.
            resort.Tick(1);
            EXPECT_EQ(resort.Stats().m_Balances[MONEY_WAGES - 1], wagesBefore);
        }
    }
}

TEST(StaffHiring, EachBuildingKindHiresItsType)
{
    // The name matters only for the ski school. It is compared whole and without regard to case,
    // so "sKI sCHOOL" still gets a ski instructor while "Ski School 2" gets a board instructor.
    const struct
    {
        int32_t kind;
        const char* name;
        int32_t type;
    } cases[] = {
        {STRUCTURE_MAINTENANCE, "", STAFF_TYPE_MAINTENANCE},
        {STRUCTURE_GROOMER, "", STAFF_TYPE_MAINTENANCE},
        {STRUCTURE_SNOWMAKER, "", STAFF_TYPE_MAINTENANCE},
        {STRUCTURE_SKI_SCHOOL, "Ski School", STAFF_TYPE_SKI_INSTRUCTOR},
        {STRUCTURE_SKI_SCHOOL, "sKI sCHOOL", STAFF_TYPE_SKI_INSTRUCTOR},
        {STRUCTURE_SKI_SCHOOL, "Ski School 2", STAFF_TYPE_BOARD_INSTRUCTOR},
        {STRUCTURE_SKI_SCHOOL, "Board School", STAFF_TYPE_BOARD_INSTRUCTOR},
        {STRUCTURE_SKI_PATROL, "", STAFF_TYPE_SKI_PATROL},
        {STRUCTURE_CHOPPER_PATROL, "", STAFF_TYPE_HELICOPTER_PATROL},
        {STRUCTURE_SANITATION, "", STAFF_TYPE_SANITATION},
        {STRUCTURE_SNOWMOBILE_TOUR, "", STAFF_TYPE_SNOWMOBILE_TOUR},
        {STRUCTURE_SECURITY, "", STAFF_TYPE_WILDLIFE_CONTROL},
        {STRUCTURE_AVALANCHE_CONTROL, "", STAFF_TYPE_AVALANCHE_CONTROL},
        {STRUCTURE_SNOWMOBILE_PATROL, "", STAFF_TYPE_SNOWMOBILE_PATROL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HiredStaffType(c.kind, c.name), c.type) << c.kind << " " << c.name;
    // Every other kind (the wildlife-control and medical buildings among them) hires nobody.
    for (int32_t kind : {0, 1, 2, 3, 5, 6, 7, 8, 12, 13, 14, 15, 18, 19, 20, 22, 23, 24, 25, 30, 99})
        EXPECT_EQ(HiredStaffType(kind, "Ski School"), 0) << kind;
}

TEST(StaffHiring, TheFactoryMakesEveryTypeButTheGaps)
{
    // The range runs past both ends on purpose: -1, 0, 15 and 16 must give null, and so must 10,
    // the gap in the middle.
    for (int32_t type = -1; type <= 16; ++type) {
        // These members never join a layer, so the test has to free them.
        std::unique_ptr<CStaffMember> m(CreateStaffMember(type));
        if (type < 1 || type == 10 || type > 14) {
            EXPECT_EQ(m, nullptr) << type;
            continue;
        }
        ASSERT_NE(m, nullptr) << type;
        // Both instructor variants are saved as 6.
        EXPECT_EQ(m->m_StaffType, type == STAFF_TYPE_BOARD_INSTRUCTOR ? STAFF_TYPE_SKI_INSTRUCTOR : type);
        EXPECT_EQ(m->GetClassId(), CLASS_ID_STAFF);
        EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_NEW);
        // A new member's ids are -1, whereas a target that has been cleared later on is 0.
        EXPECT_EQ(m->m_TargetId, -1);
        EXPECT_EQ(m->m_HomeId, -1);
        EXPECT_EQ(dynamic_cast<CMaintenanceGuy*>(m.get()) != nullptr, type == STAFF_TYPE_MAINTENANCE) << type;
    }
}

TEST(StaffHiring, AMaintenanceBuildingHiresAMechanicOthersKeepAHeadCount)
{
    const std::vector<double> heights = MakeHeights(65, people_test::MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini");
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    // Ample cash keeps lack of money from deciding what happens here.
    resort.Stats().m_Cash = 1.0e6;
    const int32_t before = L.GetStaffCount();
    // The name counter is static and goes on counting across tests, so its value is read before
    // hiring and the expected name is made from it.
    const int32_t names = CMaintenanceGuy::NameCounter;
    CStructure* shed = people_test::BuildStructure(L, STRUCTURE_MAINTENANCE, 40, 20);
    ASSERT_EQ(L.GetStaffCount(), before + 1);
    CMaintenanceGuy* mechanic = nullptr;
    // The staff map is searched by home id, since building the shed does not hand back the member
    // it hired.
    for (const auto& [id, m] : L.GetStaff())
        if (m->m_HomeId == shed->GetElementId())
            mechanic = dynamic_cast<CMaintenanceGuy*>(m);
    ASSERT_NE(mechanic, nullptr);
    EXPECT_EQ(mechanic->GetName(), "Maintenance #" + std::to_string(names));
    // He is ready before any tick has run, so hiring itself has taken him past STAFF_STATE_NEW.
    EXPECT_EQ(mechanic->m_StateMachine.m_State, STAFF_STATE_READY);
    EXPECT_EQ(shed->m_Stats.m_StaffCounter, 1);
    // Hiring puts him at his home point with the fractions of x and y cut off, so a home x of
    // 1403.7 would place him at 1403.
    EXPECT_EQ(mechanic->m_Position.x, std::trunc(mechanic->m_HomePoint.x));
    EXPECT_EQ(mechanic->m_Position.y, std::trunc(mechanic->m_HomePoint.y));
    EXPECT_EQ(mechanic->GetMesh(), GetPeopleMesh(&L, 12));

    // A restaurant employs a head count, no walking member.
    CStructure* diner = people_test::BuildStructure(L, STRUCTURE_RESTAURANT, 40, 30);
    // Both kinds raise the building's own staff counter, but only the shed adds a member to the
    // layer.
    EXPECT_EQ(L.GetStaffCount(), before + 1);
    EXPECT_EQ(diner->m_Stats.m_StaffCounter, 1);

    // The shed goes: its mechanic leaves for the entrance.
    resort.Tick(3);
    // Dropping the references to the shed is enough to send the mechanic away. He need not be told
    // separately, and his home id becomes 0.
    L.ReleaseReferencesTo(shed);
    EXPECT_EQ(mechanic->m_StateMachine.m_State, STAFF_STATE_LEAVING);
    EXPECT_EQ(mechanic->m_HomeId, 0);
}

TEST(Maintenance, TheNeediestNearestFacilityWinsAndNoTwoShareIt)
{
    // The winner is an index into the two lists. It is turned into an element id below, since ids
    // are known only once the facilities exist.
    const struct
    {
        std::vector<float> conditions; // facility k stands k + 1 cells east of the mechanic
        std::vector<bool> broken;
        int32_t winner; // -1: none
        const char* what;
    } cases[] = {
        {{0.95f, 0.93f}, {false, false}, -1, "0.92 and above are left alone"},
        {{0.92f, 0.9f}, {false, false}, 1, "0.92 is left alone, 0.9 taken"},
        {{0.86f, 0.5f}, {false, false}, 1, "worn (need 100) loses to far below 0.85"},
        {{0.86f, 0.87f}, {false, false}, 0, "both worn: the nearer"},
        {{0.84f, 0.2f}, {false, false}, 0, "both below 0.85: the condition plus the distance"},
        {{0.8f, 0.91f}, {false, true}, 1, "broken beats worn"},
    };
    for (const auto& c : cases) {
        CTestResort resort(20);
        CResortModel& L = resort.Layer();
        std::vector<CStructure*> facilities;
        // Facility k goes to column 2 + 4k of row 2, so the first stands at x = 1025 and the
        // second at 1065, which is 15 and 55 units from the mechanic's x of 1010.
        for (size_t k = 0; k < c.conditions.size(); ++k)
            facilities.push_back(AddFacility(L, 2 + 4 * static_cast<int32_t>(k), 2, c.conditions[k], c.broken[k]));
        auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1010.0f, 1025.0f, STAFF_TYPE_MAINTENANCE));
        // FindWork claims the facility as well as choosing it. For 0.86 against 0.5 the scores are
        // about 100 + 15 and 0.5 + 55, and the lower wins. For 0.84 against 0.2 they are about
        // 15.8 and 55.2, so the nearer one wins.
        const int32_t found = m->FindWork();
        const int32_t expected = c.winner < 0 ? 0 : facilities[static_cast<size_t>(c.winner)]->GetElementId();
        EXPECT_EQ(found, expected) << c.what;
        if (found) {
            EXPECT_EQ(m->m_ClaimedId, found) << c.what;
            // A colleague at the same spot takes another job or none.
            auto* colleague = static_cast<CMaintenanceGuy*>(AddMember(L, 1010.0f, 1025.0f, STAFF_TYPE_MAINTENANCE));
            // The colleague would score the facilities the same way, so only the claim can turn
            // him away from this one.
            EXPECT_NE(colleague->FindWork(), found) << c.what;
        }
        // Claims are static and outlive the resort, so they must be cleared before the next case
        // or they could block facilities there.
        CMaintenanceGuy::ClearClaims();
    }
}

TEST(Maintenance, ScoresAddTheLastJobTheServicedAndTheBroken)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CStructure* f = AddFacility(L, 4, 4, 0.5f);
    auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1045.0f, 1045.0f, STAFF_TYPE_MAINTENANCE));
    m->m_Position = f->m_Position + TVector3(8.0f, -4.0f, 2.0f);
    // The distance is the longest axis plus a quarter of the other two: 8 + (4 + 2) / 4 = 9.5,
    // with signs ignored.
    const float distance = 8.0f + (4.0f + 2.0f) / 4.0f;
    EXPECT_FLOAT_EQ(m->ScoreJob(f, 0.5f, false, false), 0.5f + distance);
    // 0.85 itself already counts as merely worn. Its score is a flat 100 plus the distance, 109.5,
    // without the condition added.
    EXPECT_FLOAT_EQ(m->ScoreJob(f, 0.85f, false, false), 100.0f + distance);
    EXPECT_FLOAT_EQ(m->ScoreJob(f, 0.5f, true, true), 0.5f + distance);
    // Making the facility his second target marks it as his last job. With the flags false and
    // true the score is then exactly 2000 above the earlier 0.5 + 9.5, so it is taken only when
    // little else is left.
    m->m_SecondTargetId = f->GetElementId();
    EXPECT_FLOAT_EQ(m->ScoreJob(f, 0.5f, false, true), 2000.5f + distance);

    // The entrance never wins, however worn.
    CMaintenanceGuy::ClearClaims();
    auto* entrance = dynamic_cast<CStructure*>(L.GetEntrance());
    if (entrance) {
        entrance->m_Stats.m_Condition = 0.01f;
        // At 0.99 the ordinary facility needs no work, which leaves the badly worn entrance as the
        // only candidate. The expected result is still no job.
        f->m_Stats.m_Condition = 0.99f;
        EXPECT_EQ(m->FindWork(), 0);
    }
    CMaintenanceGuy::ClearClaims();
}

TEST(Maintenance, RepairBooksOnlyTheShareRepaired)
{
    // A work step repairs 0.01, or less if less is missing: from 0.995 only 0.005 is gained and
    // paid for. The row from 0.99 lands exactly on 1.0.
    const struct
    {
        float from;
        float gained;
    } cases[] = {{0.5f, 0.01f}, {0.995f, 0.005f}, {0.99f, 0.01f}};
    for (const auto& c : cases) {
        CTestResort resort(9);
        CResortModel& L = resort.Layer();
        L.SetArrivalFactor(0.0f);
        CStructure* f = AddFacility(L, 4, 4, c.from, true);
        auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1045.0f, 1045.0f, STAFF_TYPE_MAINTENANCE));
        m->m_TargetId = f->GetElementId();
        // Starting in MAINTENANCE_FIX with the target already set skips the choosing and the walk,
        // so the single call to Work is one repair step.
        m->m_StateMachine.SetState(STAFF_STATE_WORKING, MAINTENANCE_FIX);
        const double cash = resort.Stats().m_Cash;
        const float booked = resort.Stats().m_Balances[MONEY_MAINTENANCE - 1];
        EXPECT_TRUE(m->Work(&L, STAFF_TICK_MS));
        // 20 is the maintenance cost AddFacility sets, charged for each hundredth repaired: 0.01
        // costs 20 and 0.005 costs 10.
        const float cost = c.gained * 20.0f * 100.0f;
        EXPECT_NEAR(resort.Stats().m_Balances[MONEY_MAINTENANCE - 1], booked - cost, 1e-3) << c.from;
        EXPECT_NEAR(resort.Stats().m_Cash, cash - cost, 1e-3) << c.from;
        EXPECT_NEAR(f->m_Stats.m_MaintenanceCosts, cost, 1e-3) << c.from;
        const bool done = c.from + c.gained >= 1.0f;
        // A facility stays broken until its condition is full again. One step up from 0.5 does not
        // put it back in service.
        EXPECT_EQ(f->m_Stats.m_Broken, !done) << c.from;
        // A structure repaired sends the mechanic to choose again with it as his last job.
        EXPECT_EQ(m->m_StateMachine.m_State, done ? STAFF_STATE_READY : STAFF_STATE_WORKING) << c.from;
        // The target id is kept when the job is done, so the next choice can tell which facility
        // was last. The claim is given up, which frees the facility for others.
        if (done) {
            EXPECT_EQ(m->m_TargetId, f->GetElementId());
            EXPECT_EQ(m->m_ClaimedId, 0);
        }
    }
}

TEST(Maintenance, WithoutWorkOrHomeTheMechanicQuits)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1045.0f, 1045.0f, STAFF_TYPE_MAINTENANCE));
    // No facility was added and he has no home to wait at, so choosing work leaves him only the
    // way out.
    m->m_HomeId = 0;
    m->m_StateMachine.SetState(STAFF_STATE_WORKING, MAINTENANCE_CHOOSE);
    m->Work(&L, STAFF_TICK_MS);
    EXPECT_EQ(m->m_StateMachine.m_State, STAFF_STATE_LEAVING);
    EXPECT_EQ(m->GetStatusText(0), "Sulking...");
}

// A broken lift and a maintenance shed: the shed's mechanic walks over, repairs the lift with the repair booked,
// and the lift runs again; the wages flow every tick meanwhile.
TEST(Maintenance, AMechanicRepairsABrokenLift)
{
    const std::vector<double> heights = MakeHeights(65, people_test::MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 99);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    LoadStaffWages(GAME + "/data/scenery/staff.ini");
    resort.Stats().m_Cash = 1.0e6;
    CLift* lift = people_test::BuildLift(L, 1, 56, 10, 30, 10);
    // From 0.2 the lift needs 0.8 more, which at 0.01 a tick is 80 ticks of repair.
    lift->m_Stats.m_Condition = 0.2f;
    lift->m_Stats.m_Broken = true;
    CStructure* shed = people_test::BuildStructure(L, STRUCTURE_MAINTENANCE, 50, 16);
    CMaintenanceGuy* mechanic = nullptr;
    for (const auto& [id, m] : L.GetStaff())
        if (m->m_HomeId == shed->GetElementId())
            mechanic = dynamic_cast<CMaintenanceGuy*>(m);
    ASSERT_NE(mechanic, nullptr);
    // The balances are read after building, so whatever was booked during the setup does not enter
    // the differences.
    const float maintenanceBefore = resort.Stats().m_Balances[MONEY_MAINTENANCE - 1];
    const float wagesBefore = resort.Stats().m_Balances[MONEY_WAGES - 1];
    const float spentBefore = lift->m_Stats.m_MaintenanceCosts;
    bool claimed = false;
    int32_t ticks = 0;
    for (; ticks < 3000 && lift->m_Stats.m_Broken; ++ticks) {
        resort.Tick(1);
        // The claim is remembered as soon as it is seen, because it is gone again by the time the
        // repair is finished and the loop ends.
        claimed = claimed || mechanic->m_ClaimedId == lift->GetElementId();
    }
    EXPECT_TRUE(claimed);
    EXPECT_FALSE(lift->m_Stats.m_Broken) << "after " << ticks << " ticks";
    EXPECT_EQ(lift->m_Stats.m_Condition, 1.0f);
    // The lift must let go of its repairer when the work is done.
    EXPECT_EQ(lift->m_Stats.m_Repairer, nullptr);
    const float cost = lift->m_Definition->m_MaintenanceCost * 100.0f * 0.8f;
    // The allowance is a thousandth of the cost, since the sum is built from many small float
    // additions, each with its own rounding.
    EXPECT_NEAR(lift->m_Stats.m_MaintenanceCosts - spentBefore, cost, cost * 1e-3f);
    EXPECT_NEAR(maintenanceBefore - resort.Stats().m_Balances[MONEY_MAINTENANCE - 1], cost, cost * 1e-3f);
    // Eighty ticks of repair at the least: the walk came first.
    EXPECT_GT(ticks, 80);
    const float wage = mechanic->GetWagePerTick(&L);
    EXPECT_GT(wage, 0.0f);
    // One wage is due for each tick of the loop. The margin of two wages allows for a tick more or
    // less at the ends and for rounding.
    EXPECT_NEAR(wagesBefore - resort.Stats().m_Balances[MONEY_WAGES - 1], wage * static_cast<float>(ticks),
                wage * 2.0f);
}

TEST(StaffRecord, AMechanicOnHisWaySavesAndLoadsAndWorksOn)
{
    const std::vector<double> heights = MakeHeights(65, people_test::MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 7);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    resort.Stats().m_Cash = 1.0e6;
    CLift* lift = people_test::BuildLift(L, 1, 56, 10, 30, 10);
    lift->m_Stats.m_Condition = 0.5f;
    CStructure* shed = people_test::BuildStructure(L, STRUCTURE_MAINTENANCE, 50, 16);
    CMaintenanceGuy* mechanic = nullptr;
    for (const auto& [id, m] : L.GetStaff())
        if (m->m_HomeId == shed->GetElementId())
            mechanic = dynamic_cast<CMaintenanceGuy*>(m);
    ASSERT_NE(mechanic, nullptr);
    // Runs until he has chosen the lift and set off, with a limit of 200 ticks. The asserts below
    // stop the test if he never started walking.
    for (int32_t t = 0; t < 200 && mechanic->m_StateMachine.m_SubState != MAINTENANCE_WALK; ++t)
        resort.Tick(1);
    // Five more ticks take him some way along, so the save catches a path that is partly used up.
    resort.Tick(5);
    ASSERT_EQ(mechanic->m_StateMachine.m_State, STAFF_STATE_WORKING);
    ASSERT_EQ(mechanic->m_StateMachine.m_SubState, MAINTENANCE_WALK);
    ASSERT_EQ(mechanic->m_ClaimedId, lift->GetElementId());
    const std::vector<uint8_t> saved = SaveBytes(resort);

    // The second resort has the same heights and seed but no lift or shed, so these must come out
    // of the save.
    CTestResort other(65, &heights, GAME + "/data/scenery/resort.ini", 7);
    other.Layer().SetArrivalFactor(0.0f);
    ASSERT_TRUE(other.LoadBytes(saved));
    auto* loaded = dynamic_cast<CMaintenanceGuy*>(other.Layer().FindStaff(mechanic->GetElementId()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), mechanic->GetName());
    // The claim has to survive the save, or another mechanic could choose the same lift after
    // loading.
    EXPECT_EQ(loaded->m_ClaimedId, lift->GetElementId());
    EXPECT_EQ(loaded->m_HomeId, shed->GetElementId());
    EXPECT_EQ(loaded->m_StateMachine.m_SubState, MAINTENANCE_WALK);
    EXPECT_EQ(loaded->m_NextWaypoint, mechanic->m_NextWaypoint);
    EXPECT_EQ(loaded->m_Path.m_Points.size(), mechanic->m_Path.m_Points.size());
    // The member's record comes back byte for byte.
    CByteWriter before, after;
    ASSERT_TRUE(mechanic->Write(before, &L));
    ASSERT_TRUE(loaded->Write(after, &other.Layer()));
    EXPECT_EQ(after.Bytes(), before.Bytes());
    // Both go on the same way.
    resort.Tick(20);
    other.Tick(20);
    // The positions must match exactly after 20 ticks, so a difference in anything that steers the
    // walk would show here even if no single field check caught it.
    EXPECT_EQ(loaded->m_Position, mechanic->m_Position);
}

TEST(StaffRecord, DamagedValuesSendTheMemberBackToWork)
{
    CTestResort resort(20);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    auto* m = static_cast<CMaintenanceGuy*>(AddMember(L, 1025.0f, 1025.0f, STAFF_TYPE_MAINTENANCE));
    m->m_StateMachine.SetState(STAFF_STATE_WORKING, MAINTENANCE_WALK);
    m->m_TargetId = 987654; // names nothing
    m->m_Position.Set(5000.0f, 1025.0f, 0.0f);
    // Saved without a tick in between, so the bad position and target reach the record before the
    // tick can correct them.
    const std::vector<uint8_t> saved = SaveBytes(resort);
    CTestResort other(20);
    other.Layer().SetArrivalFactor(0.0f);
    // The load accepts these values. Putting them right is left to the member's own ticks.
    ASSERT_TRUE(other.LoadBytes(saved));
    // With enough cash for wages, his leaving at the end can be put down to having no work and no
    // home.
    other.Stats().m_Cash = 1.0e6;
    CStaffMember* loaded = other.Layer().FindStaff(m->GetElementId());
    ASSERT_NE(loaded, nullptr);
    // The first tick brings him back onto the grid and the second clears the target, the same two
    // steps as for a living member who strays.
    other.Tick(1);
    EXPECT_EQ(loaded->m_Position.x, STAFF_OFF_GRID_RETURN.x);
    EXPECT_EQ(loaded->m_StateMachine.m_State, STAFF_STATE_FORGET_TARGET);
    other.Tick(1);
    EXPECT_EQ(loaded->m_TargetId, 0);
    EXPECT_EQ(loaded->m_StateMachine.m_State, STAFF_STATE_READY);
    // Without work and without a home it gives up and leaves.
    other.Tick(2);
    EXPECT_EQ(loaded->m_StateMachine.m_State, STAFF_STATE_LEAVING);
}

TEST(StaffRecord, AnUnknownKindVersionFailsTheLoadCleanly)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    AddMember(L, 1025.0f, 1025.0f, STAFF_TYPE_MAINTENANCE);
    std::vector<uint8_t> saved = SaveBytes(resort);
    // The mechanic's own record (version, claimed id, flag) ends the staff part, before the ten element counts.
    const size_t kindAt = saved.size() - 4 * 10 - 9;
    // The version stands 49 bytes from the end: 40 for the ten counts and 9 for a 4-byte version,
    // a 4-byte id and a 1-byte flag. If the layout changes, this stops the test before some other
    // byte is altered.
    ASSERT_EQ(saved[kindAt], MAINTENANCE_RECORD_VERSION);
    saved[kindAt] = 7;
    CTestResort other(9);
    CDebugCapture log;
    // The whole load has to fail, not just this member, and the log must name the version it met.
    EXPECT_FALSE(other.LoadBytes(saved));
    EXPECT_EQ(log.Count("unknown maintenance record version 7"), 1) << log.Text();
}
