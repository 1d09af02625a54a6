// A chair lift built in a default level through the real start-up and frame loop: its stations, poles and chairs
// are drawn from their baked sprites in the overhead view, and its chairs move from frame to frame.
#include "core/Settings.h"
#include "facilities/Lift.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/ResortStats.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t DOUBLE_CHAIR = 2;

class LiftViewTest : public e2e::TGameFolderViewTest
{};

TEST_F(LiftViewTest, ABuiltChairLiftIsDrawnAndItsChairsRun)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    Frames(3);
    // The view over the middle of the map, where the lift goes: 16 cells across, 8 each side of the centre.
    const int32_t middle = layer->GetColumns() / 2;
    const int32_t bottomColumn = middle - 8, bottomRow = middle, topColumn = middle + 8, topRow = middle;
    m_World->MoveCameraToGround(GRID_ORIGIN + (static_cast<float>(middle) + 0.5f) * CELL_SIZE,
                                GRID_ORIGIN + (static_cast<float>(middle) + 0.5f) * CELL_SIZE);
    m_World->RefreshCamera();
    Frames(3);
    // Every lift mesh was registered with the level's sprite cache and found its baked sprite file.
    const TLiftDefinition* definition = FindLiftDefinition(DOUBLE_CHAIR);
    ASSERT_NE(definition, nullptr);
    for (int32_t slot : {LIFT_MESH_BEGIN, LIFT_MESH_MIDDLE, LIFT_MESH_END, LIFT_MESH_BEGIN_N})
        ASSERT_NE(definition->m_MeshObjects[static_cast<size_t>(slot)], nullptr) << slot;
    for (CSpriteCachedMesh* chair : definition->m_ChairMeshObjects) {
        ASSERT_NE(chair, nullptr);
        EXPECT_TRUE(chair->HasFrameIndex()) << chair->GetPath();
    }
    int32_t width = 0;
    const std::vector<uint16_t> before = Grab(width);

    // Two clicks' worth of placement through the held element's protocol, across the middle of the view.
    layer->GetStats()->m_Cash = 1.0e7;
    CLift* lift = CreateLiftForDefinition(DOUBLE_CHAIR);
    ASSERT_TRUE(lift->InitFromDefinition(layer, DOUBLE_CHAIR, 10.0f, 10.0f));
    lift->PlaceAt(layer, static_cast<float>(bottomColumn) * CELL_SIZE, static_cast<float>(bottomRow) * CELL_SIZE);
    lift->UpdatePlacement(layer);
    lift->Commit(layer);
    lift->PlaceAt(layer, static_cast<float>(topColumn) * CELL_SIZE, static_cast<float>(topRow) * CELL_SIZE);
    lift->UpdatePlacement(layer);
    ASSERT_TRUE(lift->Commit(layer)) << lift->m_HelpText;
    ASSERT_FALSE(lift->m_Chairs.empty());
    // The lamps of the night looks became lights in the cells around the stations and poles.
    ASSERT_FALSE(lift->GetLights().empty());
    EXPECT_FALSE(lift->m_Cell->m_Lights.empty());

    Frames(2);
    const std::vector<uint16_t> built = Grab(width);
    Frames(15);
    const std::vector<uint16_t> later = Grab(width);
    ASSERT_EQ(before.size(), built.size());
    ASSERT_EQ(built.size(), later.size());
    Dump(built, width, "chairlift_built");
    Dump(later, width, "chairlift_later");
    size_t drawn = 0, moved = 0;
    for (size_t i = 0; i < built.size(); ++i) {
        drawn += before[i] != built[i] ? 1 : 0;
        moved += built[i] != later[i] ? 1 : 0;
    }
    // The stations, poles, cable and chairs cover a good patch of the view, and half a second later the chairs
    // stand elsewhere.
    EXPECT_GT(drawn, 400u);
    EXPECT_GT(moved, 40u);
    EXPECT_GT(lift->m_RunningTicks, 10);

    // Nearer, the chairs are seen as chairs.
    PlatformInjectWheel(120);
    Frames(3);
    ASSERT_EQ(m_World->m_ZoomIndex, 0);
    const std::vector<uint16_t> near = Grab(width);
    Dump(near, width, "chairlift_near");

    // At night the stations and poles take their night looks and their lamps light the cells around them; the
    // day's light goes with the phase, so the view darkens.
    ASSERT_NE(StartedLayer(), nullptr);
    RunUntilPhase(*StartedLayer(), DAY_PHASE_NIGHT);
    m_World->InvalidateViewCache();
    Frames(2);
    const std::vector<uint16_t> night = Grab(width);
    EXPECT_LT(MeanBrightness(night), MeanBrightness(near) * 0.9);
    EXPECT_EQ(
        lift->GetPieceMesh(LIFT_MESH_MIDDLE, lift->m_Poles[0].m_Cell),
        definition
            ->m_MeshObjects[static_cast<size_t>(LIFT_MESH_MIDDLE_N + lift->m_Poles[0].m_Cell->GetSnowCoverLevel())]);
    Dump(night, width, "chairlift_night");

    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
}

// The program may quit from inside a level with a lift running: the shutdown ends the level with the world still
// whole (the sanitizers of the test build catch a destructor that reaches a world half gone).
TEST_F(LiftViewTest, QuittingWithALevelOpenEndsItCleanly)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t middle = layer->GetColumns() / 2;
    CLift* lift = CreateLiftForDefinition(DOUBLE_CHAIR);
    ASSERT_TRUE(lift->InitFromDefinition(layer, DOUBLE_CHAIR, 10.0f, 10.0f));
    lift->PlaceAt(layer, static_cast<float>(middle - 8) * CELL_SIZE, static_cast<float>(middle) * CELL_SIZE);
    lift->UpdatePlacement(layer);
    lift->Commit(layer);
    lift->PlaceAt(layer, static_cast<float>(middle + 8) * CELL_SIZE, static_cast<float>(middle) * CELL_SIZE);
    lift->UpdatePlacement(layer);
    ASSERT_TRUE(lift->Commit(layer)) << lift->m_HelpText;
    Frames(10);
    ASSERT_EQ(m_World->GetResortModel(), layer);
    GameShutdown();
    EXPECT_EQ(GetGameWorld(), nullptr);
    EXPECT_NE(m_Log.find("Program should quit normally now...\n"), std::string::npos);
}

} // namespace
