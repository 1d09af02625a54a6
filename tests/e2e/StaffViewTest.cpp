// Staff in a default level through the real start-up and frame loop: a maintenance shed hires a mechanic, who is
// drawn from the baked worker sprites in the overhead view, walks to a broken lift and repairs it.
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/AvalancheControlGuy.h"
#include "people/MaintenanceGuy.h"
#include "people/Skier.h"
#include "render/RasterizerInterface.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/AvalancheManager.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int32_t DOUBLE_CHAIR = 2;

class StaffViewTest : public e2e::TGameFolderViewTest
{
protected:
    // The pixels the member covers: the frame with it, without it and with it again (the simulation held).
    size_t MemberPixels(CStaffMember& member, std::vector<uint16_t>* with)
    {
        m_World->m_Paused = true;
        Frames(1);
        int32_t width = 0;
        const std::vector<uint16_t> shown = Grab(width);
        // Kept in a local so that the member goes back into the very cell it was taken from. A
        // member that stands in no cell is never taken out, so the three frames then show the same
        // scene.
        CQuadBucket* cell = member.m_Cell;
        if (cell)
            cell->RemoveElement(&member);
        Frames(1);
        const std::vector<uint16_t> bare = Grab(width);
        if (cell)
            cell->AddElement(&member);
        Frames(1);
        const std::vector<uint16_t> again = Grab(width);
        // The pause is cleared here whatever it was on entry, so the simulation runs on after each
        // measurement.
        m_World->m_Paused = false;
        size_t count = 0;
        // A pixel counts only if it changed when the member went and came back with it: values 5,
        // 9, 5 count, while 5, 9, 7 do not, since something else changed there too. The shortest
        // of the three sizes bounds the index.
        for (size_t i = 0; i < std::min({shown.size(), bare.size(), again.size()}); ++i)
            count += shown[i] != bare[i] && shown[i] == again[i] ? 1 : 0;
        if (with)
            *with = shown;
        return count;
    }
};

// Tries up to 64 spots, an 8 by 8 block read row by row from the given cell, and returns the first
// structure that commits. The result is null if the definition cannot be initialised or no spot
// takes it.
CStructure* PlaceStructure(CResortModel* layer, int32_t type, int32_t column, int32_t row)
{
    for (int32_t k = 0; k < 64; ++k) {
        // For example, k = 10 from column 8, row 10 gives column 10, row 11.
        const int32_t c = column + k % 8, r = row + k / 8;
        auto s = std::make_unique<CStructure>();
        if (!s->InitFromDefinition(layer, type, 0, c * CELL_SIZE, r * CELL_SIZE))
            return nullptr;
        s->PlaceAt(layer, c * CELL_SIZE, r * CELL_SIZE);
        s->UpdatePlacement(layer);
        // Commit is tried only on a spot that UpdatePlacement left placeable. After it succeeds
        // the unique_ptr must let go, or it would delete a structure that now stands in the level.
        if (s->m_Placeable && s->Commit(layer))
            return s.release();
        // A rejected structure is removed before the unique_ptr deletes it at the end of the pass;
        // the next spot starts with a fresh one.
        s->Remove();
    }
    return nullptr;
}

TEST_F(StaffViewTest, AMechanicIsDrawnWalksToABrokenLiftAndRepairsIt)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    layer->SetArrivalFactor(0.0f);
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t row = 6;
    CLift* lift = CreateLiftForDefinition(DOUBLE_CHAIR);
    ASSERT_TRUE(lift->InitFromDefinition(layer, DOUBLE_CHAIR, 10.0f, 10.0f));
    // The lift takes two placements, one for each end, here 14 cells apart on one row. Only the
    // second Commit has to report success.
    lift->PlaceAt(layer, 4 * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(layer);
    lift->Commit(layer);
    lift->PlaceAt(layer, 18 * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(layer);
    ASSERT_TRUE(lift->Commit(layer)) << lift->m_HelpText;
    // The breakdown is set by hand, before the shed exists, so the mechanic has a repair waiting
    // from the start.
    lift->m_Stats.m_Condition = 0.1f;
    lift->m_Stats.m_Broken = true;
    CStructure* shed = PlaceStructure(layer, STRUCTURE_MAINTENANCE, 8, 10);
    ASSERT_NE(shed, nullptr);
    CMaintenanceGuy* mechanic = nullptr;
    // Staff are matched to the shed by its element id. The cast leaves null for another kind of
    // worker, which the assertion below catches.
    for (const auto& [id, m] : layer->GetStaff())
        if (m->m_HomeId == shed->GetElementId())
            mechanic = dynamic_cast<CMaintenanceGuy*>(m);
    ASSERT_NE(mechanic, nullptr);
    EXPECT_NE(mechanic->GetMesh(), nullptr);

    m_World->MoveCameraToGround(mechanic->m_Position.x, mechanic->m_Position.y);
    m_World->RefreshCamera();
    Frames(2);
    // Nearer, a worker reads as a small person (the pointer out of the way).
    PlatformInjectMouseMove(620, 10);
    PlatformInjectWheel(120);
    Frames(20);
    std::vector<uint16_t> first;
    const size_t a = MemberPixels(*mechanic, &first);
    const int32_t width = static_cast<int32_t>(GetRasterizer()->LockBackBuffer()->width);
    Dump(first, width, "mechanic_walking");
    // The lower bound shows that he is drawn at all, the upper one that he stays small: 4000
    // pixels is a square of about 63 a side.
    EXPECT_GT(a, 20u);
    EXPECT_LT(a, 4000u);

    const TVector3 start = mechanic->m_Position;
    bool walked = false;
    // Ends at the repair or after 3000 passes, so the check of m_Broken below tells the two apart.
    for (int32_t i = 0; i < 3000 && lift->m_Stats.m_Broken; ++i) {
        Frames(1);
        // Once set, this stays set, so a mechanic who later returns towards his start still counts
        // as having walked.
        walked = walked || (mechanic->m_Position - start).Length() > 10.0f;
        // The camera is centred on him again, as he may have left the view by now. A repair
        // finished in fewer passes skips this second picture.
        if (i == 150) {
            m_World->MoveCameraToGround(mechanic->m_Position.x, mechanic->m_Position.y);
            m_World->RefreshCamera();
            Frames(1);
            std::vector<uint16_t> later;
            EXPECT_GT(MemberPixels(*mechanic, &later), 20u);
            Dump(later, width, "mechanic_later");
        }
    }
    EXPECT_TRUE(walked);
    EXPECT_FALSE(lift->m_Stats.m_Broken);
    EXPECT_GT(lift->m_Stats.m_MaintenanceCosts, 0.0f);

    // The checks above read objects of the level, so they all come before it is unloaded.
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
}

TEST_F(StaffViewTest, AnAvalancheControlDriverRidesOutOnHisSnowmobileAndShells)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    layer->SetArrivalFactor(0.0f);
    layer->GetStats()->m_Cash = 1.0e7;
    CStructure* base = PlaceStructure(layer, STRUCTURE_AVALANCHE_CONTROL, 8, 10);
    ASSERT_NE(base, nullptr);
    base->m_Powered = true;
    CAvalancheControlGuy* driver = nullptr;
    for (const auto& [id, m] : layer->GetStaff())
        if (m->m_HomeId == base->GetElementId())
            driver = dynamic_cast<CAvalancheControlGuy*>(m);
    ASSERT_NE(driver, nullptr);
    // One dangerous slope a few cells away.
    CAvalancheManager& avalanches = *layer->GetAvalancheManager();
    CQuadBucket* slope = layer->GetCellAt(4, 22);
    ASSERT_NE(slope, nullptr);
    // Replaces the whole list, leaving this slope as its one entry.
    avalanches.m_ProneCells = {slope};
    slope->m_AvalancheDanger = 0.9f;
    PlatformInjectMouseMove(620, 10);
    PlatformInjectWheel(120);
    bool dumpedRide = false, shelled = false;
    int32_t width = 0;
    for (int32_t i = 0; i < 2000 && !shelled; ++i) {
        Frames(1);
        // Read once after the frame, so both branches below judge the same state, whatever frames
        // the measuring adds.
        const int32_t sub = driver->m_StateMachine.m_SubState;
        if (!dumpedRide && sub == AVALANCHE_DRIVE && driver->m_StateMachine.m_Ticks == 40) {
            m_World->MoveCameraToGround(driver->m_Position.x, driver->m_Position.y);
            m_World->RefreshCamera();
            std::vector<uint16_t> riding;
            EXPECT_GT(MemberPixels(*driver, &riding), 20u);
            // The shelling picture is dumped with this width too, so the ride has to be caught
            // first.
            width = static_cast<int32_t>(GetRasterizer()->LockBackBuffer()->width);
            Dump(riding, width, "avalanche_control_riding");
            dumpedRide = true;
        }
        // Reaching this state is taken as the sign that the shelling is done; it ends the loop,
        // and the slope's danger must by then have fallen from 0.9 to under 0.01.
        if (sub == AVALANCHE_SETTLE) {
            m_World->MoveCameraToGround(driver->m_Position.x, driver->m_Position.y);
            m_World->RefreshCamera();
            std::vector<uint16_t> firing;
            EXPECT_GT(MemberPixels(*driver, &firing), 20u);
            Dump(firing, width, "avalanche_control_shelling");
            shelled = true;
        }
    }
    EXPECT_TRUE(dumpedRide);
    EXPECT_TRUE(shelled);
    EXPECT_LT(slope->m_AvalancheDanger, 0.01f);

    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
}

} // namespace
