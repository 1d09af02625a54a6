// The rectangle tools and the fluff painter tick by tick: selection, preview colours, the price shown and the
// price charged, cash checks, free editing, the height drag and cancelling.
#include "core/InputMan.h"
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives the terrain tools and the fluff painter as the game loop would, by setting hover cell,
// pointer and button state and then running one update. A rectangle tool moves through selection
// states: 1 while the button is held, 2 after it is let go, then either back to 0 once applied or
// on to 3 while a height is dragged. The tests check state, colours, cash and heights between
// ticks. Ticks must come in that order, because the state left by one tick decides what the next
// one does.
constexpr int32_t SIZE = 17; // vertices a side
constexpr int32_t COLUMNS = SIZE - 1;

class TerrainToolStates : public ::testing::Test
{
protected:
    // The address of m_Heights is used here, which is sound only because that member is declared,
    // and so built, before m_Resort.
    TerrainToolStates() : m_Resort(SIZE, &m_Heights)
    {
        L().SetMode(MODE_TERRAIN);
        Stats().m_Cash = 1000.0;
        // A plain screen layout for the pick (the tests have no overhead camera): vertex (c, r) at 40 + 20 c,
        // 40 + 20 r.
        for (int32_t r = 0; r < SIZE; ++r)
            for (int32_t c = 0; c < SIZE; ++c) {
                // Vertices are stored row by row with SIZE to a row, one more than the cells:
                // vertex (2, 1) is at 1 * 17 + 2 = 19.
                CTerrainVertex& v = L().Vertices()[static_cast<size_t>(r * SIZE + c)];
                v.m_ScreenX = 40.0f + 20.0f * c;
                v.m_ScreenY = 40.0f + 20.0f * r;
            }
    }
    CSkiLogicLayer& L() { return m_Resort.PlayLayer(); }
    CSkiWorld& W() { return m_Resort.World(); }
    CResortStats& Stats() { return m_Resort.Stats(); }
    CQuadBucket& Cell(int32_t c, int32_t r) { return *L().GetCellAt(c, r); }
    // One tick of the tool with the pointer over a cell and the left button as given.
    void Tick(int32_t column, int32_t row, bool leftDown)
    {
        L().Play().SetHoverColumn(column);
        L().Play().SetHoverRow(row);
        W().LeftButtonDownFlag = leftDown ? 1 : 0;
        L().UpdateTerrainTool(m_Frame);
        // The pointer becomes the previous pointer only after the update, so a test that moves it
        // between two ticks gives the tool a real difference to work with.
        L().Play().SetPrevPointerX(L().Play().GetPointerX());
        L().Play().SetPrevPointerY(L().Play().GetPointerY());
        ++m_Frame;
    }
    // Press on one cell, drag to another (long enough for the every-fourth-frame rebuild) and let go.
    void Drag(int32_t c0, int32_t r0, int32_t c1, int32_t r1)
    {
        m_Frame = 0;
        Tick(c0, r0, true);
        ASSERT_EQ(L().Play().GetSelectionState(), 1);
        // The press was frame 0 and these are frames 1 to 4, so the last one falls on a rebuild.
        // The button is still down afterwards; the caller lets go with a Tick of its own.
        for (int32_t i = 0; i < 4; ++i)
            Tick(c1, r1, true);
    }
    int32_t Colour(int32_t c, int32_t r) { return Cell(c, r).m_HighlightColour; }

    std::vector<double> m_Heights = MakeHeights(SIZE, [](int32_t c, int32_t r) { return 60.0 + 2.0 * c + r; });
    CTestResort m_Resort;
    int32_t m_Frame = 0;
};

// Four cells (2, 2) - (3, 3): a tree, a path, moguls that can be groomed, worn snow that can be made.
void DressCells(CSkiLogicLayer& L)
{
    L.GetCellAt(2, 2)->SetTreeKind(3);
    L.GetCellAt(3, 2)->SetPathType(0);
    L.GetCellAt(2, 3)->AddMoguls();
    // Only the flag is set, not an amount of wear, which is enough for the snowmaking tool to
    // count this cell.
    L.GetCellAt(3, 3)->SetFlags(CF_WORN);
}

TEST_F(TerrainToolStates, CostedToolsShowOnePriceAndChargeByTheirOwnRule)
{
    // Preview colours: 1 marks cells the tool counts in its price, 2 the other selected cells.
    enum { G = 1, Y = 2 };
    struct TCase
    {
        int32_t tool;
        int32_t colours[4]; // (2,2) (3,2) (2,3) (3,3)
        const char* shown;
        double charged;
    };
    // The shown price is the number of green cells times the tool's price. Tool 6 has two green
    // cells at 5, so it shows $10, but only (3, 3) takes moguls and 5 is charged.
    const TCase cases[] = {
        {5, {G, Y, Y, Y}, "$10", 10.0}, // one tree cell
        // Moguls: the path cell is green and priced, but neither charged nor given moguls.
        {6, {Y, G, Y, G}, "$10", 5.0},
        {7, {Y, Y, Y, G}, "$5", 5.0},
        {8, {Y, Y, G, Y}, "$5", 5.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tool);
        // A fresh resort for each case keeps cash and cell changes of one tool out of the next;
        // the fixture's own resort is not used here.
        CTestResort resort(SIZE, &m_Heights);
        CSkiLogicLayer& layer = resort.PlayLayer();
        DressCells(layer);
        resort.Stats().m_Cash = 1000.0;
        layer.SetMode(MODE_TERRAIN);
        layer.SetTerrainTool(c.tool);
        int32_t frame = 0;
        const auto tick = [&](int32_t column, int32_t row, bool down) {
            layer.Play().SetHoverColumn(column);
            layer.Play().SetHoverRow(row);
            resort.World().LeftButtonDownFlag = down ? 1 : 0;
            // Cleared before the update, so the text compared below was written by the last tick
            // of the drag and is not left over.
            resort.World().ClearHelpText();
            layer.UpdateTerrainTool(frame++);
        };
        tick(2, 2, true);
        for (int32_t i = 0; i < 4; ++i)
            tick(3, 3, true);
        ASSERT_EQ(layer.GetSelection().size(), 4u);
        EXPECT_EQ(resort.World().GetHelpText(), c.shown);
        const int32_t at[4][2] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}};
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(layer.GetCellAt(at[k][0], at[k][1])->m_HighlightColour, c.colours[k]) << k;
        EXPECT_EQ(resort.Stats().m_Cash, 1000.0) << "nothing is booked while dragging";
        // Letting go only closes the selection. The cost is booked and the cells change one tick
        // later, which is why two ticks with the button up are needed.
        tick(3, 3, false); // let go: state 2
        EXPECT_EQ(layer.Play().GetSelectionState(), 2);
        tick(3, 3, false); // applied
        EXPECT_EQ(layer.Play().GetSelectionState(), 0);
        EXPECT_TRUE(layer.GetSelection().empty());
        EXPECT_DOUBLE_EQ(resort.Stats().m_Cash, 1000.0 - c.charged);
        switch (c.tool) {
        case 5: EXPECT_FALSE(layer.GetCellAt(2, 2)->HasFlags(CF_TREES)); break;
        case 6:
            EXPECT_TRUE(layer.GetCellAt(3, 3)->HasFlags(CF_MOGULS));
            EXPECT_FALSE(layer.GetCellAt(3, 2)->HasFlags(CF_MOGULS));
            EXPECT_FALSE(layer.GetCellAt(2, 2)->HasFlags(CF_MOGULS));
            break;
        case 7: // no snowmaker: the cost is booked, no cell changes
            EXPECT_TRUE(layer.GetCellAt(3, 3)->NeedsSnowmaking());
            break;
        case 8: EXPECT_TRUE(layer.GetCellAt(2, 3)->NeedsGrooming()); break;
        default: break;
        }
    }
}

TEST_F(TerrainToolStates, TooLittleCashRunsNothingAndFreeEditingShowsAndBooksNothing)
{
    DressCells(L());
    L().SetTerrainTool(5);
    // One less than the 10 for the single tree cell, so the whole operation is refused, yet the
    // selection still ends in state 0.
    Stats().m_Cash = 9.0;
    Drag(2, 2, 3, 3);
    Tick(3, 3, false);
    Tick(3, 3, false);
    EXPECT_TRUE(Cell(2, 2).HasFlags(CF_TREES));
    EXPECT_EQ(Stats().m_Cash, 9.0);
    EXPECT_EQ(L().Play().GetSelectionState(), 0);

    // The refused run left the tree standing, so the same drag can be repeated. With no cash at
    // all it succeeds only if free editing skips the cash check.
    L().SetFreeEditing(true);
    Stats().m_Cash = 0.0;
    W().ClearHelpText();
    Drag(2, 2, 3, 3);
    EXPECT_EQ(W().GetHelpText(), "");
    Tick(3, 3, false);
    Tick(3, 3, false);
    EXPECT_FALSE(Cell(2, 2).HasFlags(CF_TREES));
    EXPECT_EQ(Stats().m_Cash, 0.0);
}

TEST_F(TerrainToolStates, TreeToolsPlantOnFreeCellsAndSmoothingSmooths)
{
    Cell(5, 5).SetPathType(0);
    L().SetTerrainTool(13);
    Drag(4, 4, 6, 6);
    EXPECT_EQ(Colour(5, 5), 1) << "a path is no tree cell but does not block the preview";
    Cell(6, 6).SetFlags(CF_OCCUPIED);
    // The button was not let go since the first Drag, so this continues the same selection.
    // Restarting at frame 0 reaches another rebuild, which picks up the new flag.
    Drag(4, 4, 6, 6);
    EXPECT_EQ(Colour(6, 6), 0);
    Tick(6, 6, false);
    Tick(6, 6, false);
    // Trees are expected on eight of the nine cells, (6, 6) among them although its preview colour
    // was 0; only the path cell stays bare.
    for (int32_t r = 4; r <= 6; ++r)
        for (int32_t c = 4; c <= 6; ++c)
            EXPECT_EQ(Cell(c, r).HasFlags(CF_TREES), !(c == 5 && r == 5)) << c << ", " << r;
    EXPECT_EQ(Stats().m_Cash, 1000.0);

    L().Height(8, 8) += 90.0;
    L().SetTerrainTool(9);
    Drag(7, 7, 8, 8);
    Tick(8, 8, false);
    Tick(8, 8, false);
    // The vertex starts at 60 + 2 * 8 + 8 = 84 and is raised to 174. Smoothing has to bring it
    // below 134, a drop of more than 40.
    EXPECT_LT(L().Height(8, 8), 60.0 + 16.0 + 8.0 + 90.0 - 40.0);
}

// Points the pointer at a vertex's screen position (the pick is by screen distance).
void PointAt(CSkiLogicLayer& L, int32_t column, int32_t row, int32_t dy = 0)
{
    const CTerrainVertex& v = L.GetVertex(column, row);
    L.Play().SetPointerX(static_cast<int32_t>(std::lround(v.m_ScreenX)));
    // Screen y grows downwards, so a negative dy moves the pointer up, the direction that raises a
    // peak.
    L.Play().SetPointerY(static_cast<int32_t>(std::lround(v.m_ScreenY)) + dy);
}

TEST_F(TerrainToolStates, APeakIsDraggedUpFromACornerOfTheSelection)
{
    L().SetTerrainTool(2);
    Drag(4, 4, 7, 7); // cells 4..7: vertices 4..8
    Tick(7, 7, false);
    ASSERT_EQ(L().Play().GetSelectionState(), 2);
    // A press away from every corner of the selection drops it.
    PointAt(L(), 12, 12);
    // Vertex (12, 12) is at pixel (280, 280), while the nearest selected vertex, (8, 8), is at
    // (200, 200), too far away to be picked.
    Tick(12, 12, true);
    EXPECT_EQ(L().Play().GetSelectionState(), 0);
    EXPECT_TRUE(L().GetSelection().empty());

    Drag(4, 4, 7, 7);
    Tick(7, 7, false);
    PointAt(L(), 6, 6);
    // Vertex (6, 6) lies inside the rectangle: a corner of any selected cell can be grabbed, not
    // just the four outer ones.
    Tick(6, 6, true);
    ASSERT_EQ(L().Play().GetSelectionState(), 3);
    EXPECT_EQ(L().Play().GetPickColumn(), 6);
    EXPECT_EQ(L().Play().GetPickRow(), 6);
    const double before = L().Height(6, 6);
    const double edge = L().Height(4, 6);
    // 20 pixels up in two moves: +5 at the pick point.
    const int32_t grabbedY = L().Play().GetPointerY();
    // The first move is 12 pixels and the second 8 more. The expected +5 for the 20 together works
    // out at a quarter unit a pixel.
    L().Play().SetPointerY(grabbedY - 12);
    Tick(6, 6, true);
    L().Play().SetPointerY(grabbedY - 20);
    Tick(6, 6, true);
    EXPECT_NEAR(L().Height(6, 6), before + 5.0, 1e-9);
    EXPECT_NEAR(L().Height(4, 6), edge, 1e-9) << "the rectangle's edge does not move";
    // The drawn vertex must follow the height grid at an offset of 1000: 78 + 5 gives a z of 1083.
    EXPECT_FLOAT_EQ(L().GetVertex(6, 6).m_Position.z, static_cast<float>(L().Height(6, 6) + 1000.0));
    // Letting go ends the drag but keeps the selection, in the same state from which a vertex was
    // grabbed before.
    Tick(6, 6, false);
    EXPECT_EQ(L().Play().GetSelectionState(), 2);
}

TEST_F(TerrainToolStates, ASingleCellOrOccupiedSelectionNeverChangesHeights)
{
    const std::vector<double> heights = L().Heights();
    L().SetTerrainTool(3);
    // Start and end are the same cell, so the rectangle spans just vertices 5 to 6 each way.
    Drag(5, 5, 5, 5);
    Tick(5, 5, false);
    PointAt(L(), 5, 5);
    Tick(5, 5, true);
    ASSERT_EQ(L().Play().GetSelectionState(), 3);
    PointAt(L(), 5, 5, -40);
    Tick(5, 5, true);
    EXPECT_EQ(L().Play().GetSelectionState(), 2) << "one cell has no extent for the drag";
    EXPECT_EQ(L().Heights(), heights);

    for (int32_t r = 8; r <= 9; ++r)
        for (int32_t c = 8; c <= 9; ++c)
            Cell(c, r).SetFlags(CF_OCCUPIED);
    L().SetTerrainTool(1);
    Drag(8, 8, 9, 9);
    Tick(9, 9, false);
    PointAt(L(), 9, 9);
    Tick(9, 9, true);
    ASSERT_EQ(L().Play().GetSelectionState(), 3);
    W().ClearHelpText();
    PointAt(L(), 9, 9, -40);
    // The grab itself was accepted; the refusal comes with the first move, which writes the
    // message and clears the preview colours.
    Tick(9, 9, true);
    EXPECT_EQ(W().GetHelpText(), "Can't Edit Here!");
    EXPECT_EQ(L().Heights(), heights);
    EXPECT_EQ(Colour(8, 8), 0);
}

TEST_F(TerrainToolStates, TheRightButtonOrEscapeCancels)
{
    L().SetTerrainTool(6);
    Drag(2, 2, 4, 4);
    W().m_RightButtonDown = 1;
    Tick(4, 4, true);
    W().m_RightButtonDown = 0;
    Tick(4, 4, true);
    EXPECT_EQ(L().Play().GetMode(), MODE_DEFAULT) << "cancelled while selecting: the tool is put away";
    EXPECT_TRUE(L().GetSelection().empty());

    // The first cancel left the default mode, so the terrain mode has to be set again before
    // another tool can run.
    L().SetMode(MODE_TERRAIN);
    L().SetTerrainTool(2);
    Drag(2, 2, 4, 4);
    Tick(4, 4, false);
    PointAt(L(), 2, 2);
    Tick(2, 2, true);
    ASSERT_EQ(L().Play().GetSelectionState(), 3);
    GetInputMan()->SetKeyState(VK_ESCAPE, true);
    Tick(2, 2, true);
    // The key state is held by the input manager and not by the fixture, so it is released here to
    // keep later ticks from seeing Escape.
    GetInputMan()->SetKeyState(VK_ESCAPE, false);
    EXPECT_EQ(L().Play().GetMode(), MODE_TERRAIN) << "cancelled while dragging: only the selection goes";
    EXPECT_TRUE(L().GetSelection().empty());
}

TEST_F(TerrainToolStates, SelectionsAtAndPastTheGridEdgeStayInside)
{
    for (int32_t tool : {1, 2, 3, 4, 5, 6, 9, 13}) {
        SCOPED_TRACE(tool);
        L().SetMode(MODE_TERRAIN);
        L().SetTerrainTool(tool);
        // The drag runs from (-3, 20) to (25, -2), backwards in rows. Clamped to 0..15 both ways
        // it covers the 16 x 16 cells of the grid.
        Drag(-3, COLUMNS + 4, COLUMNS + 9, -2);
        EXPECT_EQ(L().GetSelection().size(), static_cast<size_t>(COLUMNS * COLUMNS));
        Tick(COLUMNS + 9, -2, false);
        // Column 16 is valid for a vertex though not for a cell, so this press and the move below
        // work on the grid's outermost corner.
        PointAt(L(), COLUMNS, 0);
        Tick(COLUMNS + 9, -2, true);
        PointAt(L(), COLUMNS, 0, -30);
        Tick(COLUMNS + 9, -2, true);
        Tick(COLUMNS + 9, -2, false);
        for (double h : L().Heights())
            ASSERT_TRUE(std::isfinite(h));
        L().ClearSelection();
    }
}

class FluffTool : public TerrainToolStates
{
protected:
    // The base constructor has already chosen the terrain mode, so this replaces it; cash, heights
    // and screen layout stay as set there.
    FluffTool() { L().SetMode(MODE_FLUFF); }
    void Click(int32_t column, int32_t row)
    {
        L().Play().SetHoverColumn(column);
        L().Play().SetHoverRow(row);
        W().m_LeftClick = 1;
        L().PlaceFluff(0);
        W().m_LeftClick = 0;
    }
    // Paths are painted while a button is held, unlike the single click that plants trees. Both
    // flags are cleared afterwards so that no button carries over into the next call.
    void Hold(int32_t column, int32_t row, bool left)
    {
        L().Play().SetHoverColumn(column);
        L().Play().SetHoverRow(row);
        (left ? W().LeftButtonDownFlag : W().m_RightButtonDown) = 1;
        L().PlaceFluff(0);
        W().LeftButtonDownFlag = 0;
        W().m_RightButtonDown = 0;
    }
};

TEST_F(FluffTool, TreesGoOnFreeCellsForTenEach)
{
    L().SetFluffKind(1);
    L().SetFluffIndex(4);
    Click(3, 3);
    // The tree kind is the chosen index plus one: index 4 plants kind 5.
    EXPECT_EQ(Cell(3, 3).m_TreeKind, 5);
    EXPECT_EQ(Stats().m_Cash, 990.0);
    // Selected cells are kept as column + row * COLUMNS, here 3 + 3 * 16 = 51.
    EXPECT_EQ(L().GetSelection(), std::vector<int32_t>{3 + 3 * COLUMNS});
    Click(3, 3); // a tree cell is not free
    EXPECT_EQ(Stats().m_Cash, 990.0);
    EXPECT_EQ(Colour(3, 3), 0);
    Cell(4, 4).SetFlags(CF_SMALL_OBJECT);
    Click(4, 4);
    EXPECT_FALSE(Cell(4, 4).HasFlags(CF_TREES));
    Stats().m_Cash = 9.5;
    Click(5, 5);
    EXPECT_FALSE(Cell(5, 5).HasFlags(CF_TREES));
    EXPECT_EQ(Stats().m_Cash, 9.5);
}

TEST_F(FluffTool, PathsArePaintedAndErasedForOneAChangedCell)
{
    L().SetFluffKind(2);
    struct TStep
    {
        int32_t index;
        bool left;
        int32_t column;
        int32_t expectType;
        double expectCash;
    };
    // The steps build on each other and the cash is a running total. Index 0 erases and index n
    // lays type n - 1. Five of the eight steps change a cell, which takes 1000 down to 995.
    const TStep steps[] = {
        {2, true, 3, 1, 999.0},   // lays path type 1
        {2, true, 3, 1, 999.0},   // the same path again: no change, no charge
        {3, true, 3, 2, 998.0},   // another type
        {0, true, 4, -1, 998.0},  // the eraser on a cell without a path books nothing
        {0, true, 3, -1, 997.0},  // the eraser
        {1, true, 3, 0, 996.0},   // type 0
        {1, false, 3, -1, 995.0}, // the right button erases
        {1, false, 3, -1, 995.0}, // nothing left to erase
    };
    for (const TStep& s : steps) {
        L().SetFluffIndex(s.index);
        Hold(s.column, 3, s.left);
        EXPECT_EQ(Cell(s.column, 3).m_PathType, s.expectType) << s.index << " " << s.left;
        EXPECT_EQ(Cell(s.column, 3).HasFlags(CF_PATH), s.expectType >= 0);
        EXPECT_EQ(Stats().m_Cash, s.expectCash);
    }
    // Objects and trees block paths; too little cash refuses.
    Cell(6, 3).SetTreeKind(2);
    L().SetFluffIndex(1);
    Hold(6, 3, true);
    EXPECT_EQ(Cell(6, 3).m_PathType, -1);
    // Half of the price of 1, so the free cell (7, 3) can only be refused for lack of cash.
    Stats().m_Cash = 0.5;
    Hold(7, 3, true);
    EXPECT_EQ(Cell(7, 3).m_PathType, -1);
    EXPECT_EQ(Stats().m_Cash, 0.5);
}

} // namespace
