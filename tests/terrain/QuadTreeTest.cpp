// The terrain quad tree: its shape, the build line, box propagation by generation.
#include "terrain/QuadBucket.h"
#include "terrain/QuadBucketNode.h"
#include "tests/core/DebugCapture.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

// A grid of columns x rows cells built without a resort around it.
struct TGrid {
    CSkiWorld world{nullptr, nullptr};
    CCorvaneLayer layer{&world};
    TGrid(int32_t columns, int32_t rows, double height = 10.0)
    {
        std::vector<double> h(static_cast<size_t>(columns + 1) * (rows + 1), height);
        EXPECT_TRUE(layer.SetHeightGrid(columns + 1, rows + 1, h));
        layer.BuildTerrain(false);
    }
};

int32_t CountInternal(const CQuadBucketNode* node)
{
    if (node->IsLeaf())
        return 0;
    int32_t n = 1;
    for (const CQuadBucketNode* child : node->m_Children)
        n += CountInternal(child);
    return n;
}

void CheckShape(const CQuadBucketNode* node)
{
    if (node->IsLeaf())
        return;
    ASSERT_GE(node->m_Children.size(), 1u);
    ASSERT_LE(node->m_Children.size(), 4u);
    for (const CQuadBucketNode* child : node->m_Children) {
        EXPECT_EQ(child->m_Parent, node);
        EXPECT_TRUE(node->m_Box.Contains(child->m_Box));
        CheckShape(child);
    }
}

TEST(QuadTree, FiveByThreeReportsItsLeavesAndNineInternalNodes)
{
    TGrid grid(5, 3);
    CDebugCapture log;
    grid.layer.BuildQuadTree();
    EXPECT_EQ(log.Count("Quad Heirarchy Built! 15 starting leaf nodes, 9 new internal nodes\n"), 1);
    CQuadBucketNode* root = grid.layer.GetQuadTreeRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_Parent, nullptr);
    EXPECT_EQ(CountInternal(root), 9);
    CheckShape(root);
    std::vector<CQuadBucket*> leaves;
    root->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 15u);
    // Children are taken row by row inside each 2 x 2 block: the first leaf is cell 0.
    EXPECT_EQ(leaves.front()->m_CellIndex, 0);
}

TEST(QuadTree, GridSizesGiveTheExpectedInternalNodeCounts)
{
    struct TCase {
        int32_t columns, rows, internal;
    };
    // Each level halves (rounded up) until one node is left.
    const TCase cases[] = {{1, 1, 0}, {2, 1, 1}, {2, 2, 1}, {3, 3, 5}, {4, 4, 5}, {31, 31, 16 * 16 + 8 * 8 + 16 + 4 + 1}};
    for (const TCase& c : cases) {
        TGrid grid(c.columns, c.rows);
        grid.layer.BuildQuadTree();
        CQuadBucketNode* root = grid.layer.GetQuadTreeRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(CountInternal(root), c.internal) << c.columns << " x " << c.rows;
        CheckShape(root);
        if (c.columns == 1 && c.rows == 1) {
            EXPECT_EQ(root, static_cast<CQuadBucketNode*>(&grid.layer.m_Cells[0]));
        }
    }
}

TEST(QuadTree, OddWidthGivesTwoChildrenOnTheLastColumn)
{
    TGrid grid(3, 2);
    grid.layer.BuildQuadTree();
    CQuadBucketNode* root = grid.layer.GetQuadTreeRoot();
    ASSERT_EQ(root->m_Children.size(), 2u);
    EXPECT_EQ(root->m_Children[0]->m_Children.size(), 4u);
    EXPECT_EQ(root->m_Children[1]->m_Children.size(), 2u);
}

TEST(QuadTree, RootBoxCoversTheSkirtAndTheTallestCorner)
{
    TGrid grid(4, 4);
    grid.layer.Height(2, 2) = 90.0;
    grid.layer.ApplyHeights(true);
    grid.layer.BuildQuadTree();
    const TBox& box = grid.layer.GetQuadTreeRoot()->m_Box;
    EXPECT_FLOAT_EQ(box.min.z, CELL_SKIRT_BOTTOM);
    EXPECT_FLOAT_EQ(box.max.z, 1090.0f);
    EXPECT_FLOAT_EQ(box.min.x, 1000.0f);
    EXPECT_FLOAT_EQ(box.max.x, 1040.0f);
}

TEST(QuadTree, ChangesWithinOneGenerationRecomputeEachAncestorOnce)
{
    TGrid grid(8, 8);
    grid.layer.BuildQuadTree();
    CQuadBucket& a = grid.layer.m_Cells[0];
    CQuadBucket& b = grid.layer.m_Cells[1];
    // Cells 0 and 1 share all three ancestors of an 8 x 8 tree.
    const uint64_t before = GetBoxMergeCount();
    AdvanceBoxGeneration();
    a.UpdateBox();
    b.UpdateBox();
    EXPECT_EQ(GetBoxMergeCount() - before, 3u);
    // A second generation climbs again, once.
    const uint64_t second = GetBoxMergeCount();
    AdvanceBoxGeneration();
    b.UpdateBox();
    EXPECT_EQ(GetBoxMergeCount() - second, 3u);
    // Without a new generation the box change stops at the leaf.
    const uint64_t third = GetBoxMergeCount();
    a.UpdateBox();
    EXPECT_EQ(GetBoxMergeCount() - third, 0u);
}

TEST(QuadTree, RaisingACellGrowsEveryAncestorBox)
{
    TGrid grid(8, 8);
    grid.layer.BuildQuadTree();
    grid.layer.Height(5, 5) = 200.0;
    grid.layer.m_SelQuads = {5 + 5 * 8};
    grid.layer.ApplyHeights(false);
    for (CQuadBucketNode* node = &grid.layer.m_Cells[5 + 5 * 8]; node; node = node->m_Parent) {
        EXPECT_FLOAT_EQ(node->m_Box.max.z, 1200.0f);
    }
}

} // namespace
