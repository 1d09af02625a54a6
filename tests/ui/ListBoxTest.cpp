// List boxes and scroll bars: whole rows, item texts, selection and removal, and scrolling by arrows and drags.
#include "tests/ui/UITestUtil.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIVertScrollBar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Scroll parts of known sizes: arrows 16 x 16, tracks 100 long, nubs 20 long.
std::string ScrollPackSource()
{
    return SolidSpriteSource("scrollup", 16, 16, {100, 100, 100}) +
           SolidSpriteSource("scrolldown", 16, 16, {100, 100, 100}) +
           SolidSpriteSource("vert_scrollbar", 16, 100, {100}) + SolidSpriteSource("vert_scrollnub", 16, 20, {100}) +
           SolidSpriteSource("scrollleft", 16, 16, {100, 100, 100}) +
           SolidSpriteSource("scrollright", 16, 16, {100, 100, 100}) +
           SolidSpriteSource("horiz_scrollbar", 100, 16, {100}) + SolidSpriteSource("horiz_scrollnub", 20, 16, {100}) +
           SolidSpriteSource("highlight", 180, 16, {100, 100});
}

// Provides a font, the scroll bar sprites and a spacing that makes rows 16 pixels high whatever
// the font's line height is, so the tests can work with fixed coordinates.
class ListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Font = m_Fonts.GetFont("Arial", 11, 0xF2F5F8, false, false, false, 0, 0, 0);
        ASSERT_TRUE(m_Font && m_Font->HasFace());
        ASSERT_TRUE(m_Pack.LoadFromMemory(CompilePack(ScrollPackSource())));
        // Row height is line height plus spacing: a line height of 13, for example, would give a
        // spacing of 3.
        m_Spacing = 16 - m_Font->GetLineHeight(); // rows of 16 pixels
    }
    // A click (press and release) and the update that acts on it.
    template <typename T>
    static void Click(T& widget, int32_t x, int32_t y)
    {
        widget.OnMouse(x, y, true);
        widget.OnMouse(x, y, false);
        widget.Update(33.0f);
    }
    // Owns the font that m_Font points to, so it has to live as long as the lists that use that
    // font.
    CFontCache m_Fonts;
    CTrueTypeFont* m_Font = nullptr;
    CSpriteSet m_Pack;
    int32_t m_Spacing = 0;
};

} // namespace

TEST_F(ListBoxTest, TheRectangleHoldsWholeRows)
{
    // The edges are inclusive, so 0 to 99 is 100 pixels high. Six rows of 16 fit, and the bottom
    // is pulled up to 95 to drop the 4 left over.
    CUIListBox list(1, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, 0, 0);
    EXPECT_EQ(list.m_RowHeight, 16);
    EXPECT_EQ(list.m_Bottom - list.m_Top + 1, 96);
    EXPECT_EQ(list.GetVisibleRows(), 6);
    EXPECT_EQ(list.m_State, StateActive) << "lists are polled as activated from the start";
    CUIListBox noFont(2, nullptr, nullptr, 0, 0, 179, 99, 0, 0, 0);
    EXPECT_EQ(noFont.m_RowHeight, 1) << "no zero-pixel rows without a font";
}

TEST_F(ListBoxTest, ItemTexts)
{
    CUIListBox list(1, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, 0, 0);
    list.AddString("first");
    list.AddNumber(0, false);
    list.AddNumber(-5, true);
    list.AddNumber(1200, true);
    // The smallest 32-bit number, written as a subtraction because 2147483648 does not fit an int.
    // Like other negative numbers it becomes NEG, with no digits.
    list.AddNumber(-2147483647 - 1, false);
    const char* expected[] = {"first\n", "0\n", "$NEG\n", "$1200\n", "NEG\n"};
    ASSERT_EQ(list.GetCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetItem(i), expected[i]);
    EXPECT_EQ(list.GetItem(5), "") << "an item past the end";
    EXPECT_EQ(list.GetItem(-1), "");

    CUIListBox lines(2, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, 0, 0);
    // With wrapping off, the text is split only after line breaks, and each break stays with the
    // item it ends. The last piece has none, so it stays open for the next append.
    lines.m_WordWrap = 0;
    lines.AppendText("a\nb\nc");
    ASSERT_EQ(lines.GetCount(), 3);
    EXPECT_EQ(lines.GetItem(0), "a\n");
    EXPECT_EQ(lines.GetItem(2), "c");
    lines.AppendText("d");
    EXPECT_EQ(lines.GetItem(2), "cd") << "appending continues the last item";

    // Two pixels more than "wrap here" needs: those words fit on one row, but "please" has to move
    // to the next. The right edge is inclusive, hence width - 1 below.
    const int32_t width = m_Font->GetTextWidth("wrap here", -1, true) + 2;
    CUIListBox wrapped(3, m_Font, nullptr, 0, 0, width - 1, 99, m_Spacing, 0, 0);
    wrapped.AppendText("wrap here please");
    ASSERT_EQ(wrapped.GetCount(), 2);
    EXPECT_EQ(wrapped.GetItem(0), "wrap here ");
    EXPECT_EQ(wrapped.GetItem(1), "please");
}

TEST_F(ListBoxTest, SelectionAndRemoval)
{
    CUIListBox list(1, m_Font, m_Pack.CreateSprite("highlight"), 0, 0, 179, 99, m_Spacing, 0, 0);
    for (const char* item : {"a", "b", "c"})
        list.AddString(item);
    // A click below the last item of an unscrolled list selects nothing.
    list.OnMouse(10, 70, true);
    // Row 70 / 16 = 4 has no item, as the list holds three. The next click, 40 / 16 = 2, hits the
    // third.
    EXPECT_EQ(list.GetSelection(), LIST_NO_SELECTION);
    list.OnMouse(10, 40, true);
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(list.m_ShowSelection, 1);
    EXPECT_EQ(list.GetSelectedText(), "c\n");
    // The highlight sits at the top of its row, 2 x 16 = 32.
    EXPECT_FLOAT_EQ(list.m_Selection->m_Y, 32.0f);
    list.SetSelection(99, true);
    EXPECT_EQ(list.GetSelection(), 2) << "clamped to the last item";
    list.RemoveItem(2);
    EXPECT_EQ(list.GetSelection(), 1) << "the new last item";
    EXPECT_FLOAT_EQ(list.m_Selection->m_Y, 16.0f);
    // Indices past either end remove nothing.
    list.RemoveItem(7);
    list.RemoveItem(-1);
    EXPECT_EQ(list.GetCount(), 2);
    // Removing item 0 twice empties the list, since the second item moves up after the first call.
    list.RemoveItem(0);
    list.RemoveItem(0);
    EXPECT_EQ(list.GetSelection(), LIST_NO_SELECTION);
    EXPECT_EQ(list.m_ShowSelection, 0);
    EXPECT_EQ(list.GetSelectedText(), "");
    list.SetSelection(3, true);
    EXPECT_EQ(list.m_ShowSelection, 0) << "nothing to select in an empty list";
}

TEST_F(ListBoxTest, PointerStatesOfTheList)
{
    struct
    {
        int32_t start;
        int32_t x, y;
        bool down;
        // A press leads from normal to pressed, but from hover straight to active; releasing a
        // pressed list makes it active too. In the last case x 179 already counts as outside,
        // although it is the list's right edge.
        int32_t expected;
    } cases[] = {
        {StateActive, 10, 10, false, StateActive},   {StateActive, 300, 10, true, StateNormal},
        {StateNormal, 10, 10, false, StateHover},    {StateNormal, 10, 10, true, StatePressed},
        {StateHover, 10, 10, true, StateActive},     {StatePressed, 10, 10, false, StateActive},
        {StatePressed, 300, 10, false, StateNormal}, {StateActive, 179, 10, true, StateNormal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " at " << c.x);
        CUIListBox list(1, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, 0, 0);
        // Overwrites the active state in which a new list starts, so each case begins from its own
        // state.
        list.m_State = c.start;
        list.OnMouse(c.x, c.y, c.down);
        EXPECT_EQ(list.m_State, c.expected);
    }
}

TEST_F(ListBoxTest, TenItemsInSixRowsScrollInFourSteps)
{
    CUIScrollListBox list(1, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, &m_Pack, 200, 0);
    for (int i = 0; i < 10; ++i)
        list.AddString(("item " + std::to_string(i)).c_str());
    // Ten items less six visible rows leave four scroll positions, so one arrow click moves the
    // bar by 1 / 4.
    EXPECT_EQ(list.GetScrollRange(), 4);
    EXPECT_FLOAT_EQ(list.GetVertBar()->GetStep(), 0.25f);
    // The bar stands at x 200: its up arrow covers y 0 to 15, the track 16 to 115 and the down
    // arrow 116 to 131, so y 120 hits the down arrow.
    for (int i = 0; i < 4; ++i)
        Click(list, 208, 16 + 100 + 4); // the down arrow
    list.OnMouse(0, 200, false);
    EXPECT_FLOAT_EQ(list.GetVertBar()->GetPosition(), 1.0f);
    EXPECT_EQ(list.m_FirstItem, 4) << "items 4 to 9 are shown";
    // A click on the top row now selects item 4; one more arrow click goes nowhere.
    list.OnMouse(10, 5, true);
    // The clicked row is counted from the first visible item: row 5 / 16 = 0 plus 4 gives item 4.
    EXPECT_EQ(list.GetSelection(), 4);
    Click(list, 208, 120);
    EXPECT_FLOAT_EQ(list.GetVertBar()->GetPosition(), 1.0f);
    // One step back from the end gives 1 - 0.25 = 0.75, and 0.75 x 4 makes item 3 the first.
    Click(list, 208, 4); // the up arrow
    list.OnMouse(0, 200, false);
    EXPECT_EQ(list.m_FirstItem, 3);
    // Clearing the list also resets the scroll position and the selection, which would otherwise
    // refer to items that are gone.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.m_FirstItem, 0);
    EXPECT_EQ(list.GetSelection(), LIST_NO_SELECTION);
}

TEST_F(ListBoxTest, DraggingTheTrackStaysWithinTheBar)
{
    CUIVertScrollBar bar(200, 0, &m_Pack, 5.0f);
    ASSERT_TRUE(bar.IsBuilt());
    EXPECT_EQ(bar.m_TrackLength, 100);
    // The range of 5 passed above gives 1 / (5 - 1).
    EXPECT_FLOAT_EQ(bar.GetStep(), 0.25f) << "a new bar steps by 1 / (range - 1)";
    bar.OnMouse(205, 66, true); // press on the track: the drag starts
    // The track begins below the 16-pixel arrow, so the position is (66 - 16) / 100 = 0.5. The
    // next drag gives (41 - 16) / 100 = 0.25.
    EXPECT_NEAR(bar.GetPosition(), 0.5f, 1e-6);
    bar.OnMouse(205, 41, true);
    EXPECT_NEAR(bar.GetPosition(), 0.25f, 1e-6);
    bar.OnMouse(205, 16, true);
    EXPECT_GE(bar.GetPosition(), 0.0f);
    bar.OnMouse(205, 10, true); // past the track's start: the pointer left the track button
    EXPECT_GE(bar.GetPosition(), 0.0f);
    EXPECT_LE(bar.GetPosition(), 1.0f);

    CUIHorizScrollBar horiz(0, 200, &m_Pack, 0.0f);
    ASSERT_TRUE(horiz.IsBuilt());
    EXPECT_FLOAT_EQ(horiz.GetStep(), 1.0f / 99.0f) << "without a range: 1 / (track length - 1)";
    // The same sum along x: (91 - 16) / 100 = 0.75.
    horiz.OnMouse(16 + 75, 205, true);
    EXPECT_NEAR(horiz.GetPosition(), 0.75f, 1e-6);
    // Setting a range of 0 on an existing bar gives a step of 1 / 100, not the 1 / 99 of a new bar
    // without a range.
    horiz.SetRange(0.0f);
    EXPECT_FLOAT_EQ(horiz.GetStep(), 0.01f);
}

TEST_F(ListBoxTest, BarsWithoutArtDoNothingAndStepsStayFinite)
{
    // With no sprite set the bar stays unbuilt, and pointer events, updates and drawing must all
    // cope with that.
    CUIVertScrollBar none(0, 0, nullptr, 4.0f);
    EXPECT_FALSE(none.IsBuilt());
    none.OnMouse(1, 1, true);
    none.Update(33.0f);
    TTestSurface target(64, 64, 16);
    none.Draw(target.view, 0, 0);
    // This set loads properly but has none of the scroll bar's sprites, which must end the same
    // way as having no set.
    CSpriteSet empty;
    ASSERT_TRUE(empty.LoadFromMemory(CompilePack(SolidSpriteSource("other", 4, 4, {100}))));
    CUIHorizScrollBar missing(0, 0, &empty, 0.0f);
    EXPECT_FALSE(missing.IsBuilt());
    missing.SetRange(0.0f);
    EXPECT_TRUE(std::isfinite(missing.GetStep()));
    // A scroll list without bar art still lists and scrolls nothing.
    CUIScrollListBox list(1, m_Font, nullptr, 0, 0, 179, 99, m_Spacing, &empty, 200, 0);
    for (int i = 0; i < 10; ++i)
        list.AddString("x");
    // This is where the down arrow would be if the art existed.
    list.OnMouse(208, 120, true);
    list.Update(33.0f);
    EXPECT_EQ(list.m_FirstItem, 0);
}

TEST_F(ListBoxTest, TheDoubleListMeasuresItsWidestRow)
{
    CUIDoubleScrollListBox list(1, m_Font, nullptr, 0, 0, 99, 99, m_Spacing, &m_Pack, 120, 0, 0, 120);
    list.AddString("short");
    const std::string wide(40, 'W');
    list.AddString(wide.c_str());
    list.Update(33.0f);
    // Stored items end in a line break, so the row is measured with one. The list's inner width of
    // 100 pixels, 0 to 99 inclusive, is then taken off.
    const int32_t overhang = m_Font->GetTextWidth((wide + "\n").c_str(), -1, true) + 0 - 99 - 1;
    EXPECT_EQ(list.GetOverhang(), overhang);
    EXPECT_GT(list.GetOverhang(), 0);
    // The overhang must shrink again once the wide row is gone, so it cannot be a maximum kept
    // from earlier contents.
    list.Clear();
    list.AddString("s");
    list.Update(33.0f);
    EXPECT_EQ(list.GetOverhang(), 0);
}

TEST_F(ListBoxTest, RowsDrawOnlyInsideTheList)
{
    CScopedDisplayFormat format(16);
    TTestSurface target(240, 140, 16, 0);
    CUIScrollListBox list(1, m_Font, m_Pack.CreateSprite("highlight"), 10, 10, 189, 109, m_Spacing, &m_Pack, 200, 10);
    for (int i = 0; i < 10; ++i)
        list.AddString(("row " + std::to_string(i)).c_str());
    // Row 9 would start at y 10 + 9 x 16 = 154, outside both the list and the surface.
    list.SetSelection(9, true); // below the visible rows: clipped away
    list.Draw(target.view, 0, 0);
    int inside = 0;
    // The scan stops before x 200, where the scroll bar begins, so the bar's own pixels are not
    // taken for stray row pixels.
    for (int32_t y = 0; y < 140; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            if (target.At(x, y) == 0)
                continue;
            // The lower limit is 105, not the 109 asked for: six rows of 16 starting at y 10 end
            // there.
            const bool inList = x >= 10 && x <= 189 && y >= 10 && y <= 105;
            EXPECT_TRUE(inList) << x << "," << y;
            inside += inList;
        }
    // Without this check, a list that draws nothing at all would pass.
    EXPECT_GT(inside, 0);
}
