// The snowmobile tour: who boards, where the vehicle drives, where its passengers get off, and its record.
#include "people/SnowmobileTour.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Structure.h"
#include "people/SkiNav.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "tests/DebugCapture.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// Members are initialised in the order they are declared, and that order matters: resort takes the
// address of heights, and data reads the day length from resort, so heights must stay first and
// data after resort.
struct TTourResort
{
    TTourResort()
        : heights(MakeHeights(65, people_test::MountainHeight)),
          resort(65, &heights, GAME + "/data/scenery/resort.ini", 11), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        // With arrivals scaled to zero, the guests at the building are the ones a test puts there.
        L().SetArrivalFactor(0.0f);
        resort.Stats().m_Cash = 1.0e6;
    }
    CResortModel& L() { return resort.Layer(); }
    // Constructing the building is what hires the driver, who is then found by his home id. The
    // result is null if nobody was hired or the member is of another class. It also sets building,
    // which AddWaiting dereferences, so Hire must be called first.
    CSnowmobileTour* Hire(int32_t col, int32_t row)
    {
        building = people_test::BuildStructure(L(), STRUCTURE_SNOWMOBILE_TOUR, col, row);
        for (const auto& [id, m] : L().GetStaff())
            if (m->m_HomeId == building->GetElementId())
                return dynamic_cast<CSnowmobileTour*>(m);
        return nullptr;
    }
    // A guest waiting at the tour building (it is not ticked: only the tour moves it).
    CSkier* AddWaiting()
    {
        auto* g = new CSkier();
        g->m_Position = building->m_Position;
        g->m_TargetId = building->GetElementId();
        g->m_StateMachine.m_TopState = TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT;
        g->m_StateMachine.m_SubState = BUILDING_VISIT_WAITING_FOR_TOUR;
        // A fatal assertion would not compile here, because gtest's ASSERT macros return without a
        // value and this method returns a pointer.
        EXPECT_TRUE(L().AddSkier(g));
        L().UpdateElementCell(g);
        return g;
    }

    std::vector<double> heights;
    CTestResort resort;
    people_test::CDefaultData data;
    CStructure* building = nullptr;
};

} // namespace

TEST(SnowmobileTour, SixBoardTheSeventhWaitsForTheNextRide)
{
    TTourResort r;
    CSnowmobileTour* tour = r.Hire(40, 20);
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->GetMesh(), GetPeopleMesh(&r.L(), TOUR_MESH_SLOT));
    std::vector<CSkier*> guests;
    // Seven guests are one more than the vehicle holds.
    for (int32_t i = 0; i < 7; ++i)
        guests.push_back(r.AddWaiting());
    tour->PickUpPassengers();
    ASSERT_EQ(tour->m_Passengers.size(), TOUR_MAX_PASSENGERS);
    for (int32_t i = 0; i < 6; ++i) {
        // Guests board in the order they were added, and boarding clears their target to 0. The
        // seventh keeps both his sub state and his target, so a later ride can still find him.
        EXPECT_EQ(guests[static_cast<size_t>(i)]->m_StateMachine.m_SubState, BUILDING_VISIT_ON_TOUR);
        EXPECT_EQ(guests[static_cast<size_t>(i)]->m_TargetId, 0);
    }
    EXPECT_EQ(guests[6]->m_StateMachine.m_SubState, BUILDING_VISIT_WAITING_FOR_TOUR);
    EXPECT_EQ(guests[6]->m_TargetId, r.building->GetElementId());
}

TEST(SnowmobileTour, TheRideGoesToATreelessSpotAndLetsThemOffNearTheBuilding)
{
    TTourResort r;
    CSnowmobileTour* tour = r.Hire(40, 20);
    ASSERT_NE(tour, nullptr);
    CSkier* a = r.AddWaiting();
    CSkier* b = r.AddWaiting();
    const TVector3 start = tour->m_Position;
    float farthest = 0.0f;
    bool rode = false, carried = true;
    int32_t ticks = 0;
    // The limit only ends a ride that never parks. The sub state is asserted again after the loop,
    // so running out of ticks fails the test.
    for (; ticks < 20000; ++ticks) {
        tour->Tick(&r.L());
        const int32_t sub = tour->m_StateMachine.m_SubState;
        if (sub == TOUR_DRIVE_OUT || sub == TOUR_RETURN) {
            rode = true;
            // The flag stays false after a single mismatch. The guests are not ticked, so exact
            // equality can come only from the tour moving them. Ticks that end in another sub
            // state are not compared.
            carried = carried && a->m_Position == tour->m_Position && b->m_Position == tour->m_Position;
            farthest = std::max(farthest, (tour->m_Position - start).Length());
            // Out on the mountain it never aims at a wooded cell.
            if (sub == TOUR_DRIVE_OUT) {
                const TVector3 end = tour->m_Path.m_TargetPoint;
                const CQuadBucket* cell = r.L().GetCellAtPoint(end.x, end.y);
                ASSERT_NE(cell, nullptr);
                EXPECT_FALSE(cell->HasFlags(CF_TREES));
            }
        }
        // Parking counts as the end only once a ride has been seen, so a vehicle parked before its
        // first ride does not stop the loop.
        if (rode && sub == TOUR_PARK)
            break;
    }
    ASSERT_TRUE(rode);
    EXPECT_TRUE(carried);
    EXPECT_GT(farthest, 30.0f);
    ASSERT_EQ(tour->m_StateMachine.m_SubState, TOUR_PARK);
    EXPECT_TRUE(tour->m_Passengers.empty());
    // The bound is a straight-line distance in three dimensions from the building, with 40 units
    // of slack on top of the release reach.
    for (CSkier* g : {a, b}) {
        EXPECT_EQ(g->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
        // Let off within the release distance of the way home, before the vehicle parks.
        EXPECT_LT((g->m_Position - r.building->m_Position).Length(), TOUR_RELEASE_REACH + 40.0f);
    }
}

TEST(SnowmobileTour, ABrokenBuildingKeepsTheVehicleWaitingWithItsPassengers)
{
    TTourResort r;
    CSnowmobileTour* tour = r.Hire(40, 20);
    ASSERT_NE(tour, nullptr);
    r.AddWaiting();
    // The building is broken before the first tick, so boarding happens while it is out of order.
    // Only the departure is held back.
    r.building->m_Stats.m_Broken = true;
    for (int32_t t = 0; t < 100; ++t)
        tour->Tick(&r.L());
    EXPECT_EQ(tour->m_StateMachine.m_SubState, TOUR_CHOOSE);
    EXPECT_EQ(tour->m_Passengers.size(), 1u);
    r.building->m_Stats.m_Broken = false;
    // The loop leaves as soon as the sub state changes, so the vehicle cannot come back round to
    // TOUR_CHOOSE and spoil the check below.
    for (int32_t t = 0; t < 100 && tour->m_StateMachine.m_SubState == TOUR_CHOOSE; ++t)
        tour->Tick(&r.L());
    EXPECT_NE(tour->m_StateMachine.m_SubState, TOUR_CHOOSE);
}

TEST(SnowmobileTour, TheRecordKeepsThePassengersAndRefusesTooMany)
{
    TTourResort r;
    CSnowmobileTour* tour = r.Hire(40, 20);
    ASSERT_NE(tour, nullptr);
    CSkier* g = r.AddWaiting();
    tour->PickUpPassengers();
    tour->m_DrivePoint.Set(1300.0f, 1250.0f, 1080.0f);
    CByteWriter w;
    ASSERT_TRUE(r.resort.Save(w));
    {
        // Nothing is built in this resort, so the tour found in it can only have come from the
        // saved game.
        TTourResort other;
        CByteReader in(w.Bytes());
        ASSERT_TRUE(other.resort.Load(in));
        auto* loaded = dynamic_cast<CSnowmobileTour*>(other.L().FindStaff(tour->GetElementId()));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_Passengers, std::vector<int32_t>{g->GetElementId()});
        EXPECT_EQ(loaded->m_DrivePoint, tour->m_DrivePoint);
        // Writing both members again and comparing the bytes covers the recorded fields that are
        // not checked one by one.
        CByteWriter before, after;
        ASSERT_TRUE(tour->Write(before, &r.L()));
        ASSERT_TRUE(loaded->Write(after, &other.L()));
        EXPECT_EQ(after.Bytes(), before.Bytes());
    }
    // A passenger count above six is no record this program wrote.
    CByteWriter one;
    ASSERT_TRUE(tour->Write(one, &r.L()));
    std::vector<uint8_t> bytes = one.Bytes();
    // The record ends with the 4-byte count, one 4-byte id and 12 bytes of drive point, so the
    // count starts 20 bytes from the end.
    const size_t countAt = bytes.size() - 12 - 4 - 4; // count, one id, drive point
    ASSERT_EQ(bytes[countAt], 1);
    // Only the low byte is changed, which turns the count from 1 into 7, one above the limit.
    bytes[countAt] = 7;
    CSnowmobileTour fresh;
    CByteReader in(bytes);
    CDebugCapture log;
    EXPECT_FALSE(fresh.Read(in, &r.L()));
    EXPECT_EQ(log.Count("7 passengers refused"), 1) << log.Text();
}
