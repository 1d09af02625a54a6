// The height tools and the tree and mogul operations over a selection: protection, the outer ring, NaN safety.
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/AvalancheManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Seventeen vertices enclose sixteen cells, so vertex coordinates run from 0 to 16, cell
// coordinates from 0 to 15, and cell (c, r) has index c + r * 16 in the cell list.
constexpr int32_t SIZE = 17; // vertices a side

// Each test gets a new fixture and with it its own heights and resort. Within one test the changes
// add up: a tool call works on the ground the previous call left.
class HeightTools : public ::testing::Test
{
protected:
    HeightTools() : m_Resort(SIZE, &m_Heights) {}
    CSkiLogicLayer& L() { return m_Resort.PlayLayer(); }
    // The corners are cell coordinates and both ends are included. They go through the play state
    // because SelectRectangle takes no arguments, and they may come in either order or lie off the
    // map.
    void Select(int32_t c0, int32_t r0, int32_t c1, int32_t r1)
    {
        L().Play().SetSelFirstColumn(c0);
        L().Play().SetSelFirstRow(r0);
        L().Play().SetSelSecondColumn(c1);
        L().Play().SetSelSecondRow(r1);
        L().SelectRectangle();
    }
    // Checks the height grid and the vertex positions separately, since a NaN could sit in just
    // one of them. A failing ASSERT leaves only this helper; the calling test carries on.
    void ExpectNoNaN()
    {
        for (int32_t c = 0; c < SIZE; ++c)
            for (int32_t r = 0; r < SIZE; ++r) {
                ASSERT_TRUE(std::isfinite(L().Height(c, r))) << c << ", " << r;
                ASSERT_TRUE(std::isfinite(L().GetVertex(c, r).m_Position.z)) << c << ", " << r;
            }
    }
    // A vertex stands 1000 above its height value, so height 68 must give z 1068. A tool that
    // changed the grid without refreshing the vertices is caught here.
    void ExpectVertexMatchesHeights()
    {
        for (int32_t c = 0; c < SIZE; ++c)
            for (int32_t r = 0; r < SIZE; ++r) {
                ASSERT_FLOAT_EQ(L().GetVertex(c, r).m_Position.z, static_cast<float>(L().Height(c, r) + 1000.0));
            }
    }

    // Declared before the resort, which is built from it.
    std::vector<double> m_Heights =
        MakeHeights(SIZE, [](int32_t c, int32_t r) { return 40.0 + 3.0 * c + ((c * r) % 5); });
    CTestResort m_Resort;
};

TEST_F(HeightTools, SelectRectangleClampsAndOrdersRowByRow)
{
    // The columns arrive reversed, 3 then 1, and still come out as 1, 2, 3. Cell (1, 2) leads with
    // index 1 + 2 * 16 = 33, because the column runs fastest.
    Select(3, 2, 1, 4);
    const std::vector<int32_t> expected = {1 + 2 * 16, 2 + 2 * 16, 3 + 2 * 16, 1 + 3 * 16, 2 + 3 * 16,
                                           3 + 3 * 16, 1 + 4 * 16, 2 + 4 * 16, 3 + 4 * 16};
    EXPECT_EQ(L().GetSelection(), expected);
    // Columns -5 to 100 clamp to 0 to 15 and rows -5 to 0 clamp to row 0, which leaves cells 0 to
    // 15.
    Select(-5, -5, 100, 0);
    ASSERT_EQ(L().GetSelection().size(), 16u);
    EXPECT_EQ(L().GetSelection().front(), 0);
    EXPECT_EQ(L().GetSelection().back(), 15);
}

TEST_F(HeightTools, VertexProtectionNeedsEveryCellAroundIt)
{
    // The border ring is occupied (cell marks): every border vertex is protected, inner ones are not.
    EXPECT_TRUE(L().IsVertexProtected(0, 0));
    EXPECT_TRUE(L().IsVertexProtected(SIZE - 1, SIZE - 1));
    EXPECT_TRUE(L().IsVertexProtected(1, 0));  // both cells around it are border cells
    EXPECT_FALSE(L().IsVertexProtected(1, 1)); // cell (1, 1) is inside
    EXPECT_FALSE(L().IsVertexProtected(2, 2));
    // Vertex (5, 5) touches the cells of columns 4 and 5 in rows 4 and 5, so these four marks
    // protect it. Vertex (5, 6) also touches row 6, which stays free, and is therefore still
    // movable.
    for (int32_t c : {4, 5})
        for (int32_t r : {4, 5})
            L().GetCellAt(c, r)->SetFlags(CF_OBJECT);
    EXPECT_TRUE(L().IsVertexProtected(5, 5));
    EXPECT_FALSE(L().IsVertexProtected(5, 6));
}

TEST_F(HeightTools, SmoothingNeverMovesTheOuterRing)
{
    Select(0, 0, 15, 15);
    std::vector<double> ring;
    for (int32_t i = 0; i < SIZE; ++i)
        for (double h : {L().Height(i, 0), L().Height(i, SIZE - 1), L().Height(0, i), L().Height(SIZE - 1, i)})
            ring.push_back(h);
    const int32_t free = L().SmoothTerrain(false);
    EXPECT_EQ(free, 14 * 14); // the border cells are occupied
    // The second pass reads the ring in the same order as the first, so k pairs each height with
    // its saved value. The comparison is exact because an untouched height keeps its bits.
    size_t k = 0;
    for (int32_t i = 0; i < SIZE; ++i)
        for (double h : {L().Height(i, 0), L().Height(i, SIZE - 1), L().Height(0, i), L().Height(SIZE - 1, i)}) {
            EXPECT_EQ(h, ring[k++]) << i;
        }
    // The inside did change: the bumps of (c x r) mod 5 are evened out.
    EXPECT_NE(L().Height(8, 8), m_Heights[8 * SIZE + 8]);
    ExpectNoNaN();
    ExpectVertexMatchesHeights();
}

TEST_F(HeightTools, FlattenLevelsTheSectionAndAnEmptySelectionDoesNothing)
{
    L().SetSelection({});
    // Plants one entry as a marker. If FlattenSection reached ApplyHeights with an empty
    // selection, the rebuild would replace it and the size check below could fail.
    L().GetAvalancheManager()->m_ProneCells.push_back(&L().Cells()[0]);
    L().FlattenSection(5.0, false);
    // Nothing applied: the prone list (rebuilt by every ApplyHeights) is as it was.
    EXPECT_EQ(L().GetAvalancheManager()->m_ProneCells.size(), 1u);
    EXPECT_EQ(L().Height(3, 3), m_Heights[3 * SIZE + 3]);

    Select(4, 4, 6, 6);
    L().GetCellAt(5, 5)->AddMoguls();
    // The mean is taken over cell corners, not over distinct vertices: 9 cells times 4 corners
    // give 36 samples. An inner vertex therefore counts four times, an edge vertex twice and a
    // corner vertex once.
    double sum = 0;
    for (int32_t index : L().GetSelection()) {
        const CQuadBucket& cell = L().Cells()[static_cast<size_t>(index)];
        sum += L().Height(cell.m_Column, cell.m_Row) + L().Height(cell.m_Column + 1, cell.m_Row) +
               L().Height(cell.m_Column, cell.m_Row + 1) + L().Height(cell.m_Column + 1, cell.m_Row + 1);
    }
    const double mean = sum / (4.0 * 9.0);
    L().FlattenSection(2.0, false);
    // Cells 4 to 6 have vertices 4 to 7, so the far edge of the selection is levelled as well.
    for (int32_t c = 4; c <= 7; ++c)
        for (int32_t r = 4; r <= 7; ++r) {
            EXPECT_DOUBLE_EQ(L().Height(c, r), mean + 2.0);
        }
    EXPECT_FALSE(L().GetCellAt(5, 5)->m_Flags & CF_MOGULS);
    ExpectVertexMatchesHeights();
}

TEST_F(HeightTools, AdjustSinglePointMovesAtMostTenWithProtection)
{
    L().Play().SetHoverColumn(6);
    L().Play().SetHoverRow(6);
    L().Play().SetPickColumn(6);
    L().Play().SetPickRow(6);
    L().SetSelection({6 + 6 * 16});
    const double before = L().Height(6, 6);
    // With the flag set the step is cut to ten either way: 50 becomes 10 and -50 becomes -10,
    // which brings the vertex back to its start. Without it the full 25 is applied.
    L().AdjustSinglePoint(50.0, true);
    EXPECT_DOUBLE_EQ(L().Height(6, 6), before + 10.0);
    L().AdjustSinglePoint(-50.0, true);
    EXPECT_DOUBLE_EQ(L().Height(6, 6), before);
    L().AdjustSinglePoint(25.0, false);
    EXPECT_DOUBLE_EQ(L().Height(6, 6), before + 25.0);
    // A protected vertex does not move.
    for (int32_t c : {5, 6})
        for (int32_t r : {5, 6})
            L().GetCellAt(c, r)->SetFlags(CF_OCCUPIED);
    // A step of 5 is within the limit of ten, so the unchanged height comes from the four occupied
    // cells around the vertex and not from the cut.
    L().AdjustSinglePoint(5.0, true);
    EXPECT_DOUBLE_EQ(L().Height(6, 6), before + 25.0);
}

TEST_F(HeightTools, RaiseToolsNeverWriteNaN)
{
    struct TCase
    {
        const char* what;
        int32_t c0, r0, c1, r1;
        double fx, fy;
        int32_t occupiedFrom; // columns from here on are occupied (-1 none)
    };
    const TCase cases[] = {
        {"plain 5 x 5", 3, 3, 7, 7, 0.5, 0.5, -1},
        {"pick at the corner", 3, 3, 7, 7, 0.01, 0.99, -1},
        {"one contributing column", 3, 3, 7, 7, 0.5, 0.5, 4},
        {"every column occupied", 3, 3, 7, 7, 0.5, 0.5, 3},
        {"one row", 3, 3, 7, 3, 0.5, 0.01, -1},
        {"one cell", 5, 5, 5, 5, 0.5, 0.5, -1},
    };
    for (const TCase& c : cases) {
        // The cases share one resort, so the inner cells are marked afresh for each of them. The
        // border ring is left out of both loops and keeps its occupied state.
        for (int32_t cc = 0; cc < 16; ++cc)
            for (int32_t rr = 1; rr < 15; ++rr)
                if (cc >= 1 && cc < 15) {
                    CQuadBucket* cell = L().GetCellAt(cc, rr);
                    // Selected columns are 3 to 7 here: occupied from 4 leaves column 3 alone to
                    // contribute, and occupied from 3 leaves none, the case where a division by a
                    // zero total could yield NaN.
                    if (c.occupiedFrom >= 0 && cc >= c.occupiedFrom)
                        cell->SetFlags(CF_OCCUPIED);
                    else
                        cell->ClearFlags(CF_OCCUPIED);
                }
        Select(c.c0, c.r0, c.c1, c.r1);
        L().Play().SetPickFx(c.fx);
        L().Play().SetPickFy(c.fy);
        SCOPED_TRACE(c.what);
        L().RaiseHill(6.0, true);
        ExpectNoNaN();
        L().RaisePeak(6.0, true);
        ExpectNoNaN();
        L().RaiseHill(-3.0, false);
        ExpectNoNaN();
        ExpectVertexMatchesHeights();
    }
}

TEST_F(HeightTools, RaisePeakPutsTheFullDeltaAtThePickPoint)
{
    // The pick fractions are measured across the rectangle's vertices: 2 + 0.5 * 8 = 6 and 2 +
    // 0.25 * 8 = 4, so the pick point falls exactly on vertex (6, 4).
    Select(2, 2, 9, 9); // vertices 2..10: w = 8
    L().Play().SetPickFx(0.5);
    L().Play().SetPickFy(0.25);
    const double peak = L().Height(6, 4);
    const double edge = L().Height(2, 4);
    L().RaisePeak(8.0, false);
    EXPECT_NEAR(L().Height(6, 4), peak + 8.0, 1e-9);
    EXPECT_NEAR(L().Height(2, 4), edge, 1e-9); // weight 0 at the rectangle's edge
    const double hillPeak = L().Height(6, 4);
    L().RaiseHill(4.0, false);
    EXPECT_NEAR(L().Height(6, 4), hillPeak + 4.0, 1e-6);
}

TEST_F(HeightTools, DenseTreesSkipPathsAndFacilityGround)
{
    Select(2, 2, 6, 6);
    L().GetCellAt(3, 3)->SetPathType(1);
    L().GetCellAt(4, 4)->SetFlags(CF_LIFT_LINE);
    L().GetCellAt(5, 5)->SetFlags(CF_OBJECT);
    const int32_t planted = L().PlantTrees(0);
    EXPECT_EQ(planted, 25 - 3);
    EXPECT_FALSE(L().GetCellAt(3, 3)->m_Flags & CF_TREES);
    EXPECT_FALSE(L().GetCellAt(4, 4)->m_Flags & CF_TREES);
    EXPECT_FALSE(L().GetCellAt(5, 5)->m_Flags & CF_TREES);
    for (int32_t index : L().GetSelection()) {
        const CQuadBucket& cell = L().Cells()[static_cast<size_t>(index)];
        if (cell.m_Flags & CF_TREES) {
            EXPECT_GE(cell.m_TreeKind, 9);
            EXPECT_LE(cell.m_TreeKind, 18);
            EXPECT_NEAR(cell.m_TreeDirection.Length(), 1.0f, 1e-5f);
        }
    }
    // Only the lift-line cell takes moguls now: the others have trees, a path or an object.
    EXPECT_EQ(L().PlaceMoguls(), 1);
    EXPECT_EQ(L().ClearTrees(), 22);
    // The lift-line cell already carries moguls from the first call, and the path and object cells
    // still refuse them, so 25 - 1 - 2 = 22 cells remain.
    EXPECT_EQ(L().PlaceMoguls(), 22);
}

TEST_F(HeightTools, ApplyAllHeightsUpdatesVerticesNormalsAndBoxes)
{
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            L().Height(c, r) = 10.0 * c;
    L().ApplyHeights(true);
    ExpectVertexMatchesHeights();
    // Cells are 10 units wide, so a rise of 10 per column is 45 degrees. The highest corners of
    // this cell lie in column 8, at 80 + 1000; the root reaches column 16, at 160 + 1000.
    const CQuadBucket& cell = *L().GetCellAt(7, 7);
    // A slope rising along +x at 45 degrees: the normal leans towards -x.
    EXPECT_NEAR(cell.m_LowerNormal.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(cell.m_LowerNormal.z, std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(cell.m_Box.max.z, 1080.0f);
    EXPECT_FLOAT_EQ(L().GetQuadTreeRoot()->m_Box.max.z, 1160.0f);
}

TEST_F(HeightTools, SteepSlopesFallingTowardsTheOriginAreAvalancheProne)
{
    // Height rising with x and y: the slope falls towards lower x and y.
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            L().Height(c, r) = 15.0 * (c + r);
    const int32_t prone = L().ApplyHeights(true);
    // Border cells count too, although they are occupied. Trees then take a cell off the count;
    // the check asks just for fewer, not for exactly one less.
    EXPECT_EQ(prone, 16 * 16);
    L().GetCellAt(3, 3)->SetTreeKind(4);
    EXPECT_LT(L().ApplyHeights(true), prone);
    // Falling the other way: none.
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            L().Height(c, r) = -15.0 * (c + r);
    EXPECT_EQ(L().ApplyHeights(true), 0);
}

} // namespace
