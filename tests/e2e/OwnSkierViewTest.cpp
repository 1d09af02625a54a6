// The player's own skier in a default level through the real start-up, heads-up display and frame loop: the explore
// button puts a skier into the hand, a click on the snow drops it into the follow view, the arrow keys ski it down the
// mountain with the camera behind it, and the space bar ends the run.
#include "people/Skier.h"
#include "tests/e2e/GameFolderView.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/FogSettingsDialog.h"
#include "ui/screens/LevelHud.h"
#include "ui/screens/NavigationBar.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/SkiObserverCam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class OwnSkierViewTest : public e2e::TGameFolderViewTest
{
protected:
    void SetUp() override
    {
        e2e::TGameFolderViewTest::SetUp();
        RegisterLevelScreens();
    }
    void TearDown() override
    {
        CResortModel::LevelScreens().createHud = nullptr;
        e2e::TGameFolderViewTest::TearDown();
    }
    CNavigationBar* Bar() const
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* bar = dynamic_cast<CNavigationBar*>(layer))
                return bar;
        return nullptr;
    }
    void Click(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(1);
        PlatformInjectMouseButton(0, true);
        Frames(1);
        PlatformInjectMouseButton(0, false);
        Frames(1);
    }
    void Hold(int vk, int frames)
    {
        PlatformInjectKey(vk, true);
        Frames(frames);
        PlatformInjectKey(vk, false);
        Frames(1);
    }
    static size_t Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
    {
        size_t n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    }
};

TEST_F(OwnSkierViewTest, ExploreDropsTheOwnSkierAndTheArrowKeysSkiItDownhillWithTheCameraBehind)
{
    UseD3DRasterizer();
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    Frames(3);
    CNavigationBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    auto* explore = dynamic_cast<CUIButton*>(bar->m_UIManager->Find(NAV_EXPLORE));
    ASSERT_NE(explore, nullptr) << "the bar has the explore button";
    // The button's middle, found by its own hit test in the bar's strip.
    int32_t bx = -1, by = -1;
    for (int32_t y = 0; y < 60 && bx < 0; y += 2)
        for (int32_t x = 500; x < 640 && bx < 0; x += 2)
            if (explore->HitTest(x, y) && explore->HitTest(x + 8, y + 8)) {
                bx = x + 4;
                by = y + 4;
            }
    ASSERT_GE(bx, 0);
    Click(bx, by);
    auto* own = dynamic_cast<CSkier*>(layer->GetHeldElement());
    ASSERT_NE(own, nullptr) << "the explore button puts a skier into the hand";
    EXPECT_TRUE(own->m_PlayerGuest);
    const int32_t id = own->GetElementId();
    // Carried over the view (the held skier stands on the cell under the pointer) to the steepest open snow it
    // shows, and dropped there.
    int32_t bestX = -1, bestY = -1;
    float steepest = 1.0f;
    for (int32_t y = 120; y < 400; y += 20)
        for (int32_t x = 60; x < 440; x += 20) {
            PlatformInjectMouseMove(x, y);
            Frames(1);
            TVector3 normal(0, 0, 1);
            layer->GetHeightAt(own->m_Position.x, own->m_Position.y, &normal, false);
            normal.Normalize();
            // Away from the map's edges, so that the run has room.
            const float room = 150.0f;
            const float maxX = GRID_ORIGIN + static_cast<float>(layer->GetColumns()) * layer->GetCellSize() - room;
            const float maxY = GRID_ORIGIN + static_cast<float>(layer->GetRows()) * layer->GetCellSize() - room;
            const bool inside = own->m_Position.x > GRID_ORIGIN + room && own->m_Position.y > GRID_ORIGIN + room &&
                                own->m_Position.x < maxX && own->m_Position.y < maxY;
            // Not under a window (the minimap's lies over the view's lower right).
            if (own->m_CanDrop && inside && !m_World->m_MouseOverUI && normal.z < steepest) {
                steepest = normal.z;
                bestX = x;
                bestY = y;
            }
        }
    ASSERT_LT(steepest, 0.995f) << "the view shows open snow on a slope";
    PlatformInjectMouseMove(bestX, bestY);
    Frames(1);
    {
        int32_t w = 0;
        const std::vector<uint16_t> held = Grab(w);
        Dump(held, w, "own_skier_in_the_hand");
    }
    PlatformInjectMouseButton(0, true);
    Frames(1);
    PlatformInjectMouseButton(0, false);
    Frames(1);
    // The follow view first asks how much fog to draw: the player takes none.
    CFogSettingsDialog* fogChoice = CFogSettingsDialog::GetOpen();
    ASSERT_NE(fogChoice, nullptr) << "the drop asks for the follow view, which offers its fog choice";
    auto* noFog = dynamic_cast<CUIButton*>(fogChoice->m_UIManager->Find(FOG_CHOICE_NONE));
    ASSERT_NE(noFog, nullptr);
    int32_t fogX = -1, fogY = -1;
    for (int32_t py = 0; py < 480 && fogX < 0; py += 2)
        for (int32_t px = 0; px < 640; px += 2)
            if (noFog->HitTest(px, py)) {
                fogX = px + 8;
                fogY = py + 8;
                break;
            }
    ASSERT_GE(fogX, 0);
    PlatformInjectMouseMove(fogX, fogY);
    Frames(1);
    PlatformInjectMouseButton(0, true);
    Frames(1);
    PlatformInjectMouseButton(0, false);
    Frames(1);
    const bool dropped = m_World->IsPerspectiveView();
    ASSERT_TRUE(dropped) << "a click on the snow drops the skier into the follow view";
    ASSERT_EQ(layer->GetHeldElement(), nullptr);
    EXPECT_EQ(layer->Play().GetControlledGuest(), id);
    Frames(2);
    own = layer->FindAnySkier(id);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_UNDER_USER_CONTROL);
    EXPECT_EQ(m_World->GetCurrentCameraIndex(), CAMERA_FOLLOW);
    // The bar gives way to the hints of the keys.
    EXPECT_TRUE(bar->m_ButtonsHidden);
    ASSERT_NE(bar->m_SpaceBar, nullptr);
    ASSERT_NE(bar->m_OwnSkierKeys, nullptr);
    EXPECT_TRUE(bar->m_SpaceBar->m_Visible);
    EXPECT_TRUE(bar->m_OwnSkierKeys->m_Visible);

    // The skis turned down the fall line with Left and Right, as a player would; then Up held for three seconds
    // skates on down it.
    int32_t turning = 0;
    for (; turning < 150; ++turning) {
        TVector3 normal(0, 0, 1);
        layer->GetHeightAt(own->m_Position.x, own->m_Position.y, &normal, false);
        TVector3 downhill(normal.x, normal.y, 0.0f);
        TVector3 facing = own->GetFacing();
        facing.z = 0.0f;
        if (!downhill.Normalize() || !facing.Normalize() || Dot(facing, downhill) > 0.95f)
            break;
        const int key = Cross(facing, downhill).z > 0.0f ? VK_LEFT : VK_RIGHT;
        PlatformInjectKey(key, true);
        Frames(1);
        PlatformInjectKey(key, false);
        own = layer->FindAnySkier(id);
        ASSERT_NE(own, nullptr);
    }
    ASSERT_LT(turning, 150) << "the arrows turn the skier down the fall line";
    Frames(1);
    const TVector3 skierStart = own->m_Position;
    const TVector3 cameraStart = m_World->GetCurrentCamera()->GetView()->m_Frame.m_Position;
    int32_t width = 0;
    const std::vector<uint16_t> before = Grab(width);
    Dump(before, width, "own_skier_start");
    PlatformInjectKey(VK_UP, true);
    Frames(90);
    own = layer->FindAnySkier(id);
    ASSERT_NE(own, nullptr);
    const TVector3 skierEnd = own->m_Position;
    const TVector3 cameraEnd = m_World->GetCurrentCamera()->GetView()->m_Frame.m_Position;
    const std::vector<uint16_t> after = Grab(width);
    Dump(after, width, "own_skier_after_3s");
    PlatformInjectKey(VK_UP, false);
    Frames(1);
    printf("own skier: %.1f units travelled, %.1f down; camera %.1f units, %.1f down\n",
           (skierEnd - skierStart).Length(), skierStart.z - skierEnd.z, (cameraEnd - cameraStart).Length(),
           cameraStart.z - cameraEnd.z);
    EXPECT_GT((skierEnd - skierStart).Length(), 10.0f);
    EXPECT_GT(skierStart.z - skierEnd.z, 1.0f) << "the skier went downhill";
    EXPECT_GT(cameraStart.z - cameraEnd.z, 1.0f) << "and the view with it";
    // The camera stays close behind and above the skier, looking at it.
    EXPECT_LT((cameraEnd - skierEnd).Length(), 12.0f);
    EXPECT_GT(cameraEnd.z, skierEnd.z);
    const TVector3 look = m_World->GetCurrentCamera()->GetView()->m_Frame.m_XAxis;
    TVector3 toSkier = skierEnd - cameraEnd;
    ASSERT_TRUE(toSkier.Normalize());
    EXPECT_GT(Dot(look, toSkier), 0.9f);
    // The picture moved with the run, and the ground fills much of it.
    EXPECT_GT(Differing(before, after), after.size() / 10);

    // Left and Right turn the run.
    const TVector3 heading = own->GetFacing();
    Hold(VK_LEFT, 20);
    own = layer->FindAnySkier(id);
    ASSERT_NE(own, nullptr);
    EXPECT_GT(Cross(heading, own->GetFacing()).z, 0.05f) << "Left turns counter-clockwise seen from above";

    // The space bar ends the run and the skier with it.
    Hold(VK_SPACE, 2);
    Frames(2);
    EXPECT_FALSE(m_World->IsPerspectiveView());
    EXPECT_EQ(layer->Play().GetControlledGuest(), 0);
    EXPECT_EQ(layer->FindAnySkier(id), nullptr);
    EXPECT_FALSE(bar->m_ButtonsHidden);
    EXPECT_FALSE(bar->m_OwnSkierKeys->m_Visible);
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

} // namespace
