// Terrain cells: surface rules, normals, flags, trees, moguls, wear and the special-cell list.
#include "terrain/QuadBucket.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "play/CorvaneLayer.h"
#include "terrain/TerrainVertex.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One 2 x 2 grid whose corner heights are given, so that the two triangles of cell (0, 0) differ.
struct TCellGrid
{
    // The world gets null for both arguments and the layer points at it, so the world must be
    // declared first: members are built in this order and destroyed in reverse.
    CSkiWorld world{nullptr, nullptr};
    CCorvaneLayer layer{&world};
    explicit TCellGrid(int32_t columns = 2, double h00 = 0, double h10 = 0, double h01 = 0, double h11 = 0)
    {
        // The grid is square, with columns + 1 vertices a side, all at height 0 except the four
        // corners of cell (0, 0). Neighbouring cells share some of those corners and tilt with
        // them.
        std::vector<double> h(static_cast<size_t>(columns + 1) * (columns + 1), 0.0);
        layer.SetHeightGrid(columns + 1, columns + 1, h);
        layer.Height(0, 0) = h00;
        layer.Height(1, 0) = h10;
        layer.Height(0, 1) = h01;
        layer.Height(1, 1) = h11;
        // The heights must be in place before this call, which turns them into vertices and cells;
        // the tree is then built over the finished cells.
        layer.BuildTerrain(false);
        layer.BuildQuadTree();
    }
    CQuadBucket& Cell(int32_t c, int32_t r) { return layer.Cells()[static_cast<size_t>(c + r * layer.GetColumns())]; }
};

// Compares addresses without reading the cell, so it also works for a cell that has been freed.
// The list is reached through a free function and belongs to no single grid.
int32_t SpecialCount(const CQuadBucket* cell)
{
    const auto& list = GetSpecialCells();
    return static_cast<int32_t>(std::count(list.begin(), list.end(), cell));
}

TEST(QuadBucket, SurfaceHeightTable)
{
    // Corner heights 0, 10, 20, 60: the lower triangle (0, 1, 2) and the upper one (1, 3, 2) are different planes.
    TCellGrid grid(2, 0, 10, 20, 60);
    // With x and y counted from the cell's corner, the lower plane is 1000 + x + 2y, so (5, 5)
    // gives 1015 and (2, 8) gives 1018. The upper plane is 1060 - 4(10 - x) - 5(10 - y), so (8, 8)
    // gives 1060 - 8 - 10 = 1042.
    CQuadBucket& cell = grid.Cell(0, 0);
    const CTerrainVertex* v = grid.layer.GetVertexArray();
    struct TCase
    {
        float x, y, height;
        bool upper;
    };
    const TCase cases[] = {
        {1000.0f, 1000.0f, 1000.0f, false}, // corner 0
        {1005.0f, 1000.0f, 1005.0f, false}, // along the lower edge
        {1000.0f, 1005.0f, 1010.0f, false},
        {1005.0f, 1005.0f, 1015.0f, false}, // exactly on the diagonal: lower triangle
        {1002.0f, 1008.0f, 1018.0f, false}, // on the diagonal too
        {1008.0f, 1008.0f, 1042.0f, true},  // plane through (1, 0, 10), (1, 1, 60), (0, 1, 20)
        {1010.0f, 1010.0f, 1060.0f, true},
    };
    for (const TCase& c : cases) {
        TVector3 n;
        // The height query also hands back the normal of the triangle it used. It has to agree
        // with the triangle test and with the separate normal query, or slopes and heights would
        // come from different planes.
        EXPECT_NEAR(cell.GetHeightAt(v, c.x, c.y, &n, false), c.height, 1e-3) << c.x << ", " << c.y;
        EXPECT_EQ(cell.IsInUpperTriangle(v, c.x, c.y), c.upper) << c.x << ", " << c.y;
        EXPECT_EQ(n, c.upper ? cell.m_UpperNormal : cell.m_LowerNormal);
        TVector3 normal;
        EXPECT_TRUE(cell.GetNormalAtPoint(v, c.x, c.y, &normal, false));
        EXPECT_EQ(normal, n);
    }
    EXPECT_NE(cell.m_UpperNormal, cell.m_LowerNormal);
}

TEST(QuadBucket, TriangleNormalsPointUpAndAreUnitLength)
{
    TCellGrid grid(2, 0, 40, -30, 5);
    for (const CQuadBucket& cell : grid.layer.Cells())
        for (const TVector3& n : {cell.m_LowerNormal, cell.m_UpperNormal}) {
            EXPECT_GT(n.z, 0.0f);
            EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
        }
}

TEST(QuadBucket, CornerVertexNormalIsTheMeanOfItsCellsTriangles)
{
    TCellGrid grid(2, 0, 10, 20, 60);
    const CQuadBucket& cell = grid.Cell(0, 0);
    CTerrainVertex& corner = grid.layer.GetVertex(0, 0);
    // The expected value is a plain mean and is not scaled back to unit length. The corner's four
    // adjacent cells all clamp to cell 0, and counting the same two triangles four times leaves
    // the mean unchanged.
    const TVector3 expected = (cell.m_LowerNormal + cell.m_UpperNormal) * 0.5f;
    const TVector3& n = corner.GetNormal(grid.layer.GetCellArray());
    EXPECT_NEAR(n.x, expected.x, 1e-6f);
    EXPECT_NEAR(n.y, expected.y, 1e-6f);
    EXPECT_NEAR(n.z, expected.z, 1e-6f);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(corner.GetAdjacentCell(k), 0) << k;
}

TEST(QuadBucket, VertexAdjacentCellsClampAtEveryBorder)
{
    // A 4 x 3 cell grid (5 x 4 vertices): cells (c - 1, r - 1), (c, r - 1), (c - 1, r), (c, r), clamped.
    constexpr int32_t COLUMNS = 4, ROWS = 3;
    struct TAdjacentCase
    {
        int32_t column, row;
        int32_t cells[4];
    };
    // Cell indices are c + r * 4. Vertex (2, 2) has cells (1, 1), (2, 1), (1, 2), (2, 2), which
    // are 5, 6, 9, 10. Vertex (4, 0) has column 4 clamped to 3 and row -1 clamped to 0, so cell 3
    // appears four times.
    const TAdjacentCase cases[] = {{0, 0, {0, 0, 0, 0}}, {2, 0, {1, 2, 1, 2}},     {4, 0, {3, 3, 3, 3}},
                                   {0, 1, {0, 0, 4, 4}}, {2, 2, {5, 6, 9, 10}},    {4, 2, {7, 7, 11, 11}},
                                   {0, 3, {8, 8, 8, 8}}, {3, 3, {10, 11, 10, 11}}, {4, 3, {11, 11, 11, 11}}};
    for (const TAdjacentCase& test : cases) {
        CTerrainVertex v;
        v.Init(TVector3(0.0f, 0.0f, 0.0f), test.column, test.row);
        // Rows come first here, while Init takes the column first. The grid is not square, so
        // swapped arguments would give different indices.
        v.FindAdjacentCells(ROWS, COLUMNS);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(v.GetAdjacentCell(k), test.cells[k]) << test.column << ", " << test.row << " cell " << k;
    }
}

TEST(QuadBucket, CornerVertexIndices)
{
    TCellGrid grid(4);
    const CQuadBucket& cell = grid.Cell(2, 1);
    // Four cells in a row need five vertices, hence the stride of 5 where cell indices use 4.
    // Corners go along the column first, then to the next row; a corner number outside 0 to 3
    // gives -1.
    EXPECT_EQ(cell.GetCornerVertexIndex(0), 2 + 1 * 5);
    EXPECT_EQ(cell.GetCornerVertexIndex(1), 3 + 1 * 5);
    EXPECT_EQ(cell.GetCornerVertexIndex(2), 2 + 2 * 5);
    EXPECT_EQ(cell.GetCornerVertexIndex(3), 3 + 2 * 5);
    EXPECT_EQ(cell.GetCornerVertexIndex(4), -1);
    EXPECT_EQ(cell.GetCornerVertexIndex(-1), -1);
}

TEST(QuadBucket, NewCellsCarryOnlyTheGroomingAndSnowmakingFlags)
{
    CQuadBucket fresh;
    EXPECT_EQ(fresh.m_Flags, CF_NEW_CELL);
    EXPECT_EQ(fresh.m_PathType, -1);
    EXPECT_EQ(fresh.m_HighlightColour, -1);
    TCellGrid grid(4);
    for (const CQuadBucket& cell : grid.layer.Cells()) {
        // Building the terrain may add the low-ground flag, so it is masked out before comparing
        // with a fresh cell.
        EXPECT_EQ(cell.m_Flags & ~CF_LOW_GROUND, CF_NEW_CELL);
        EXPECT_GE(cell.m_BaseVariant, 0);
        EXPECT_LT(cell.m_BaseVariant, 3);
    }
}

TEST(QuadBucket, TreeKindIsClampedIntoTheTable)
{
    TCellGrid grid(4);
    struct TCase
    {
        int32_t kind, stored;
    };
    // Stored kinds run from 1 to 29, as 0 means no trees. A request for 0 or less therefore still
    // plants kind 1, and clearing a cell takes RemoveTrees, which returns false when there was
    // nothing to remove.
    const TCase cases[] = {{0, 1}, {-7, 1}, {1, 1}, {15, 15}, {29, 29}, {30, 29}, {500, 29}};
    for (const TCase& c : cases) {
        CQuadBucket& cell = grid.Cell(1, 1);
        EXPECT_TRUE(cell.SetTreeKind(c.kind));
        EXPECT_EQ(cell.m_TreeKind, c.stored) << c.kind;
        EXPECT_TRUE(cell.m_Flags & CF_TREES);
        EXPECT_TRUE(cell.RemoveTrees());
        EXPECT_EQ(cell.m_TreeKind, 0);
        EXPECT_FALSE(cell.RemoveTrees());
    }
}

TEST(QuadBucket, MogulsAreRefusedOnEveryBlockingFlag)
{
    TCellGrid grid(4);
    for (uint32_t flag : {CF_PATH, CF_OCCUPIED, CF_MOGULS, CF_TREES, CF_OBJECT}) {
        CQuadBucket& cell = grid.Cell(2, 2);
        // AssignFlags replaces the whole set, so each round tests one blocking flag alone and
        // nothing carries over from the round before. A refusal must leave the flags as they were.
        cell.AssignFlags(CF_NEW_CELL | flag);
        EXPECT_FALSE(cell.AddMoguls()) << std::hex << flag;
        EXPECT_EQ(cell.m_Flags, CF_NEW_CELL | flag);
    }
    CQuadBucket& cell = grid.Cell(2, 2);
    cell.AssignFlags(CF_NEW_CELL);
    EXPECT_FALSE(cell.RemoveMoguls());
    EXPECT_TRUE(cell.AddMoguls());
    EXPECT_TRUE(cell.NeedsGrooming());
    // Removing moguls also resets this field; the 7 is there to make the reset visible.
    cell.m_Reserved = 7;
    EXPECT_TRUE(cell.RemoveMoguls());
    EXPECT_EQ(cell.m_Reserved, 0);
    EXPECT_FALSE(cell.m_Flags & CF_MOGULS);
}

TEST(QuadBucket, ReduceWearOnUnwornSnowStillClearsVisitAndYellowSnow)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(1, 2);
    cell.SetFlags(CF_VISITED | CF_YELLOW_SNOW);
    ASSERT_EQ(SpecialCount(&cell), 1);
    // The result tells whether wear was reduced, not whether anything changed: it is false at zero
    // wear even though both marks are cleared and the cell leaves the list.
    EXPECT_FALSE(cell.ReduceWear(5.0f, false));
    EXPECT_FALSE(cell.m_Flags & (CF_VISITED | CF_YELLOW_SNOW));
    EXPECT_EQ(SpecialCount(&cell), 0);

    cell.m_SnowWear = 30.0f;
    cell.SetFlags(CF_LITTER | CF_YELLOW_SNOW);
    EXPECT_TRUE(cell.ReduceWear(5.0f, false));
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 25.0f);
    // Litter keeps it listed.
    EXPECT_EQ(SpecialCount(&cell), 1);
    // Wear stops at zero: 25 - 100 gives 0, not -75, and the call still counts as a reduction.
    EXPECT_TRUE(cell.ReduceWear(100.0f, false));
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 0.0f);
    EXPECT_FALSE(cell.m_Flags & CF_WORN);
    // Litter was the last reason for the listing, so clearing it takes the cell off the shared
    // list before the test ends.
    cell.ClearFlags(CF_LITTER);
}

TEST(QuadBucket, SpecialCellListHoldsADirtyCellOnce)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(3, 3);
    cell.SetFlags(CF_YELLOW_SNOW);
    cell.SetFlags(CF_LITTER);
    EXPECT_EQ(SpecialCount(&cell), 1);
    // The list depends on the flags together: losing one mark keeps the entry while another
    // remains, and a cell that becomes dirty again is listed again.
    cell.ClearFlags(CF_YELLOW_SNOW);
    EXPECT_EQ(SpecialCount(&cell), 1);
    cell.ClearFlags(CF_LITTER);
    EXPECT_EQ(SpecialCount(&cell), 0);
    cell.SetFlags(CF_LITTER);
    EXPECT_EQ(SpecialCount(&cell), 1);
    // A dirty cell that goes away takes itself off the list.
    const CQuadBucket* address = &cell;
    grid.layer.FreeTerrain();
    EXPECT_EQ(SpecialCount(address), 0);
}

TEST(QuadBucket, AGuestWearsTheSnowByOneUpToTheCap)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(2, 1);
    CSkier guest;
    CStaffMember staff(1);
    cell.AddElement(&guest);
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 1.0f);
    // Staff leave the snow unworn, so the value stays at the 1 that the guest added.
    cell.AddElement(&staff);
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 1.0f);
    cell.RemoveElement(&guest);
    cell.RemoveElement(&staff);
    // One more guest would make 100.5, which the cap brings to 100. The same start value is used
    // again below with trees, where 100.5 stands.
    cell.m_SnowWear = 99.5f;
    cell.AddElement(&guest);
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 100.0f);
    EXPECT_TRUE(cell.m_Flags & CF_WORN);
    EXPECT_TRUE(cell.NeedsSnowmaking());
    cell.RemoveElement(&guest);
    // With trees the wear is not capped.
    cell.SetTreeKind(3);
    cell.m_SnowWear = 99.5f;
    cell.AddElement(&guest);
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 100.5f);
    // The cell holds plain pointers to elements that live on this test's stack, so they are taken
    // out before they go out of scope.
    cell.RemoveElement(&guest);
    EXPECT_FALSE(cell.ContainsElement(&guest));
}

TEST(QuadBucket, MainElementPrefersFacilitiesThenTheLastVisibleGuestOrStaff)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(1, 1);
    CSkier inside;
    inside.m_StateMachine.m_TopState = TOP_LEVEL_SKIER_USING_BATHROOM; // inside a building: not taken
    CSkier skiing;
    CStaffMember staff(2);
    CCorvaneElement facility;
    cell.AddElement(&inside);
    // An element inside a building is present in the cell but is not offered as its main element,
    // so the answer is null although the list is not empty.
    EXPECT_EQ(cell.GetMainElement(), nullptr);
    cell.AddElement(&skiing);
    cell.AddElement(&staff);
    EXPECT_EQ(cell.GetMainElement(), &staff);
    // A facility wins over people by its type. It is also the last one added here, but the staff
    // member had already shown that the last person wins among people.
    cell.AddElement(&facility);
    EXPECT_EQ(cell.GetMainElement(), &facility);
    for (CCorvaneElement* e : {static_cast<CCorvaneElement*>(&inside), static_cast<CCorvaneElement*>(&skiing),
                               static_cast<CCorvaneElement*>(&staff), &facility})
        cell.RemoveElement(e);
    EXPECT_TRUE(cell.m_Elements.empty());
}

TEST(QuadBucket, AvalancheBuriesOnlySkiingGuests)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(2, 2);
    CSkier skiing, inside;
    skiing.m_StateMachine.m_TopState = TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO;
    inside.m_StateMachine.m_TopState = TOP_LEVEL_SKIER_USING_BATHROOM;
    cell.AddElement(&skiing);
    cell.AddElement(&inside);
    cell.AvalancheHit();
    EXPECT_TRUE(skiing.m_Buried);
    EXPECT_EQ(skiing.m_MotionState, SKIER_MOTION_FALLEN);
    EXPECT_FLOAT_EQ(skiing.m_Stats.m_Injury, 1.0f);
    EXPECT_FALSE(inside.m_Buried);
    cell.RemoveElement(&skiing);
    cell.RemoveElement(&inside);
}

TEST(QuadBucket, WearLevelsAndPaths)
{
    TCellGrid grid(4);
    CQuadBucket& cell = grid.Cell(1, 2);
    const float wear[] = {10.0f, 35.0f, 55.0f, 75.0f};
    for (int32_t level = 0; level < 4; ++level) {
        cell.SetWearLevel(level);
        EXPECT_FLOAT_EQ(cell.m_SnowWear, wear[level]);
    }
    // Levels past the table clamp to the last one, so 9 gives the same 75 as level 3.
    cell.SetWearLevel(9);
    EXPECT_FLOAT_EQ(cell.m_SnowWear, 75.0f);
    cell.SetPathType(2);
    EXPECT_TRUE(cell.m_Flags & CF_PATH);
    EXPECT_EQ(cell.m_PathType, 2);
    cell.SetPathType(-1);
    EXPECT_FALSE(cell.m_Flags & CF_PATH);
}

TEST(QuadBucket, LightingGivesBrightDaylightAndDarkNights)
{
    TCellGrid grid(4);
    for (const CQuadBucket& cell : grid.layer.Cells()) {
        EXPECT_EQ(cell.m_Corners[0].specular, 0xFFFFFFFFu);
        EXPECT_EQ(cell.m_Corners[0].diffuse >> 24, 0xFFu);
    }
    const int32_t dayShade = grid.Cell(1, 1).m_ShadeLevel;
    // Order matters: the phase is set first, the sky light is worked out from it, and only then
    // are the cells relit. The shade level rises as the light falls.
    grid.layer.SetDayPhase(DAY_PHASE_NIGHT);
    grid.layer.UpdateSkyLight();
    grid.layer.RelightTerrain();
    const int32_t nightShade = grid.Cell(1, 1).m_ShadeLevel;
    EXPECT_GT(nightShade, dayShade);
    EXPECT_LE(nightShade, 16);
    EXPECT_GE(dayShade, 0);
}

TEST(QuadBucket, CornerColoursClampEachChannelAndTruncate)
{
    struct TCase
    {
        TVector3 light;
        uint32_t packed;
    };
    constexpr float INF = std::numeric_limits<float>::infinity();
    // Each channel is clamped to 0 to 1, multiplied by 255 and cut, not rounded: 0.5 gives 127
    // (7F), 0.999 gives 254 (FE) and 0.0039 gives 0. x lands in the red byte, z in the blue one,
    // and alpha is full.
    const TCase cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0xFF000000u},  {{1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
        {{-0.5f, 0.5f, 2.0f}, 0xFF007FFFu}, {{0.999f, 0.0039f, 1.0000001f}, 0xFFFE00FFu},
        {{-0.0f, 0.2f, 0.7f}, 0xFF0033B2u}, {{INF, -INF, 0.5f}, 0xFFFF007Fu},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CQuadBucket::PackCornerColour(c.light), c.packed)
            << c.light.x << ", " << c.light.y << ", " << c.light.z;
}

TEST(QuadBucket, ShadeLevelWeighsTheBrightestChannelFullyAndTheOthersAQuarter)
{
    struct TCase
    {
        TVector3 corners[4];
        float night;
        int32_t shade;
    };
    const TVector3 white(1.0f, 1.0f, 1.0f), black, red(0.5f, 0.0f, 0.0f), grey(-0.5f, -0.5f, -0.5f);
    // The shade is 16 * (1 - (light - night)), clamped. For (0.5, 0.25, 0.25) the light is 0.5 +
    // 0.0625 + 0.0625 = 0.625; less a night of 0.25 that is 0.375, and 16 * 0.625 = 10. For grey
    // the sizes give 0.5 + 0.125 + 0.125 = 0.75, hence 4.
    const TCase cases[] = {
        {{white, white, white, white}, 0.0f, 0},                   // brighter than 1 clamps to no shade
        {{black, black, black, black}, 0.0f, DARKEST_SHADE_LEVEL}, // the darkest
        {{red, red, red, red}, 0.0f, 8},
        // The corners' mean, channel by channel.
        {{{0.125f, 0, 0}, {0.375f, 0, 0}, {0.625f, 0, 0}, {0.875f, 0, 0}}, 0.0f, 8},
        // Negative light counts by its size.
        {{grey, grey, grey, grey}, 0.0f, 4},
        {{{0.5f, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}}, 0.25f, 10},
        {{{3.0f, 0, 0}, {3.0f, 0, 0}, {3.0f, 0, 0}, {3.0f, 0, 0}}, 0.0f, 0},
        // The shade counts the light above the night brightness: past the darkest level it clamps.
        {{black, black, black, black}, -0.5f, 8},
        {{black, black, black, black}, 0.5f, DARKEST_SHADE_LEVEL},
        // A quarter of the light would be level 12: no sprite is shaded darker than the darkest level.
        {{{0.25f, 0, 0}, {0.25f, 0, 0}, {0.25f, 0, 0}, {0.25f, 0, 0}}, 0.0f, DARKEST_SHADE_LEVEL},
    };
    for (const TCase& c : cases) {
        CQuadBucket cell;
        cell.ApplyCornerLight(c.corners, c.night);
        EXPECT_EQ(cell.m_ShadeLevel, c.shade) << c.corners[0].x << " night " << c.night;
        // The shade is one value for the whole cell, but each corner's colour comes from its own
        // light and not from the mean.
        EXPECT_EQ(cell.m_Corners[3].diffuse, CQuadBucket::PackCornerColour(c.corners[3]));
    }
}

} // namespace
