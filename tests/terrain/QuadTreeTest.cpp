// The terrain quad tree: its shape, the build line, box propagation by generation.
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
#include "terrain/QuadBucketNode.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A grid of columns x rows cells built without a resort around it.
struct TGrid
{
    CSkiWorld world{nullptr, nullptr};
    CCorvaneLayer layer{&world};
    // Stops before the quad tree, so that a test can change heights or start capturing the log
    // before it calls BuildQuadTree itself.
    TGrid(int32_t columns, int32_t rows, double height = 10.0)
    {
        std::vector<double> h(static_cast<size_t>(columns + 1) * (rows + 1), height);
        EXPECT_TRUE(layer.SetHeightGrid(columns + 1, rows + 1, h));
        layer.BuildTerrain(false);
    }
};

// The node itself is counted unless it is a leaf, so a tree made of a single cell gives 0.
int32_t CountInternal(const CQuadBucketNode* node)
{
    if (node->IsLeaf())
        return 0;
    int32_t n = 1;
    for (const CQuadBucketNode* child : node->m_Children)
        n += CountInternal(child);
    return n;
}

// Walks the whole tree and checks both directions of each link, and that a parent's box encloses
// its children's. A failing ASSERT ends only the current call, so sibling branches are still
// checked.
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
    // The capture has to exist before the tree is built, because the message is logged during the
    // build.
    CDebugCapture log;
    grid.layer.BuildQuadTree();
    // 5 x 3 cells shrink to 3 x 2, then 2 x 1, then 1 x 1: 6 + 2 + 1 = 9 internal nodes.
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
    struct TCase
    {
        int32_t columns, rows, internal;
    };
    // Each level halves (rounded up) until one node is left.
    const TCase cases[] = {{1, 1, 0}, {2, 1, 1}, {2, 2, 1},
                           {3, 3, 5}, {4, 4, 5}, {31, 31, 16 * 16 + 8 * 8 + 16 + 4 + 1}};
    for (const TCase& c : cases) {
        TGrid grid(c.columns, c.rows);
        grid.layer.BuildQuadTree();
        CQuadBucketNode* root = grid.layer.GetQuadTreeRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(CountInternal(root), c.internal) << c.columns << " x " << c.rows;
        CheckShape(root);
        // A single cell needs no parent: the root is then the cell itself, so code that walks from
        // the root must accept a leaf there.
        if (c.columns == 1 && c.rows == 1) {
            EXPECT_EQ(root, static_cast<CQuadBucketNode*>(&grid.layer.Cells()[0]));
        }
    }
}

TEST(QuadTree, OddWidthGivesTwoChildrenOnTheLastColumn)
{
    TGrid grid(3, 2);
    grid.layer.BuildQuadTree();
    CQuadBucketNode* root = grid.layer.GetQuadTreeRoot();
    // The first block takes columns 0 and 1 with four cells; the second has just column 2, with
    // two. Absent cells get no placeholder child, so child counts vary.
    ASSERT_EQ(root->m_Children.size(), 2u);
    EXPECT_EQ(root->m_Children[0]->m_Children.size(), 4u);
    EXPECT_EQ(root->m_Children[1]->m_Children.size(), 2u);
}

TEST(QuadTree, RootBoxCoversTheSkirtAndTheTallestCorner)
{
    TGrid grid(4, 4);
    grid.layer.Height(2, 2) = 90.0;
    // The new height reaches the cells here, before the tree exists, and the build then merges the
    // updated boxes. Four cells of 10 units give the x range 1000 to 1040.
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
    CQuadBucket& a = grid.layer.Cells()[0];
    CQuadBucket& b = grid.layer.Cells()[1];
    // Cells 0 and 1 share all three ancestors of an 8 x 8 tree.
    const uint64_t before = GetBoxMergeCount();
    // A generation lets each ancestor be merged once. Cells 0 and 1 lie under the same nodes of
    // the 4 x 4, 2 x 2 and 1 x 1 levels, so the two updates cost 3 merges together instead of 6.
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
    // Code that updates a cell box must therefore advance the generation first, or the boxes above
    // keep their old extent.
    a.UpdateBox();
    EXPECT_EQ(GetBoxMergeCount() - third, 0u);
}

TEST(QuadTree, RaisingACellGrowsEveryAncestorBox)
{
    TGrid grid(8, 8);
    grid.layer.BuildQuadTree();
    grid.layer.Height(5, 5) = 200.0;
    // Vertex (5, 5) is the first corner of cell (5, 5), so selecting this cell is enough for
    // ApplyHeights(false), which works from the selection, to carry the change up to the root.
    grid.layer.SetSelection({5 + 5 * 8});
    grid.layer.ApplyHeights(false);
    for (CQuadBucketNode* node = &grid.layer.Cells()[5 + 5 * 8]; node; node = node->m_Parent) {
        EXPECT_FLOAT_EQ(node->m_Box.max.z, 1200.0f);
    }
}

} // namespace

#include "core/Camera.h"
#include "core/RayInfo.h"
#include "core/ViewVolume.h"

namespace {

// A bumpy 16 x 16 map for the ray tests.
struct TBumpyResort
{
    // Declared before the resort, which receives its address. The sine and cosine keep
    // neighbouring cells tilted differently, so a hit on the wrong cell gives a wrong height or
    // normal.
    std::vector<double> heights = MakeHeights(
        17, [](int32_t c, int32_t r) { return 50.0 + 8.0 * std::sin(c * 0.7) + 5.0 * std::cos(r * 0.45) + c; });
    CTestResort resort{17, &heights};
};

TEST(TerrainPick, VerticalRaysHitTheGroundHeight)
{
    TBumpyResort bumpy;
    CSkiLogicLayer& L = bumpy.resort.PlayLayer();
    for (float x : {1001.0f, 1037.5f, 1083.0f, 1123.3f, 1159.0f}) // off the grid lines, where two cells meet
        for (float y : {1002.0f, 1053.0f, 1099.9f, 1158.0f}) {
            // The heights stay between 37 and 80, so the ground lies below 1080 and a ray from
            // 2000 down to 500 has to cross it.
            RayInfo ray(TVector3(x, y, 2000.0f), TVector3(x, y, 500.0f));
            ASSERT_TRUE(L.IntersectTerrain(ray)) << x << ", " << y;
            TVector3 normal;
            // The ground height comes from the column and row lookup by position, not from the ray
            // test, so the two ways of finding the surface check each other.
            const float ground = L.GetHeightAt(x, y, &normal, false);
            EXPECT_NEAR(ray.m_Hit.point.z, ground, 1e-2f) << x << ", " << y;
            EXPECT_NEAR(ray.m_Hit.normal.z, normal.z, 1e-5f)
                << x << ", " << y << " hit " << ray.m_Hit.point.x << " " << ray.m_Hit.point.y;
        }
}

TEST(TerrainPick, SkirtsAreHitFromOutsideAndMiddleCellsNeverFromTheSide)
{
    TBumpyResort bumpy;
    CSkiLogicLayer& L = bumpy.resort.PlayLayer();
    struct TCase
    {
        const char* what;
        TVector3 start, end;
        bool hit;
        TVector3 normal;
    };
    // The map spans 1000 to 1160 in x and y, and its ground lies above 1037. Rays at 940 and 960
    // meet the outer skirt, while 920 passes beneath it. The ray at 990 starts inside the map and
    // crosses several cells without a hit, as inner cells have no sides.
    const TCase cases[] = {
        {"west skirt", {900, 1080, 960}, {1080, 1080, 960}, true, {-1, 0, 0}},
        {"east skirt", {1300, 1080, 960}, {1080, 1080, 960}, true, {1, 0, 0}},
        {"south skirt", {1080, 900, 940}, {1080, 1080, 940}, true, {0, -1, 0}},
        {"north skirt", {1080, 1300, 940}, {1080, 1080, 940}, true, {0, 1, 0}},
        {"below the skirt", {900, 1080, 920}, {1300, 1080, 920}, false, {}},
        {"inside, under the ground", {1010, 1080, 990}, {1150, 1080, 990}, false, {}},
        {"beside the map", {900, 900, 1500}, {900, 900, 500}, false, {}},
        {"too short to reach", {1080, 1080, 2000}, {1080, 1080, 1500}, false, {}},
    };
    for (const TCase& c : cases) {
        RayInfo ray(c.start, c.end);
        EXPECT_EQ(L.IntersectTerrain(ray), c.hit) << c.what;
        if (c.hit) {
            EXPECT_EQ(ray.m_Hit.normal, c.normal) << c.what;
            EXPECT_TRUE(ray.m_Hit.point.x >= 999.9f && ray.m_Hit.point.x <= 1160.1f) << c.what;
        }
    }
}

TEST(TerrainPick, TheTreeFindsTheSameNearestHitAsEveryCell)
{
    TBumpyResort bumpy;
    CSkiLogicLayer& L = bumpy.resort.PlayLayer();
    // The fixed seed makes the 300 rays the same on each run, so a failing index can be repeated.
    GameSeedRand(99);
    auto r = [](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(GameRand()) / 32767.0f; };
    int32_t hits = 0;
    for (int32_t i = 0; i < 300; ++i) {
        const TVector3 start(r(900, 1260), r(900, 1260), r(1000, 1400));
        const TVector3 end(r(900, 1260), r(900, 1260), r(900, 1080));
        RayInfo tree(start, end);
        const bool treeHit = L.IntersectTerrain(tree);
        // A ray stores its own hit, so each search needs a separate one. The brute-force ray is
        // passed through the cells in turn and must end up holding the nearest hit whatever their
        // order.
        RayInfo brute(start, end);
        bool bruteHit = false;
        for (CQuadBucket& cell : L.Cells())
            bruteHit |= cell.IntersectRay(brute);
        ASSERT_EQ(treeHit, bruteHit) << i;
        if (treeHit) {
            ++hits;
            EXPECT_FLOAT_EQ(tree.m_Hit.t, brute.m_Hit.t) << i;
        }
    }
    // Agreement on misses alone would prove little, so a fair share of the rays must strike the
    // terrain.
    EXPECT_GT(hits, 50);
}

TEST(TerrainPick, VisibleCellsAreTheCellsNotOutsideTheView)
{
    TBumpyResort bumpy;
    CSkiLogicLayer& L = bumpy.resort.PlayLayer();
    CCamera camera;
    camera.m_Frame.m_Position.Set(960.0f, 1080.0f, 1070.0f); // west of the map, looking east along +x
    camera.SetFieldOfView(0.8f);
    // The view ends near x = 960 + 150 = 1110, short of the map's east edge at 1160, so some cells
    // are certain to be left out.
    camera.m_Far = 150.0f;
    CViewVolume volume;
    volume.FromCamera(camera);
    std::vector<CQuadBucket*> visible;
    L.GetQuadTreeRoot()->CollectVisible(volume, visible);
    std::vector<CQuadBucket*> expected;
    for (CQuadBucket& cell : L.Cells())
        if (volume.TestBox(cell.m_Box) >= 0)
            expected.push_back(&cell);
    // The tree returns cells in its own order. The expected list already follows the cell array
    // and thus rising addresses, so only this one is sorted.
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible, expected);
    EXPECT_FALSE(visible.empty());
    EXPECT_LT(visible.size(), L.Cells().size());
}

} // namespace
