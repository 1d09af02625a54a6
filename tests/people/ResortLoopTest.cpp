// The whole guest loop in a resort built from the default data set: guests arrive, ski to their runs over the
// lifts, queue, ride, eat and rest, and leave; the same seed gives the same saved game.
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityFactory.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "scene/Mesh.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// What the guests did over the run, counted once per guest and kind of event.
struct TLoopCounts
{
    int32_t arrived = 0;
    int32_t rodeLift = 0;
    int32_t skiedToRun = 0;
    int32_t insideBuilding = 0;
    int32_t queued = 0;
    int32_t left = 0;
    std::vector<uint8_t> saved;
};

using CDefaultData = people_test::CDefaultData;

using people_test::BuildValleyResort;
using people_test::MountainHeight;

TLoopCounts RunResort(int32_t days)
{
    TLoopCounts counts;
    SkierNameCounter = BoarderNameCounter = SkierSerialCounter = 0;
    ResetThoughtReportCounts();
    // The facilities' answers, as the game installs them (another test may have left its own).
    GetGuestFacilityHooks() = TGuestFacilityHooks();
    InstallFacilityHooks();
    const std::vector<double> heights = MakeHeights(65, MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 424242);
    CResortModel& L = resort.Layer();
    CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    resort.Stats().m_Cash = 5.0e6;
    BuildValleyResort(L);
    resort.Stats().m_GuestCapacity = 60;

    std::unordered_set<int32_t> seen, rode, skied, inside, queued;
    const int32_t ticks = static_cast<int32_t>(days * resort.Stats().m_SecondsPerDay / TICK_SECONDS);
    for (int32_t t = 0; t < ticks; ++t) {
        resort.Tick(1);
        for (const auto& [id, g] : L.GetSkiers()) {
            seen.insert(id);
            const CSkierStateMachine& m = g->m_StateMachine;
            if (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == LIFT_VISIT_RIDING)
                rode.insert(id);
            if (m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_RUN)
                skied.insert(id);
            if (m.m_TopState != TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == BUILDING_VISIT_INSIDE)
                inside.insert(id);
            if ((m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == LIFT_VISIT_ON_QUEUE) ||
                (m.m_TopState != TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == BUILDING_VISIT_ON_QUEUE))
                queued.insert(id);
        }
    }
    counts.arrived = static_cast<int32_t>(seen.size());
    counts.rodeLift = static_cast<int32_t>(rode.size());
    counts.skiedToRun = static_cast<int32_t>(skied.size());
    counts.insideBuilding = static_cast<int32_t>(inside.size());
    counts.queued = static_cast<int32_t>(queued.size());
    counts.left = counts.arrived - L.GetGuestCount();
    CByteWriter writer;
    EXPECT_TRUE(resort.Save(writer));
    counts.saved = writer.Bytes();
    return counts;
}

} // namespace

TEST(ResortLoop, ThirtyDaysOfGuestsSkiRideEatAndLeaveTheSameWayTwice)
{
    const TLoopCounts a = RunResort(30);
    const TLoopCounts b = RunResort(30);
    // The whole loop happened, to many guests.
    EXPECT_GT(a.arrived, 50);
    EXPECT_GT(a.rodeLift, 20);
    EXPECT_GT(a.skiedToRun, 20);
    EXPECT_GE(a.insideBuilding, 3);
    EXPECT_GT(a.queued, 10);
    EXPECT_GT(a.left, 10);
    // One seeded generator and no clock in the simulation: the same resort, byte for byte.
    EXPECT_EQ(a.arrived, b.arrived);
    EXPECT_EQ(a.rodeLift, b.rodeLift);
    EXPECT_EQ(a.left, b.left);
    ASSERT_FALSE(a.saved.empty());
    EXPECT_TRUE(a.saved == b.saved);
}
