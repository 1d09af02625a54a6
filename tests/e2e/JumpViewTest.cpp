// A ski jump, a half-pipe and a race course built in a running level through their two clicks' protocol: their
// meshes resolve at level start and the overhead view shows the ground they reshaped.
#include "core/Settings.h"
#include "facilities/Jump.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class JumpViewTest : public e2e::TGameFolderViewTest
{
protected:
    // The facility of a kind with its start at cell (col, row), dragged `cells` down the run and built.
    bool Build(CResortModel& layer, int32_t kind, int32_t col, int32_t row, int32_t cells)
    {
        CJump* jump = CreateJumpForIndex(kind);
        if (!jump->InitFromDefinition(&layer, kind, 10.0f, 10.0f)) {
            delete jump;
            return false;
        }
        jump->PlaceAt(&layer, col * CELL_SIZE, row * CELL_SIZE);
        jump->UpdatePlacement(&layer);
        jump->Commit(&layer);
        jump->PlaceAt(&layer, col * CELL_SIZE, (row - cells) * CELL_SIZE);
        jump->UpdatePlacement(&layer);
        if (!jump->Commit(&layer)) {
            delete jump;
            return false;
        }
        return true;
    }
};

TEST_F(JumpViewTest, BuiltJumpsHalfPipesAndRaceCoursesReshapeTheGroundInViewAndTheirMeshesResolve)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    Frames(2);
    // Every run marker and jump piece mesh resolves at level start.
    ASSERT_EQ(JumpDefinitions().size(), 3u);
    for (const auto& d : JumpDefinitions())
        for (int32_t slot = 0; slot < JUMP_MESH_COUNT; ++slot)
            EXPECT_EQ(d->m_Meshes[static_cast<size_t>(slot)] != nullptr, IsLoadedJumpMesh(slot))
                << d->m_Name << " " << JUMP_MESH_KEYS[slot];
    size_t at = 0;
    for (size_t end = m_Log.find('\n'); end != std::string::npos; at = end + 1, end = m_Log.find('\n', at)) {
        const std::string line = m_Log.substr(at, end - at);
        if (line.find("Is a bogus name") == std::string::npos)
            continue;
        for (const char* stem : {"runmarker_", "skijump_", "halfpipe_", "race_"})
            EXPECT_EQ(line.find(stem), std::string::npos) << line;
    }
    layer->GetStats()->m_Cash = 1.0e7;
    // Side by side in the middle of the map, wherever the level leaves room, under the view.
    const int32_t col = layer->GetColumns() / 2, row = layer->GetRows() / 2;
    m_World->MoveCameraToGround(GRID_ORIGIN + col * CELL_SIZE, GRID_ORIGIN + (row - 4) * CELL_SIZE);
    m_World->RefreshCamera();
    Frames(3);
    const std::vector<uint16_t> before = Grab();
    int32_t built = 0, column = col - 16;
    for (int32_t kind : {JUMP_KIND_JUMP, JUMP_KIND_HALF_PIPE, JUMP_KIND_RACE_COURSE}) {
        bool done = false;
        for (; column < col + 24 && !done; column += 2)
            for (int32_t start = row + 12; start > row - 4 && !done; --start)
                done = Build(*layer, kind, column, start, kind == JUMP_KIND_JUMP ? 16 : 10);
        built += done ? 1 : 0;
        column += 4;
    }
    EXPECT_EQ(built, 3);
    m_World->RefreshCamera();
    Frames(3);
    if (const char* shot = std::getenv("VALMORA_JUMP_SHOT"))
        GetRasterizer()->SaveScreenshot(shot);
    const std::vector<uint16_t> after = Grab();
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    EXPECT_GT(changed, before.size() / 100) << "the levelled blocks and the pipe's channel show in the view";
    m_World->UnloadLogicLayer();
    Frames(1);
}

} // namespace
