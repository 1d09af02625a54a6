// Dialogs (chrome, placement, cascade, dragging, closing, focus), tab dialogs, extending menus, floating labels
// and the cash sign, in a ski world.
#include "hub/GameWorld.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/SurfaceInfo.h"
#include "tests/DebugCapture.h"
#include "tests/ui/UITestUtil.h"
#include "tests/world/BareLayer.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/ski/SkiCashSign.h"
#include "ui/ski/UIExtendingMenu.h"
#include "ui/ski/UITabDialog.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Chrome of a 200 x 100 dialog: a 200 x 20 title bar, a 16 x 16 close button and a 200 x 80 background with
// three frames (one per tab), and an eight-frame menu button with 20 x 20 items.
std::string ChromeSource()
{
    // Each number in a braced list stands for one frame, so the tab gets six frames and the cap a
    // single one.
    return SolidSpriteSource("title_bar", 200, 20, {100, 100, 100}) +
           SolidSpriteSource("close", 16, 16, {100, 100, 100}) +
           SolidSpriteSource("background", 200, 80, {100, 100, 100}) +
           SolidSpriteSource("tab", 40, 16, {100, 100, 100, 100, 100, 100}) +
           SolidSpriteSource("menu", 24, 24, {100, 100, 100, 100, 100, 100, 100, 100}) +
           SolidSpriteSource("item", 20, 20, {100, 100, 100}) + SolidSpriteSource("cap", 8, 20, {100});
}

// The smallest dialog that has chrome. It counts its OnOpen calls, so a test can tell that adding
// it to a world opened it once.
class CTestDialog : public CUIDialog
{
public:
    explicit CTestDialog(CSpriteSet* pack)
    {
        // The chrome has to be loaded before the rectangle is set, because the height comes from
        // the sprites; the bottom of 0 passed below is ignored.
        LoadChrome(pack);
        SetRect(0, 0, 200, 0);
    }
    void OnOpen() override { ++m_Opened; }
    int m_Opened = 0;
};

// A tab dialog that creates its three tabs when it is added to a world. One that is constructed
// but not added therefore has no tabs, which a test below relies on.
class CTestTabDialog : public CUITabDialog
{
public:
    explicit CTestTabDialog(CSpriteSet* pack)
    {
        LoadTabChrome(pack);
        SetRect(0, 0, 200, 0);
    }
    void OnAdded(bool announce) override
    {
        // The base class goes first, then the tabs are added, and a tab is selected last, since
        // selecting an index that has no tab changes nothing.
        CUITabDialog::OnAdded(announce);
        // The tabs sit at x 4, 48 and 92. Each is 40 wide, so there are 4 pixels between
        // neighbours.
        for (int i = 0; i < 3; ++i)
            AddTab(4 + 44 * i, 22, "tab", "tab");
        SelectTab(0);
    }
};

// A tray of three items (or one sub-tray among them) 41 pixels apart, opening to the right.
class CTestTray : public CUIExtendingMenu
{
public:
    CTestTray(CSpriteSet* pack, int32_t x, int32_t y, bool cap, int32_t id = 9, int subTrayAt = -1)
        : CUIExtendingMenu(x, y, pack->CreateSprite("menu"), "tray", EXTEND_RIGHT,
                           cap ? pack->CreateSprite("cap") : nullptr, id, -1, nullptr, 0, 0, 0),
          m_Pack(pack), m_WithCap(cap), m_SubTrayAt(subTrayAt)
    {
        // A virtual call in a constructor runs this class's own version. That works here because
        // m_Pack, m_WithCap and m_SubTrayAt are already set by the initialiser list.
        BuildTray();
    }
    void BuildTray() override
    {
        // Drops the pointers without deleting the items. On a rebuild, closing the tray has
        // already destroyed them.
        m_Items.clear();
        for (int i = 0; i < 3; ++i) {
            // The sub-tray is built with the default of -1 for its own sub-tray, so the nesting
            // ends after one level. It takes the same id that a button in its place would have.
            if (m_SubTrayAt == i)
                m_Items.push_back(new CTestTray(m_Pack, 0, 0, false, 20 + i));
            else
                m_Items.push_back(new CUIButton(20 + i, m_Pack->CreateSprite("item"), 0, 0));
        }
        // The counters start over with each build: three items in total, none of them out yet, and
        // 41 pixels from one item to the next.
        m_ItemTotal = 3;
        m_ItemsOut = 0;
        m_Distance2 = 41;
        m_Distance3 = 0;
        // The cap is made again only if m_Cap is null, so a cap that still exists is not replaced.
        if (m_WithCap && !m_Cap)
            MakeCap(m_Pack->CreateSprite("cap"));
    }
    void Update(float ms) override
    {
        // The rebuild happens before the base update, so the tray has fresh items before it can be
        // opened again. Clearing m_Closed keeps it from being rebuilt on later updates.
        if (m_Closed) {
            BuildTray();
            m_Closed = 0;
        }
        CUIExtendingMenu::Update(ms);
    }
    CSpriteSet* m_Pack;
    bool m_WithCap;
    int m_SubTrayAt = -1;
};

// Gives each test a world with a bare layer, the chrome sprites, a fake clock and a known drag
// region. The clock, the region and the cascade position are shared by the whole process, so they
// are set at the start of each test; the clock and the region are also put back at the end.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the world is built and taken away after the world is destroyed, because
        // the platform is given the address of a member of this fixture.
        PlatformSetClock(&m_Clock);
        m_World = std::make_unique<CSkiWorld>(nullptr, nullptr);
        m_Bare = std::make_unique<CBareLayer>(*m_World, true);
        // Points into the bare layer, so it is valid only as long as m_Bare is; TearDown clears it
        // right after that layer is destroyed.
        m_Layer = &m_Bare->Model();
        ASSERT_TRUE(m_Pack.LoadFromMemory(CompilePack(ChromeSource())));
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        // Without this, the first cascaded dialog would start where an earlier test left off.
        CUIDialog::ResetCascade();
    }
    void TearDown() override
    {
        // The bare layer was built on the world, so it has to go first.
        m_Bare.reset();
        m_Layer = nullptr;
        m_World.reset();
        CUIDialog::SetDragRegion(0, 0, 0, 0);
        PlatformSetClock(nullptr);
    }
    // Sends a press and a release at the same point but no update. Where a widget acts on a click
    // in its Update, the test has to call that itself.
    static void Click(CUIElement& widget, int32_t x, int32_t y)
    {
        widget.OnMouse(x, y, true);
        widget.OnMouse(x, y, false);
    }
    CFakeClock m_Clock;
    std::unique_ptr<CSkiWorld> m_World;
    std::unique_ptr<CBareLayer> m_Bare;
    CResortModel* m_Layer = nullptr;
    CSpriteSet m_Pack;
};

} // namespace

TEST_F(DialogTest, ChromeDecidesTheHeightAndPlacementFollowsTheRegion)
{
    CTestDialog dialog(&m_Pack);
    // The height is the 20 rows of the title bar plus the 80 of the background, whatever bottom is
    // asked for.
    dialog.SetRect(5, 6, 205, 9999);
    EXPECT_EQ(dialog.m_Bottom, 6 + 100) << "SetRect ignores the requested bottom";
    EXPECT_FLOAT_EQ(dialog.m_BackgroundSprite->m_Y, 19.0f) << "the background starts on the title bar's last row";
    // The results equal half of the end positions checked below, rounded down: 438 / 2 = 219 and
    // 339 / 2 = 169. Vertical centring thus counts from y 0, not from the region's top at 40.
    dialog.Place(PLACE_CENTRE, PLACE_CENTRE);
    EXPECT_EQ(dialog.m_Left, 219);
    EXPECT_EQ(dialog.m_Top, 169);
    struct
    {
        // The end positions are 639 - 200 - 1 = 438 and 440 - 100 - 1 = 339. The last case passes
        // values with no placement of their own, and these land at the region's start.
        int32_t h, v, left, top;
    } cases[] = {{PLACE_END, PLACE_BOTTOM, 438, 339}, {PLACE_START, PLACE_START, 0, 40}, {7, 9, 0, 40}};
    for (const auto& c : cases) {
        dialog.Place(c.h, c.v);
        EXPECT_EQ(dialog.m_Left, c.left) << c.h;
        EXPECT_EQ(dialog.m_Top, c.top) << c.v;
        // Placing moves the dialog and must not resize it.
        EXPECT_EQ(dialog.m_Right - dialog.m_Left, 200);
        EXPECT_EQ(dialog.m_Bottom - dialog.m_Top, 100);
    }
}

TEST_F(DialogTest, CascadedDialogsStepThirtyPixelsUntilTheyWouldNotFit)
{
    const int32_t expected[][2] = {{0, 40}, {30, 70}, {60, 100}};
    // Keeps the first three dialogs alive, while the loop further down destroys each of its
    // dialogs at once. The cascade has to move on in both cases, since its position is not tied to
    // living dialogs.
    std::vector<std::unique_ptr<CTestDialog>> dialogs;
    for (const auto& e : expected) {
        dialogs.push_back(std::make_unique<CTestDialog>(&m_Pack));
        dialogs.back()->Place(PLACE_CASCADE, PLACE_CASCADE);
        EXPECT_EQ(dialogs.back()->m_Left, e[0]);
        EXPECT_EQ(dialogs.back()->m_Top, e[1]);
    }
    // Far down the region the next one starts again at the top.
    int32_t top = 100;
    // The tops go on from 130 in steps of 30. A top of 370 would put the bottom at 470, below the
    // region's 440, so the wrap has to come well within 20 tries.
    for (int i = 0; i < 20; ++i) {
        CTestDialog more(&m_Pack);
        more.Place(PLACE_CASCADE, PLACE_CASCADE);
        EXPECT_LE(more.m_Bottom, 440);
        // A top smaller than the one before means the cascade has wrapped; it must then be back at
        // the region's first row.
        if (more.m_Top < top) {
            EXPECT_EQ(more.m_Top, 40);
            return;
        }
        top = more.m_Top;
    }
    ADD_FAILURE() << "the cascade never wrapped";
}

TEST_F(DialogTest, OnAddedWarnsWithoutADragRegionAndBuildsTheChrome)
{
    // An empty region, as if the program had not set one, is what brings up the warning.
    CUIDialog::SetDragRegion(0, 0, 0, 0);
    auto* dialog = new CTestDialog(&m_Pack);
    {
        // The capture has its own scope, so it sees just the output of AddLayer.
        CDebugCapture log;
        m_World->AddLayer(dialog);
        EXPECT_EQ(log.Count("You need to initialize the Dialog dragging region \n"), 1);
        EXPECT_EQ(log.Count("with a call to CUIDailog::SetDragRegion()\n"), 1);
    }
    EXPECT_EQ(dialog->m_Opened, 1);
    ASSERT_NE(dialog->m_ChromeManager->Find(DIALOG_TITLE_BAR_ID), nullptr);
    auto* close = dynamic_cast<CUIButton*>(dialog->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(close, nullptr);
    // The 16-pixel button stands at the right end of the 200-pixel bar, one pixel further right
    // than a flush fit: 185 instead of 184.
    EXPECT_EQ(close->m_X, 200 - 16 + 1);
    EXPECT_EQ(dialog->GetClassId(), CLASS_ID_PLAIN);
    EXPECT_EQ(dialog->CCorvaneElement::GetName(), "Nameless Object");
    // Text sent to a dialog must not become its element name.
    dialog->ReceiveText("ignored");
    EXPECT_EQ(dialog->CCorvaneElement::GetName(), "Nameless Object");
}

TEST_F(DialogTest, TitlesAreCentredInTheTitleBarOrTheirArea)
{
    CTestDialog dialog(&m_Pack);
    CTrueTypeFont* font = m_World->GetStyleFont(DIALOG_TITLE_STYLE);
    ASSERT_NE(font, nullptr);
    dialog.SetTitle("Lift", nullptr, nullptr);
    auto* label = dynamic_cast<CUILabel*>(dialog.m_ChromeManager->Find(DIALOG_TITLE_ID));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_Font, font) << "the title style without a font";
    // 100 is the middle of the 200-pixel title bar and, below, 10 the middle of its 20 rows; half
    // of the text's size is taken off to get the top left corner.
    EXPECT_EQ(label->m_Left, 100 - font->GetTextWidth("Lift", -1, true) / 2);
    EXPECT_EQ(label->m_Top, 10 - font->GetLineHeight() / 2);
    EXPECT_EQ(label->m_Right, 199);
    const TUIRect area{10, 30, 20, 35}; // narrower and lower than the text: not left of or above the area
    dialog.SetTitle("A much longer title", font, &area);
    // Looked up again because setting a title replaces the label, so the earlier pointer must not
    // be used any more.
    label = dynamic_cast<CUILabel*>(dialog.m_ChromeManager->Find(DIALOG_TITLE_ID));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_Left, 10);
    EXPECT_EQ(label->m_Top, 30);
    EXPECT_EQ(label->m_Bottom, 35);
    // An empty title removes the label. The manager is then empty, because this dialog was not
    // added to a world and so has no title bar or close button in it.
    dialog.SetTitle("", nullptr, nullptr);
    EXPECT_EQ(dialog.m_ChromeManager->Find(DIALOG_TITLE_ID), nullptr);
    EXPECT_EQ(dialog.m_ChromeManager->GetCount(), 0);
}

TEST_F(DialogTest, TabsSelectExactlyOnePage)
{
    auto* dialog = new CTestTabDialog(&m_Pack);
    m_World->AddLayer(dialog);
    ASSERT_EQ(dialog->GetTabCount(), 3);
    EXPECT_EQ(dialog->m_UIManager, nullptr) << "the layer's own manager is not used";
    // Collects the ids of the tabs that look selected, hovered or not. Ids are the tab index plus
    // one, so selecting tab 2 gives id 3.
    auto active = [&] {
        std::vector<int32_t> ids;
        for (CUIElement* tab : dialog->GetTabRow()->GetChildren())
            if (tab->m_State == StateActive || tab->m_State == StateActiveHover)
                ids.push_back(tab->m_Id);
        return ids;
    };
    EXPECT_EQ(active(), std::vector<int32_t>{1});
    dialog->SelectTab(2);
    EXPECT_EQ(active(), std::vector<int32_t>{3});
    EXPECT_EQ(dialog->GetCurrentTab(), 2);
    dialog->SelectTab(0);
    EXPECT_EQ(active(), std::vector<int32_t>{1});
    EXPECT_EQ(dialog->GetCurrentTab(), 0);
    // Indices past either end are ignored and the current tab stays selected.
    dialog->SelectTab(3);
    dialog->SelectTab(-1);
    EXPECT_EQ(active(), std::vector<int32_t>{1}) << "no tab 4";
    // A click on tab 2 makes page 1 current at the next update; clicking it again keeps it (selected, or selected
    // and hovered while the pointer rests on it).
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The point (53, 27) lies inside the second tab, which starts at (48, 22). Unlike
        // SelectTab, which takes effect at once, a click is acted on by the update that follows.
        Click(*dialog->GetTabRow(), 4 + 44 + 5, 22 + 5);
        dialog->Update(0.033f);
        EXPECT_EQ(dialog->GetCurrentTab(), 1);
        EXPECT_EQ(active(), std::vector<int32_t>{2});
    }
    // The background shows frame k while tab k + 1 is current.
    SurfaceInfo info;
    TTestSurface target(640, 480, 16, 0);
    // Describes the test surface's own pixels to the layer. The pitch is in bytes, 640 x 2 = 1280,
    // and the green mask marks the 5-6-5 layout.
    info.pixels = target.pixels.data();
    info.width = 640;
    info.height = 480;
    info.pitch = 1280;
    info.bytesPerPixel = 2;
    info.greenMask = 0x7E0;
    SurfaceInfo* view = &info;
    dialog->Draw(nullptr, &view);
    EXPECT_EQ(dialog->m_BackgroundSprite->m_FrameIndex, 1);
}

TEST_F(DialogTest, ATabDialogWithoutTabsDrawsNothing)
{
    // This dialog is not added to a world, so OnAdded did not run and there are no tabs to draw a
    // page for.
    CTestTabDialog dialog(&m_Pack);
    TTestSurface target(320, 240, 16, 0);
    SurfaceInfo info;
    info.pixels = target.pixels.data();
    info.width = 320;
    info.height = 240;
    info.pitch = 640;
    info.bytesPerPixel = 2;
    info.greenMask = 0x7E0;
    SurfaceInfo* view = &info;
    dialog.Draw(nullptr, &view);
    for (uint16_t p : target.pixels)
        ASSERT_EQ(p, 0);
}

TEST_F(DialogTest, ATrayOfThreeItemsOpensToTheRightInSteps)
{
    CTestTray tray(&m_Pack, 100, 50, false);
    Click(tray, 105, 55);
    // The tray counts as open from the click on, before any item has moved.
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 1);
    tray.Update(33.0f);
    EXPECT_EQ(tray.m_Sprite->m_FrameIndex, EXTEND_FRAME_BASE + tray.GetStep());
    Click(tray, 105, 55); // while opening: nothing
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 1);
    // With the update above, this makes four updates of 33 ms from the click to the fully open
    // tray.
    for (int i = 0; i < 3; ++i)
        tray.Update(33.0f);
    ASSERT_TRUE(tray.IsOpen());
    ASSERT_EQ(tray.GetTray()->GetCount(), 3);
    // The first item travels furthest: item i stops at 41 x (3 - i) from the button.
    const int32_t offsets[] = {123, 82, 41};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<CUIButton*>(tray.GetTray()->GetChildren()[i])->m_X - 100, offsets[i]);
    // The point at 187 falls on the middle item, which covers x 182 to 201. The tray's own button
    // does not count as a hit here, as the next check shows.
    EXPECT_TRUE(tray.HitTest(100 + 82 + 5, 55)) << "the pointer is over the open tray";
    EXPECT_FALSE(tray.HitTest(100 + 5, 55));
    Click(tray, 105, 55);
    for (int i = 0; i < 5; ++i)
        tray.Update(33.0f);
    EXPECT_EQ(tray.GetStep(), 0);
    EXPECT_EQ(tray.GetTray()->GetCount(), 0) << "closing destroys the items";
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 0);
    // The owner rebuilt the items: it opens again.
    Click(tray, 105, 55);
    // The rebuild takes place in Update once the tray has closed, so no extra call is needed
    // before this second opening.
    for (int i = 0; i < 4; ++i)
        tray.Update(33.0f);
    EXPECT_TRUE(tray.IsOpen());
}

TEST_F(DialogTest, ACappedTrayShowsItsCapBeyondTheFirstItemAfterEveryRebuild)
{
    CTestTray tray(&m_Pack, 0, 0, true);
    // The second round runs on a tray that has been closed and rebuilt, so it also covers the cap
    // made by BuildTray.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(tray, 5, 5);
        for (int i = 0; i < 4; ++i)
            tray.Update(33.0f);
        ASSERT_TRUE(tray.IsOpen());
        // Three items and the cap, which comes first among the children. It stops one spacing
        // beyond the furthest item: 123 + 41 = 164.
        ASSERT_EQ(tray.GetTray()->GetCount(), 4);
        EXPECT_EQ(tray.GetTray()->GetChildren()[0], tray.m_Cap);
        EXPECT_EQ(tray.m_Cap->m_X, 164);
        Click(tray, 5, 5);
        for (int i = 0; i < 5; ++i)
            tray.Update(33.0f);
        EXPECT_EQ(tray.GetTray()->GetCount(), 0);
    }
}

TEST_F(DialogTest, CloseAllSparesAKeepOpenTrayAndOuterTraysWaitForTheirSubTrays)
{
    CTestTray a(&m_Pack, 0, 0, false), b(&m_Pack, 0, 100, false);
    for (CTestTray* t : {&a, &b}) {
        Click(*t, 5, t->m_Y + 5);
        for (int i = 0; i < 4; ++i)
            t->Update(33.0f);
        ASSERT_TRUE(t->IsOpen());
    }
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 2);
    // Only b is marked to stay open, so the request below should close a and leave b alone.
    b.m_KeepOpen = 1;
    m_Layer->Play().RequestCloseTrays();
    for (int i = 0; i < 6; ++i) {
        a.Update(33.0f);
        b.Update(33.0f);
    }
    EXPECT_EQ(a.GetStep(), 0);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 1);
    EXPECT_EQ(m_Layer->Play().CloseTraysRequested(), 0) << "withdrawn once at most one tray is open";
    // The mark is cleared as well, so it lasts for one request and has to be set again before the
    // next.
    EXPECT_EQ(b.m_KeepOpen, 0);

    // The last argument makes item 0 a sub-tray, which is also the item furthest from the outer
    // button.
    CTestTray outer(&m_Pack, 0, 200, false, 9, 0);
    Click(outer, 5, 205);
    for (int i = 0; i < 4; ++i)
        outer.Update(33.0f);
    auto* inner = dynamic_cast<CTestTray*>(outer.GetTray()->GetChildren()[0]);
    ASSERT_NE(inner, nullptr);
    // The click is sent to the outer tray, which passes it on to the sub-tray under the pointer.
    // Updating the outer tray also moves the inner one.
    Click(outer, inner->m_X + 5, 205); // the sub-tray's own button
    for (int i = 0; i < 4; ++i)
        outer.Update(33.0f);
    ASSERT_TRUE(inner->IsOpen());
    Click(outer, 5, 205);
    outer.Update(33.0f);
    EXPECT_EQ(inner->m_Closing, 1) << "the outer tray closes its open sub-tray first";
    outer.Update(33.0f);
    EXPECT_EQ(outer.GetStep(), EXTEND_STEP_OPEN) << "and waits for it";
    // Partly closed: the inner tray is on its way in while the outer one has not moved yet.
    EXPECT_GT(inner->GetStep(), 0);
    EXPECT_LT(inner->GetStep(), EXTEND_STEP_OPEN);
    for (int i = 0; i < 8; ++i)
        outer.Update(33.0f);
    EXPECT_EQ(outer.GetStep(), 0);
}

TEST_F(DialogTest, CashSignsDriftWobbleAndLeave)
{
    auto* sign = new CSkiCashSign(1234567, 300, 100, nullptr);
    ASSERT_NE(sign->m_Label, nullptr);
    // 1234567 is shown in millions and rounded to three decimals, 1.234567 becoming 1.235.
    EXPECT_STREQ(sign->m_Label->GetText(), "$1.235 Mil.");
    EXPECT_EQ(sign->m_Label->m_Font, m_World->GetStyleFont(CASH_SIGN_STYLE));
    m_World->AddLayer(sign);
    sign->Update(0.033f);
    // h 480: f = trunc(380 / 300 x 3) = 3; lifetime 2999 mod 20 >= 10: x += f / 2, y += 1.
    EXPECT_EQ(sign->m_X, 298);
    // With f at 3 the numbers work out as y = 100 + 3 + 1 = 104 and x = 300 - 3 + 1 = 298, where 1
    // is half of f rounded down.
    EXPECT_EQ(sign->m_Y, 104);
    EXPECT_EQ(sign->m_Lifetime, 2999);

    CSkiCashSign edge(-5, 1, 479, nullptr);
    EXPECT_STREQ(edge.m_Label->GetText(), "-$5");
    edge.Update(0.033f);
    EXPECT_TRUE(edge.IsPendingDelete()) << "below x 0 it removes itself";

    CSkiCashSign far(10, 2000, 100, nullptr);
    TTestSurface target(640, 480, 16, 0);
    SurfaceInfo info;
    info.pixels = target.pixels.data();
    info.width = 640;
    info.height = 480;
    info.pitch = 1280;
    info.bytesPerPixel = 2;
    info.greenMask = 0x7E0;
    SurfaceInfo* view = &info;
    far.Draw(nullptr, &view);
    for (uint16_t p : target.pixels)
        ASSERT_EQ(p, 0) << "not drawn right of the target";
    // The counterpart to the sign above: drawn on the same still blank surface, it must leave
    // pixels, which shows that the blank result came from the position.
    CSkiCashSign near(10, 100, 100, nullptr);
    near.Draw(nullptr, &view);
    int lit = 0;
    for (uint16_t p : target.pixels)
        lit += p != 0;
    EXPECT_GT(lit, 0);

    CUIFloatingLabel label;
    // A lifetime of 3 lasts for three updates; the fourth marks the label for deletion.
    label.m_Lifetime = 3;
    for (int i = 0; i < 3; ++i) {
        label.Update(0.033f);
        EXPECT_FALSE(label.IsPendingDelete());
    }
    label.Update(0.033f);
    EXPECT_TRUE(label.IsPendingDelete());
}

// Elements keep the element id of their info dialog and reach it again through the ski layer base: the dialog's
// own element part names it, and hiding, showing and closing through the base act on the dialog.
TEST_F(DialogTest, ADialogIsFoundByItsElementIdAndDrivenThroughTheSkiLayerBase)
{
    auto* dialog = new CTestDialog(&m_Pack);
    auto* hud = new CUISkiActionLayer();
    m_World->AddLayer(hud);
    m_World->AddLayer(dialog);
    const int32_t id = dialog->GetElementId();
    ASSERT_NE(id, 0);
    // The search returns the layer base rather than the dialog type, so the calls below go through
    // the base and have to reach the dialog's own versions.
    CUISkiActionLayer* found = FindDialogById(m_World.get(), id);
    ASSERT_EQ(found, dialog);
    EXPECT_EQ(hud->GetDialogElementId(), 0) << "a layer without an element part names none";
    found->Hide();
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_EQ(dialog->m_Active, 1) << "a hidden dialog is still ticked";
    found->Show();
    EXPECT_FALSE(dialog->IsHidden());
    found->Close();
    EXPECT_TRUE(dialog->IsPendingDelete());
    // Closing only marks the dialog, which still exists at this point, yet the search already
    // passes over it.
    EXPECT_EQ(FindDialogById(m_World.get(), id), nullptr);
    hud->Hide();
    // A plain layer behaves differently from a dialog here: hiding it also switches off its
    // m_Active.
    EXPECT_EQ(hud->m_Active, 0);
    hud->Close();
}

TEST_F(DialogTest, AHiddenDialogLeavesThePointerToTheLayersBelow)
{
    // Pointer state belongs to the platform and outlives a test, so it is reset here and again at
    // the end.
    PlatformResetInputState();
    auto* dialog = new CTestDialog(&m_Pack);
    dialog->Place(PLACE_START, PLACE_START); // (0, 40) to (200, 140)
    m_World->AddLayer(dialog);
    PlatformInjectMouseMove(50, 60);
    TWindowMessage m;
    // Empties the message queue, so the injected move has been taken in before the dialog asks for
    // the pointer.
    while (PlatformPeekMessage(m, true)) {
    }
    // Cleared by hand before each check, so that a 1 can only come from the calls that follow.
    m_World->m_MouseOverUI = 0;
    dialog->Update(0.033f);
    EXPECT_EQ(m_World->m_MouseOverUI, 1) << "the pointer rests on the dialog";
    EXPECT_TRUE(dialog->IsPointerOver());
    dialog->Hide();
    m_World->m_MouseOverUI = 0;
    dialog->Update(0.033f);
    // Neither the update nor a direct mouse event may claim the pointer while the dialog is
    // hidden.
    dialog->MouseEvent(50, 60, true);
    EXPECT_EQ(m_World->m_MouseOverUI, 0);
    EXPECT_FALSE(dialog->IsPointerOver());
    dialog->Show();
    // The pointer has not moved since; showing the dialog is enough for the next update to claim
    // it again.
    dialog->Update(0.033f);
    EXPECT_EQ(m_World->m_MouseOverUI, 1);
    PlatformResetInputState();
}
