// The grid path finder: step costs per mover, the search and its window, the grid walk, the segment clip and the
// smoothed skiing line.
#include "people/SkiNav.h"
#include "core/PriorityQueue.h"
#include "core/Random.h"
#include "people/StaffMember.h"
#include "tests/people/PathFixture.h"
#include "world/SearchNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The random 0..9 a guest's step adds, for a seed.
int32_t StepDraw(uint32_t seed)
{
    GameSeedRand(seed);
    return GameRand() % 10;
}

struct TColumnRow
{
    int32_t c, r;
};

TColumnRow At(CResortModel& L, const TVector3& p)
{
    const CQuadBucket* cell = CellOf(L, p);
    return {cell->m_Column, cell->m_Row};
}

// Every step of a found path joins neighbouring cells (4 or 8 neighbours) and the path runs goal first.
void ExpectConnected(CResortModel& L, const std::vector<TVector3>& path, const TVector3& start, const TVector3& goal,
                     bool diagonal)
{
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.front().x, goal.x);
    EXPECT_EQ(path.front().y, goal.y);
    EXPECT_EQ(CellOf(L, path[1]), CellOf(L, goal));
    EXPECT_EQ(path.back().x, CellOf(L, start)->m_Centre.x);
    EXPECT_EQ(path.back().y, CellOf(L, start)->m_Centre.y);
    for (size_t i = 2; i < path.size(); ++i) {
        const TColumnRow a = At(L, path[i - 1]), b = At(L, path[i]);
        const int32_t dc = std::abs(a.c - b.c), dr = std::abs(a.r - b.r);
        EXPECT_EQ(diagonal ? std::max(dc, dr) : dc + dr, 1) << "step " << i;
    }
}

} // namespace

TEST(PathEdgeCost, GuestStepsByDropFlagsMogulsAndLevel)
{
    CPathResort resort(5);
    CSkier* guest = resort.AddGuest(resort.Inside(1, 1), 0, false);
    struct TCase
    {
        int32_t level;
        float drop; // to-cell height minus from-cell height
        uint32_t flags;
        float wear;
        float expected; // without the random 0..9
    };
    const TCase cases[] = {
        // Base by drop (level 0 is comfortable down to -2, level 3 down to -30), on plain snow: +10 + 0.2 wear.
        {0, 1.0f, 0, 0.0f, 30.0f + 10.0f},
        {0, 0.0f, 0, 5.0f, 20.0f + 11.0f},
        {0, -1.0f, 0, 0.0f, 10.0f + 10.0f},
        {0, -2.0f, 0, 0.0f, 0.0f + 10.0f},
        {0, -4.0f, 0, 0.0f, 10.0f + 10.0f},
        {1, -2.5f, 0, 0.0f, 10.0f + 10.0f},
        {1, -6.0f, 0, 0.0f, 5.0f + 10.0f},
        {2, -5.0f, 0, 0.0f, 10.0f + 10.0f},
        {3, -15.0f, 0, 0.0f, 10.0f + 10.0f},
        {3, -40.0f, 0, 0.0f, 50.0f + 10.0f},
        {3, 2.0f, 0, 0.0f, 60.0f + 10.0f},
        // The first flag that applies: building, walking path, trees, lift ground or border; wear only on snow.
        {1, 0.0f, CF_OBJECT | CF_TREES | CF_PATH, 50.0f, 20.0f + 1000.0f},
        {1, 0.0f, CF_PATH | CF_TREES | CF_RESTRICTED, 50.0f, 20.0f + 5.0f},
        {1, 0.0f, CF_TREES | CF_RESTRICTED, 50.0f, 20.0f + 100.0f},
        {1, 0.0f, CF_RESTRICTED, 50.0f, 20.0f + 80.0f},
        // Moguls: dearer for beginners, cheaper for advanced and expert guests, the same for intermediates.
        {0, 0.0f, CF_MOGULS, 0.0f, 20.0f + 10.0f + 10.0f},
        {1, 0.0f, CF_MOGULS, 0.0f, 20.0f + 10.0f},
        {2, 0.0f, CF_MOGULS, 0.0f, 20.0f + 10.0f - 5.0f},
        {3, 0.0f, CF_MOGULS | CF_TREES, 0.0f, 20.0f + 100.0f - 5.0f},
    };
    uint32_t seed = 11;
    for (const TCase& c : cases) {
        CQuadBucket from, to;
        from.m_Centre.z = 100.0f;
        to.m_Centre.z = 100.0f + c.drop;
        to.m_Flags = c.flags;
        to.m_SnowWear = c.wear;
        guest->m_Stats.m_Ability = c.level;
        const int32_t r = StepDraw(++seed);
        GameSeedRand(seed);
        EXPECT_FLOAT_EQ(PathEdgeCost(guest, &from, &to), c.expected + static_cast<float>(r))
            << "level " << c.level << " drop " << c.drop << " flags " << c.flags;
    }
    // The random part spans 0..9.
    CQuadBucket from, to;
    guest->m_Stats.m_Ability = 1;
    float low = 1e9f, high = -1e9f;
    for (int32_t i = 0; i < 200; ++i) {
        const float cost = PathEdgeCost(guest, &from, &to) - 30.0f;
        low = std::min(low, cost);
        high = std::max(high, cost);
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 9.0f);
}

TEST(PathEdgeCost, SnowmobilesGoByFlagsAndOtherMoversByTheDrop)
{
    std::unique_ptr<CStaffMember> patrol(CreateStaffMember(STAFF_TYPE_SNOWMOBILE_PATROL));
    std::unique_ptr<CStaffMember> tour(CreateStaffMember(STAFF_TYPE_SNOWMOBILE_TOUR));
    std::unique_ptr<CStaffMember> mechanic(CreateStaffMember(2));
    ASSERT_TRUE(patrol && tour && mechanic);
    struct TCase
    {
        uint32_t flags;
        float snowmobile;
    };
    const TCase cases[] = {{CF_OBJECT | CF_TREES, 1010.0f},
                           {CF_TREES | CF_PATH, 110.0f},
                           {CF_PATH | CF_MOGULS, 15.0f},
                           {CF_RESTRICTED | CF_MOGULS, 10.0f},
                           {0, 10.0f}};
    for (const TCase& c : cases) {
        CQuadBucket from, to;
        from.m_Centre.z = 40.0f;
        to.m_Centre.z = 25.0f; // the drop does not count for snowmobiles
        to.m_Flags = c.flags;
        EXPECT_EQ(PathEdgeCost(patrol.get(), &from, &to), c.snowmobile) << c.flags;
        EXPECT_EQ(PathEdgeCost(tour.get(), &from, &to), c.snowmobile) << c.flags;
        // Anyone else pays the height difference itself: negative downhill.
        EXPECT_EQ(PathEdgeCost(mechanic.get(), &from, &to), -15.0f);
        EXPECT_EQ(PathEdgeCost(nullptr, &to, &from), 15.0f);
    }
}

TEST(FindPath, SameAndNeighbouringCells)
{
    CPathResort resort(9);
    CResortModel& L = resort.Layer();
    std::vector<TVector3> path{TVector3(1, 2, 3)};
    const TVector3 start = resort.Inside(3, 3, 1.0f, 2.0f);
    const TVector3 same = resort.Inside(3, 3, 8.0f, 9.0f);
    EXPECT_TRUE(FindPath(&L, nullptr, start, same, path, false));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].x, same.x);
    EXPECT_EQ(path[0].y, same.y);

    const TVector3 next = resort.Inside(4, 3);
    EXPECT_TRUE(FindPath(&L, nullptr, start, next, path, false));
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].x, next.x);
    EXPECT_EQ(path[1].x, resort.Centre(4, 3).x);
    EXPECT_EQ(path[1].y, resort.Centre(4, 3).y);
    EXPECT_EQ(path[1].z, resort.Centre(4, 3).z);
    EXPECT_EQ(path[2].x, resort.Centre(3, 3).x);
    EXPECT_EQ(path[2].y, resort.Centre(3, 3).y);
}

TEST(FindPath, StraightAcrossLevelGroundGoalFirst)
{
    CPathResort resort(9);
    CResortModel& L = resort.Layer();
    std::vector<TVector3> path;
    const TVector3 start = resort.Inside(1, 2), goal = resort.Inside(6, 2);
    ASSERT_TRUE(FindPath(&L, nullptr, start, goal, path, false));
    ASSERT_EQ(path.size(), 7u);
    for (int32_t k = 1; k <= 6; ++k) {
        const TColumnRow cr = At(L, path[static_cast<size_t>(k)]);
        EXPECT_EQ(cr.c, 7 - k);
        EXPECT_EQ(cr.r, 2);
    }
    EXPECT_GT(GetLastPathNodesExpanded(), 0);
}

TEST(FindPath, NeighbourOrderAndTheHeapDecideBetweenEqualTotals)
{
    // Level ground and a mover that pays the height difference: every step is free, so the totals are the
    // estimates. From (2, 2) the neighbours (2, 3) and (3, 2) both total 15 toward (3, 3); (3, 2) is pushed after
    // (2, 3) and rises above it, so the path turns along the column first.
    CPathResort resort(9);
    CResortModel& L = resort.Layer();
    std::vector<TVector3> path;
    ASSERT_TRUE(FindPath(&L, nullptr, resort.Inside(2, 2), resort.Inside(3, 3), path, false));
    ASSERT_EQ(path.size(), 4u);
    const TColumnRow via = At(L, path[2]);
    EXPECT_EQ(via.c, 3);
    EXPECT_EQ(via.r, 2);
    EXPECT_EQ(GetLastPathNodesExpanded(), 3); // the start, (3, 2), the goal
}

TEST(FindPath, GuestsGoAroundTreesThroughAGapAndStepDiagonallyWhenAllowed)
{
    CPathResort resort(21);
    CResortModel& L = resort.Layer();
    // A band of trees three cells thick across columns 9..11 with a gap at row 11, one row off the straight line.
    for (int32_t c = 9; c <= 11; ++c)
        for (int32_t r = 0; r < 20; ++r)
            if (r != 11)
                resort.Cell(c, r).m_Flags |= CF_TREES;
    CSkier* guest = resort.AddGuest(resort.Inside(3, 10), 1, true);
    const TVector3 goal = resort.Inside(17, 10);
    for (const bool diagonal : {false, true}) {
        GameSeedRand(5);
        std::vector<TVector3> path;
        ASSERT_TRUE(FindPath(&L, guest, guest->m_Position, goal, path, diagonal));
        ExpectConnected(L, path, guest->m_Position, goal, diagonal);
        for (size_t i = 1; i < path.size(); ++i)
            EXPECT_FALSE(CellOf(L, path[i])->HasFlags(CF_TREES)) << "point " << i;
        if (diagonal) {
            EXPECT_LT(path.size(), 17u); // 14 columns to cross: diagonal steps make the detour free
        }
    }
}

TEST(FindPath, AWallAcrossTheWindowIsCrossedRatherThanLeftThroughAGapOutside)
{
    // Start (2, 5) and goal (27, 5): the window is columns 0..28 and rows 0..19.
    CPathResort resort(31);
    CResortModel& L = resort.Layer();
    const TVector3 start = resort.Inside(2, 5), goal = resort.Inside(27, 5);
    CSkier* guest = resort.AddGuest(start, 1, true);
    const auto build = [&](int32_t gapRow) {
        for (int32_t r = 0; r < 30; ++r) {
            if (r == gapRow)
                resort.Cell(14, r).m_Flags &= ~CF_OBJECT;
            else
                resort.Cell(14, r).m_Flags |= CF_OBJECT;
        }
    };
    // A gap inside the window is taken: the buildings cost 1000 a step.
    build(8);
    std::vector<TVector3> path;
    GameSeedRand(3);
    ASSERT_TRUE(FindPath(&L, guest, start, goal, path, false));
    ExpectConnected(L, path, start, goal, false);
    bool crossedBuilding = false;
    for (size_t i = 1; i < path.size(); ++i)
        crossedBuilding |= CellOf(L, path[i])->HasFlags(CF_OBJECT);
    EXPECT_FALSE(crossedBuilding);

    // The only gap lies beyond the window (row 25): the search never leaves the window, so the path goes
    // through the wall, which is expensive but not forbidden.
    build(25);
    GameSeedRand(3);
    ASSERT_TRUE(FindPath(&L, guest, start, goal, path, false));
    ExpectConnected(L, path, start, goal, false);
    crossedBuilding = false;
    for (size_t i = 1; i < path.size(); ++i) {
        const TColumnRow cr = At(L, path[i]);
        EXPECT_LE(cr.r, 19);
        EXPECT_LE(cr.c, 28);
        crossedBuilding |= CellOf(L, path[i])->HasFlags(CF_OBJECT);
    }
    EXPECT_TRUE(crossedBuilding);
    // Only window cells were ever expanded.
    EXPECT_LE(GetLastPathNodesExpanded(), 29 * 20);
}

TEST(FindPath, NoTerrainMeansNoPathAndThePoolFollowsTheGrid)
{
    std::vector<TVector3> path;
    const TVector3 goal(1030.0f, 1030.0f, 0.0f);
    {
        CTestResort empty(0);
        ASSERT_TRUE(empty.Layer().Cells().empty());
        EXPECT_FALSE(FindPath(&empty.Layer(), nullptr, TVector3(1005, 1005, 0), goal, path, true));
        ASSERT_EQ(path.size(), 1u);
        EXPECT_EQ(path[0].x, goal.x);
    }
    EXPECT_FALSE(FindPath(nullptr, nullptr, TVector3(), goal, path, true));
    ASSERT_EQ(path.size(), 1u);
    // A small grid, a larger one (a new pool), then the small one again (the larger pool serves it).
    for (const int32_t size : {9, 40, 9}) {
        CPathResort resort(size);
        const TVector3 start = resort.Inside(0, 0), far = resort.Inside(size - 2, size - 2);
        ASSERT_TRUE(FindPath(&resort.Layer(), nullptr, start, far, path, true)) << size;
        ExpectConnected(resort.Layer(), path, start, far, true);
        EXPECT_EQ(path.size(), static_cast<size_t>(size - 2 + 2)); // a diagonal of size - 1 cells
    }
    ReleasePathFinder();
    CPathResort again(9);
    EXPECT_TRUE(FindPath(&again.Layer(), nullptr, again.Inside(1, 1), again.Inside(5, 6), path, false));
}

namespace {

// The grid search written plainly: a fresh pool of search nodes and the engine's own priority queue, every step
// cost through PathEdgeCost (so through GameRand). The fast search must pop the same nodes in the same order, draw
// the same numbers and give the same points.
bool ReferenceFindPath(CResortModel& L, CCorvaneElement* mover, const TVector3& start, const TVector3& goal,
                       std::vector<TVector3>& path, bool diagonal, int32_t& expanded)
{
    expanded = 0;
    path.assign(1, goal);
    CQuadBucket* startCell = L.GetCellAtPoint(start.x, start.y);
    CQuadBucket* goalCell = L.GetCellAtPoint(goal.x, goal.y);
    if (!startCell || !goalCell)
        return false;
    if (startCell == goalCell)
        return true;
    const int32_t columns = L.GetColumns(), rows = L.GetRows();
    CQuadBucket* cells = L.Cells().data();
    std::vector<CSearchNode> nodes(L.Cells().size());
    const int32_t si = static_cast<int32_t>(startCell - cells), gi = static_cast<int32_t>(goalCell - cells);
    const int32_t sc = si % columns, sr = si / columns, gc = gi % columns, gr = gi / columns;
    const int32_t cc = (sc + gc) >> 1, cr = (sr + gr) >> 1;
    const int32_t w = ((std::abs(sc - gc) + std::abs(sr - gr)) >> 1) + 2;
    const int32_t minC = std::max(0, cc - w), maxC = std::min(columns - 1, cc + w);
    const int32_t minR = std::max(0, cr - w), maxR = std::min(rows - 1, cr + w);
    CPriorityQueue open;
    nodes[static_cast<size_t>(si)].m_Parent = -1;
    open.Push(&nodes[static_cast<size_t>(si)]);
    while (!open.IsEmpty()) {
        auto* node = static_cast<CSearchNode*>(open.Pop());
        node->m_SearchStamp = 1;
        ++expanded;
        const int32_t index = static_cast<int32_t>(node - nodes.data());
        if (index == gi) {
            for (int32_t at = index; at >= 0; at = nodes[static_cast<size_t>(at)].m_Parent)
                path.push_back(cells[at].m_Centre);
            open.Clear();
            return true;
        }
        const int32_t c = index % columns, r = index / columns;
        std::vector<TColumnRow> around = {{c, r + 1}, {c, r - 1}, {c + 1, r}, {c - 1, r}};
        if (diagonal)
            around.insert(around.end(), {{c + 1, r + 1}, {c + 1, r - 1}, {c - 1, r + 1}, {c - 1, r - 1}});
        for (const TColumnRow& n : around) {
            if (n.c < minC || n.c > maxC || n.r < minR || n.r > maxR)
                continue;
            const int32_t ni = n.c + columns * n.r;
            CSearchNode& next = nodes[static_cast<size_t>(ni)];
            if (next.m_SearchStamp == 1)
                continue;
            const float g = node->m_CostSoFar + PathEdgeCost(mover, &cells[index], &cells[ni]);
            if (next.m_HeapIndex == -1) {
                const float dc = static_cast<float>(std::abs(n.c - gc)), dr = static_cast<float>(std::abs(n.r - gr));
                next.m_CostSoFar = g;
                next.m_Estimate = 10.0f * (1.5f * std::max(dc, dr) + 0.375f * std::min(dc, dr));
                if (goalCell->m_Centre.z >= cells[ni].m_Centre.z)
                    next.m_Estimate += 10.0f * (goalCell->m_Centre.z - cells[ni].m_Centre.z);
                next.m_Parent = index;
                next.m_TotalCost = g + next.m_Estimate;
                open.Push(&next);
            } else if (g < next.m_CostSoFar) {
                next.m_CostSoFar = g;
                next.m_Parent = index;
                next.m_TotalCost = g + next.m_Estimate;
                open.Update(&next);
            }
        }
    }
    open.Clear();
    return false;
}

} // namespace

TEST(FindPath, ThousandSeededSearchesGiveTheReferencePathsByteForByte)
{
    // Rolling ground beside a flat plateau (where totals tie and the heap's order decides), with buildings, trees,
    // moguls, walking paths, lift ground and worn snow scattered over it.
    constexpr int32_t size = 72;
    const std::vector<double> heights = MakeHeights(size, [](int32_t c, int32_t r) {
        return c < 24 ? 100.0 : 100.0 + 0.8 * (c - 24) + 18.0 * std::sin(c * 0.23) * std::cos(r * 0.17);
    });
    CTestResort resort(size, &heights);
    CResortModel& L = resort.Layer();
    GameSeedRand(99);
    for (CQuadBucket& cell : L.Cells()) {
        const int32_t roll = GameRand() % 40;
        cell.m_Flags = roll == 0 ? CF_OBJECT : roll < 4 ? CF_TREES : roll < 6 ? CF_PATH : roll == 6 ? CF_RESTRICTED : 0;
        if (GameRand() % 9 == 0)
            cell.m_Flags |= CF_MOGULS;
        cell.m_SnowWear = GameRand() % 3 == 0 ? static_cast<float>(GameRand() % 200) * 0.25f : 0.0f;
    }
    std::vector<CSkier*> guests;
    for (int32_t level = 0; level < 4; ++level) {
        auto* guest = new CSkier();
        guest->Init(&L, 5.0f, 5.0f, false);
        guest->m_Stats.m_Ability = level;
        L.AddSkier(guest);
        guests.push_back(guest);
    }
    std::unique_ptr<CStaffMember> patrol(CreateStaffMember(STAFF_TYPE_SNOWMOBILE_PATROL));
    std::unique_ptr<CStaffMember> mechanic(CreateStaffMember(2));
    const std::vector<CCorvaneElement*> movers = {guests[0],    guests[1],      guests[2], guests[3],
                                                  patrol.get(), mechanic.get(), nullptr};
    const float span = static_cast<float>(L.GetColumns()) * L.GetCellSize();
    std::vector<TVector3> expected, found;
    int32_t failures = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        GameSeedRand(1000 + i);
        const auto point = [&] {
            // A little past the edges too: points outside the grid are clamped to it.
            const float x = GRID_ORIGIN - 15.0f + (span + 30.0f) * static_cast<float>(GameRand()) / GAME_RAND_MAX;
            const float y = GRID_ORIGIN - 15.0f + (span + 30.0f) * static_cast<float>(GameRand()) / GAME_RAND_MAX;
            return TVector3(x, y, 0.0f);
        };
        const TVector3 start = point(), goal = point();
        CCorvaneElement* mover = movers[i % movers.size()];
        const bool diagonal = (i / movers.size()) % 2 == 0;
        const uint32_t seed = GameGetRandState();
        int32_t referenceNodes = 0;
        const bool referenceFound = ReferenceFindPath(L, mover, start, goal, expected, diagonal, referenceNodes);
        const uint32_t referenceState = GameGetRandState();
        GameSeedRand(seed);
        ASSERT_EQ(FindPath(&L, mover, start, goal, found, diagonal), referenceFound) << "search " << i;
        ASSERT_EQ(GetLastPathNodesExpanded(), referenceNodes) << "search " << i;
        ASSERT_EQ(GameGetRandState(), referenceState) << "search " << i;
        ASSERT_EQ(found.size(), expected.size()) << "search " << i;
        ASSERT_EQ(std::memcmp(found.data(), expected.data(), found.size() * sizeof(TVector3)), 0) << "search " << i;
        failures += referenceFound ? 0 : 1;
    }
    // The window always holds both ends on an open grid, so every search succeeds.
    EXPECT_EQ(failures, 0);
}

TEST(GridRaycast, CrossingsOfSegments)
{
    CPathResort resort(9); // cells of 10 units from 1000
    CResortModel& L = resort.Layer();
    struct TCase
    {
        TVector2 from, to;
        std::vector<TColumnRow> cells;
        std::vector<float> xs; // entry of each crossing along x, then the last exit
        std::vector<float> ys;
    };
    const TCase cases[] = {
        // Parallel to x: y never advances.
        {{1005, 1015},
         {1035, 1015},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
         {1005, 1010, 1020, 1030, 1035},
         {1015, 1015, 1015, 1015, 1015}},
        // Backwards along y.
        {{1042, 1038}, {1042, 1012}, {{4, 3}, {4, 2}, {4, 1}}, {1042, 1042, 1042, 1042}, {1038, 1030, 1020, 1012}},
        // Starting on a grid line: a first crossing of zero length.
        {{1010, 1015}, {1030, 1015}, {{1, 1}, {1, 1}, {2, 1}}, {1010, 1010, 1020, 1030}, {1015, 1015, 1015, 1015}},
        // Through a corner: the tie advances y first.
        {{1005, 1005},
         {1025, 1025},
         {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}},
         {1005, 1010, 1010, 1020, 1020, 1025},
         {1005, 1010, 1010, 1020, 1020, 1025}},
    };
    for (const TCase& c : cases) {
        std::vector<CellCrossing> crossings{CellCrossing{}}; // appended to, not replaced
        GridRaycast(&L, crossings, c.from, c.to);
        ASSERT_EQ(crossings.size(), c.cells.size() + 1) << c.from.x << "," << c.from.y;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const CellCrossing& x = crossings[i + 1];
            ASSERT_NE(x.cell, nullptr);
            EXPECT_EQ(x.cell->m_Column, c.cells[i].c) << i;
            EXPECT_EQ(x.cell->m_Row, c.cells[i].r) << i;
            EXPECT_NEAR(x.entry.x, c.xs[i], 1e-3f) << i;
            EXPECT_NEAR(x.entry.y, c.ys[i], 1e-3f) << i;
            EXPECT_NEAR(x.exit.x, c.xs[i + 1], 1e-3f) << i;
            EXPECT_NEAR(x.exit.y, c.ys[i + 1], 1e-3f) << i;
        }
    }
    // Equal ends: one crossing of the cell under the point.
    std::vector<CellCrossing> one;
    GridRaycast(&L, one, TVector2(1033, 1047), TVector2(1033, 1047));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].cell, &resort.Cell(3, 4));
    EXPECT_EQ(one[0].entry.x, one[0].exit.x);
    // A segment far off the grid ends after a bounded number of steps instead of walking for ever.
    std::vector<CellCrossing> far;
    GridRaycast(&L, far, TVector2(-1e30f, 5), TVector2(1e30f, 7));
    EXPECT_LE(far.size(), 2u * (8 + 8) + 4);
}

TEST(ClipSegmentToTerrain, StopsAtBlockingCellsAndAtTheHeightBand)
{
    // Height rises 10 per cell along x: ground height = 1000 + 50 + (x - 1000) (terrain heights stand on z 1000).
    CPathResort resort(9, 10.0);
    CResortModel& L = resort.Layer();
    ASSERT_FLOAT_EQ(L.GetHeightAt(1010.0f, 1005.0f, nullptr, false), 1060.0f);
    ASSERT_FLOAT_EQ(L.GetHeightAt(1020.0f, 1005.0f, nullptr, false), 1070.0f);
    const TVector2 from(1005, 1005), to(1035, 1005);
    // Nothing in the way, band wide enough.
    TVector2 p = ClipSegmentToTerrain(&L, from, to, 1000.0f, 1200.0f);
    EXPECT_EQ(p.x, to.x);
    // Above the band: the second crossing's exit (h 1070) is over 1067; t = (1067 - 1060) / (1070 - 1060 + 0.1).
    p = ClipSegmentToTerrain(&L, from, to, 1000.0f, 1067.0f);
    EXPECT_NEAR(p.x, 1010.0f + 10.0f * 7.0f / 10.1f, 1e-3f);
    EXPECT_EQ(p.y, 1005.0f);
    // Going down below the band: t = (hPrev - low) / (hPrev - h + 0.1), not clamped.
    p = ClipSegmentToTerrain(&L, to, from, 1058.0f, 1200.0f);
    // Crossings from 1035: exits 1030 (1080), 1020 (1070), 1010 (1060), 1005 (1055 < 1058): t = 2 / 5.1.
    EXPECT_NEAR(p.x, 1010.0f - 5.0f * 2.0f / 5.1f, 1e-3f);
    // A tree cell stops the mover at its entry.
    resort.Cell(2, 0).m_Flags |= CF_TREES;
    p = ClipSegmentToTerrain(&L, from, to, 1000.0f, 1200.0f);
    EXPECT_NEAR(p.x, 1020.0f, 1e-3f);
    resort.Cell(2, 0).m_Flags = CF_PATH;
    EXPECT_NEAR(ClipSegmentToTerrain(&L, from, to, 1000.0f, 1200.0f).x, 1020.0f, 1e-3f);
    // A zero-length segment returns its point.
    p = ClipSegmentToTerrain(&L, TVector2(1033, 1044), TVector2(1033, 1044), 1000.0f, 1200.0f);
    EXPECT_EQ(p.x, 1033.0f);
    EXPECT_EQ(p.y, 1044.0f);
}

TEST(SmoothSkierPath, ShortPathsAndBlockedStretchesStayAsTheyAre)
{
    CPathResort resort(9, 5.0);
    CResortModel& L = resort.Layer();
    CSkier* guest = resort.AddGuest(resort.Inside(6, 2), 2, false);
    std::vector<TVector3> out{TVector3(7, 7, 7)};
    SmoothSkierPath(&L, guest, {}, out);
    ASSERT_EQ(out.size(), 1u); // untouched
    EXPECT_EQ(out[0].x, 7.0f);
    SmoothSkierPath(&L, guest, {TVector3(1012, 1013, 14)}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 1012.0f);

    // A coarse path through trees comes back unchanged, point for point.
    for (CQuadBucket& cell : L.Cells())
        cell.m_Flags = CF_TREES;
    std::vector<TVector3> coarse;
    GameSeedRand(9);
    ASSERT_TRUE(FindPath(&L, guest, guest->m_Position, resort.Inside(0, 2), coarse, false));
    SmoothSkierPath(&L, guest, coarse, out);
    ASSERT_EQ(out.size(), coarse.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].x, coarse[i].x);
        EXPECT_EQ(out[i].y, coarse[i].y);
        EXPECT_EQ(out[i].z, coarse[i].z);
    }
}

TEST(SmoothSkierPath, ExpertsSwerveThreeSlopesOnDescentsAndNoOneSwervesOnTheFlat)
{
    // Ground rises 5 per cell along x; the guest skis from high x down to low x along row 3.
    CPathResort resort(12, 5.0);
    CResortModel& L = resort.Layer();
    std::vector<TVector3> coarse;
    coarse.push_back(resort.Inside(0, 3, 5.0f, 5.0f));
    for (int32_t c = 0; c <= 9; ++c)
        coarse.push_back(resort.Centre(c, 3));
    CSkier* expert = resort.AddGuest(coarse.back(), 3, false);

    // Replay the draws: look-ahead, then the first stretch's end.
    const uint32_t seed = 21;
    GameSeedRand(seed);
    const int32_t lookAhead = 3 + GameRand() % 3;
    const int32_t u = std::min(lookAhead + GameRand() % 3, 10);
    GameSeedRand(seed);
    std::vector<TVector3> out;
    SmoothSkierPath(&L, expert, coarse, out);
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(out[0].x, coarse[0].x);

    // First half of the first stretch: P0 = p[0], P1 = the midpoint; swerve a = 3 slope along the chord turned
    // by +90 degrees, from the three-quarter point; the band between P1 and R1 lets it through on this plane.
    const TVector3 &pi = coarse[0], &pu = coarse[static_cast<size_t>(u)];
    const float vx = std::fabs(pi.x - pu.x), vy = std::fabs(pi.y - pu.y), vz = std::fabs(pi.z - pu.z);
    const float m = std::max({vx, vy, vz}) + 0.25f * (vx + vy + vz - std::max({vx, vy, vz}));
    const float slope = (pu.z - pi.z) / m;
    ASSERT_GT(slope, 0.0f);
    const float a = 3.0f * slope;
    const TVector2 p0(pi.x, pi.y), p1(0.5f * (pi.x + pu.x), 0.5f * (pi.y + pu.y));
    const TVector2 r1(p0.x + 0.25f * (p1.x - p0.x), p0.y + 0.25f * (p1.y - p0.y));
    const TVector2 n(p0.y - p1.y, p1.x - p0.x);
    const TVector2 r2(p0.x + 0.75f * (p1.x - p0.x) + a * n.x, p0.y + 0.75f * (p1.y - p0.y) + a * n.y);
    for (int32_t k = 0; k < 4; ++k) {
        const float t = 0.2f * static_cast<float>(k + 1), s = 1.0f - t;
        const float x = s * s * s * p0.x + 3 * s * s * t * r1.x + 3 * s * t * t * r2.x + t * t * t * p1.x;
        const float y = s * s * s * p0.y + 3 * s * s * t * r1.y + 3 * s * t * t * r2.y + t * t * t * p1.y;
        const TVector3& got = out[static_cast<size_t>(1 + k)];
        EXPECT_NEAR(got.x, x, 1e-3f) << k;
        EXPECT_NEAR(got.y, y, 1e-3f) << k;
        EXPECT_NEAR(got.z, L.GetHeightAt(x, y, nullptr, false), 1e-3f) << k;
    }
    // The bow lies off the chord on its +90-degree side (+y for a chord along +x).
    EXPECT_GT(out[2].y, coarse[0].y + 1.0f);

    // Skiing the other way the stretch climbs: no swerve, every point on the chord (row 3's y).
    std::vector<TVector3> uphill(coarse.rbegin(), coarse.rend());
    for (const int32_t level : {0, 1, 2, 3}) {
        expert->m_Stats.m_Ability = level;
        SmoothSkierPath(&L, expert, uphill, out);
        ASSERT_GT(out.size(), 1u);
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_NEAR(out[i].y, uphill[1].y, 1e-3f) << "level " << level << " point " << i;
    }
    // Every point of the smoothed line lies on the ground.
    expert->m_Stats.m_Ability = 0;
    SmoothSkierPath(&L, expert, coarse, out);
    for (const TVector3& p : out)
        EXPECT_NEAR(p.z, L.GetHeightAt(p.x, p.y, nullptr, false), 1e-3f);
}
