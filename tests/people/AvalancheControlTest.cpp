// The avalanche-control driver: which prone cell he shells, how the shelling clears the danger around it, how fast
// his snowmobile goes, and a whole round from his building in a resort of the default data set.
#include "facilities/Structure.h"
#include "people/AvalancheControlGuy.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/AvalancheManager.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

struct TCellDanger
{
    int32_t column, row;
    float danger;
};

CAvalancheControlGuy* AddDriver(CResortModel& L, float x, float y)
{
    auto* m = new CAvalancheControlGuy();
    m->Init(&L, x, y, false);
    EXPECT_TRUE(L.AddStaff(m));
    return m;
}

} // namespace

TEST(AvalancheControl, FindTargetTakesTheUrgentOrTheWorstNeighbourhood)
{
    const struct
    {
        std::vector<TCellDanger> prone;      // in list order
        std::vector<TCellDanger> neighbours; // danger around them, not prone
        int32_t colleagues;                  // drivers who choose (and claim) first
        int32_t expected;                    // index into prone, -1 none
        const char* what;
    } cases[] = {
        {{}, {}, 0, -1, "no prone cells"},
        {{{3, 3, 0.2f}, {8, 8, 0.25f}}, {}, 0, -1, "the best must exceed 0.25"},
        {{{3, 3, 0.3f}}, {}, 0, 0, "a single cell above 0.25"},
        {{{3, 3, 0.5f}, {8, 8, 1.01f}, {12, 12, 3.0f}}, {}, 0, 1, "above 1.0 is taken at once, in list order"},
        {{{8, 8, 0.6f}, {3, 3, 1.0f}}, {{9, 8, 0.5f}}, 0, 0, "exactly 1.0 is no emergency: the neighbourhoods decide"},
        {{{3, 3, 0.9f}, {8, 8, 0.6f}}, {}, 0, 0, "a lesser cell after the best is no second best"},
        {{{8, 8, 0.6f}, {3, 3, 0.9f}}, {{8, 9, 0.29f}}, 0, 1, "the best wins a smaller neighbourhood"},
        {{{8, 8, 0.6f}, {3, 3, 0.9f}}, {{8, 9, 0.31f}}, 0, 0, "the second best with the greater 3 x 3 sum"},
        {{{3, 3, 2.0f}, {8, 8, 0.6f}}, {}, 1, 1, "a claimed cell is left to its claimer"},
        {{{3, 3, 2.0f}}, {}, 1, -1, "every cell claimed"},
    };
    for (const auto& c : cases) {
        CTestResort resort(16);
        CResortModel& L = resort.Layer();
        for (CQuadBucket& cell : L.Cells())
            cell.m_AvalancheDanger = 0.0f;
        CAvalancheManager& avalanches = *L.GetAvalancheManager();
        avalanches.m_ProneCells.clear();
        for (const TCellDanger& p : c.prone) {
            CQuadBucket* cell = L.GetCellAt(p.column, p.row);
            cell->m_AvalancheDanger = p.danger;
            avalanches.m_ProneCells.push_back(cell);
        }
        for (const TCellDanger& n : c.neighbours)
            L.GetCellAt(n.column, n.row)->m_AvalancheDanger = n.danger;
        CAvalancheControlGuy::ClearClaims();
        for (int32_t k = 0; k < c.colleagues; ++k) {
            CAvalancheControlGuy* colleague = AddDriver(L, 1010.0f, 1010.0f);
            colleague->m_StateMachine.SetState(STAFF_STATE_WORKING, AVALANCHE_CHOOSE);
            colleague->Work(&L, STAFF_TICK_MS);
            ASSERT_NE(colleague->m_TargetCell, nullptr) << c.what;
        }
        CAvalancheControlGuy* driver = AddDriver(L, 1010.0f, 1010.0f);
        const CQuadBucket* found = driver->FindTarget();
        const CQuadBucket* expected =
            c.expected < 0 ? nullptr : avalanches.m_ProneCells[static_cast<size_t>(c.expected)];
        EXPECT_EQ(found, expected) << c.what;
        CAvalancheControlGuy::ClearClaims();
    }
}

TEST(AvalancheControl, ClearDangerGrowsOutwardFromTheImpact)
{
    CTestResort resort(16);
    CResortModel& L = resort.Layer();
    for (CQuadBucket& cell : L.Cells())
        cell.m_AvalancheDanger = 5.0f;
    CAvalancheControlGuy* driver = AddDriver(L, 1010.0f, 1010.0f);
    driver->m_TargetCell = L.GetCellAt(7, 7);
    driver->ClearDanger();
    for (int32_t j = -4; j <= 4; ++j)
        for (int32_t i = -4; i <= 4; ++i) {
            const float expected =
                std::abs(i) <= 3 && std::abs(j) <= 3 ? static_cast<float>(i * i + j * j) * 0.01f : 5.0f;
            EXPECT_FLOAT_EQ(L.GetCellAt(7 + i, 7 + j)->m_AvalancheDanger, expected) << i << ", " << j;
        }
    // Near the edge only the cells of the grid change.
    driver->m_TargetCell = L.GetCellAt(0, 0);
    driver->ClearDanger();
    EXPECT_FLOAT_EQ(L.GetCellAt(0, 0)->m_AvalancheDanger, 0.0f);
    EXPECT_FLOAT_EQ(L.GetCellAt(3, 3)->m_AvalancheDanger, 0.18f);
    driver->m_TargetCell = nullptr;
}

TEST(AvalancheControl, TheSnowmobileDrivesTwoThirdsOfAUnitATick)
{
    CTestResort resort(16);
    CResortModel& L = resort.Layer();
    CAvalancheControlGuy* driver = AddDriver(L, 1020.0f, 1020.0f);
    driver->m_Direction.Set(1.0f, 0.0f, 0.0f);
    driver->m_Path.Clear();
    driver->m_Path.m_TargetPoint.Set(1120.0f, 1020.0f, 0.0f);
    driver->m_DrivePoint.Set(1120.0f, 1020.0f, 0.0f);
    const TVector3 start = driver->m_Position;
    EXPECT_FALSE(driver->DriveToward(STAFF_TICK_MS, 50.0f));
    const float moved = std::hypot(driver->m_Position.x - start.x, driver->m_Position.y - start.y);
    EXPECT_NEAR(moved, 0.66f, 1e-4f);
    // The rider sits on the seat of the vehicle, facing its way.
    EXPECT_EQ(driver->m_RiderFacing, TVector3(1.0f, 0.0f, 0.0f));
    for (int32_t t = 0; t < 200 && !driver->DriveToward(STAFF_TICK_MS, 50.0f); ++t) {
    }
    EXPECT_LT(std::fabs(1120.0f - driver->m_Position.x), 50.0f + 0.66f);
}

// An avalanche-control building in a resort of the default data set: its driver drives out to the worst prone
// cell, shells it (the shelling flag up while the snow settles) and clears the danger around it.
TEST(AvalancheControl, ADriverShellsTheMostDangerousSlope)
{
    const std::vector<double> heights = MakeHeights(65, people_test::MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 5);
    CResortModel& L = resort.Layer();
    L.SetArrivalFactor(0.0f);
    people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    LoadStaffWages(GAME + "/data/scenery/staff.ini");
    resort.Stats().m_Cash = 1.0e6;
    CStructure* base = people_test::BuildStructure(L, STRUCTURE_AVALANCHE_CONTROL, 40, 20);
    base->m_Powered = true;
    CAvalancheControlGuy* driver = nullptr;
    for (const auto& [id, m] : L.GetStaff())
        if (m->m_HomeId == base->GetElementId())
            driver = dynamic_cast<CAvalancheControlGuy*>(m);
    ASSERT_NE(driver, nullptr) << L.GetStaffCount() << " staff, type " << base->m_Definition.m_Type << " staff_count "
                               << base->m_Definition.m_StaffCount << " counter " << base->m_Stats.m_StaffCounter;
    EXPECT_EQ(driver->GetName().rfind("Avalanche Control #", 0), 0u);
    CAvalancheManager& avalanches = *L.GetAvalancheManager();
    avalanches.m_ProneCells.clear();
    for (CQuadBucket& cell : L.Cells())
        cell.m_AvalancheDanger = 0.0f;
    CQuadBucket* slope = L.GetCellAt(25, 30);
    CQuadBucket* mild = L.GetCellAt(30, 10);
    slope->m_AvalancheDanger = 0.9f;
    mild->m_AvalancheDanger = 0.4f;
    avalanches.m_ProneCells = {mild, slope};
    const float danger = 0.9f;
    int32_t shellingTicks = 0, ticks = 0;
    bool claimed = false;
    std::vector<float> afterShell; // the target, a diagonal neighbour, a corner of the 7 x 7 block, the milder cell
    for (; ticks < 4000 && !(claimed && CAvalancheControlGuy::GetClaimedCells().empty()); ++ticks) {
        // The danger keeps building until the shell lands.
        if (!claimed)
            slope->m_AvalancheDanger = danger;
        resort.Tick(1);
        claimed = claimed || driver->m_TargetCell == slope;
        shellingTicks += IsAvalancheShellingActive() ? 1 : 0;
        EXPECT_EQ(avalanches.m_Shelling, IsAvalancheShellingActive());
        if (afterShell.empty() && driver->m_StateMachine.m_SubState == AVALANCHE_SETTLE)
            afterShell = {slope->m_AvalancheDanger, L.GetCellAt(26, 31)->m_AvalancheDanger,
                          L.GetCellAt(22, 27)->m_AvalancheDanger, mild->m_AvalancheDanger};
    }
    ASSERT_TRUE(claimed) << driver->GetStatusText(0);
    EXPECT_LT(ticks, 4000);
    ASSERT_EQ(afterShell.size(), 4u);
    // Danger builds again from the next tick on: within a few ticks' growth of the cleared values.
    EXPECT_NEAR(afterShell[0], 0.0f, 1e-3f);
    EXPECT_NEAR(afterShell[1], 0.02f, 1e-3f);
    EXPECT_NEAR(afterShell[2], 0.18f, 1e-3f);
    EXPECT_GT(afterShell[3], 0.4f);
    // Up from the first settling tick (the tick counter's 1) until the counter reaches 120.
    EXPECT_EQ(shellingTicks, AVALANCHE_SETTLE_TICKS - 1);
    EXPECT_FALSE(IsAvalancheShellingActive());
    EXPECT_EQ(driver->m_TargetCell, nullptr);
    // He fired from within range of the cell, walking the last ten units.
    EXPECT_LT(std::hypot(driver->m_Position.x - slope->m_Centre.x, driver->m_Position.y - slope->m_Centre.y),
              100.0f + 1.0f);
    // The next choice is the milder cell, above 0.25.
    for (int32_t t = 0; t < 400 && driver->m_TargetCell != mild; ++t)
        resort.Tick(1);
    EXPECT_EQ(driver->m_TargetCell, mild);
}
