// The terrain tools driven through the real frame loop with scripted mouse input: a peak dragged up in a running
// resort (pointer shapes on the way), trees cleared for the price shown, and the map editor's path painter and
// scenery objects, which cost nothing there.
#include "core/Settings.h"
#include "hub/MouseCursor.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "play/CorvaneLayer.h"
#include "play/SkiEditLayer.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "tests/e2e/FrameReference.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

int g_Token = 1;

class TerrainToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([](const char*) {});
        PlatformSetClock(&m_Clock);
        m_SavedDir = GetCurrentDir();
        // The cursor art and the tables are read from the game folder, as the game does.
        ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        ASSERT_TRUE(windowed.Save());
        ASSERT_TRUE(RegisterMainWindowClass(&g_Token));
        ASSERT_TRUE(CreateMainWindow(&g_Token, 1));
        Frames(1);
        m_World = dynamic_cast<CSkiWorld*>(GetGameWorld());
        ASSERT_NE(m_World, nullptr);
        CSkiLogicLayer::LevelScreens().createHud = nullptr;
        PlatformInjectMouseMove(320, 240);
        Frames(1);
    }
    void TearDown() override
    {
        if (m_World && m_World->GetLogicLayer()) {
            m_World->UnloadLogicLayer();
            m_World->InsertLayerAtBottom(new CSplashScreenLogic());
            Frames(1);
        }
        GameShutdown();
        PlatformDestroyWindow();
        PlatformResetInputState();
        PlatformSetClock(nullptr);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
        SetCurrentDir(m_SavedDir);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_Clock.Advance(TICK_MS);
            ASSERT_EQ(RunFrame(), 1);
        }
    }
    void MoveTo(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(1);
    }
    void Button(bool down)
    {
        PlatformInjectMouseButton(0, down);
        Frames(1);
    }
    int32_t CursorShape() const
    {
        CMouseCursor* cursor = m_World->GetMouseCursor();
        return cursor && cursor->GetSprite() ? cursor->GetSprite()->m_FrameIndex : -1;
    }
    // The screen point of a vertex of the overhead view as drawn (the last projection moved by the view's shift).
    void VertexOnScreen(CSkiLogicLayer& layer, int32_t column, int32_t row, int32_t& x, int32_t& y) const
    {
        column = std::clamp(column, 0, layer.GetVertexColumns() - 1);
        row = std::clamp(row, 0, layer.GetVertexRows() - 1);
        const CTerrainVertex& v = layer.GetVertex(column, row);
        double sx = 0.0, sy = 0.0;
        layer.OverheadScreenShift(sx, sy);
        x = static_cast<int32_t>(std::lround(v.m_ScreenX + sx));
        y = static_cast<int32_t>(std::lround(v.m_ScreenY + sy));
    }
    // The front end's menus go as a level starts from them (they would claim the pointer for the interface).
    void DropMenus(CSkiLogicLayer* layer)
    {
        for (CGameActionLayer* other : m_World->GetLayers())
            if (other != layer)
                other->MarkDeleted();
        Frames(1);
    }
    // The view over the middle of the map, so that the strokes stay clear of the scrolling edges.
    void LookAtMiddle(CSkiLogicLayer& layer)
    {
        const float middle = 1000.0f + 5.0f * static_cast<float>(layer.GetColumns());
        m_World->MoveCameraToGround(middle, middle);
        Frames(2);
    }
    // The vertex nearest the middle of the view, at least ten vertices inside the map (the rim is off limits).
    void MiddleVertex(CSkiLogicLayer& layer, int32_t& column, int32_t& row) const
    {
        double best = 1e30;
        for (int32_t r = 10; r < layer.GetVertexRows() - 10; ++r)
            for (int32_t c = 10; c < layer.GetVertexColumns() - 10; ++c) {
                int32_t x, y;
                VertexOnScreen(layer, c, r, x, y);
                const double d = std::hypot(x - 320.0, y - 240.0);
                if (d < best) {
                    best = d;
                    column = c;
                    row = r;
                }
            }
    }

    CFakeClock m_Clock;
    CSkiWorld* m_World = nullptr;
    std::string m_SavedDir;
};

TEST_F(TerrainToolsTest, APeakIsDraggedUpWithTheMouseInARunningResort)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    DropMenus(layer);
    Frames(2);
    layer->GetStats()->m_Cash = 100000.0;
    layer->SetMode(MODE_TERRAIN);
    layer->SetTerrainTool(2);
    LookAtMiddle(*layer);
    int32_t mc = 0, mr = 0;
    MiddleVertex(*layer, mc, mr);
    int32_t x0, y0, x1, y1;
    VertexOnScreen(*layer, mc - 3, mr - 3, x0, y0);
    VertexOnScreen(*layer, mc + 3, mr + 3, x1, y1);

    // The ground in the middle of the stroke, as drawn: its mean colour before and after the selection.
    const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    auto groundAt = [&](int32_t& red, int32_t& green) {
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> rgb = e2e::GrabRgb(width, height);
        ASSERT_FALSE(rgb.empty());
        red = green = 0;
        int32_t n = 0;
        for (int32_t y = cy - 4; y <= cy + 4; ++y)
            for (int32_t x = cx - 4; x <= cx + 4; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
                    red += static_cast<int32_t>(p >> 16 & 255);
                    green += static_cast<int32_t>(p >> 8 & 255);
                    ++n;
                }
        ASSERT_GT(n, 0);
        red /= n;
        green /= n;
    };
    int32_t plainRed = 0, plainGreen = 0;
    MoveTo(x1 + 40, y1 + 40); // the pointer away from the patch looked at
    groundAt(plainRed, plainGreen);

    // Drag out the selection: the selecting pointer while the button is held.
    MoveTo(x0, y0);
    EXPECT_EQ(CursorShape(), 1);
    Button(true);
    EXPECT_EQ(layer->Play().GetSelectionState(), 1);
    for (int i = 1; i <= 6; ++i)
        MoveTo(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
    Frames(4);
    EXPECT_EQ(CursorShape(), 8);
    Button(false);
    Frames(1);
    ASSERT_EQ(layer->Play().GetSelectionState(), 2);
    ASSERT_GE(layer->GetSelection().size(), 16u);
    // The selection shows: free cells under a translucent green, so the snow there turns green.
    Frames(1);
    int32_t litRed = 0, litGreen = 0;
    groundAt(litRed, litGreen);
    EXPECT_LT(litRed, plainRed - 40) << "before " << plainRed << "," << plainGreen;
    EXPECT_GT(litGreen - litRed, plainGreen - plainRed + 40) << "before " << plainRed << "," << plainGreen;

    // Grab the selection at a corner of its middle and pull up 40 pixels: +10 at the grabbed vertex.
    int32_t gx, gy;
    VertexOnScreen(*layer, mc, mr, gx, gy);
    MoveTo(gx, gy);
    Button(true);
    ASSERT_EQ(layer->Play().GetSelectionState(), 3);
    const int32_t pc = layer->Play().GetPickColumn(), pr = layer->Play().GetPickRow();
    EXPECT_LE(std::abs(pc - mc), 1);
    EXPECT_LE(std::abs(pr - mr), 1);
    const double before = layer->Height(pc, pr);
    for (int i = 1; i <= 4; ++i)
        MoveTo(gx, gy - 10 * i);
    EXPECT_EQ(CursorShape(), 9);
    EXPECT_NEAR(layer->Height(pc, pr), before + 10.0, 1e-6);
    EXPECT_FLOAT_EQ(layer->GetVertex(pc, pr).m_Position.z, static_cast<float>(layer->Height(pc, pr) + 1000.0));
    Button(false);
    EXPECT_EQ(layer->Play().GetSelectionState(), 2);
    EXPECT_EQ(layer->GetStats()->m_Cash, 100000.0) << "height tools are free";

    // The right button puts the tool away.
    PlatformInjectMouseButton(1, true);
    Frames(1);
    PlatformInjectMouseButton(1, false);
    Frames(2);
    EXPECT_TRUE(layer->GetSelection().empty());
    UseSoftwareRasterizer();
}

TEST_F(TerrainToolsTest, ClearingTreesShowsAndChargesTenATree)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    DropMenus(layer);
    Frames(2);
    LookAtMiddle(*layer);
    int32_t mc = 0, mr = 0;
    MiddleVertex(*layer, mc, mr);
    // Plant a known block of trees under the middle of the view.
    for (int32_t r = mr - 2; r <= mr + 1; ++r)
        for (int32_t c = mc - 2; c <= mc + 1; ++c)
            layer->GetCellAt(c, r)->SetTreeKind(3);
    layer->GetStats()->m_Cash = 5000.0;
    layer->SetMode(MODE_TERRAIN);
    layer->SetTerrainTool(5);
    int32_t x0, y0, x1, y1;
    VertexOnScreen(*layer, mc - 4, mr - 4, x0, y0);
    VertexOnScreen(*layer, mc + 4, mr + 4, x1, y1);
    MoveTo(x0, y0);
    Button(true);
    for (int i = 1; i <= 4; ++i)
        MoveTo(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
    Frames(4);
    EXPECT_EQ(CursorShape(), 5);
    int32_t trees = 0;
    for (int32_t index : layer->GetSelection())
        trees += layer->GetCell(index)->HasFlags(CF_TREES);
    {
        int mnc = 9999, mnr = 9999, mxc = -1, mxr = -1;
        for (int32_t index : layer->GetSelection()) {
            auto* c = layer->GetCell(index);
            mnc = std::min(mnc, c->m_Column);
            mxc = std::max(mxc, c->m_Column);
            mnr = std::min(mnr, c->m_Row);
            mxr = std::max(mxr, c->m_Row);
        }
    }
    ASSERT_GE(trees, 16);
    char shown[32];
    std::snprintf(shown, sizeof(shown), "$%d", trees * 10);
    EXPECT_EQ(m_World->GetHelpText(), shown);
    Button(false);
    Frames(2);
    EXPECT_EQ(layer->Play().GetSelectionState(), 0);
    EXPECT_EQ(layer->GetStats()->m_Cash, 5000.0 - trees * 10);
    for (int32_t r = mr - 2; r <= mr + 1; ++r)
        for (int32_t c = mc - 2; c <= mc + 1; ++c)
            EXPECT_FALSE(layer->GetCellAt(c, r)->HasFlags(CF_TREES)) << c << ", " << r;
    UseSoftwareRasterizer();
}

TEST_F(TerrainToolsTest, TheEditorPaintsPathsAndPlacesObjectsForNothing)
{
    UseD3DRasterizer();
    auto* layer = new CSkiEditLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(layer, false, false, std::string(), 64)) << m_World->GetLevelError();
    DropMenus(layer);
    Frames(2);
    ASSERT_FALSE(SceneryObjectTypes().empty()) << "the editor loads the object types";
    layer->SetMode(MODE_FLUFF);
    layer->SetFluffKind(2);
    layer->SetFluffIndex(2);
    LookAtMiddle(*layer);
    int32_t mc = 0, mr = 0;
    MiddleVertex(*layer, mc, mr);
    int32_t x0, y0, x1, y1;
    VertexOnScreen(*layer, mc - 3, mr, x0, y0);
    VertexOnScreen(*layer, mc + 3, mr, x1, y1);
    MoveTo(x0, y0 + 2);
    Button(true);
    for (int i = 1; i <= 12; ++i)
        MoveTo(x0 + (x1 - x0) * i / 12, y0 + 2 + (y1 - y0) * i / 12);
    Button(false);
    int32_t paths = 0;
    for (int32_t index = 0; index < layer->GetColumns() * layer->GetRows(); ++index)
        if (layer->GetCell(index)->m_PathType == 1)
            ++paths;
    EXPECT_GE(paths, 5) << "a row of path cells under the stroke";

    layer->SetFluffKind(3);
    layer->SetFluffIndex(0);
    int32_t ox, oy;
    VertexOnScreen(*layer, mc - 2, mr - 2, ox, oy);
    MoveTo(ox + 3, oy + 3);
    Button(true);
    Button(false);
    {}
    int32_t objects = 0;
    for (const auto& [id, element] : layer->GetPlacedElements())
        objects += dynamic_cast<CSkiObject*>(element) != nullptr;
    EXPECT_EQ(objects, 1);
    UseSoftwareRasterizer();
}

} // namespace
