// A default level at night through the real start-up and frame loop: the terrain and a lodge with its lamps stay
// readable, and the minimap follows the light of the day after a change made at night.
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "terrain/QuadBucket.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/ResortStats.h"

#include "play/CorvaneLayer.h"
#include "tests/e2e/FrameReference.h"
#include "tests/e2e/GameFolderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class NightViewTest : public e2e::TGameFolderViewTest
{
protected:
    void EndLevel()
    {
        m_World->UnloadLogicLayer();
        m_World->InsertLayerAtBottom(new CSplashScreenLogic());
        Frames(1);
    }
};

TEST_F(NightViewTest, ALitLodgeAndTheMountainStayReadableAtNight)
{
    StartPlayLevel("Gentle Valley.lev");
    CCorvaneLayer* layer = StartedLayer();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    layer->SetRequireBuildings(false);
    const int32_t middle = layer->GetColumns() / 2;
    const float x = static_cast<float>(middle) * CELL_SIZE, y = static_cast<float>(middle) * CELL_SIZE;
    auto lodge = std::make_unique<CStructure>();
    ASSERT_TRUE(lodge->InitFromDefinition(layer, STRUCTURE_LODGING, 0, x, y));
    lodge->PlaceAt(layer, x, y);
    lodge->UpdatePlacement(layer);
    ASSERT_TRUE(lodge->Commit(layer));
    CStructure* built = lodge.release();
    // The scene is the subject here, not the lodge's dialog that building opened.
    built->CloseInfoDialog();
    ASSERT_FALSE(built->m_Lights.empty()) << "the lodge's night look carries its lamps";
    m_World->MoveCameraToGround(GRID_ORIGIN + x, GRID_ORIGIN + y);
    m_World->RefreshCamera();
    Frames(3);
    const std::vector<uint16_t> day = Grab();

    RunUntilPhase(*layer, DAY_PHASE_NIGHT);
    m_World->InvalidateViewCache();
    Frames(3);
    int32_t width = 0;
    const std::vector<uint16_t> night = Grab(width);
    Dump(day, width, "night_lodge_day");
    Dump(night, width, "night_lodge_night");
    // Darker than the day, but far from black: a third of the day's brightness at least.
    EXPECT_LT(MeanBrightness(night), MeanBrightness(day));
    EXPECT_GT(MeanBrightness(night), MeanBrightness(day) / 3.0) << MeanBrightness(night) << " " << MeanBrightness(day);
    // The lamps light the cells they reach above the plain night ground.
    const auto cornerSum = [](const CQuadBucket& cell) {
        uint32_t sum = 0;
        for (const TCornerColour& corner : cell.m_Corners)
            sum += (corner.diffuse & 0xFF) + ((corner.diffuse >> 8) & 0xFF) + ((corner.diffuse >> 16) & 0xFF);
        return sum;
    };
    uint32_t brightestLit = 0;
    for (const CQuadBucket& cell : layer->Cells())
        if (!cell.m_Lights.empty())
            brightestLit = std::max(brightestLit, cornerSum(cell));
    const CQuadBucket* plain = layer->GetCellChecked(middle - 20, middle - 20);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->m_Lights.empty());
    EXPECT_GT(brightestLit, cornerSum(*plain) + 40);
    e2e::CompareFrame("night_lodge");
    EndLevel();
}

// The minimap's colours are the cells' light: a picture redrawn at night, as a terrain edit redraws it, gives way to
// the day's colours when the day comes.
TEST_F(NightViewTest, TheMinimapTakesTheDaysLightBackAfterAChangeMadeAtNight)
{
    StartPlayLevel("Gentle Valley.lev");
    CCorvaneLayer* layer = StartedLayer();
    ASSERT_NE(layer, nullptr);
    Frames(2);
    CMiniMapWindow* map = CMiniMapWindow::GetCurrent();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(CSkiLogicLayer::LevelScreens().redrawMinimap, nullptr);
    const std::vector<uint16_t> day = map->m_Display;

    RunUntilPhase(*layer, DAY_PHASE_NIGHT);
    // The redraw that follows a cell change (the terrain tools, a placed object).
    CSkiLogicLayer::LevelScreens().redrawMinimap(*layer);
    const std::vector<uint16_t> night = map->m_Display;
    ASSERT_NE(night, day) << "the night picture is darker";

    for (int32_t phase : {DAY_PHASE_DAWN, DAY_PHASE_DAY}) {
        RunUntilPhase(*layer, phase);
        Frames(1);
    }
    const std::vector<uint16_t> shown = map->m_Display;
    map->RedrawMap();
    EXPECT_EQ(shown, map->m_Display) << "the picture shown is the one the day's light gives";
    EXPECT_NE(shown, night);
    EndLevel();
}

} // namespace
