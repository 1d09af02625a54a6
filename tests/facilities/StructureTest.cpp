/*
 * Takes structures in a small resort through their whole life: picked up, placed, committed,
 * ticked, upgraded, demolished, saved and loaded. The fixture writes a few ini tables and loads
 * them into the global definition tables; Hold and Build then make structures from them by type. A
 * held structure belongs to the test, a committed one to the model. The record tests compare saved
 * bytes with a second writer kept in this file, so a change of the format has to be made in both
 * places.
 */
#include "facilities/Structure.h"
#include "core/Random.h"
#include "facilities/FacilityFactory.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "people/StaffStateMachine.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/TerrainEquipment.h"
#include "tests/GoldenFile.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>

namespace {

const char* const TEST_STRUCTURES = "[Structures]\nrestaurant=2\nentrance=1\n"
                                    "[restaurant2]\nname=Diner Deluxe\nsize=2,3\nstructure_cost=3000\nitem_cost=14\n"
                                    "is_an_upgrade=1\nguest_occupancy=6\n"
                                    "[entrance1]\nname=Gate\nsize=2,2\nstructure_cost=0\n"
                                    "[restaurant1]\nname=Diner\nsize=2,3\nstructure_cost=5000\nguest_occupancy=3\n"
                                    "staff_count=1\noperations_cost=300\nwear_and_tear=3\nuses_electricity=1\n"
                                    "item_cost=10\n";
const char* const TEST_LODGES = "[Structures]\nlodging=1\n[lodging1]\nname=Inn\nsize=1,1\nstructure_cost=100000\n";
const char* const TEST_SERVICE = "[Structures]\nrealtor=1\nmarketing=1\n[realtor1]\nname=Realtor\nsize=1,1\n"
                                 "structure_cost=100\n[marketing1]\nname=Billboard\nsize=1,1\nstructure_cost=100\n";
const char* const TEST_MAINTENANCE = "[Structures]\ngroomer=1\n[groomer1]\nname=Snow Maker/Groomer Shop\nsize=1,1\n"
                                     "structure_cost=500\n";
const char* const TEST_UTILITY = "[Structures]\npower_plant=1\n[power_plant1]\nname=Plant\nsize=1,1\n"
                                 "structure_cost=2000\nutility_coverage=50\n";

// Gives each test a resort of 80 by 80 cells, freshly loaded definitions and a million in cash,
// which covers even the inn at 100000.
class StructureTest : public ::testing::Test
{
protected:
    StructureTest() : m_Resort(80), m_Tables("structures")
    {
        m_Tables.Write("data/scenery/structures.ini", TEST_STRUCTURES);
        m_Tables.Write("data/scenery/lodges.ini", TEST_LODGES);
        m_Tables.Write("data/scenery/structures_service.ini", TEST_SERVICE);
        m_Tables.Write("data/scenery/structures_utility.ini", TEST_UTILITY);
        m_Tables.Write("data/scenery/structures_maintenance.ini", TEST_MAINTENANCE);
        LoadStructureDefinitionsFrom(m_Tables.Path(), 50.0f);
        m_Resort.Stats().m_Cash = 1000000.0;
    }
    // This body runs before the members are destroyed, so the definition tables are emptied while
    // m_Resort still holds its structures.
    ~StructureTest() override { ClearStructureDefinitions(); }

    CResortModel& Model() { return m_Resort.Layer(); }

    // A held structure of (type, key) following the pointer at grid point (x, y), turned `turns` quarter turns.
    std::unique_ptr<CStructure> Hold(int32_t type, float x, float y, int32_t turns = 0)
    {
        // The definition is the one with key 0, hence the first numbered section of the type. The
        // result is not committed and belongs to the caller.
        auto s = std::make_unique<CStructure>();
        EXPECT_TRUE(s->InitFromDefinition(&Model(), type, 0, x, y));
        for (int32_t k = 0; k < turns; ++k)
            s->Rotate();
        // Turning changes which cells a structure covers, so it is placed after the last turn.
        s->PlaceAt(&Model(), x, y);
        return s;
    }
    // Builds one; the layer owns it.
    CStructure* Build(int32_t type, float x, float y, int32_t turns = 0)
    {
        auto s = Hold(type, x, y, turns);
        EXPECT_TRUE(s->Commit(&Model()));
        // The model has taken the structure over, so the unique_ptr must let go of it or it would
        // be deleted twice.
        return s.release();
    }
    // The skier stays with the model; the tests use the plain pointer and do not delete it.
    CSkier* Guest()
    {
        auto* skier = new CSkier();
        EXPECT_TRUE(Model().AddSkier(skier));
        return skier;
    }

    CTestResort m_Resort;
    CScratchDir m_Tables;
};

// A footprint can hold null entries, which are skipped, so the set may be smaller than the
// footprint.
std::set<std::pair<int32_t, int32_t>> Cells(const CStructure& s)
{
    std::set<std::pair<int32_t, int32_t>> cells;
    for (const CQuadBucket* cell : s.Footprint())
        if (cell)
            cells.emplace(cell->m_Column, cell->m_Row);
    return cells;
}

// Both bounds are included: Rect(20, 22, 28, 29) has 3 * 2 = 6 cells.
std::set<std::pair<int32_t, int32_t>> Rect(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r)
            cells.emplace(c, r);
    return cells;
}

} // namespace

// Each turn swings the footprint to another side of the pointer's grid point. Unturned, the
// structure covers columns 20 to 22 and rows 28 to 29; after one turn, columns 20 to 21 and rows
// 30 to 32. m_FlagA flips on every turn and m_FlagB on every other one, so the pair tells the four
// turns apart.
TEST_F(StructureTest, FootprintAndRotationTable)
{
    // A 2 x 3 structure held at grid point (200, 300), that is cell (20, 30), in each of its four turns.
    struct TCase
    {
        int32_t turns;
        bool a, b;
        TVector3 direction;
        std::set<std::pair<int32_t, int32_t>> cells;
    } cases[] = {
        {0, false, false, {0, -1, 0}, Rect(20, 22, 28, 29)},
        {1, true, true, {1, 0, 0}, Rect(20, 21, 30, 32)},
        {2, false, true, {0, 1, 0}, Rect(17, 19, 30, 31)},
        {3, true, false, {-1, 0, 0}, Rect(18, 19, 27, 29)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.turns);
        auto s = Hold(STRUCTURE_RESTAURANT, 200.0f, 300.0f, c.turns);
        EXPECT_EQ(s->m_FlagA, c.a);
        EXPECT_EQ(s->m_FlagB, c.b);
        EXPECT_EQ(s->m_Direction.x, c.direction.x);
        EXPECT_EQ(s->m_Direction.y, c.direction.y);
        EXPECT_EQ(s->Footprint().size(), 6u);
        EXPECT_EQ(Cells(*s), c.cells);
        // The mesh is drawn at the pointer whatever the turn.
        EXPECT_EQ(s->GetPosition()->x, 1200.0f);
        // World coordinates lie 1000 above grid coordinates, so grid point (200, 300) is (1200,
        // 1300) here.
        EXPECT_EQ(s->GetPosition()->y, 1300.0f);
        EXPECT_TRUE(s->m_Placeable);
        // Placing entered the structure in this cell. It must come out before the unique_ptr
        // deletes it, or the cell would keep a dangling pointer. The other tests that hold a
        // structure do the same.
        if (s->m_Cell)
            s->m_Cell->RemoveElement(s.get());
    }
    // Four turns bring the flags and the direction back.
    CStructure s;
    for (int32_t k = 0; k < 4; ++k)
        s.Rotate();
    EXPECT_FALSE(s.m_FlagA);
    EXPECT_FALSE(s.m_FlagB);
    EXPECT_EQ(s.m_Direction.y, -1.0f);
    // A footprint reaching off the grid cannot be placed.
    auto edge = Hold(STRUCTURE_RESTAURANT, 785.0f, 300.0f);
    // Grid x 785 is column 78, so the footprint would need columns 78 to 80, and the last one is
    // 79. Commit refuses such a structure as well.
    EXPECT_FALSE(edge->m_Placeable);
    EXPECT_FALSE(edge->Commit(&Model()));
    if (edge->m_Cell)
        edge->m_Cell->RemoveElement(edge.get());
}

// Follows one diner from building to demolition: the cost is paid on commit, staff is hired, and
// the cells are marked so that nothing can be built right against it.
TEST_F(StructureTest, CommitMarksPaysHiresAndBlocksNeighbours)
{
    const double cash = m_Resort.Stats().m_Cash;
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    EXPECT_EQ(diner->GetName(), "Diner 1");
    EXPECT_TRUE(diner->IsCommitted());
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash - 5000.0);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_Value, 5000.0f);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_MinimumValue, 2500.0f);
    // 5000 / 100000, the same rule as in the statistics tests.
    EXPECT_FLOAT_EQ(diner->m_Stats.m_ValueLossPerTick, 0.05f);
    EXPECT_EQ(diner->m_Stats.m_StaffCounter, 1);
    // Without staff attach points every staff point is the footprint corner, so taking one takes them all.
    for (bool taken : diner->m_StaffPointTaken)
        EXPECT_TRUE(taken);
    // A line point comes back even when every point is taken: the footprint corner.
    EXPECT_EQ(diner->GetFreeLinePoint().x, diner->m_Position.x);
    // A point is given back by its position and not by its index, so the corner frees point 0,
    // which lies there.
    diner->ReleaseLinePoint(diner->m_Position);
    EXPECT_FALSE(diner->m_StaffPointTaken[0]);
    EXPECT_EQ(CountStructuresOfType(STRUCTURE_RESTAURANT), 1);
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_RESTAURANT, 0)->m_Count, 1);
    EXPECT_NE(std::find(AllStructures().begin(), AllStructures().end(), diner), AllStructures().end());
    // Columns 19 to 23 and rows 27 to 30 are the footprint with a ring of one cell around it.
    // Footprint cells carry all the bits of 0x841, ring cells just 0x40. The mask leaves the other
    // flags of a cell out of the comparison.
    for (int32_t c = 19; c <= 23; ++c)
        for (int32_t r = 27; r <= 30; ++r) {
            const uint32_t flags = Model().GetCellChecked(c, r)->m_Flags;
            const bool inside = c >= 20 && c <= 22 && r >= 28 && r <= 29;
            SCOPED_TRACE(testing::Message() << c << "," << r);
            EXPECT_EQ(flags & 0x841u, inside ? 0x841u : 0x40u);
        }
    // Touching the ring cannot be built; one cell further can.
    auto beside = Hold(STRUCTURE_RESTAURANT, 230.0f, 300.0f);
    // At 230 the footprint would start in column 23, which is the first diner's ring. At 240 it
    // starts in column 24; the two rings then overlap, which is allowed as long as no footprint
    // lies on a ring. A refused commit takes no money.
    EXPECT_FALSE(beside->Commit(&Model()));
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash - 5000.0);
    if (beside->m_Cell)
        beside->m_Cell->RemoveElement(beside.get());
    CStructure* second = Build(STRUCTURE_RESTAURANT, 240.0f, 300.0f);
    // The number is taken when the structure is picked up, so the one that could not be built used 2.
    EXPECT_EQ(second->GetName(), "Diner 3");

    // Demolishing pays back the value it has now and frees its cells.
    diner->m_Stats.m_Value = 4321.0f;
    const double before = m_Resort.Stats().m_Cash;
    // Remove pays out, clears the marks and lowers the count but leaves the object alive. Its Tick
    // returns false from then on, and deleting it is a separate step.
    diner->Remove();
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, before + 4321.0);
    // This cell lay under the first diner. The second one's ring begins at column 23, so it cannot
    // have marked it.
    EXPECT_EQ(Model().GetCellChecked(21, 28)->m_Flags & 0x841u, 0u);
    EXPECT_EQ(CountStructuresOfType(STRUCTURE_RESTAURANT), 1);
    EXPECT_FALSE(diner->Tick(&Model()));
    Model().DeleteElement(diner);
}

TEST_F(StructureTest, ItsStaffLeaveWithItAndItsStaffCountFollows)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    ASSERT_EQ(diner->m_Stats.m_StaffCounter, 1);
    // The cook it hired (made here: these tests run without the staff's factory).
    auto* cook = new CStaffMember(7);
    cook->SetHome(diner->GetElementId());
    ASSERT_TRUE(Model().AddStaff(cook));
    auto* elsewhere = new CStaffMember(7);
    elsewhere->SetHome(diner->GetElementId() + 1000);
    ASSERT_TRUE(Model().AddStaff(elsewhere));
    // Staff are matched by home id: the cook's is the diner's own, while the other one's is 1000
    // higher and must stay untouched.
    Model().ReleaseReferencesTo(diner);
    EXPECT_EQ(diner->m_Stats.m_StaffCounter, 0);
    EXPECT_EQ(cook->m_HomeId, 0);
    EXPECT_EQ(cook->m_StateMachine.m_State, STAFF_STATE_LEAVING);
    EXPECT_NE(elsewhere->m_StateMachine.m_State, STAFF_STATE_LEAVING);
}

// One guest goes in per tick until three are inside, and the other two stay in the line. No power
// plant stands here, so the diner is without power and works all the same.
TEST_F(StructureTest, AdmitsOneGuestPerTickUpToItsOccupancy)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    std::vector<CSkier*> guests;
    for (int32_t k = 0; k < 5; ++k) {
        guests.push_back(Guest());
        guests.back()->m_StateMachine.m_SubState = BUILDING_VISIT_AT_FRONT;
        guests.back()->m_StateMachine.m_PropelState = SELF_PROPEL_GLIDE; // still moving when it reaches the door
        diner->m_Line.AddSkier(guests.back());
    }
    for (int32_t tick = 1; tick <= 5; ++tick) {
        ASSERT_TRUE(diner->Tick(&Model()));
        // After tick 2 there are 2 inside and 3 queued; after tick 5 still 3 inside and 2 queued.
        EXPECT_EQ(diner->m_Stats.m_Occupants, std::min(tick, 3));
        EXPECT_EQ(diner->m_Line.Queue().size(), static_cast<size_t>(5 - std::min(tick, 3)));
    }
    EXPECT_EQ(diner->m_Stats.m_LifetimeGuests, 3);
    for (int32_t k = 0; k < 5; ++k) {
        const CSkierStateMachine& m = guests[static_cast<size_t>(k)]->m_StateMachine;
        EXPECT_EQ(m.m_SubState, k < 3 ? BUILDING_VISIT_PAY_AND_ENTER : BUILDING_VISIT_AT_FRONT);
        // Those let in stop moving; those still queued keep going.
        EXPECT_EQ(m.m_PropelState, k < 3 ? SELF_PROPEL_STARTING : SELF_PROPEL_GLIDE);
    }
    // Wear and the running cost: 3 and 300 a day over 50 s days.
    EXPECT_FLOAT_EQ(diner->m_Stats.m_Condition, 1.0f - 5.0f * 0.002f);
    // The cost is charged on all five ticks, also on the two that let nobody in: 5 * 0.2 = 1.0.
    EXPECT_FLOAT_EQ(diner->m_Stats.m_RunningCosts, 5.0f * 0.2f);
    // The line holds plain guest pointers. It is emptied so that the diner goes into the resort's
    // teardown with no guests in it.
    diner->m_Line.Queue().clear();
}

// Covers the value loss of a lodging, which realtors slow down, and what a closed or broken
// building still does on its tick.
TEST_F(StructureTest, ClosedBrokenAndTheLodgeRealtorRule)
{
    CStructure* inn = Build(STRUCTURE_LODGING, 100.0f, 100.0f);
    Build(STRUCTURE_REALTOR, 300.0f, 100.0f);
    Build(STRUCTURE_REALTOR, 400.0f, 100.0f);
    // 1.0 a tick normally; with two realtors 0.5 / 3 + 0.5 of it.
    ASSERT_TRUE(inn->Tick(&Model()));
    // The loss is 0.1667 + 0.5 = 0.6667. A float near 100000 moves in steps of about 0.008, hence
    // the tolerance of 0.01.
    EXPECT_NEAR(inn->m_Stats.m_Value, 100000.0f - 2.0f / 3.0f, 0.01f);
    // The floor of this inn is 50000. One tick takes 50000.1 to about 49999.43, so the last step
    // may pass the floor; after that the value stands still.
    inn->m_Stats.m_Value = 50000.1f;
    inn->Tick(&Model());
    const float below = inn->m_Stats.m_Value;
    EXPECT_LT(below, 50000.0f);
    inn->Tick(&Model());
    EXPECT_EQ(inn->m_Stats.m_Value, below);

    // Closed: no wear, no running cost, no admission, but the value still falls.
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    CSkier* guest = Guest();
    guest->m_StateMachine.m_SubState = BUILDING_VISIT_AT_FRONT;
    diner->m_Line.AddSkier(guest);
    diner->m_Stats.SetClosed(true);
    const float value = diner->m_Stats.m_Value;
    diner->Tick(&Model());
    EXPECT_EQ(diner->m_Stats.m_Condition, 1.0f);
    EXPECT_EQ(diner->m_Stats.m_RunningCosts, 0.0f);
    EXPECT_EQ(diner->m_Stats.m_Occupants, 0);
    EXPECT_LT(diner->m_Stats.m_Value, value);
    diner->m_Stats.SetClosed(false);

    // Condition 0 breaks it on that tick, with the news; a broken one admits nobody.
    diner->m_Stats.m_Condition = 0.0f;
    // Emptied so that the last item can only be news from the tick that follows.
    m_Resort.Stats().m_News.clear();
    diner->Tick(&Model());
    EXPECT_TRUE(diner->m_Stats.m_Broken);
    EXPECT_TRUE(diner->m_BrokenMarker);
    ASSERT_FALSE(m_Resort.Stats().m_News.empty());
    EXPECT_STREQ(GetNewsText(m_Resort.Stats().m_News.back().message), "Building closed for repairs");
    // The guest went in before the breakdown on that tick; the next one waits while it is broken.
    EXPECT_EQ(diner->m_Stats.m_Occupants, 1);
    CSkier* next = Guest();
    next->m_StateMachine.m_SubState = BUILDING_VISIT_AT_FRONT;
    diner->m_Line.AddSkier(next);
    diner->Tick(&Model());
    diner->Tick(&Model());
    EXPECT_EQ(diner->m_Stats.m_Occupants, 1);
    // Repaired: the marker goes on the next tick.
    diner->m_Stats.m_Broken = false;
    // Clearing m_Broken is not enough: with the condition still at 0 the next tick would break the
    // diner again.
    diner->m_Stats.m_Condition = 1.0f;
    diner->Tick(&Model());
    EXPECT_FALSE(diner->m_BrokenMarker);
    // The waiting guest goes in on the same tick that takes the marker away.
    EXPECT_EQ(diner->m_Stats.m_Occupants, 2);
    diner->m_Line.Queue().clear();
}

// Below a threshold that lies between 0.29 and 0.31 a building may break at random on each tick;
// above it the random draw must not happen.
TEST_F(StructureTest, BreakdownOddsBelowTheThreshold)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    // Without wear the condition stays where the test puts it, so the second half can run 5000
    // ticks at 0.31. This changes the diner's own definition and not the table.
    diner->m_Definition.m_WearPerTick = 0.0f;
    int32_t breaks = 0;
    // A fixed seed makes the draws repeatable from run to run.
    GameSeedRand(7);
    for (int32_t k = 0; k < 20000; ++k) {
        // A breakdown would last into the next tick, so both fields are put back each time to get
        // 20000 separate draws.
        diner->m_Stats.m_Broken = false;
        diner->m_Stats.m_Condition = 0.29f;
        diner->Tick(&Model());
        breaks += diner->m_Stats.m_Broken ? 1 : 0;
    }
    // 0.001 a tick: about 20 in 20000.
    EXPECT_GE(breaks, 5);
    // The spread around 20 is about sqrt(20) = 4.5, so the limits 5 and 45 leave room for a
    // different random sequence.
    EXPECT_LE(breaks, 45);
    diner->m_Stats.m_Broken = false;
    diner->m_Stats.m_Condition = 0.31f;
    // At the odds used below the threshold, 5000 ticks would bring about 5 breakdowns, so none at
    // all shows that 0.31 is above it.
    for (int32_t k = 0; k < 5000; ++k)
        diner->Tick(&Model());
    EXPECT_FALSE(diner->m_Stats.m_Broken);
}

// The supply is worked out again as soon as a plant is built, breaks down, or is closed or opened
// through SetClosed. A repair written straight into the fields takes effect with the plant's next
// tick.
TEST_F(StructureTest, PowerPlantLossRecomputesCoverageAtOnce)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    EXPECT_FALSE(diner->m_Powered);
    EXPECT_TRUE(diner->m_Stats.HasNoPower());
    // m_Powered follows the supply directly, while the marker is brought up to date by the diner's
    // own Tick.
    diner->Tick(&Model());
    EXPECT_TRUE(diner->m_NoPowerMarker);
    CStructure* plant = Build(STRUCTURE_POWER_PLANT, 260.0f, 300.0f);
    EXPECT_TRUE(diner->m_Powered);
    EXPECT_FALSE(diner->m_Stats.HasNoPower());
    diner->Tick(&Model());
    EXPECT_FALSE(diner->m_NoPowerMarker);
    // Breaking takes the power away on the same tick.
    plant->m_Stats.m_Condition = 0.0f;
    plant->Tick(&Model());
    ASSERT_TRUE(plant->m_Stats.m_Broken);
    EXPECT_FALSE(diner->m_Powered);
    // Repaired, it powers again on its next tick; closing it takes the power at once.
    plant->m_Stats.m_Broken = false;
    plant->m_Stats.m_Condition = 1.0f;
    plant->Tick(&Model());
    EXPECT_TRUE(diner->m_Powered);
    plant->m_Stats.SetClosed(true);
    EXPECT_FALSE(diner->m_Powered);
    plant->m_Stats.SetClosed(false);
    EXPECT_TRUE(diner->m_Powered);
}

// An item cost of 10 gives the limits 10 * 0.5 = 5 and 10 * 1.5 + 1 = 16. A price outside is
// pulled to the nearer limit, and the price level runs from 0.0 at the minimum to 1.0 at the
// maximum.
TEST_F(StructureTest, PriceClampAndLevel)
{
    auto s = Hold(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    // item cost 10: range 5 .. 16.
    EXPECT_EQ(s->m_Price, 10.0f);
    s->SetItemPrice(100.0f);
    EXPECT_EQ(s->m_Price, 16.0f);
    EXPECT_FLOAT_EQ(s->GetPriceLevel(), 1.0f);
    s->SetItemPrice(-3.0f);
    EXPECT_EQ(s->m_Price, 5.0f);
    EXPECT_FLOAT_EQ(s->GetPriceLevel(), 0.0f);
    if (s->m_Cell)
        s->m_Cell->RemoveElement(s.get());
}

namespace {

// The record as the format lists it, field by field, written without the structure's own code.
std::vector<uint8_t> ExpectedRecord(const CStructure& s, int32_t version, const std::vector<int32_t>& queue)
{
    // Newer versions add fields near the front: version 2 the powered flag, version 3 the staff
    // points ahead of it. A literal 0 or 1 is the value these tests expect in that field. The
    // queue is passed in separately, because a structure that was just read has no guests in its
    // line yet.
    CByteWriter w;
    w.WriteI32(version);
    if (version >= 3) {
        // The number 10 is written twice, then one byte for each of the ten points. The bad-record
        // test overwrites the second of the two numbers.
        w.WriteI32(10);
        w.WriteI32(10);
        for (int32_t k = 0; k < 10; ++k)
            w.WriteU8(s.m_StaffPointTaken[static_cast<size_t>(k)] ? 1 : 0);
    }
    if (version >= 2)
        w.WriteU8(s.m_Powered ? 1 : 0);
    w.WriteF32(s.m_Price);
    // The number of texts, which the bad-record test sets to -1 to have the record refused.
    w.WriteI32(0);
    w.WriteI32(s.m_Stats.m_LifetimeGuests);
    w.WriteU8(s.m_Stats.m_Closed);
    w.WriteI32(s.m_Stats.m_StaffCounter);
    w.WriteI32(0);
    // The class number, which has to be 1 for a structure.
    w.WriteI32(1);
    w.WriteU8(s.m_Drawn);
    for (float v : {s.m_ScreenPosition.x, s.m_ScreenPosition.y, s.m_ScreenPosition.z})
        w.WriteF32(v);
    // A structure without a cell gets the index -1 here, and at the end of the record -1 with
    // column 0 and row 0.
    w.WriteI32(s.m_Cell ? s.m_Cell->m_CellIndex : -1);
    for (int32_t v : s.m_Spare)
        w.WriteI32(v);
    w.WriteU8(0);
    // The name fills a fixed field, so its length does not move the fields after it.
    w.WriteFixedString(s.GetName(), 100);
    w.WriteI32(s.m_SoundSlot);
    w.WriteU8(0);
    w.WriteI32(s.GetElementId());
    // Waypoints and guests vary in number, so the offset of a later field from the start depends
    // on the structure.
    w.WriteI32(static_cast<int32_t>(s.m_Line.Waypoints().size()));
    for (const TVector3& p : s.m_Line.Waypoints())
        for (float v : {p.x, p.y, p.z})
            w.WriteF32(v);
    w.WriteI32(static_cast<int32_t>(queue.size()));
    for (int32_t id : queue)
        w.WriteI32(id);
    w.WriteI32(0);
    w.WriteF32(s.m_AnimationFrame);
    for (float v : {s.m_FirstLinePoint.x, s.m_FirstLinePoint.y, s.m_FirstLinePoint.z})
        w.WriteF32(v);
    w.WriteU8(s.m_SnowLevel);
    w.WriteU8(s.m_DrawnSnowLevel);
    for (float v : {s.m_Anchor.x, s.m_Anchor.y, s.m_Anchor.z})
        w.WriteF32(v);
    // m_FlagB is stored here, but m_FlagA only after the direction; this order is part of the
    // format.
    w.WriteU8(s.m_FlagB);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteF32(s.m_Stats.m_Value);
    w.WriteF32(s.m_Stats.m_MinimumValue);
    w.WriteF32(s.m_Stats.m_ValueLossPerTick);
    w.WriteI32(s.m_Stats.m_Occupants);
    w.WriteF32(s.m_Stats.m_Condition);
    w.WriteF32(s.m_Stats.m_Revenue);
    w.WriteF32(s.m_Stats.m_MaintenanceCosts);
    w.WriteF32(s.m_Stats.m_RunningCosts);
    w.WriteU8(s.m_Stats.m_Broken);
    // Key and type take 8 bytes. After them come 12 for the position, 12 for the direction, 1 for
    // the flag and 4 * 4 for the last four numbers, 41 in all. The bad-record test finds the key
    // by counting back 41 + 8 from the end, so a field added below has to be added there too.
    w.WriteI32(s.m_Definition.m_Key);
    w.WriteI32(s.m_Definition.m_Type);
    for (float v : {s.m_Position.x, s.m_Position.y, s.m_Position.z})
        w.WriteF32(v);
    for (float v : {s.m_Direction.x, s.m_Direction.y, s.m_Direction.z})
        w.WriteF32(v);
    w.WriteU8(s.m_FlagA);
    w.WriteI32(0);
    w.WriteI32(s.m_Cell ? s.m_Cell->m_CellIndex : -1);
    w.WriteI32(s.m_Cell ? s.m_Cell->m_Column : 0);
    w.WriteI32(s.m_Cell ? s.m_Cell->m_Row : 0);
    return w.Bytes();
}

} // namespace

// Writes a turned diner with altered fields, compares the bytes with ExpectedRecord, reads them
// back and then reads the two older versions. The turn sets both flags, and the altered numbers
// differ from one another, so a field that is left out or swapped shows up.
TEST_F(StructureTest, RecordFieldsVersionsAndRoundTrip)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f, 1);
    CSkier* queued = Guest();
    diner->m_Line.AddSkier(queued);
    diner->m_Stats.m_LifetimeGuests = 41;
    diner->m_Stats.m_Occupants = 2;
    diner->m_Stats.m_Revenue = 123.5f;
    diner->m_Stats.m_Condition = 0.75f;
    diner->m_StaffPointTaken[3] = true;
    diner->SetItemPrice(12.0f);
    diner->m_AnimationFrame = 0.5f;
    CByteWriter writer;
    ASSERT_TRUE(diner->Write(writer, &Model()));
    EXPECT_EQ(writer.Bytes(), ExpectedRecord(*diner, 3, {queued->GetElementId()}));

    // Reads one record and checks that it is used up to the last byte. A Read that stopped early
    // would put the next record of a file out of step.
    auto readBack = [&](const std::vector<uint8_t>& bytes, CStructure& into) {
        CByteReader reader(bytes.data(), bytes.size());
        const bool ok = into.Read(reader, &Model());
        EXPECT_EQ(reader.Remaining(), 0u);
        return ok;
    };
    {
        CStructure copy;
        ASSERT_TRUE(readBack(writer.Bytes(), copy));
        EXPECT_EQ(copy.GetName(), diner->GetName());
        EXPECT_EQ(copy.m_Definition.m_Name, "Diner");
        EXPECT_EQ(copy.m_QueueIds, (std::vector<int32_t>{queued->GetElementId()}));
        EXPECT_TRUE(copy.m_FlagA);
        EXPECT_TRUE(copy.m_FlagB);
        EXPECT_EQ(Cells(copy), Cells(*diner));
        EXPECT_EQ(copy.m_Stats.m_Occupants, 2);
        EXPECT_FLOAT_EQ(copy.m_Stats.m_Condition, 0.75f);
        EXPECT_TRUE(copy.m_StaffPointTaken[3]);
        EXPECT_EQ(copy.m_Price, 12.0f);
        EXPECT_TRUE(copy.IsCommitted());
        copy.m_QueueIds.clear();
        CByteWriter again;
        ASSERT_TRUE(copy.Write(again, &Model()));
        // The queue is resolved by the saved-game loader; until then the record has no guests in it.
        EXPECT_EQ(again.Bytes(), ExpectedRecord(*diner, 3, {}));
        // Read entered the copy in the cells under its footprint. It is a local object, so it must
        // be taken out before the scope ends.
        Model().RemoveElementFromCells(&copy);
    }
    // Versions 2 and 1: without the staff points (all free), version 1 also without the powered flag (true).
    for (int32_t version : {2, 1}) {
        SCOPED_TRACE(version);
        // With false stored, version 2 has to give false back, while version 1 has no such field
        // and falls back to true.
        diner->m_Powered = false;
        const std::vector<uint8_t> old = ExpectedRecord(*diner, version, {});
        CStructure copy;
        ASSERT_TRUE(readBack(old, copy));
        EXPECT_EQ(copy.m_Powered, version == 1);
        for (bool taken : copy.m_StaffPointTaken)
            EXPECT_FALSE(taken);
        EXPECT_EQ(copy.m_Price, 12.0f);
        EXPECT_FLOAT_EQ(copy.m_Stats.m_Condition, 0.75f);
        Model().RemoveElementFromCells(&copy);
    }
    diner->m_Line.Queue().clear();
}

// A groomer shop comes with one groomer and one snowmaker, and only the first shop makes news. On
// reading a shop, a pair is made only if the resort has no machines.
TEST_F(StructureTest, MachineShopsMakeMachinesAndBringThemBackOnLoad)
{
    const size_t newsBefore = m_Resort.Stats().m_News.size();
    CStructure* shop = Build(STRUCTURE_GROOMER, 300.0f, 300.0f);
    ASSERT_TRUE(shop->IsCommitted());
    // The cast relies on GetEquipment holding nothing but terrain equipment.
    auto countKind = [&](int32_t kind) {
        int32_t n = 0;
        for (const auto& [id, e] : Model().GetEquipment())
            n += static_cast<const CTerrainEquipment*>(e)->GetKind() == kind;
        return n;
    };
    EXPECT_EQ(countKind(MACHINE_GROOMER), 1);
    EXPECT_EQ(countKind(MACHINE_SNOWMAKER), 1);
    ASSERT_EQ(m_Resort.Stats().m_News.size(), newsBefore + 1);
    EXPECT_STREQ(GetNewsText(m_Resort.Stats().m_News.front().message), "New Terrain Options Added");
    // A second shop adds two more machines without news.
    Build(STRUCTURE_GROOMER, 100.0f, 300.0f);
    EXPECT_EQ(Model().GetEquipment().size(), 4u);
    EXPECT_EQ(m_Resort.Stats().m_News.size(), newsBefore + 1);

    // Read back into a resort without machines: the first shop brings a pair back, the second none.
    CByteWriter writer;
    ASSERT_TRUE(shop->Write(writer, &Model()));
    // The pointers are collected first, because deleting a machine changes the container that the
    // loop walks through.
    std::vector<CCorvaneElement*> machines;
    for (const auto& [id, e] : Model().GetEquipment())
        machines.push_back(e);
    for (CCorvaneElement* machine : machines)
        Model().DeleteElement(machine);
    CStructure first, second;
    CByteReader a(writer.Bytes().data(), writer.Bytes().size());
    // The shop's record holds no machines, so Read makes a new pair here. The second shop then
    // finds two machines and adds none.
    ASSERT_TRUE(first.Read(a, &Model()));
    EXPECT_EQ(Model().GetEquipment().size(), 2u);
    CByteReader b(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(second.Read(b, &Model()));
    EXPECT_EQ(Model().GetEquipment().size(), 2u);
    Model().RemoveElementFromCells(&first);
    Model().RemoveElementFromCells(&second);
}

// An upgrade replaces the definition and the price and restores the condition, but keeps the cells
// and the waypoints of the line. The new cost of 3000 is added to the present value of 4000, and
// the rest follows from the sum: 7000 / 2 = 3500 for the floor and 7000 / 100000 = 0.07 a tick.
TEST_F(StructureTest, UpgradeInPlaceKeepsTheGroundAndRaisesTheValue)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    const auto cells = Cells(*diner);
    const size_t waypoints = diner->m_Line.Waypoints().size();
    diner->m_Stats.m_Condition = 0.4f;
    diner->m_Stats.m_Value = 4000.0f;
    TStructureDefinition* deluxe = FindStructureDefinitionByType(STRUCTURE_RESTAURANT, 1);
    ASSERT_NE(deluxe, nullptr);
    const int32_t before = deluxe->m_Count;
    diner->ApplyUpgrade(deluxe);
    EXPECT_EQ(deluxe->m_Count, before + 1);
    // Numbered with the count from before this upgrade.
    EXPECT_EQ(diner->GetName(), "Diner Deluxe " + std::to_string(before));
    EXPECT_EQ(diner->m_Definition.m_Name, "Diner Deluxe");
    EXPECT_EQ(diner->m_Definition.m_GuestOccupancy, 6);
    EXPECT_FLOAT_EQ(diner->m_Price, 14.0f);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_Value, 7000.0f);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_Condition, 1.0f);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_MinimumValue, 3500.0f);
    EXPECT_FLOAT_EQ(diner->m_Stats.m_ValueLossPerTick, 0.07f);
    EXPECT_EQ(Cells(*diner), cells);
    EXPECT_EQ(diner->m_Line.Waypoints().size(), waypoints);
    // A null definition leaves the structure as it is.
    diner->ApplyUpgrade(nullptr);
    EXPECT_EQ(diner->m_Definition.m_Name, "Diner Deluxe");
}

// Tests the choice of a look by itself: m_Meshes is filled by hand, and the structure is neither
// placed nor drawn.
TEST_F(StructureTest, LookChoiceBySnowLevelAndDarkness)
{
    // Declared before the structure, because m_Meshes holds plain pointers to these looks and does
    // not own them.
    std::array<std::unique_ptr<CSpriteCachedMesh>, STRUCTURE_MESH_COUNT> looks;
    for (auto& look : looks)
        look = std::make_unique<CSpriteCachedMesh>();
    CStructure s;
    // Empties every slot first, so that no look from the row before stays behind.
    auto set = [&](std::initializer_list<int32_t> present) {
        s.m_Meshes.fill(nullptr);
        for (int32_t slot : present)
            s.m_Meshes[static_cast<size_t>(slot)] = looks[static_cast<size_t>(slot)].get();
    };
    struct TCase
    {
        std::initializer_list<int32_t> present;
        int32_t level;
        bool dark;
        int32_t expected; // -1: none
        // True only when the day look made for this very level is returned. The plain day look
        // standing in for it at level 2 gives false, and so does a night look.
        bool dayOfLevel;
    };
    const TCase cases[] = {
        {{0, 1, 2, 3, 4, 5}, 0, false, STRUCTURE_MESH_DAY, true},
        {{0, 1, 2, 3, 4, 5}, 1, false, STRUCTURE_MESH_SNOW, true},
        {{0, 1, 2, 3, 4, 5}, 2, false, STRUCTURE_MESH_LIGHT_SNOW, true},
        {{0, 1, 2, 3, 4, 5}, 1, true, STRUCTURE_MESH_NIGHT_SNOW, false},
        {{0, 1, 2, 3, 4, 5}, 2, true, STRUCTURE_MESH_NIGHT_LIGHT_SNOW, false},
        // No night look for the level: the day look of the level; none of that either: the plain day look.
        {{0, 1, 3}, 1, true, STRUCTURE_MESH_SNOW, true},
        {{0, 3}, 2, true, STRUCTURE_MESH_DAY, false},
        {{0}, 2, false, STRUCTURE_MESH_DAY, false},
        {{}, 0, false, -1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << (c.dark ? " dark" : " day") << " -> " << c.expected);
        set(c.present);
        // Starts as the opposite of the expected answer, so the check fails if MeshFor leaves it
        // unset.
        bool day = !c.dayOfLevel;
        CSpriteCachedMesh* chosen = s.MeshFor(c.level, c.dark, &day);
        EXPECT_EQ(chosen, c.expected < 0 ? nullptr : looks[static_cast<size_t>(c.expected)].get());
        EXPECT_EQ(day, c.dayOfLevel);
    }
    // Without any look nothing is drawn.
    set({});
    // With no look to draw, null arguments are accepted.
    EXPECT_FALSE(s.DrawOverlay(nullptr, nullptr, 0));
    EXPECT_TRUE(s.EndFrame(false));
}

// The model makes the entrance itself, under a name of its own instead of "Gate" and a number. The
// cells it marks, the cells that hold it and its m_Cell are three different things, and each is
// checked.
TEST_F(StructureTest, TheEntranceIsAStructureInTheFirstCorner)
{
    CCorvaneElement* element = Model().CreateEntrance(0);
    ASSERT_NE(element, nullptr);
    auto* entrance = dynamic_cast<CStructure*>(element);
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(Model().GetEntrance(), entrance);
    EXPECT_EQ(entrance->m_Definition.m_Type, STRUCTURE_ENTRANCE);
    EXPECT_EQ(entrance->GetName(), "Reduv Ori Rova");
    EXPECT_TRUE(entrance->IsCommitted());
    EXPECT_EQ(Model().FindElement(entrance->GetElementId()), entrance);
    // Not one of the counted structures, and it writes no record.
    EXPECT_EQ(CountStructuresOfType(STRUCTURE_ENTRANCE), 0);
    CByteWriter writer;
    EXPECT_TRUE(entrance->Write(writer, &Model()));
    EXPECT_TRUE(writer.Bytes().empty());
    // Cells (0..2, 0..2) are taken, the 2 x 2 under it hold it, and its cell is (2, 2).
    for (int32_t i = 0; i <= 3; ++i)
        for (int32_t j = 0; j <= 3; ++j) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            const CQuadBucket* cell = Model().GetCellChecked(i, j);
            // Column 0 and row 0 are expected to be occupied beyond the entrance as well, as at
            // (0, 3) and (3, 0), while (3, 3) stays free. The marked block runs from 0 to 2 and so
            // is one cell wider than the block holding the entrance, 0 to 1.
            EXPECT_EQ(cell->HasFlags(CF_OCCUPIED), (i <= 2 && j <= 2) || i == 0 || j == 0);
            EXPECT_EQ(cell->ContainsElement(entrance), i < 2 && j < 2);
        }
    EXPECT_EQ(entrance->m_Cell, Model().GetCellChecked(2, 2));
    EXPECT_FALSE(entrance->m_Line.Waypoints().empty());
    // The cell marks keep the corner taken after a rebuild.
    Model().RebuildCellMarks();
    EXPECT_TRUE(Model().GetCellChecked(2, 2)->HasFlags(CF_OCCUPIED));
    EXPECT_FALSE(Model().GetCellChecked(3, 3)->HasFlags(CF_OCCUPIED));
}

// Compares the record with bytes kept on disk. This catches a change of the format that was made
// in both the structure's Write and ExpectedRecord.
TEST_F(StructureTest, RecordMatchesTheCheckedInBytes)
{
    // A fixed structure: placed turned once, a guest counted, a staff point taken, worn, priced, named and numbered
    // by hand (ids depend on what ran before).
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f, 1);
    diner->m_ElementId = 4242;
    diner->SetName("Diner 7");
    diner->m_Stats.m_LifetimeGuests = 5;
    diner->m_Stats.m_Condition = 0.5f;
    diner->m_StaffPointTaken[2] = true;
    diner->SetItemPrice(8.0f);
    CByteWriter writer;
    ASSERT_TRUE(diner->Write(writer, &Model()));
    golden::ExpectSame(writer.Bytes(), std::string(VALMORA_FACILITIES_TEST_DATA) + "/structure_v3.rec");
    // The checked-in bytes read back into the same structure.
    const std::vector<uint8_t> bytes = golden::Load(std::string(VALMORA_FACILITIES_TEST_DATA) + "/structure_v3.rec");
    CStructure copy;
    CByteReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(copy.Read(reader, &Model()));
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(copy.GetName(), "Diner 7");
    EXPECT_EQ(copy.GetElementId(), 4242);
    EXPECT_TRUE(copy.m_StaffPointTaken[2]);
    EXPECT_FLOAT_EQ(copy.m_Stats.m_Condition, 0.5f);
    Model().RemoveElementFromCells(&copy);
}

// Separates two kinds of failure. A well-formed record that cannot be used is read to its end and
// dropped, and the reader goes on to the next one. A record with an impossible field puts the
// reader into its failed state, so nothing after it can be read.
TEST_F(StructureTest, BadRecordsAreConsumedOrFailCleanly)
{
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    const std::vector<uint8_t> good = ExpectedRecord(*diner, 3, {});
    // Counted from the end, since the waypoints ahead of the key vary in number: 41 bytes of tail
    // and 8 for key and type.
    const size_t keyAt = good.size() - 41 - 8;
    // A missing definition: the record is consumed, refused, and the next one still reads.
    {
        std::vector<uint8_t> two = good;
        // The diner's key is 0 and the other restaurant has 1, so the altered key finds no
        // definition.
        two[keyAt] = 9;
        two.insert(two.end(), good.begin(), good.end());
        CByteReader reader(two.data(), two.size());
        CStructure dropped, next;
        EXPECT_FALSE(dropped.Read(reader, &Model()));
        EXPECT_TRUE(reader.IsOk());
        // The reader must stand exactly at the start of the second record.
        EXPECT_EQ(reader.Tell(), good.size());
        EXPECT_TRUE(next.Read(reader, &Model()));
        EXPECT_EQ(reader.Remaining(), 0u);
        Model().RemoveElementFromCells(&next);
    }
    struct TCase
    {
        const char* what;
        // Offset of a 4-byte field in a version 3 record, summed from the fields before it in
        // ExpectedRecord. For the text count these are 4 for the version, 8 for the two numbers,
        // 10 flags, 1 powered byte and 4 for the price, together 27.
        size_t at;
        // Replaces the whole field. In a grid of 80 by 80 cells the indices end at 6399, so 80 *
        // 80 = 6400 is the first one outside.
        int32_t value;
        bool fileFails;
    } cases[] = {
        {"unknown version", 0, 4, true},
        {"version 0", 0, 0, true},
        {"too many staff flags", 8, 11, true},
        {"negative text count", 4 + 8 + 10 + 1 + 4, -1, true},
        {"cell index outside the grid", 4 + 8 + 10 + 1 + 4 + 4 + 4 + 1 + 4 + 4 + 4 + 1 + 12, 80 * 80, true},
        {"another class", 4 + 8 + 10 + 1 + 4 + 4 + 4 + 1 + 4 + 4, 5, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        CByteReader reader(bytes.data(), bytes.size());
        CStructure s;
        EXPECT_FALSE(s.Read(reader, &Model()));
        EXPECT_EQ(reader.IsOk(), !c.fileFails);
        // Done after a refused read too, so that no cell can be left with a pointer to this local
        // object.
        Model().RemoveElementFromCells(&s);
    }
    // Cut short anywhere: refused, never read past the end.
    for (size_t n = 0; n < good.size(); n += 7) {
        // Offers only the first n bytes. The lengths start at 0, so an empty record is among them.
        CByteReader reader(good.data(), n);
        CStructure s;
        EXPECT_FALSE(s.Read(reader, &Model()));
        Model().RemoveElementFromCells(&s);
    }
    // Off the grid: the position puts the footprint outside; only that structure is dropped.
    {
        CStructure moved;
        // World x 1795 is grid x 795, column 79, the last one, but the footprint would need
        // columns 79 to 81. This structure was never placed, so its record has the cell index -1.
        moved.m_Definition = diner->m_Definition;
        moved.m_Position = TVector3{1795.0f, 1300.0f, 0.0f};
        std::vector<uint8_t> bytes = ExpectedRecord(moved, 3, {});
        CByteReader reader(bytes.data(), bytes.size());
        CStructure s;
        EXPECT_FALSE(s.Read(reader, &Model()));
        EXPECT_TRUE(reader.IsOk());
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST_F(StructureTest, MarketingStructuresAreCountedForArrivals)
{
    EXPECT_EQ(Model().CountMarketingStructures(), 0);
    CStructure* first = Build(STRUCTURE_MARKETING, 100.0f, 100.0f);
    Build(STRUCTURE_MARKETING, 160.0f, 100.0f);
    EXPECT_EQ(Model().CountMarketingStructures(), 2);
    // A held one does not count; a demolished one no longer does.
    auto held = Hold(STRUCTURE_MARKETING, 220.0f, 100.0f);
    EXPECT_EQ(Model().CountMarketingStructures(), 2);
    first->Remove();
    // Remove alone lowers the count; the object is not deleted here.
    EXPECT_EQ(Model().CountMarketingStructures(), 1);
    if (held->m_Cell)
        held->m_Cell->RemoveElement(held.get());
}

// A grooming order does not come back with a saved game, since the machines are made anew. The
// cell must therefore need grooming again, or it would keep its moguls and could not be ordered a
// second time.
TEST_F(StructureTest, SavedGameBringsFreshMachinesAndFreesTheCellsTheyWaitedFor)
{
    // Installed before the load, because the loader makes the saved structures through this
    // factory.
    InstallFacilityFactory();
    Build(STRUCTURE_GROOMER, 300.0f, 300.0f);
    ASSERT_EQ(Model().GetEquipment().size(), 2u);
    CQuadBucket* bumpy = Model().GetCellChecked(40, 40);
    bumpy->AddMoguls();
    Model().SetSelection({bumpy->m_CellIndex});
    // The order covers the selected cells and returns how many were taken. An ordered cell no
    // longer counts as needing grooming, even though no machine has worked on it yet.
    ASSERT_EQ(Model().OrderGrooming(), 1);
    Model().ClearSelection();
    ASSERT_FALSE(bumpy->NeedsGrooming());
    CByteWriter file;
    ASSERT_TRUE(m_Resort.Save(file));
    CByteReader reader(file.Bytes().data(), file.Bytes().size());
    ASSERT_TRUE(m_Resort.Load(reader));
    // Two new machines with nothing to do, and the cell can be ordered again.
    ASSERT_EQ(Model().GetEquipment().size(), 2u);
    for (const auto& [id, e] : Model().GetEquipment())
        EXPECT_TRUE(static_cast<const CTerrainEquipment*>(e)->Targets().empty());
    // Looked up again, because a cell pointer from before the load may no longer be valid.
    CQuadBucket* loaded = Model().GetCellChecked(40, 40);
    EXPECT_TRUE(loaded->NeedsGrooming());
    Model().SetSelection({loaded->m_CellIndex});
    EXPECT_EQ(Model().OrderGrooming(), 1);
    Model().ClearSelection();
}

// Saves once and loads the same bytes twice: first with the definitions intact, then with the
// plant's definition out of reach.
TEST_F(StructureTest, SavedGameKeepsStructuresAndDropsOnesWithoutDefinition)
{
    InstallFacilityFactory();
    CStructure* diner = Build(STRUCTURE_RESTAURANT, 200.0f, 300.0f);
    CStructure* plant = Build(STRUCTURE_POWER_PLANT, 260.0f, 300.0f);
    CSkier* queued = Guest();
    diner->m_Line.AddSkier(queued);
    // Loading replaces the elements behind the pointers, so the ids are kept to find them again.
    const int32_t dinerId = diner->GetElementId(), plantId = plant->GetElementId(), guestId = queued->GetElementId();
    CByteWriter file;
    ASSERT_TRUE(m_Resort.Save(file));
    {
        CByteReader reader(file.Bytes().data(), file.Bytes().size());
        ASSERT_TRUE(m_Resort.Load(reader));
    }
    auto* loaded = dynamic_cast<CStructure*>(Model().FindElement(dinerId));
    ASSERT_NE(loaded, nullptr);
    // The record stored the line as ids; the loader has turned the id back into the guest.
    ASSERT_EQ(loaded->m_Line.Queue().size(), 1u);
    EXPECT_EQ(loaded->m_Line.Queue()[0]->GetElementId(), guestId);
    EXPECT_EQ(Model().GetCellChecked(21, 28)->m_Flags & 0x841u, 0x841u);
    EXPECT_TRUE(loaded->m_Powered);
    EXPECT_EQ(CountStructuresOfType(STRUCTURE_RESTAURANT), 1);

    // The plant's definition is gone: the game still loads, without it, and the diner has no power.
    StructureDefinitionsOfType(STRUCTURE_POWER_PLANT).front()->m_Key = 5;
    // The saved plant has key 0. With its definition moved to key 5 the record finds none and is
    // dropped, while the rest of the file still loads.
    CByteReader reader(file.Bytes().data(), file.Bytes().size());
    ASSERT_TRUE(m_Resort.Load(reader));
    EXPECT_EQ(Model().FindElement(plantId), nullptr);
    // Fetched anew, since the second load replaced the elements of the first.
    loaded = dynamic_cast<CStructure*>(Model().FindElement(dinerId));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->m_Powered);
    loaded->m_Line.Queue().clear();
}
