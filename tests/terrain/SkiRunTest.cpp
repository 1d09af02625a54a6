// The ski-run cut: grading between node heights, the trough, the three modes, overlapping legs, nodes at the grid
// edge and the reset of the tool.
#include "core/InputMan.h"
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr int32_t SIZE = 33; // vertices a side
// Two index orders are in use: a cell is column + row * COLUMNS, while a height is column * SIZE +
// row. Cell (10, 5) is number 170 and its height is entry 335.
constexpr int32_t COLUMNS = SIZE - 1;

// Heights run from no less than 160 to no more than 336, so the depths used with this ground never
// reach 0. The waves give a graded line both humps to cut and hollows to fill.
std::vector<double> Bumpy()
{
    return MakeHeights(
        SIZE, [](int32_t c, int32_t r) { return 200.0 + 40.0 * std::sin(c * 0.9) * std::cos(r * 0.7) + 3.0 * r; });
}

TSkiRunNode Node(CSkiLogicLayer& layer, int32_t column, int32_t row, int32_t width, int32_t depth)
{
    // The height is read at the time of the call, so nodes have to be built before the ground is
    // shaped if oldHeight is to mean the original surface.
    return {column + row * COLUMNS, width, depth, layer.Height(column, row)};
}

TEST(SkiRun, FewerThanTwoNodesShapeNothingAndResetTheTool)
{
    const std::vector<double> heights = Bumpy();
    CTestResort resort(SIZE, &heights);
    CSkiLogicLayer& layer = resort.PlayLayer();
    layer.GetCellAt(10, 10)->SetTreeKind(10);
    layer.Play().AddSkiRunNode(Node(layer, 10, 10, 3, 8));
    layer.ExecuteSkiRun(true, false);
    // The comparison is exact and covers the whole grid, so even a slight smoothing of the ground
    // would fail it.
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            ASSERT_EQ(layer.Height(c, r), heights[static_cast<size_t>(c) * SIZE + r]) << c << ", " << r;
    EXPECT_TRUE(layer.GetCellAt(10, 10)->HasFlags(CF_TREES));
    EXPECT_TRUE(layer.Play().GetSkiRunNodes().empty());
    EXPECT_TRUE(layer.GetSelection().empty());
}

TEST(SkiRun, AdditiveRunIsGradedWithATroughAndClearedOfTrees)
{
    const std::vector<double> heights = Bumpy();
    CTestResort resort(SIZE, &heights);
    CSkiLogicLayer& layer = resort.PlayLayer();
    // Two rows of trees: column 16 lies on the centre line of the run, column 2 well outside it
    // and must survive.
    for (int32_t r = 4; r <= 26; ++r) {
        layer.GetCellAt(16, r)->SetTreeKind(10);
        layer.GetCellAt(2, r)->SetTreeKind(10);
    }
    const TSkiRunNode top = Node(layer, 16, 25, 3, 6);
    const TSkiRunNode bottom = Node(layer, 16, 5, 3, 6);
    layer.Play().SetSkiRunNodes({top, bottom});
    // Only the legs are shaped here, without the later steps of ExecuteSkiRun, so that the heights
    // can be held against the formula to 1e-9.
    layer.ShapeSkiRunLegs(true, false);
    // The centre line is the graded line less the depth; the edge of the corridor is near the graded line.
    for (int32_t r = 6; r <= 24; ++r) {
        // The fraction along the leg from top to bottom: 0 at row 25, 0.5 at row 15 and 1 at row
        // 5.
        const double t = (25.0 - r) / 20.0;
        const double graded = top.oldHeight + t * (bottom.oldHeight - top.oldHeight);
        EXPECT_NEAR(layer.Height(16, r), graded - 6.0, 1e-9) << r;
        // Two columns off the centre with a width of 3: 4/9 is 2/3 squared, and the cosine of 4/9
        // of a right angle is about 0.766, so the trough is still about 4.6 deep here.
        EXPECT_NEAR(layer.Height(18, r), graded - 6.0 * std::cos(4.0 / 9.0 * 1.570796326795), 1e-9) << r;
    }
    // Outside the corridor nothing moves.
    EXPECT_EQ(layer.Height(21, 15), heights[21 * SIZE + 15]);
    EXPECT_EQ(layer.Height(16, 29), heights[16 * SIZE + 29]);
    // Every shaped cell is selected once.
    const std::set<int32_t> unique(layer.GetSelection().begin(), layer.GetSelection().end());
    EXPECT_EQ(unique.size(), layer.GetSelection().size());

    // The selection, marks, heights and nodes are put back by hand so that ExecuteSkiRun starts
    // from untouched ground. The nodes' oldHeight values fit again because the original heights
    // are restored.
    layer.SetSelection({});
    for (int32_t index = 0; index < COLUMNS * COLUMNS; ++index)
        layer.GetCell(index)->ClearFlags(CF_SKI_RUN);
    const std::vector<double> before = layer.Heights();
    layer.SetHeights(heights);
    layer.Play().SetSkiRunNodes({top, bottom});
    layer.ExecuteSkiRun(true, false);
    for (int32_t r = 6; r <= 24; ++r) {
        EXPECT_FALSE(layer.GetCellAt(16, r)->HasFlags(CF_TREES)) << r;
        EXPECT_TRUE(layer.GetCellAt(2, r)->HasFlags(CF_TREES)) << r;
        EXPECT_FALSE(layer.GetCellAt(16, r)->HasFlags(CF_SKI_RUN)) << r;
    }
    EXPECT_TRUE(layer.Play().GetSkiRunNodes().empty());
    EXPECT_TRUE(layer.GetSelection().empty());
    // The heights reached the vertices.
    EXPECT_FLOAT_EQ(layer.GetVertex(16, 15).m_Position.z, static_cast<float>(layer.Height(16, 15) + 1000.0));
    // A loose bound in place of the formula above, since ExecuteSkiRun also smooths the ground
    // after the cut.
    EXPECT_LT(layer.Height(16, 15), heights[16 * SIZE + 15] + 1.0);
}

TEST(SkiRun, ModesAndDepths)
{
    const std::vector<double> heights = Bumpy();
    struct TCase
    {
        const char* what;
        bool additive, follow;
        int32_t depth;
    };
    const TCase cases[] = {{"subtractive", false, false, 5},
                           {"subtractive, depth 0", false, false, 0},
                           {"additive", true, false, 5},
                           {"follow terrain", false, true, 5}};
    for (const TCase& c : cases) {
        // Shaping changes the terrain, so each mode gets a resort of its own.
        CTestResort resort(SIZE, &heights);
        CSkiLogicLayer& layer = resort.PlayLayer();
        layer.Play().SetSkiRunNodes({Node(layer, 5, 25, 4, c.depth), Node(layer, 25, 6, 2, c.depth)});
        layer.ShapeSkiRunLegs(c.additive, c.follow);
        // Without this check an empty selection would let the loop below pass without testing
        // anything.
        ASSERT_FALSE(layer.GetSelection().empty()) << c.what;
        int32_t raised = 0;
        for (int32_t index : layer.GetSelection()) {
            // The selection holds cell numbers, which are split here into column and row before
            // the height table is read in its own order: 170 gives column 10, row 5 and entry 335.
            const int32_t col = index % COLUMNS, row = index / COLUMNS;
            const double h0 = heights[static_cast<size_t>(col) * SIZE + row];
            const double h = layer.Height(col, row);
            ASSERT_GE(h, 0.0) << c.what;
            raised += h > h0;
            if (c.follow) {
                // The surface is kept; only the trough is cut.
                EXPECT_LE(h, h0) << c.what;
                EXPECT_GE(h, h0 - c.depth - 1e-9) << c.what;
            }
        }
        // Following the terrain also runs with additive off, so three of the four cases must not
        // raise a single selected height.
        if (!c.additive)
            EXPECT_EQ(raised, 0) << c.what;
        else
            EXPECT_GT(raised, 0) << c.what << ": the graded line fills the hollows";
    }
}

TEST(SkiRun, DeepRunsStopAtZeroAndOverlappingLegsShapeOnce)
{
    // The ground climbs by half a unit a row, from 4 at the lower node in row 8 to 10 at the upper
    // node in row 20.
    const std::vector<double> low = MakeHeights(SIZE, [](int32_t, int32_t r) { return r * 0.5; });
    CTestResort resort(SIZE, &low);
    CSkiLogicLayer& layer = resort.PlayLayer();
    // Down, then back up over the same cells with another depth: the first leg keeps them.
    layer.Play().SetSkiRunNodes({Node(layer, 10, 20, 3, 50), Node(layer, 10, 8, 3, 50), Node(layer, 10, 20, 3, 2)});
    layer.ShapeSkiRunLegs(true, false);
    const std::set<int32_t> unique(layer.GetSelection().begin(), layer.GetSelection().end());
    EXPECT_EQ(unique.size(), layer.GetSelection().size());
    // If the second leg had reshaped these cells with its depth of 2, row 19 would stand at 9.5 -
    // 2 = 7.5. Finding 0 shows that the first leg's result was kept.
    for (int32_t r = 9; r <= 19; ++r)
        EXPECT_EQ(layer.Height(10, r), 0.0) << r; // 50 deep into ground at most 10 high
}

TEST(SkiRun, NodesOnTheGridEdgeStayInside)
{
    const std::vector<double> heights = Bumpy();
    CTestResort resort(SIZE, &heights);
    CSkiLogicLayer& layer = resort.PlayLayer();
    const int32_t last = COLUMNS - 1;
    // Corners, edges, a node given twice (a leg of no length) and indices outside the grid.
    layer.Play().SetSkiRunNodes({Node(layer, 0, 0, 6, 9),
                                 Node(layer, last, 0, 6, 9),
                                 Node(layer, last, last, 6, 9),
                                 Node(layer, last, last, 3, 4),
                                 Node(layer, 0, last, 8, 9),
                                 {-40, 5, 5, 100.0},
                                 {COLUMNS * COLUMNS + 90, 5, 5, 100.0}});
    // Valid cells run from 0 to 1023, so -40 and 1114 fall outside on either side.
    layer.ExecuteSkiRun(false, false);
    for (double h : layer.Heights()) {
        // A leg of no length invites a division by zero, which would show up as an infinite or
        // undefined height.
        ASSERT_TRUE(std::isfinite(h));
        ASSERT_GE(h, 0.0);
    }
    EXPECT_TRUE(layer.Play().GetSkiRunNodes().empty());
}

// One tick of the tool with the pointer on a cell and the left-click flag as given.
void ToolTick(CTestResort& resort, int32_t column, int32_t row, bool clickFlag, int32_t mode = 1)
{
    resort.PlayLayer().Play().SetHoverColumn(column);
    resort.PlayLayer().Play().SetHoverRow(row);
    // The flag is written on each tick, so a click from the tick before cannot carry over.
    resort.World().m_LeftClick = clickFlag ? 1 : 0;
    resort.PlayLayer().SkiRunTool(0, mode);
}

TEST(SkiRunTool, ClicksLayOutNodesAndEnterCutsTheRun)
{
    const std::vector<double> heights = Bumpy();
    CTestResort resort(SIZE, &heights);
    CSkiLogicLayer& layer = resort.PlayLayer();
    struct TStep
    {
        int32_t column, row;
        bool click;
        int32_t state;
        const char* help;
    };
    // The help text belongs to the state in which a tick begins, the number to the state in which
    // it ends. The first click starts in state 0, shows the start text and ends in state 1. Widths
    // are the columns from the node (13 - 10 = 3), depths are two for each row (20 - 16 = 4 gives
    // 8).
    const TStep steps[] = {
        {10, 20, true, 1, "Placing Skirun Start"},
        {13, 20, false, 1, "Setting Skirun Width"}, // 7 cells across: width 3
        {13, 20, true, 2, "Setting Skirun Width"},
        {10, 16, false, 2, "Setting Skirun Depth"}, // 4 rows below: depth 8
        {10, 16, true, 3, "Setting Skirun Depth"},
        {10, 6, false, 3, "Placing Skirun Leg"},
        {10, 6, true, 1, "Placing Skirun Leg"},
        {12, 6, false, 1, "Setting Skirun Width"}, // 5 cells: width 2
        {12, 6, true, 2, "Setting Skirun Width"},
        {10, 9, false, 2, "Setting Skirun Depth"}, // above the node: depth 0
        {10, 9, true, 3, "Setting Skirun Depth"},
        {10, 9, false, 3, "Placing Skirun Leg (Press Enter to execute)"},
    };
    // The steps share one resort and build on each other, so they cannot be reordered or run
    // alone.
    for (const TStep& step : steps) {
        ToolTick(resort, step.column, step.row, step.click);
        EXPECT_EQ(layer.Play().GetSkiRunState(), step.state) << step.help;
        EXPECT_EQ(resort.World().GetHelpText(), step.help);
    }
    // The size is asserted because the lines below index both nodes.
    ASSERT_EQ(layer.Play().GetSkiRunNodes().size(), 2u);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[0].cell, 10 + 20 * COLUMNS);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[0].width, 3);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[0].depth, 8);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[0].oldHeight, heights[10 * SIZE + 20]);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[1].cell, 10 + 6 * COLUMNS);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[1].width, 2);
    EXPECT_EQ(layer.Play().GetSkiRunNodes()[1].depth, 0);
    // The preview marks never stay on the cells.
    for (int32_t index = 0; index < COLUMNS * COLUMNS; ++index)
        ASSERT_FALSE(layer.GetCell(index)->HasFlags(CF_SKI_RUN)) << index;

    // Enter cuts it (subtractive tool: nothing rises before the smoothing), the tool starts over.
    GetInputMan()->SetKeyState(VK_RETURN, true);
    ToolTick(resort, 10, 9, false, 2);
    // The input manager is shared by the whole process; a key left down would be seen by the next
    // tick.
    GetInputMan()->SetKeyState(VK_RETURN, false);
    EXPECT_EQ(layer.Play().GetSkiRunState(), 0);
    EXPECT_TRUE(layer.Play().GetSkiRunNodes().empty());
    // Row 15 lies on the leg between the nodes in rows 20 and 6.
    EXPECT_LT(layer.Height(10, 15), heights[10 * SIZE + 15]);

    // Escape in the start state leaves the tool.
    layer.SetMode(MODE_TERRAIN);
    layer.SetTerrainTool(10);
    GetInputMan()->SetKeyState(VK_ESCAPE, true);
    ToolTick(resort, 3, 3, false);
    GetInputMan()->SetKeyState(VK_ESCAPE, false);
    // Leaving resets both the mode and the terrain tool, which were set to other values just
    // above.
    EXPECT_EQ(layer.Play().GetMode(), MODE_DEFAULT);
    EXPECT_EQ(layer.Play().GetTerrainTool(), 1);
}

TEST(SkiRunTool, PointerOnTheGridEdgeStaysInside)
{
    const std::vector<double> heights = Bumpy();
    CTestResort resort(SIZE, &heights);
    const int32_t last = COLUMNS - 1;
    // Nodes in the corners, widths and depths dragged past the edge, hover values outside the grid.
    const int32_t path[][2] = {{0, 0},       {-5, 0},          {-5, 0},          {0, 40},    {0, 40},    {last, last},
                               {last, last}, {last + 9, last}, {last + 9, last}, {last, -3}, {last, -3}, {0, last},
                               {0, last},    {5, last + 7},    {5, last + 7},    {0, -1}};
    // The click flag alternates, starting with a click on the first point. After that each point
    // given twice is first hovered and then clicked, the rhythm the tool expects.
    bool click = false;
    for (const auto& p : path) {
        click = !click;
        ToolTick(resort, p[0], p[1], click);
    }
    // The preview of the last tick may still be selected, and its cells must lie between 0 and
    // 1023 although the pointer left the grid.
    for (int32_t index : resort.PlayLayer().GetSelection())
        ASSERT_TRUE(index >= 0 && index < COLUMNS * COLUMNS) << index;
}

} // namespace
