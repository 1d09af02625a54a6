// The random mountain and forest: displacement rules, every vertex reached, the entrance corner, the tree line and
// slopes, and the rebuilt terrain of the layer.
#include "core/Random.h"
#include "core/RayInfo.h"
#include "play/CorvaneLayer.h"
#include "terrain/QuadBucket.h"
#include "terrain/RandomHeightField.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Nine equal values: the midpoint of 120 and 120 is exactly 120, so without roughness the finished
// field can be compared with no tolerance.
const double EQUAL_HEIGHTS[RANDOM_CONTROL_HEIGHTS] = {120, 120, 120, 120, 120, 120, 120, 120, 120};
// Value 7, which is 40, lands on vertex (0, 0) at orientation 0. That is the entrance corner, so
// the tests below compare the flattened ground with MOUNTAIN_HEIGHTS[7].
const double MOUNTAIN_HEIGHTS[RANDOM_CONTROL_HEIGHTS] = {900, 600, 300, 600, 300, 500, 200, 40, 150};

// The order matters: the corner can be flattened only after its control height is placed, and it
// must be done before Generate, whose subdivision takes over stored vertices instead of
// overwriting them.
CRandomHeightField Generated(int32_t cells, const double* heights, int32_t curve, double roughness, bool flatCorner,
                             int32_t orientation = 0)
{
    CRandomHeightField field(cells);
    field.PlaceControlHeights(heights, orientation);
    if (flatCorner)
        field.FlattenEntranceCorner();
    field.Generate(curve, roughness);
    return field;
}

TEST(RandomHeightField, EveryVertexIsSetForAllSizes)
{
    // Tiny fields, powers of two and their neighbours: with an odd size such as 33 or 255, halving
    // an edge does not end on a whole vertex, which is where a gap could be left.
    for (int32_t n : {1, 2, 7, 32, 33, 128, 255, 256}) {
        GameSeedRand(static_cast<uint32_t>(n));
        for (int32_t curve : {DISPLACEMENT_GENTLE_POWER, DISPLACEMENT_LINEAR, DISPLACEMENT_LOGARITHMIC}) {
            // The two smallest fields have no corner to flatten: with a side of (n + 1) / 4, sizes
            // 1 and 2 give 0, while 7 gives 2.
            const CRandomHeightField field = Generated(n, MOUNTAIN_HEIGHTS, curve, 60.0, n > 4);
            for (double h : field.Heights())
                ASSERT_GE(h, 0.0) << "n " << n << " curve " << curve;
        }
    }
}

TEST(RandomHeightField, EqualHeightsWithoutRoughnessAreFlat)
{
    for (int32_t n : {32, 33, 255}) {
        const CRandomHeightField field = Generated(n, EQUAL_HEIGHTS, DISPLACEMENT_LINEAR, 0.0, false);
        for (double h : field.Heights())
            ASSERT_EQ(h, 120.0) << n;
    }
}

TEST(RandomHeightField, ControlHeightsTurnWithTheOrientation)
{
    const int32_t n = 32;
    // A mark less 10 is its index in the control table, so a wrong height also tells which entry
    // landed there.
    const double marks[RANDOM_CONTROL_HEIGHTS] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    // Orientation 0 places value 0 at (n, n), 2 at (0, n), 4 at (n, 0), 7 at (0, 0), 5 in the centre.
    struct TCase
    {
        int32_t orientation;
        double atOrigin, atFarCorner, atColumnEnd, atRowEnd;
    };
    // One turn moves the corner values round: (n, 0) goes to (0, 0), (n, n) to (n, 0), (0, n) to
    // (n, n) and (0, 0) to (0, n). From orientation 0 to 1 the origin therefore changes from 17 to
    // 14 and the far corner from 10 to 12.
    const TCase cases[] = {{0, 17, 10, 14, 12}, {1, 14, 12, 10, 17}, {2, 10, 17, 12, 14}, {3, 12, 14, 17, 10}};
    for (const TCase& c : cases) {
        CRandomHeightField field(n);
        field.PlaceControlHeights(marks, c.orientation);
        EXPECT_EQ(field.At(0, 0), c.atOrigin) << c.orientation;
        EXPECT_EQ(field.At(n, n), c.atFarCorner) << c.orientation;
        EXPECT_EQ(field.At(n, 0), c.atColumnEnd) << c.orientation;
        EXPECT_EQ(field.At(0, n), c.atRowEnd) << c.orientation;
        // The centre stays put in a turn; n is even, so (16, 16) is the exact middle.
        EXPECT_EQ(field.At(n / 2, n / 2), 15.0) << c.orientation;
    }
    // Four turns are none; negative orientations wrap.
    int32_t column = 3, row = 5;
    CRandomHeightField::Orient(n, 4, column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 5);
    // Orient changes its arguments in place. Four turns have brought the pair back to (3, 5), so
    // one turn back starts from the same point as the three turns forward below.
    CRandomHeightField::Orient(n, -1, column, row);
    int32_t c3 = 3, r3 = 5;
    CRandomHeightField::Orient(n, 3, c3, r3);
    EXPECT_EQ(column, c3);
    EXPECT_EQ(row, r3);
}

TEST(RandomHeightField, EntranceCornerKeepsItsHeight)
{
    for (int32_t n : {32, 33, 128}) {
        GameSeedRand(7);
        const CRandomHeightField field = Generated(n, MOUNTAIN_HEIGHTS, DISPLACEMENT_LINEAR, 100.0, true);
        // The flat corner is the triangle i + j < m. For n = 32, m is 33 / 4 = 8, which makes 36
        // vertices.
        const int32_t m = (n + 1) / 4;
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < m - i; ++j)
                ASSERT_EQ(field.At(i, j), MOUNTAIN_HEIGHTS[7]) << n << ": " << i << ", " << j;
        // The rest of the map is displaced, not a copy of the corner.
        int32_t differing = 0;
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j)
                differing += i + j >= m && field.At(i, j) != MOUNTAIN_HEIGHTS[7];
        // For n = 32 more than 544 of the 1089 vertices must differ. Not all are required, since a
        // displaced height may equal the corner's by chance.
        EXPECT_GT(differing, (n + 1) * (n + 1) / 2);
    }
}

TEST(RandomHeightField, DisplacedHeightsNeverGoBelowZero)
{
    const double low[RANDOM_CONTROL_HEIGHTS] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    GameSeedRand(3);
    // With all control heights at 0, anything above 0 comes from the displacement alone.
    const CRandomHeightField field = Generated(64, low, DISPLACEMENT_LINEAR, 500.0, false);
    int32_t zeros = 0, raised = 0;
    for (double h : field.Heights()) {
        ASSERT_GE(h, 0.0);
        zeros += h == 0.0;
        raised += h > 0.0;
    }
    // Half the offsets go down and are stored as 0; the other half raise the ground.
    EXPECT_GT(zeros, 0);
    EXPECT_GT(raised, 0);
}

TEST(RandomHeightField, DisplacementCurves)
{
    struct TCase
    {
        int32_t curve;
        double roughness, length, expected;
    };
    // The gentle curve has no roughness term: 100 to the power 1.2 is about 251.2, which gives
    // about 8.37. The linear case gives 20, and the logarithmic one 15, with 3 as the base-ten
    // logarithm of 1000. Curves 0 and 4 lie on either side of the known ones.
    const TCase cases[] = {
        {DISPLACEMENT_GENTLE_POWER, 99.0, 100.0, std::pow(100.0, 1.2) / 15.0 * 0.5},
        {DISPLACEMENT_LINEAR, 50.0, 100.0, 0.4 * 100.0 * 0.5},
        {DISPLACEMENT_LOGARITHMIC, 50.0, 1000.0, 3.0 * 5.0},
        {0, 50.0, 100.0, 0.0},
        {4, 50.0, 100.0, 0.0},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(CRandomHeightField::Displacement(c.curve, c.roughness, c.length), c.expected, 1e-9) << c.curve;
}

TEST(RandomHeightField, ShortEdgesWriteNothingAndSharedMidpointsAgree)
{
    CRandomHeightField field(4);
    // Every edge under half a cell: nothing is written.
    field.Subdivide({0, 0, 50}, {0, 4, 50}, {4, 0, 50}, DISPLACEMENT_LINEAR, 100.0);
    for (double h : field.Heights())
        EXPECT_EQ(h, HEIGHT_UNSET);
    // A stored value is taken over by a later midpoint at the same vertex.
    field.At(1, 1) = 77.0;
    // The midpoint of (0, 20) and (20, 0) is (10, 10), which lands on vertex (1, 1) and finds the
    // 77 there. The other two midpoints land on unset vertices and store the mean of 0 and 0.
    field.Subdivide({0, 0, 0}, {0, 20, 0}, {20, 0, 0}, DISPLACEMENT_LINEAR, 0.0);
    EXPECT_EQ(field.At(1, 1), 77.0);
    EXPECT_EQ(field.At(1, 0), 0.0);
    EXPECT_EQ(field.At(0, 1), 0.0);
}

// --- the layer -------------------------------------------------------------------------------------------------

TEST(RandomMap, LayerRebuildsItsTerrainFromTheField)
{
    CTestResort resort(33);
    ASSERT_TRUE(resort.Started());
    CSkiLogicLayer& layer = resort.PlayLayer();
    // A mark on an old cell, looked up again after the rebuild to show that the cells were
    // replaced.
    layer.GetCell(40)->SetFlags(CF_MOGULS);
    ASSERT_TRUE(layer.GenerateRandomMap(DISPLACEMENT_LINEAR, 80.0, MOUNTAIN_HEIGHTS, true));
    ASSERT_EQ(layer.GetColumns(), 32);
    ASSERT_EQ(layer.GetRows(), 32);
    ASSERT_NE(layer.GetQuadTreeRoot(), nullptr);
    double lowest = 1e9, highest = -1e9;
    for (int32_t c = 0; c <= 32; ++c)
        for (int32_t r = 0; r <= 32; ++r) {
            const double h = layer.Height(c, r);
            ASSERT_GE(h, 0.0);
            // World z is the height plus 1000. The vertex holds floats, so the double is narrowed
            // before the comparison.
            ASSERT_FLOAT_EQ(layer.GetVertex(c, r).m_Position.z, static_cast<float>(h + 1000.0));
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    EXPECT_GT(highest - lowest, 100.0);
    EXPECT_EQ(layer.Height(0, 0), MOUNTAIN_HEIGHTS[7]);
    // New cells: the old marks are gone, low ground follows the new heights.
    EXPECT_FALSE(layer.GetCell(40)->HasFlags(CF_MOGULS));
    for (int32_t c = 0; c < 32; ++c)
        for (int32_t r = 0; r < 32; ++r) {
            // Checked in one direction only: a cell at 10 or higher may carry the flag or not.
            if (layer.Height(c, r) < 10.0) {
                EXPECT_TRUE(layer.GetCellAt(c, r)->HasFlags(CF_LOW_GROUND)) << c << ", " << r;
            }
        }
    // The quad tree answers over the new ground.
    RayInfo ray(TVector3(1165.0f, 1165.0f, 2500.0f), TVector3(1165.0f, 1165.0f, 500.0f));
    // The ray falls straight down to z = 500. Heights are at least 0, so the ground lies at 1000
    // or above and the ray cannot stop short of it.
    ASSERT_TRUE(layer.IntersectTerrain(ray));
    EXPECT_NEAR(ray.m_Hit.point.z, layer.GetHeightAt(1165.0f, 1165.0f, nullptr, false), 0.05f);
}

TEST(RandomMap, LayerRefusesMissingHeights)
{
    CTestResort resort(17);
    EXPECT_FALSE(resort.PlayLayer().GenerateRandomMap(DISPLACEMENT_LINEAR, 10.0, nullptr, false));
    // A refused call must leave the old grid of 17 vertices, thus 16 cells, a side.
    EXPECT_EQ(resort.PlayLayer().GetColumns(), 16);
}

int32_t CountTrees(CSkiLogicLayer& layer)
{
    int32_t n = 0;
    for (int32_t i = 0; i < layer.GetColumns() * layer.GetRows(); ++i)
        n += layer.GetCell(i)->HasFlags(CF_TREES);
    return n;
}

TEST(RandomMap, TreesFollowTheTreeLineAndKeepTheCornerClear)
{
    // Heights rise along the columns: 0 at column 0 to 320 at column 32.
    const std::vector<double> ramp = MakeHeights(33, [](int32_t c, int32_t) { return c * 10.0; });
    CTestResort resort(33, &ramp);
    CSkiLogicLayer& layer = resort.PlayLayer();
    const int32_t planted = layer.GenerateRandomTrees(1.0, 200, true);
    EXPECT_EQ(planted, CountTrees(layer));
    // Columns 0 to 19 lie below 200, which is 640 cells; the 9 x 9 corner takes 81 of them and
    // leaves 559 candidates. The bound is far below that because planting is random.
    EXPECT_GT(planted, 100);
    for (int32_t c = 0; c < 32; ++c)
        for (int32_t r = 0; r < 32; ++r) {
            const CQuadBucket* cell = layer.GetCellAt(c, r);
            if (layer.Height(c, r) >= 200.0) {
                EXPECT_FALSE(cell->HasFlags(CF_TREES)) << c << ", " << r;
            }
            if (c <= 8 && r <= 8) {
                EXPECT_FALSE(cell->HasFlags(CF_TREES)) << c << ", " << r;
            }
            if (cell->HasFlags(CF_TREES)) {
                EXPECT_GT(cell->m_TreeKind, 0);
            }
        }
    // A new forest replaces the old one; a tree line of 0 (or below) plants nothing and divides by nothing.
    for (int32_t treeLine : {0, -50}) {
        // The first pass still finds the trees planted above, so the zero count after it shows
        // that they were removed and not merely left unadded to.
        EXPECT_EQ(layer.GenerateRandomTrees(1.0, treeLine, false), 0);
        EXPECT_EQ(CountTrees(layer), 0);
    }
    // The tree line of 400 is above the whole ramp, so it is the 0.0 alone that prevents planting.
    EXPECT_EQ(layer.GenerateRandomTrees(0.0, 400, false), 0);
}

TEST(RandomMap, CliffsGetAlmostNoTrees)
{
    // Alternate columns 0 and 2000 high: every cell a near-vertical wall, all below the tree line.
    const std::vector<double> cliffs = MakeHeights(33, [](int32_t c, int32_t) { return (c % 2) ? 2000.0 : 0.0; });
    CTestResort resort(33, &cliffs);
    // The tree line is far above both terrains, which leaves the slope as the one difference
    // between the two counts.
    const int32_t onCliffs = resort.PlayLayer().GenerateRandomTrees(1.0, 1000000, false);
    const std::vector<double> flat = FlatHeights(33, 0.0);
    CTestResort plain(33, &flat);
    const int32_t onFlat = plain.PlayLayer().GenerateRandomTrees(1.0, 1000000, false);
    // Integer bounds over 1024 cells: more than 921 trees on the flat ground and fewer than 20 on
    // the cliffs.
    EXPECT_GT(onFlat, 32 * 32 * 9 / 10);
    EXPECT_LT(onCliffs, 32 * 32 / 50);
}

} // namespace
