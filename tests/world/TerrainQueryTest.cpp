// Terrain queries of the logic layer: clamped and checked look-ups, coordinates, element cells, the tree search,
// the slope read-out and the power coverage.
#include "people/Skier.h"
#include "tests/world/BareLayer.h"
#include "tests/world/WorldFixture.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

TEST(TerrainQuery, PointsOutsideResolveToBorderCells)
{
    CTestResort resort(65); // 64 x 64 cells
    CResortModel& L = resort.Layer();
    struct TCase
    {
        float x, y;
        int32_t column, row;
    };
    const TCase cases[] = {
        {995.0f, 995.0f, 0, 0},
        {-50.0f, 20000.0f, 0, 63},
        {1000.0f, 1000.0f, 0, 0},
        {1009.99f, 1010.0f, 0, 1},
        {1645.0f, 1005.0f, 63, 0},
        {1e30f, -1e30f, 63, 0},
        {1015.0f, 1633.0f, 1, 63},
        // A coordinate that is not finite maps to the first column or row, a huge finite one to the border; the
        // last cell starts at 1630.
        {NAN_F, NAN_F, 0, 0},
        {INF_F, -INF_F, 0, 0},
        {-INF_F, INF_F, 0, 0},
        {1015.0f, NAN_F, 1, 0},
        {INF_F, 1633.0f, 0, 63},
        {3.0e9f, 1015.0f, 63, 1},
        {1630.0f, 1629.99f, 63, 62},
        {1640.0f, 1010.0f, 63, 1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(L.CellIndexAtPoint(c.x, c.y), c.column + c.row * 64) << c.x << ", " << c.y;
        const CQuadBucket* cell = L.GetCellAtPoint(c.x, c.y);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->m_Column, c.column);
        EXPECT_EQ(cell->m_Row, c.row);
    }
}

TEST(TerrainQuery, CheckedAndClampedLookUps)
{
    CTestResort resort(65);
    CResortModel& L = resort.Layer();
    EXPECT_EQ(L.GetCellChecked(64, 0), nullptr);
    EXPECT_EQ(L.GetCellChecked(-1, 5), nullptr);
    EXPECT_EQ(L.GetCellChecked(3, 64), nullptr);
    ASSERT_NE(L.GetCellChecked(63, 63), nullptr);
    EXPECT_EQ(L.GetCellAt(64, 0)->m_CellIndex, 63);
    EXPECT_EQ(L.GetCellAt(-9, -9)->m_CellIndex, 0);
    EXPECT_EQ(L.CellIndexAt(2, 3), 194);
    EXPECT_EQ(L.ClampCellIndex(200, 200), 64 * 64 - 1);
    // Stored indices are checked: one outside the grid has no cell.
    EXPECT_EQ(L.GetCell(64 * 64), nullptr);
    EXPECT_EQ(L.GetCell(-1), nullptr);
    EXPECT_NE(L.GetCell(64 * 64 - 1), nullptr);
    EXPECT_EQ(L.FindElementAtCell(64, 63), nullptr);
}

TEST(TerrainQuery, NoGridGivesNoCell)
{
    CSkiWorld world(nullptr, nullptr);
    CBareLayer bare(world);
    CResortModel& layer = bare.Model();
    EXPECT_EQ(layer.GetCellAtPoint(1000.0f, 1000.0f), nullptr);
    EXPECT_EQ(layer.GetCellAt(0, 0), nullptr);
    EXPECT_EQ(layer.GetCell(0), nullptr);
    EXPECT_FLOAT_EQ(layer.GetHeightAt(1000.0f, 1000.0f, nullptr, false), 1000.0f);
}

TEST(TerrainQuery, GridAndWorldCoordinates)
{
    CTestResort resort(9);
    float gx, gy, wx, wy;
    resort.Layer().WorldToCell(1015.0f, 1000.0f, gx, gy);
    EXPECT_FLOAT_EQ(gx, 1.5f);
    EXPECT_FLOAT_EQ(gy, 0.0f);
    resort.Layer().CellToWorld(1.5f, 0.0f, wx, wy);
    EXPECT_FLOAT_EQ(wx, 1015.0f);
    EXPECT_FLOAT_EQ(wy, 1000.0f);
}

TEST(TerrainQuery, GroundHeightIsTheWorldHeight)
{
    const std::vector<double> heights = MakeHeights(9, [](int32_t c, int32_t r) { return 2.0 * c + 4.0 * r; });
    CTestResort resort(9, &heights);
    TVector3 n;
    EXPECT_NEAR(resort.Layer().GetHeightAt(1025.0f, 1032.0f, &n, false), 1000.0f + 5.0f + 12.8f, 1e-3f);
    EXPECT_GT(n.z, 0.0f);
    EXPECT_LT(n.x, 0.0f);
    EXPECT_LT(n.y, 0.0f);
    TVector3 m;
    EXPECT_TRUE(resort.Layer().GetNormalAtPoint(1025.0f, 1032.0f, &m, false));
    EXPECT_EQ(m, n);
}

// The ground's height is read from the corners where the grid was built, without the cell's record: it must give
// what the cell itself gives, to the bit, everywhere (inside cells, on their borders and diagonals, off the grid and
// at coordinates that are not numbers), and settling a guest must be that height plus the cell it stands on.
TEST(TerrainQuery, GroundHeightWithoutTheCellIsTheCellsHeight)
{
    const std::vector<double> heights = MakeHeights(17, [](int32_t c, int32_t r) {
        // Slopes both ways, a flat patch and a ridge, so both triangles and the flat case are met.
        if (c < 4 && r < 4)
            return 50.0;
        return 3.0 * c - 2.0 * r + ((c * 7 + r * 13) % 5) * 1.5;
    });
    CTestResort resort(17, &heights);
    CResortModel& L = resort.Layer();
    const CTerrainVertex* vertices = L.GetVertexArray();
    std::vector<std::pair<float, float>> points = {
        {1000.0f, 1000.0f}, {1010.0f, 1010.0f}, {1015.0f, 1005.0f}, {1005.0f, 1015.0f}, {1159.99f, 1159.99f},
        {1160.0f, 1160.0f}, {990.0f, 1050.0f},  {1050.0f, 2000.0f}, {NAN_F, 1020.0f},   {1020.0f, INF_F},
        {-INF_F, NAN_F},    {1e30f, -1e30f},    {1033.3f, 1077.7f}, {1010.0f, 1020.0f}, {1020.0f, 1010.0f},
    };
    for (int32_t i = 0; i < 400; ++i)
        points.emplace_back(995.0f + 0.4375f * static_cast<float>(i), 1165.0f - 0.41f * static_cast<float>(i));
    for (const auto& [x, y] : points) {
        const float fromCell = L.GetCellAtPoint(x, y)->GetHeightAt(vertices, x, y, nullptr, false);
        TVector3 n;
        EXPECT_EQ(L.GetHeightAt(x, y, nullptr, false), fromCell) << x << ", " << y;
        EXPECT_EQ(L.GetHeightAt(x, y, &n, false), fromCell) << x << ", " << y;
    }
    CSkier guest;
    for (const auto& [x, y] : points) {
        guest.m_Position.Set(x, y, 0.0f);
        L.SettleOnGround(&guest);
        EXPECT_EQ(guest.m_Position.z, L.GetCellAtPoint(x, y)->GetHeightAt(vertices, x, y, nullptr, false));
        ASSERT_EQ(guest.m_Cell, L.GetCellAtPoint(x, y)) << x << ", " << y;
        EXPECT_TRUE(guest.m_Cell->ContainsElement(&guest));
    }
    L.RemoveElementFromCells(&guest);
}

TEST(TerrainQuery, ElementsAreEnteredInTheCellTheyStandOn)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CSkier guest;
    guest.m_Position.Set(1012.0f, 1012.0f, 1050.0f);
    L.UpdateElementCell(&guest);
    CQuadBucket* first = L.GetCellAt(1, 1);
    ASSERT_EQ(guest.m_Cell, first);
    EXPECT_TRUE(first->ContainsElement(&guest));
    EXPECT_TRUE(first->m_Flags & CF_VISITED);
    EXPECT_FLOAT_EQ(first->m_SnowWear, 1.0f);
    // Inside the same cell: no removal, no append, no new visit mark.
    first->ClearFlags(CF_VISITED);
    guest.m_Position.Set(1018.0f, 1019.0f, 1050.0f);
    L.UpdateElementCell(&guest);
    EXPECT_FALSE(first->m_Flags & CF_VISITED);
    EXPECT_EQ(first->m_Elements.size(), 1u);
    EXPECT_FLOAT_EQ(first->m_SnowWear, 1.0f);
    // Across the border into the next cell.
    guest.m_Position.Set(1021.0f, 1019.0f, 1050.0f);
    L.UpdateElementCell(&guest);
    EXPECT_FALSE(first->ContainsElement(&guest));
    EXPECT_EQ(guest.m_Cell, L.GetCellAt(2, 1));
    EXPECT_TRUE(guest.m_Cell->ContainsElement(&guest));
    L.RemoveElementFromCells(&guest);
    EXPECT_FALSE(L.GetCellAt(2, 1)->ContainsElement(&guest));
}

TEST(TerrainQuery, TreeCellsWithinTwoCells)
{
    CTestResort resort(17);
    CResortModel& L = resort.Layer();
    CQuadBucket* centre = L.GetCellAt(8, 8);
    EXPECT_EQ(L.FindTreeCellNear(centre), nullptr);
    L.GetCellAt(11, 8)->SetTreeKind(3); // three away: not found
    EXPECT_EQ(L.FindTreeCellNear(centre), nullptr);
    L.GetCellAt(10, 10)->SetTreeKind(3); // two away on both axes
    EXPECT_EQ(L.FindTreeCellNear(centre), L.GetCellAt(10, 10));
    L.GetCellAt(6, 9)->SetTreeKind(3); // columns are searched first, in increasing order
    EXPECT_EQ(L.FindTreeCellNear(centre), L.GetCellAt(6, 9));
    centre->SetTreeKind(3); // a guest among trees finds none
    EXPECT_EQ(L.FindTreeCellNear(centre), nullptr);
    // Near the corner the search stays inside the grid.
    L.GetCellAt(0, 1)->SetTreeKind(2);
    EXPECT_EQ(L.FindTreeCellNear(L.GetCellAt(0, 0)), L.GetCellAt(0, 1));
}

// The slope between the hovered vertex and a first vertex placed by hand.
std::string SlopeReadOut(CTestResort& resort, int32_t column, double rise)
{
    CResortModel& L = resort.Layer();
    L.Height(2, 2) = 0.0;
    L.Height(2 + column, 2) = rise;
    L.ApplyHeights(true);
    L.Play().SetHoverVertex(2 + 2 * L.GetVertexColumns());
    L.BeginSlopeMeasure();
    L.Play().SetHoverVertex((2 + column) + 2 * L.GetVertexColumns());
    L.SlopeText();
    return resort.World().GetHelpText();
}

TEST(TerrainQuery, SlopeReadOutTable)
{
    GetSkierSettings() = TSkierSettings();
    struct TCase
    {
        int32_t columns;
        double rise;
        const char* text;
    };
    // Horizontal run of 10 units per column; the rise gives the angle.
    const TCase cases[] = {
        {10, 100.0, "141m, Slope 45.0 deg, [Expert]"},      {10, 0.0, "100m, Slope 0.0 deg, [Gentle Slope]"},
        {10, 30.0, "104m, Slope 16.7 deg, [Intermediate]"}, {1, 30.0, "32m, Slope 71.6 deg, [Deadly]"},
        {1, 20.0, "22m, Slope 63.4 deg, [Danger]"},         {10, -70.0, "122m, Slope 35.0 deg, [Advanced]"},
    };
    for (const TCase& c : cases) {
        CTestResort resort(17);
        EXPECT_EQ(SlopeReadOut(resort, c.columns, c.rise), c.text) << c.rise;
    }
}

TEST(TerrainQuery, SlopeLabelThresholdsAreInclusive)
{
    GetSkierSettings() = TSkierSettings();
    struct TCase
    {
        double angle;
        const char* label;
    };
    const TCase cases[] = {{0.0, "Gentle Slope"},   {5.0, "Gentle Slope"},  {5.01, "Beginner"},  {15.0, "Beginner"},
                           {15.05, "Intermediate"}, {30.0, "Intermediate"}, {40.0, "Advanced"},  {60.0, "Expert"},
                           {70.0, "Danger"},        {70.01, "Deadly"},      {-15.0, "Beginner"}, {-45.0, "Expert"}};
    for (const TCase& c : cases) {
        EXPECT_STREQ(SlopeLabelFor(c.angle), c.label) << c.angle;
    }
    // The thresholds come from the guest settings.
    GetSkierSettings().levels[0].targetMaxSlope = 20.0f;
    EXPECT_STREQ(SlopeLabelFor(15.05), "Beginner");
    GetSkierSettings() = TSkierSettings();
}

TEST(TerrainQuery, SlopeReadOutOnlyWhileMeasuring)
{
    CTestResort resort(9);
    resort.World().SetHelpText("before");
    resort.Layer().SlopeText();
    EXPECT_EQ(resort.World().GetHelpText(), "before");
    resort.Layer().SetMode(MODE_SLOPE);
    EXPECT_EQ(resort.Layer().Play().GetSlopeState(), 1);
    resort.Layer().EndSlopeMeasure();
    EXPECT_EQ(resort.Layer().Play().GetSlopeState(), 0);
    EXPECT_EQ(resort.Layer().Play().GetMode(), MODE_DEFAULT);
}

TEST(TerrainQuery, SlopeReadOutEndsWithTheToolAndGivesWayToTheInterface)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    auto measure = [&] {
        L.SetMode(MODE_SLOPE);
        L.Play().SetHoverVertex(0);
        L.BeginSlopeMeasure();
        ASSERT_EQ(L.Play().GetSlopeState(), 2);
        L.Play().SetHoverVertex(3);
    };
    measure();
    resort.World().SetHelpText("");
    L.SlopeText();
    EXPECT_NE(resort.World().GetHelpText().find(", Slope "), std::string::npos) << resort.World().GetHelpText();
    // Over a tray the tray's own help text stays.
    resort.World().m_MouseOverUI = true;
    resort.World().SetHelpText("Build");
    L.SlopeText();
    EXPECT_EQ(resort.World().GetHelpText(), "Build");
    resort.World().m_MouseOverUI = false;
    // Choosing another tool ends the measurement, its read-out and its line.
    for (int32_t other : {MODE_TERRAIN, MODE_DEFAULT, MODE_FLUFF}) {
        measure();
        L.SetMode(other);
        EXPECT_EQ(L.Play().GetSlopeState(), 0) << other;
        resort.World().SetHelpText("");
        L.SlopeText();
        EXPECT_EQ(resort.World().GetHelpText(), "") << other;
    }
}

class Power : public ::testing::Test
{
protected:
    Power() : m_Resort(33) {}
    CResortModel& L() { return m_Resort.Layer(); }
    CCorvaneElement* Building(int32_t c, int32_t r)
    {
        auto* e = new CCorvaneElement();
        e->m_ClassId = CLASS_ID_STRUCTURE;
        L().AddElement(e);
        CQuadBucket* cell = L().GetCellAt(c, r);
        cell->AddElement(e);
        cell->SetFlags(CF_OBJECT);
        return e;
    }
    bool Powered(const std::vector<CCorvaneElement*>& list, const CCorvaneElement* e)
    {
        return std::find(list.begin(), list.end(), e) != list.end();
    }
    CTestResort m_Resort;
};

TEST_F(Power, ReachCountsPlainCellsBetweenBuildings)
{
    ASSERT_EQ(L().GetWorldParams().m_PowerReach, 4);
    CCorvaneElement* plant = Building(5, 10);
    CCorvaneElement* fourAway = Building(10, 10); // cells 6..9 between: four plain cells
    CCorvaneElement* fiveAway = Building(5, 16);  // cells 11..15 between: five
    CCorvaneElement* diagonal = Building(15, 15); // four plain cells along the diagonal from (10, 10)
    const auto powered = L().FloodPower({{L().GetCellAt(5, 10), 100}});
    EXPECT_TRUE(Powered(powered, plant));
    EXPECT_TRUE(Powered(powered, fourAway));
    EXPECT_FALSE(Powered(powered, fiveAway));
    EXPECT_TRUE(Powered(powered, diagonal));
    EXPECT_TRUE(L().GetCellAt(7, 10)->m_Flags & CF_POWERED);
}

TEST_F(Power, ABudgetOfZeroPowersNothing)
{
    Building(5, 5);
    const auto powered = L().FloodPower({{L().GetCellAt(5, 5), 0}});
    EXPECT_TRUE(powered.empty());
    for (const CQuadBucket& cell : L().Cells()) {
        ASSERT_FALSE(cell.m_Flags & CF_POWERED);
    }
}

TEST_F(Power, TheBudgetCountsObjectCellsAndOverlapsCountOnce)
{
    CCorvaneElement* a = Building(5, 5);
    CCorvaneElement* b = Building(7, 5);
    CCorvaneElement* c = Building(9, 5);
    // The first plant powers two object cells (its own and b); the second powers c and floods again through b.
    const auto powered = L().FloodPower({{L().GetCellAt(5, 5), 2}, {L().GetCellAt(9, 5), 1}});
    EXPECT_TRUE(Powered(powered, a));
    EXPECT_TRUE(Powered(powered, b));
    EXPECT_TRUE(Powered(powered, c));
    EXPECT_EQ(std::count(powered.begin(), powered.end(), b), 1);
}

TEST_F(Power, RestrictedGroundCarriesPowerButTheBorderOnlyAsPlainCells)
{
    CCorvaneElement* plant = Building(5, 5);
    // A lift line of restricted cells carries power as far as it goes.
    for (int32_t c = 6; c <= 20; ++c)
        L().GetCellAt(c, 5)->SetFlags(CF_RESTRICTED);
    CCorvaneElement* far = Building(21, 5);
    // Along the border ring (restricted, but a border) power only crosses four plain cells.
    CCorvaneElement* onBorder = Building(0, 20);
    const auto powered = L().FloodPower({{L().GetCellAt(5, 5), 100}});
    EXPECT_TRUE(Powered(powered, plant));
    EXPECT_TRUE(Powered(powered, far));
    EXPECT_FALSE(Powered(powered, onBorder));
    L().SetLevelEnded(true);
    L().UpdatePowerCoverage(); // nothing while ending
    EXPECT_TRUE(L().GetCellAt(21, 5)->m_Flags & CF_POWERED);
}

} // namespace
