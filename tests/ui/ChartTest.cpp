// Point graphs, string charts, the stats bar's steps, the ticker and the preview list.
#include "tests/ui/UITestUtil.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIPreviewMesh.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The widgets are driven without a window: they draw into pixel buffers in memory, and the tests
// read back single pixels, count the changed ones or look at the widgets' public members. Buffers
// start in one plain colour, so whatever a widget plots stands out. The preview list is given
// meshes that record their calls instead of drawing. Each test builds its own widgets, and many
// checks aim at the limits: saturated numbers, NaN, null text or font, empty lists and clipped
// edges.
TEST(PointGraph, PointsAreKeptInXOrderAndDrawnAsBlackLines)
{
    PointGraph graph(10, 10, 109, 59);
    graph.AddPoint(5, 0);
    graph.AddPoint(1, 10);
    graph.AddPoint(3, 20);
    graph.AddPoint(3, 30); // after the point with the same x
    ASSERT_EQ(graph.m_Points.size(), 4u);
    EXPECT_EQ(graph.m_Points[0], std::make_pair(1, 10));
    EXPECT_EQ(graph.m_Points[1], std::make_pair(3, 20));
    EXPECT_EQ(graph.m_Points[2], std::make_pair(3, 30));
    EXPECT_EQ(graph.m_Points[3], std::make_pair(5, 0));
    // A scale of zero or below ends up as 1, so it can neither flatten nor mirror the graph.
    graph.SetVerticalScale(0.0f);
    EXPECT_FLOAT_EQ(graph.m_VerticalScale, 1.0f);
    graph.SetHorizontalScale(-2.0f);
    EXPECT_FLOAT_EQ(graph.m_HorizontalScale, 1.0f);

    PointGraph line(10, 10, 109, 59);
    line.AddPoint(0, 0);
    line.AddPoint(40, 20);
    line.SetHorizontalScale(2.0f);
    line.SetVerticalScale(0.5f);
    int32_t x = 0, y = 0;
    // Values grow upwards from the bottom left corner of the graph. The point (40, 20) at scales 2
    // and 0.5 becomes (80, 10), which is x = 10 + 80 = 90 and y = 59 - 10 = 49.
    line.PointPosition(1, 0, 0, x, y);
    EXPECT_EQ(x, 10 + 80);
    EXPECT_EQ(y, 59 - 10);
    TTestSurface target(128, 64, 16, 0xFFFF);
    line.Draw(target.view, 0, 0);
    EXPECT_EQ(target.At(10, 59), 0) << "the line starts at the origin";
    // Halfway along the line: 40 of its 80 columns and 5 of its 10 rows, so x = 10 + 40 and y = 59
    // - 5.
    EXPECT_EQ(target.At(50, 54), 0);
    EXPECT_EQ(target.At(90, 49), 0xFFFF) << "the end point itself is not plotted";
}

TEST(PointGraph, ValuesAtTheInt32LimitsAreClippedNotWrapped)
{
    // From the origin to x = INT32_MAX x 1000 (saturated): a line along the bottom row across the target.
    PointGraph graph(0, 0, 63, 63);
    graph.AddPoint(0, 0);
    graph.AddPoint(INT32_MAX, 0);
    graph.AddPoint(INT32_MIN, INT32_MIN); // sorted first: a line from far off that misses the target
    graph.SetHorizontalScale(1000.0f);
    graph.SetVerticalScale(1000.0f);
    // All 15 colour bits are set, so the black line is the only source of zero pixels.
    TTestSurface target(64, 64, 15, 0x7FFF);
    graph.Draw(target.view, 0, 0);
    for (int32_t x = 0; x < 63; ++x) // the clipped end point itself is not plotted
        EXPECT_EQ(target.At(x, 63), 0) << x;
    // Counts over the whole target, so a wrapped coordinate that drew a stray line anywhere would
    // raise the total above the 63 pixels in columns 0 to 62.
    int drawn = 0;
    for (uint16_t p : target.pixels)
        drawn += p == 0;
    EXPECT_EQ(drawn, 63) << "nothing but the bottom row";
    std::vector<uint32_t> wide(64 * 64, 0xFFFFFFFF);
    TSurfaceView view32;
    view32.bits = reinterpret_cast<uint8_t*>(wide.data());
    view32.width = view32.height = 64;
    // The pitch is in bytes, 256 for a row of 64 pixels, while the vector is indexed in pixels.
    view32.pitch = 64 * 4;
    view32.bitsPerPixel = 32;
    graph.Draw(view32, 0, 0);
    EXPECT_EQ(wide[63 * 64 + 10], 0u) << "32-bit targets take DrawLine32";
}

TEST(StringChart, CellsKeepTheirTextsAndFormatMoney)
{
    CFontCache fonts;
    StringChart chart(fonts.GetFont("Arial", 11, 0xF2F5F8, false, false, false, 0, 0, 0), 0, 0, 299, 99, 14, 60);
    // Two rows and three columns; a size of zero keeps the row height and column width given to
    // the constructor.
    chart.SetSize(2, 3, 0, 0);
    EXPECT_EQ(chart.m_RowHeight, 14);
    EXPECT_EQ(chart.m_ColumnWidth, 60);
    // The outer index is the row. Headers take row 0 and column 0, so 2 by 3 data cells are stored
    // as 3 rows of 4.
    ASSERT_EQ(chart.m_Cells.size(), 3u);
    ASSERT_EQ(chart.m_Cells[0].size(), 4u);
    chart.SetColumnHeader("Week 01", 0);
    chart.SetRowHeader("Lifts", 1);
    // Setters count data cells from zero while GetCell counts the headers too, so cell (1, 2) is
    // read back as (2, 3). The cents are cut off towards zero, so -1234.9 becomes -$1,234.
    chart.SetCell(1, 2, -1234.9);
    chart.SetCell(0, 0, std::nan(""));
    chart.SetCell(0, 1, 1.0e12);
    chart.SetCell(5, 5, 1.0); // outside: nothing
    EXPECT_EQ(chart.GetCell(0, 1), "Week 01");
    EXPECT_EQ(chart.GetCell(2, 0), "Lifts");
    EXPECT_EQ(chart.GetCell(2, 3), "-$1,234");
    EXPECT_EQ(chart.GetCell(1, 1), "$0") << "NaN";
    EXPECT_EQ(chart.GetCell(1, 2), "$2,147,483,647") << "saturated";
    // The positive row height replaces the old one, while the width of -1 leaves the column width
    // at 60.
    chart.SetSize(4, 1, 20, -1);
    EXPECT_EQ(chart.GetCell(0, 1), "Week 01") << "texts survive a resize";
    EXPECT_EQ(chart.m_RowHeight, 20);
    EXPECT_EQ(chart.m_ColumnWidth, 60);
    TTestSurface target(320, 120, 16, 0);
    chart.Draw(target.view, 0, 0);
    // Only asks that something was drawn, because the exact pixels depend on the font.
    int lit = 0;
    for (uint16_t p : target.pixels)
        lit += p != 0;
    EXPECT_GT(lit, 0);
    // A chart without a font or a size must get through Draw without using either.
    StringChart empty(nullptr, 0, 0, 10, 10, 5, 5);
    empty.Draw(target.view, 0, 0);
}

TEST(ScaledStatsBar, ShowsThirtyFiveStepsOfFourPixels)
{
    // The right edge is left + 4 * steps - 3, with the steps cut to a whole number and held to 0
    // to 35. Full is 140 - 3 = 137; 0.5 gives 17.5, so 17 steps and 68 - 3 = 65; no steps give -3,
    // which lies left of the start, so nothing shows. NaN counts as zero.
    struct
    {
        float value;
        int32_t right;
    } cases[] = {{1.0f, 137},
                 {0.0f, -3},
                 {0.5f, 65},
                 {2.0f, 137},
                 {-1.0f, -3},
                 {std::numeric_limits<float>::quiet_NaN(), -3},
                 {std::numeric_limits<float>::infinity(), 137}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaledStatsBar::GraphClipRight(0, c.value), c.right) << c.value;
    EXPECT_EQ(ScaledStatsBar::GraphClipRight(100, 1.0f), 237);
}

TEST(UITicker, DrawsItsTextScrolledAndClipped)
{
    // Declared first and so destroyed last: the 16-bit format stays in force for as long as the
    // fonts and the ticker exist.
    CScopedDisplayFormat format(16);
    CFontCache fonts;
    CTrueTypeFont* font = fonts.GetFont("Arial", 11, 0xF2F5F8, false, false, false, 0, 0, 0);
    CUITicker ticker(1, font, "Snow tonight", 20, 4, 99, 20);
    EXPECT_EQ(ticker.m_TextWidth, font->GetTextWidth("Snow tonight", -1, true));
    EXPECT_EQ(ticker.m_TextHeight, font->GetLineHeight());
    // Draws on a fresh surface and returns the first and last lit column, or -1 for both when
    // nothing is lit. The ticker is captured by reference, so the offset stays set and a later
    // SetText is seen.
    auto litColumns = [&](int32_t offset) {
        TTestSurface target(160, 30, 16, 0);
        ticker.m_ScrollOffset = offset;
        ticker.Draw(target.view, 0, 0);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < 160; ++x)
            for (int32_t y = 0; y < 30; ++y)
                if (target.At(x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    const auto still = litColumns(0);
    EXPECT_GE(still.first, 20);
    // A negative offset moves the text left. Its start falls outside the box and is cut at column
    // 20, while its last lit column moves left as well.
    const auto moved = litColumns(-30);
    EXPECT_GE(moved.first, 20) << "clipped at the ticker's left edge";
    EXPECT_LE(moved.second, 99);
    EXPECT_LT(moved.second, still.second);
    // The text would start near column 220, beyond the ticker's right edge at 99.
    EXPECT_EQ(litColumns(200).first, -1) << "scrolled out";
    ticker.SetText(nullptr);
    EXPECT_FALSE(ticker.HasText());
    EXPECT_EQ(litColumns(0).first, -1);
}

namespace {

// Records what the preview list asks of its meshes.
class CRecordingMesh : public IUIPreviewMesh
{
public:
    explicit CRecordingMesh(int32_t frames) : m_Frames(frames) {}
    int32_t GetFrameCount() const override { return m_Frames; }
    void SetAnimationFrame(float time) override { m_Time = time; }
    void DrawInRect(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame, const float viewVector[3],
                    int32_t displayMode, int32_t drawArgument, uint8_t flag) override
    {
        // The null overlay marks which of the two draw calls was used; the surface and the view
        // vector are not recorded.
        m_Calls.push_back({rect, frame, displayMode, drawArgument, flag, nullptr});
    }
    void DrawInRectWithOverlay(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                               const float viewVector[3], int32_t displayMode, int32_t drawArgument, uint8_t flag,
                               IUIPreviewMesh* overlay) override
    {
        m_Calls.push_back({rect, frame, displayMode, drawArgument, flag, overlay});
    }
    struct TCall
    {
        TPreviewRect rect;
        int32_t frame, mode, argument;
        uint8_t flag;
        // Not owned; it is kept only to compare addresses.
        IUIPreviewMesh* overlay;
    };
    int32_t m_Frames;
    // Starts at a value the tests never set, so a mesh that was not given a time can be told
    // apart.
    float m_Time = -1.0f;
    std::vector<TCall> m_Calls;
};

} // namespace

TEST(UIVisualListBox, StepsWrapOrStopAtTheEnds)
{
    // The frame counts differ so that moving from one mesh to another shows whether the animation
    // frame is limited again.
    CRecordingMesh a(3), b(10), c(1), d(5);
    CUIVisualListBox wrap(1, 0, 0, 99, 99, 7, true), plain(2, 0, 0, 99, 99, 7, false);
    for (CUIVisualListBox* list : {&wrap, &plain})
        for (CRecordingMesh* mesh : {&a, &b, &c, &d})
            list->AddItem(mesh, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(wrap.Step(-1));
    EXPECT_EQ(wrap.GetCurrent(), 3);
    // Step returns false when the current item does not change, here because the list without
    // wrapping is already at its start.
    EXPECT_FALSE(plain.Step(-1));
    EXPECT_EQ(plain.GetCurrent(), 0);
    // From item 3, nine back is -6, which wraps in a list of four to -6 + 8 = 2.
    EXPECT_TRUE(wrap.Step(-9));
    EXPECT_EQ(wrap.GetCurrent(), 2);
    EXPECT_TRUE(plain.SetCurrent(99));
    EXPECT_EQ(plain.GetCurrent(), 3);
    EXPECT_TRUE(wrap.SetCurrent(1));
    wrap.SetFrame(50);
    EXPECT_EQ(wrap.m_AnimationFrame, 9) << "within the current mesh's frames";
    wrap.Step(1); // to a one-frame mesh
    EXPECT_EQ(wrap.m_AnimationFrame, 0);
    wrap.SetFrame(-4);
    EXPECT_EQ(wrap.m_AnimationFrame, 0);
    // Display modes are held to 0 to 2 at both ends instead of being refused.
    wrap.SetDisplayMode(9);
    EXPECT_EQ(wrap.m_DisplayMode, 2);
    wrap.SetDisplayMode(-1);
    EXPECT_EQ(wrap.m_DisplayMode, 0);
    // INT32_MAX leaves 3 when divided by 4, so the step from item 2 should wrap to item 1; adding
    // the two as 32-bit integers would overflow.
    EXPECT_TRUE(wrap.Step(INT32_MAX)) << "no overflow on huge steps";
    EXPECT_GE(wrap.GetCurrent(), 0);
    EXPECT_LT(wrap.GetCurrent(), 4);
}

TEST(UIVisualListBox, DrawsTheCurrentItemAndReportsAClickForOneUpdate)
{
    CRecordingMesh mesh(4), overlay(2);
    CUIVisualListBox list(1, 10, 20, 109, 119, 3, false);
    TTestSurface target(200, 200, 16, 0);
    list.Draw(target.view, 0, 0); // no items: nothing, and nothing read past the end
    list.Step(1);
    EXPECT_EQ(list.GetCurrent(), 0) << "an empty list keeps item 0";
    int marker = 0;
    list.AddItem(&mesh, &marker, 5, 42, nullptr, nullptr);
    list.AddItem(&mesh, nullptr, 6, 43, nullptr, &overlay);
    list.m_MeshTime = 1.5f;
    list.Draw(target.view, 4, 5);
    ASSERT_EQ(mesh.m_Calls.size(), 1u);
    // The draw offset is added to the list's own rectangle: left is 10 + 4 and bottom is 119 + 5.
    EXPECT_EQ(mesh.m_Calls[0].rect.left, 14);
    EXPECT_EQ(mesh.m_Calls[0].rect.bottom, 124);
    EXPECT_EQ(mesh.m_Calls[0].flag, 5);
    EXPECT_EQ(mesh.m_Calls[0].argument, 3);
    EXPECT_EQ(mesh.m_Calls[0].mode, 2);
    EXPECT_EQ(mesh.m_Calls[0].overlay, nullptr);
    EXPECT_FLOAT_EQ(mesh.m_Time, 1.5f);
    EXPECT_EQ(list.GetItemData(0), &marker);
    EXPECT_EQ(list.GetItemValue(1), 43);
    // An index past the last item gives 0 instead of reading beyond the list.
    EXPECT_EQ(list.GetItemValue(2), 0);
    list.Step(1);
    list.Draw(target.view, 0, 0);
    // Both items use the same mesh, so its calls add up. The second item has an overlay, which
    // must be passed along and given the same animation time.
    ASSERT_EQ(mesh.m_Calls.size(), 2u);
    EXPECT_EQ(mesh.m_Calls[1].overlay, &overlay);
    EXPECT_FLOAT_EQ(overlay.m_Time, 1.5f);
    list.m_State = StateHidden;
    list.Draw(target.view, 0, 0);
    EXPECT_EQ(mesh.m_Calls.size(), 2u);

    // A click needs a press and a release inside the box: pressing gives StatePressed, releasing
    // inside gives StateActive, and releasing outside drops back to StateNormal. The right edge is
    // exclusive, so x = 109 already counts as outside.
    struct
    {
        int32_t start;
        int32_t x, y;
        bool down;
        int32_t expected;
    } cases[] = {
        {StateActive, 50, 50, false, StateNormal}, // the click was seen for one update
        {StateNormal, 50, 50, true, StatePressed},  {StatePressed, 50, 50, true, StatePressed},
        {StatePressed, 50, 50, false, StateActive}, {StatePressed, 300, 50, false, StateNormal},
        {StateNormal, 300, 50, true, StateNormal},  {StateNormal, 109, 50, true, StateNormal},
    };
    for (const auto& c : cases) {
        // A new box for each row, so that no state carries over from the previous one.
        CUIVisualListBox box(1, 10, 20, 109, 119, 0, false);
        box.m_State = c.start;
        box.OnMouse(c.x, c.y, c.down);
        EXPECT_EQ(box.m_State, c.expected) << c.start << " " << c.x << " " << c.down;
    }
}
