// The widget gallery: two dialogs (a ten-item scroll list, a digits-only field), a tab dialog with three tabs and an
// extending menu in a ski world, driven by scripted input through the platform layer and the real input manager,
// and drawn into a 640 x 480 16-bit frame compared with reference pictures.
#include "core/InputMan.h"
#include "hub/GlobalArt.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/SurfaceInfo.h"
#include "tests/ui/UITestUtil.h"
#include "tests/world/BareLayer.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVertScrollBar.h"
#include "ui/ski/UIExtendingMenu.h"
#include "ui/ski/UITabDialog.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The gallery's own tray art, in the house style: an eight-frame menu button (states, then the five opening
// steps) and three item buttons.
const char* const TRAY_PACK = R"(
button menu_state 36 36 "Build" 10
image menu_step 36 36
  gradient 1 1 34 34 #F7B865 #C7771A
  outline 0 0 36 36 #0C1624
  text 4 11 10 bold #0C1624 "Build"
end
sprite menu
  frame menu_state_0
  frame menu_state_1
  frame menu_state_2
  frame menu_state_0
  frame menu_step
  frame menu_step
  frame menu_step
  frame menu_step
end
button lift 38 36 "Lift" 10
button shop 38 36 "Shop" 10
button tree 38 36 "Tree" 10
)";

class CGalleryTray : public CUIExtendingMenu
{
public:
    CGalleryTray(CSpriteSet* pack, int32_t x, int32_t y)
        : CUIExtendingMenu(x, y, pack->CreateSprite("menu"), "Build", EXTEND_RIGHT, nullptr, 50, -1, nullptr, 0, 0, 0),
          m_Pack(pack)
    {
        BuildTray();
    }
    void BuildTray() override
    {
        m_Items.clear();
        int32_t id = 51;
        for (const char* name : {"lift", "shop", "tree"})
            m_Items.push_back(new CUIButton(id++, m_Pack->CreateSprite(name), 0, 0));
        m_ItemTotal = 3;
        m_ItemsOut = 0;
        m_Distance2 = 41;
        m_Distance3 = 0;
    }
    void Update(float ms) override
    {
        if (m_Closed) {
            BuildTray();
            m_Closed = 0;
        }
        CUIExtendingMenu::Update(ms);
    }
    CSpriteSet* m_Pack;
};

// The heads-up layer that carries the menu.
class CGalleryBar : public CUISkiActionLayer
{
public:
    CGalleryBar()
    {
        m_SpriteSet->LoadFromMemory(CompilePack(TRAY_PACK));
        m_Tray = new CGalleryTray(m_SpriteSet, 10, 444);
        m_UIManager->Add(m_Tray);
    }
    CGalleryTray* m_Tray = nullptr;
};

class CListDialog : public CUIDialog
{
public:
    explicit CListDialog(CTrueTypeFont* font)
    {
        LoadChrome(nullptr);
        SetRect(0, 0, 300, 0);
        Place(PLACE_CASCADE, PLACE_CASCADE);
        SetTitle("Guests", nullptr, nullptr);
        m_List = new CUIScrollListBox(4, font, m_ChromePack->CreateSprite("highlight"), 12, 30, 251, 30 + 16 * 6 + 5,
                                      16 - font->GetLineHeight(), m_ChromePack, 262, 30);
        const char* names[] = {"Ada Frost", "Bo Lindqvist", "Cleo Ridge", "Dag Snow",   "Eli Pine",
                               "Fay Alder", "Gus Moraine",  "Hal Crest",  "Ida Powder", "Jo Cornice"};
        for (const char* name : names)
            m_List->AddString(name);
        m_UIManager->Add(m_List);
    }
    CUIScrollListBox* m_List = nullptr;
};

class CFieldDialog : public CUIDialog
{
public:
    CFieldDialog(CTrueTypeFont* font, CSpriteAnim* caret)
    {
        LoadChrome(nullptr);
        SetRect(0, 0, 300, 0);
        Place(PLACE_CASCADE, PLACE_CASCADE);
        SetTitle("Ticket price", nullptr, nullptr);
        m_Field = new CUITextField(5, font, caret, 20, 60, 279, 60 + font->GetLineHeight() + 2);
        m_Field->m_Enabled = 1;
        m_Field->m_DigitsOnly = 1;
        m_Field->m_MaxLineLength = 6;
        m_Field->m_SubmitOnReturn = 1;
        m_UIManager->Add(m_Field);
    }
    CUITextField* m_Field = nullptr;
};

class CStatsDialog : public CUITabDialog
{
public:
    explicit CStatsDialog(CSkiWorld* world) : m_World(world)
    {
        LoadTabChrome(nullptr);
        SetRect(0, 0, 320, 0);
        Place(PLACE_END, PLACE_START);
    }
    void OnAdded(bool announce) override
    {
        CUITabDialog::OnAdded(announce);
        for (int32_t k = 0; k < 3; ++k)
            AddTab(8 + 78 * k, 24, "page", ("tab" + std::to_string(k + 1)).c_str());
        SetTitle("Resort", nullptr, nullptr);
        auto* graph = new PointGraph(20, 60, 300, 160);
        const int32_t cash[] = {10, 40, 35, 70, 90, 60, 95};
        for (int32_t i = 0; i < 7; ++i)
            graph->AddPoint(i * 40, cash[i]);
        GetPage(0)->Add(graph);
        m_Bar = new ScaledStatsBar(20, 190);
        m_Bar->m_Value = 0.6f;
        GetPage(0)->Add(m_Bar);
        auto* chart = new StringChart(m_World->GetStyleFont(10), 16, 56, 300, 200, 16, 90);
        chart->SetSize(2, 2, 0, 0);
        chart->SetColumnHeader("Week 01", 0);
        chart->SetColumnHeader("Week 02", 1);
        chart->SetRowHeader("Lifts", 0);
        chart->SetRowHeader("Food", 1);
        chart->SetCell(0, 0, -1250.0);
        chart->SetCell(0, 1, 480.0);
        chart->SetCell(1, 0, 1234567.0);
        chart->SetCell(1, 1, 0.0);
        GetPage(1)->Add(chart);
        m_Ticker = new CUITicker(7, m_World->GetStyleFont(10), "Weather station predicts fresh snow", 16, 80, 300, 100);
        GetPage(2)->Add(m_Ticker);
        SelectTab(0);
    }
    CSkiWorld* m_World;
    ScaledStatsBar* m_Bar = nullptr;
    CUITicker* m_Ticker = nullptr;
};

class WidgetGalleryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDir = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(VALMORA_UI_TEST_GAME_DIR));
        PlatformResetInputState();
        PlatformSetClock(&m_Clock);
        m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
        m_Input.Init(nullptr, nullptr);
        m_World->SetInputMan(&m_Input);
        m_Bare = std::make_unique<CBareLayer>(*m_World, true);
        m_Logic = &m_Bare->Model();
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
        m_Art.Load();
        MoveTo(600, 470);
        Tick();
    }
    void TearDown() override
    {
        m_Bare.reset();
        m_Logic = nullptr;
        m_World.reset();
        m_Input.Shutdown();
        CUIDialog::SetDragRegion(0, 0, 0, 0);
        PlatformSetClock(nullptr);
        PlatformResetInputState();
        SetCurrentDir(m_SavedDir);
    }
    static void Pump()
    {
        TWindowMessage m;
        while (PlatformPeekMessage(m, true)) {
        }
    }
    void Tick(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            Pump();
            m_Clock.Advance(33);
            m_World->Tick(0.033f);
        }
    }
    void MoveTo(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Tick();
    }
    void Press(bool down)
    {
        PlatformInjectMouseButton(0, down);
        Tick();
    }
    void ClickAt(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        Press(true);
        Press(false);
        Tick();
    }
    void Key(int vk)
    {
        PlatformInjectKey(vk, true);
        PlatformInjectKey(vk, false);
        Tick();
    }
    TTestSurface Frame()
    {
        TTestSurface target(640, 480, 16, 0x0862);
        SurfaceInfo info;
        info.pixels = target.pixels.data();
        info.width = 640;
        info.height = 480;
        info.pitch = 1280;
        info.bytesPerPixel = 2;
        info.greenMask = 0x7E0;
        SurfaceInfo* view = &info;
        for (CGameActionLayer* layer : m_World->GetLayers())
            layer->Draw(nullptr, &view);
        return target;
    }
    int32_t LayerIndex(const CGameActionLayer* layer) const
    {
        const auto& layers = m_World->GetLayers();
        return static_cast<int32_t>(std::find(layers.begin(), layers.end(), layer) - layers.begin());
    }

    // The frame is 5-6-5 from the start, so every pack is converted once, as in the game's menus.
    CScopedDisplayFormat m_Format{16};
    std::string m_SavedDir;
    CFakeClock m_Clock;
    std::unique_ptr<CSkiWorld> m_World;
    CInputMan m_Input;
    std::unique_ptr<CBareLayer> m_Bare;
    CResortModel* m_Logic = nullptr;
    CGlobalArt m_Art;
};

} // namespace

TEST_F(WidgetGalleryTest, ScriptedInputDrivesEveryWidget)
{
    CTrueTypeFont* font = m_World->GetStyleFont(10);
    ASSERT_NE(font, nullptr);
    auto* bar = new CGalleryBar();
    auto* stats = new CStatsDialog(m_World.get());
    auto* guests = new CListDialog(font);
    auto* price = new CFieldDialog(font, m_Art.GetItem(0));
    for (CGameActionLayer* layer : std::initializer_list<CGameActionLayer*>{bar, stats, guests, price})
        m_World->AddLayer(layer);
    EXPECT_EQ(guests->m_Left, 0);
    EXPECT_EQ(guests->m_Top, 40);
    EXPECT_EQ(price->m_Left, 30) << "cascaded";
    EXPECT_EQ(price->m_Top, 70);
    EXPECT_EQ(stats->m_Left, 639 - 320 - 1);
    Tick(3);
    CompareWithReference(Frame(), "gallery_start.tga");

    // The price field: a click focuses it; digits only, at most six; Return submits.
    ClickAt(price->m_Left + 40, price->m_Top + 62);
    ASSERT_EQ(price->m_Field->m_State, StateActive);
    for (int vk : {int('1'), int('2'), int('A'), VK_SPACE, int('3'), int('4'), int('5'), int('6'), int('7'), int('8')})
        Key(vk);
    EXPECT_EQ(price->m_Field->GetSelectedLine(), "123456");
    Key(VK_BACK);
    Key(VK_DELETE); // at the end of the line: nothing after the cursor
    EXPECT_EQ(price->m_Field->GetSelectedLine(), "12345");
    Key(VK_RETURN);
    EXPECT_EQ(price->m_Field->m_State, StateSubmitted);

    // The guest list under the price dialog: a click on it brings it to the front.
    ClickAt(guests->m_Left + 20, guests->m_Top + 140);
    EXPECT_GT(LayerIndex(guests), LayerIndex(price));
    // Four clicks on its down arrow show items 4 to 9; a click on the top row selects item 4.
    CUIVertScrollBar* vbar = guests->m_List->GetVertBar();
    ASSERT_TRUE(vbar->IsBuilt());
    const int32_t arrowX = guests->m_Left + 262 + 4;
    const int32_t arrowY = guests->m_Top + 30 + vbar->m_StartSize + vbar->m_TrackLength + 4;
    for (int i = 0; i < 4; ++i)
        ClickAt(arrowX, arrowY);
    EXPECT_EQ(guests->m_List->m_FirstItem, 4);
    ClickAt(guests->m_Left + 40, guests->m_Top + 30 + 4);
    EXPECT_EQ(guests->m_List->GetSelection(), 4);
    EXPECT_EQ(guests->m_List->GetSelectedText(), "Eli Pine\n");

    // Dragging the guest dialog's title bar moves it with the pointer; the release ends the drag.
    MoveTo(guests->m_Left + 100, guests->m_Top + 8);
    Press(true);
    MoveTo(guests->m_Left + 100 + 15, guests->m_Top + 8 + 10);
    MoveTo(120, 218);
    Press(false);
    EXPECT_FALSE(guests->IsDragging());
    EXPECT_EQ(guests->m_Left, 20);
    EXPECT_EQ(guests->m_Top, 210);
    MoveTo(300, 300);
    EXPECT_EQ(guests->m_Left, 20) << "no drag after the release";

    // The third tab of the statistics dialog.
    ClickAt(stats->m_Left + 8 + 78 * 2 + 20, stats->m_Top + 30);
    EXPECT_EQ(stats->GetCurrentTab(), 2);
    stats->m_Ticker->m_ScrollOffset = 40;

    // The extending menu slides its three items out to the right.
    ClickAt(bar->m_Tray->m_X + 10, bar->m_Tray->m_Y + 10);
    Tick(4);
    ASSERT_TRUE(bar->m_Tray->IsOpen());
    EXPECT_EQ(m_Logic->Play().GetOpenTrays(), 1);
    const auto& items = bar->m_Tray->GetTray()->GetChildren();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(dynamic_cast<CUIButton*>(items[0])->m_X, 10 + 123);
    EXPECT_EQ(dynamic_cast<CUIButton*>(items[2])->m_X, 10 + 41);
    MoveTo(10 + 82 + 10, 444 + 10); // hover the second item
    CompareWithReference(Frame(), "gallery_open.tga");

    // The close button of the price dialog (left of the statistics dialog, which came to the front) removes it at
    // the next tick.
    ClickAt(price->m_Left + 300 - 14, price->m_Top + 8);
    Tick();
    EXPECT_EQ(LayerIndex(price), static_cast<int32_t>(m_World->GetLayers().size())) << "gone";
    // And the menu closes again on a second click.
    ClickAt(bar->m_Tray->m_X + 10, bar->m_Tray->m_Y + 10);
    Tick(5);
    EXPECT_EQ(bar->m_Tray->GetStep(), 0);
    EXPECT_EQ(m_Logic->Play().GetOpenTrays(), 0);

    // A click shorter than a tick (press and release between two ticks) still selects the first tab.
    MoveTo(stats->m_Left + 8 + 20, stats->m_Top + 30);
    PlatformInjectMouseButton(0, true);
    PlatformInjectMouseButton(0, false);
    Tick(2);
    EXPECT_EQ(stats->GetCurrentTab(), 0);
}
