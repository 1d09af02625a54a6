// Avalanches: the release rules, the slide's endings, what it scours and buries, and the public query that
// avalanche control works through.
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/GuestStates.h"
#include "people/Skier.h"
#include "tests/world/WorldFixture.h"
#include "world/AvalancheManager.h"
#include "world/AvalancheQuery.h"

#include <gtest/gtest.h>

namespace {

// Rises with column and row, so every cell falls towards lower x and y: all prone.
std::vector<double> Slope(int32_t size, double rise = 15.0)
{
    return MakeHeights(size, [rise](int32_t c, int32_t r) { return rise * (c + r); });
}

class CHitCounter : public CCorvaneElement
{
public:
    void HitByAvalanche() override { ++m_Hits; }
    int32_t m_Hits = 0;
};

CQuadBucket& CellAt(CResortModel& L, int32_t column, int32_t row)
{
    return L.Cells()[static_cast<size_t>(row * L.GetColumns() + column)];
}

TEST(Avalanche, NoProneCellsMeansNoDangerAndNoRelease)
{
    // A flat map has no prone cell even after a rebuild; an unbuilt list is empty too.
    for (bool rebuild : {false, true}) {
        CTestResort resort(17);
        CResortModel& L = resort.Layer();
        CAvalancheManager& m = *L.GetAvalancheManager();
        if (rebuild) {
            EXPECT_EQ(m.FindProneCells(L.GetCellArray(), L.GetColumns(), L.GetRows(), L.GetVertexArray(),
                                       L.GetVertexColumns(), L.GetVertexRows()),
                      0);
        }
        EXPECT_EQ(m.DangerShare(), 0.0f);
        EXPECT_EQ(GetDangerShare(L), 0.0f);
        EXPECT_FALSE(m.TryRelease(L, FORCED_RELEASE));
        EXPECT_FALSE(IsAvalancheSliding(L));
        TProneCell cell;
        EXPECT_FALSE(FindMostDangerousProneCell(L, cell));
        EXPECT_TRUE(ListProneCells(L).empty());
    }
}

TEST(Avalanche, ProneCellsNeedATreelessSteepRunOut)
{
    struct Case
    {
        const char* name;
        std::function<void(CResortModel&)> change;
        bool cellProne;
    };
    // Cell (8, 8) of a 17-vertex slope; its run-out goes towards lower columns and rows.
    const Case cases[] = {
        {"open slope", [](CResortModel&) {}, true},
        {"trees on the cell", [](CResortModel& L) { CellAt(L, 8, 8).SetTreeKind(1); }, false},
        {"trees in the run-out", [](CResortModel& L) { CellAt(L, 7, 7).SetTreeKind(1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> slope = Slope(17);
        CTestResort resort(17, &slope);
        CResortModel& L = resort.Layer();
        c.change(L);
        L.ApplyHeights(true);
        const std::vector<TProneCell> prone = ListProneCells(L);
        const bool found = std::any_of(prone.begin(), prone.end(),
                                       [](const TProneCell& p) { return p.m_Column == 8 && p.m_Row == 8; });
        EXPECT_EQ(found, c.cellProne);
        // Row-major order, columns ascending.
        for (size_t i = 1; i < prone.size(); ++i)
            ASSERT_LT(prone[i - 1].m_Row * 100 + prone[i - 1].m_Column, prone[i].m_Row * 100 + prone[i].m_Column);
    }
    // A run-out that reaches gentle ground (the lower rows flattened) is not prone.
    const std::vector<double> bench =
        MakeHeights(17, [](int32_t c, int32_t r) { return c + r < 14 ? 0.0 : 15.0 * (c + r - 14); });
    CTestResort resort(17, &bench);
    CResortModel& L = resort.Layer();
    L.ApplyHeights(true);
    for (const TProneCell& p : ListProneCells(L))
        EXPECT_GE(p.m_Column + p.m_Row, 14) << p.m_Column << "," << p.m_Row;
}

TEST(Avalanche, ReleaseFollowsTheDangerAndTheFactor)
{
    const std::vector<double> slope = Slope(17);
    CTestResort resort(17, &slope);
    CResortModel& L = resort.Layer();
    CAvalancheManager& m = *L.GetAvalancheManager();
    L.ApplyHeights(true);
    ASSERT_GT(m.m_ProneCells.size(), 3u);

    // Dangers all 0: factor 1 never releases, a forced release starts at the first prone cell.
    EXPECT_FALSE(m.TryRelease(L, 1.0f));
    const size_t news = resort.Stats().m_News.size();
    ASSERT_TRUE(m.TryRelease(L, FORCED_RELEASE));
    EXPECT_EQ(m.GetAvalanche().m_Position, m.m_ProneCells.front()->m_Centre);
    EXPECT_EQ(resort.Stats().m_News.size(), news + 1);
    EXPECT_EQ(resort.Stats().m_News.front().message, AVALANCHE_NEWS);
    // While it slides nothing else is released and the dangers keep growing.
    CQuadBucket* last = m.m_ProneCells.back();
    last->m_AvalancheDanger = 5.0f;
    EXPECT_FALSE(m.TryRelease(L, FORCED_RELEASE));
    m.AddDanger(&L, 0.033f);
    EXPECT_FLOAT_EQ(last->m_AvalancheDanger, 5.0f + DANGER_PER_TICK);
    m.m_Avalanche.Stop();

    // A candidate above 1 always goes with factor 1, wherever the random start falls; its danger is spent.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        GameSeedRand(seed);
        for (CQuadBucket* cell : m.m_ProneCells)
            cell->m_AvalancheDanger = 0.2f;
        CQuadBucket* most = m.m_ProneCells[m.m_ProneCells.size() / 2];
        most->m_AvalancheDanger = 1.5f;
        ASSERT_TRUE(m.TryRelease(L, 1.0f));
        EXPECT_EQ(m.GetAvalanche().m_Position, most->m_Centre);
        EXPECT_EQ(most->m_AvalancheDanger, 0.0f);
        m.m_Avalanche.Stop();
    }
}

TEST(Avalanche, SlidesEndAsTheirRulesSay)
{
    struct Case
    {
        const char* name;
        float startX;      // world x of the start, on a flat 64-vertex map (y in the middle)
        float pushX;       // a horizontal speed put back before every update (0: left alone)
        int32_t endUpdate; // the update on which the slide stops
    };
    const Case cases[] = {
        {"keeps its speed", 1010.0f, 1.0f, 302},
        {"never moves", 1300.0f, 0.0f, 77},
        {"leaves the terrain", 1003.0f, -5.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestResort resort(64);
        CResortModel& L = resort.Layer();
        CAvalanche& a = L.GetAvalancheManager()->m_Avalanche;
        CQuadBucket* start = L.GetCellAtPoint(c.startX, 1300.0f);
        ASSERT_NE(start, nullptr);
        a.Start(L, *start);
        a.m_Position.x = c.startX;
        int32_t updates = 0;
        while (a.m_Active && updates < 1000) {
            if (c.pushX != 0.0f)
                a.m_Velocity.x = c.pushX;
            a.Update(L, 0.033f);
            ++updates;
        }
        EXPECT_EQ(updates, c.endUpdate);
        EXPECT_EQ(a.m_ContinuousSound, -1);
        EXPECT_EQ(a.m_StartSound, -1);
    }
    // Down a real slope the slide gathers speed towards lower x and y, then runs off the low edge.
    const std::vector<double> slope = Slope(33, 8.0);
    CTestResort resort(33, &slope);
    CResortModel& L = resort.Layer();
    CAvalanche& a = L.GetAvalancheManager()->m_Avalanche;
    a.Start(L, CellAt(L, 28, 28));
    a.Update(L, 0.033f);
    EXPECT_LT(a.m_Velocity.x, 0.0f);
    EXPECT_LT(a.m_Velocity.y, 0.0f);
    int32_t updates = 1;
    while (a.m_Active && updates < 400) {
        a.Update(L, 0.033f);
        ++updates;
    }
    EXPECT_LT(updates, 302);
    EXPECT_LT(a.m_Position.x, 1000.0f + 10.0f * 5);
}

TEST(Avalanche, TheSlideClearsDangerAndWearsTheSnowItCrosses)
{
    CTestResort resort(33);
    CResortModel& L = resort.Layer();
    for (CQuadBucket& cell : L.Cells())
        cell.m_AvalancheDanger = 0.5f;
    CAvalanche& a = L.GetAvalancheManager()->m_Avalanche;
    CQuadBucket& start = CellAt(L, 16, 16);
    a.Start(L, start);
    a.Update(L, 0.033f);
    // The 3 x 3 cells around the position and both edges are touched; a cell four away is not.
    for (int32_t dc = -1; dc <= 1; ++dc)
        for (int32_t dr = -1; dr <= 1; ++dr)
            EXPECT_EQ(CellAt(L, 16 + dc, 16 + dr).m_AvalancheDanger, 0.0f) << dc << "," << dr;
    EXPECT_EQ(CellAt(L, 20, 20).m_AvalancheDanger, 0.5f);
    // Slow snow leaves the lightest wear on the cell under it.
    EXPECT_TRUE(start.m_Flags & CF_WORN);
}

TEST(Avalanche, TreesSlowTheSlide)
{
    struct Case
    {
        const char* name;
        int32_t column, row; // the wooded cell (the slide starts on cell 16, 16 of a flat map)
        float slowdown;
    };
    // Sliding along +x, the left edge runs one row up and the right edge one row down.
    const Case cases[] = {
        {"under the slide", 16, 16, 0.85f},
        {"under the left edge", 16, 17, 0.95f},
        {"under the right edge", 16, 15, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float speeds[2] = {};
        for (int32_t wooded = 0; wooded < 2; ++wooded) {
            CTestResort resort(33);
            CResortModel& L = resort.Layer();
            if (wooded)
                CellAt(L, c.column, c.row).SetTreeKind(1);
            CAvalanche& a = L.GetAvalancheManager()->m_Avalanche;
            a.Start(L, CellAt(L, 16, 16));
            // Flat ground gives the start no downhill, so the edges are put where a slide along +x has them.
            a.m_LeftEdge = a.m_Position + TVector3(0.0f, AVALANCHE_EDGE_OFFSET, 0.0f);
            a.m_RightEdge = a.m_Position - TVector3(0.0f, AVALANCHE_EDGE_OFFSET, 0.0f);
            a.m_Velocity = TVector3(0.3f, 0.0f, 0.0f);
            a.Update(L, 0.033f);
            speeds[wooded] = a.m_Velocity.Length();
            if (wooded) {
                EXPECT_FALSE(CellAt(L, c.column, c.row).m_Flags & CF_TREES);
            }
        }
        EXPECT_NEAR(speeds[1] / speeds[0], c.slowdown, 1e-5f);
    }
}

TEST(Avalanche, WhatStandsInTheWayIsHit)
{
    CTestResort resort(33);
    CResortModel& L = resort.Layer();
    CQuadBucket& start = CellAt(L, 16, 16);
    CHitCounter centre, around, away;
    start.AddElement(&centre);
    CellAt(L, 17, 16).AddElement(&around);
    CellAt(L, 25, 25).AddElement(&away);
    CSkier guest;
    guest.m_StateMachine.m_TopState = TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO;
    start.AddElement(&guest);
    CAvalanche& a = L.GetAvalancheManager()->m_Avalanche;
    a.Start(L, start);
    a.Update(L, 0.033f);
    EXPECT_GE(centre.m_Hits, 1);
    EXPECT_GE(around.m_Hits, 1);
    EXPECT_EQ(away.m_Hits, 0);
    EXPECT_TRUE(guest.m_Buried);
    EXPECT_EQ(guest.m_MotionState, SKIER_MOTION_FALLEN);
    start.RemoveElement(&centre);
    start.RemoveElement(&guest);
    CellAt(L, 17, 16).RemoveElement(&around);
    CellAt(L, 25, 25).RemoveElement(&away);

    // Facilities: a structure loses its condition (its tick then breaks it), a lift breaks at once; a second
    // hit changes nothing more.
    CStructure building;
    building.HitByAvalanche();
    EXPECT_EQ(building.m_Stats.m_Condition, 0.0f);
    CLift lift;
    lift.HitByAvalanche();
    lift.HitByAvalanche();
    EXPECT_TRUE(lift.m_Stats.m_Broken);
    EXPECT_EQ(lift.m_Stats.m_Condition, 0.0f);
}

TEST(Avalanche, RandomVectorDrawsZThenYThenX)
{
    GameSeedRand(7);
    const float z = (static_cast<float>(GameRand()) / 32767.0f - 0.5f) * 10.0f;
    const float y = (static_cast<float>(GameRand()) / 32767.0f - 0.5f) * 10.0f;
    const float x = (static_cast<float>(GameRand()) / 32767.0f - 0.5f) * 10.0f;
    GameSeedRand(7);
    const TVector3 v = RandomVector(10.0f);
    EXPECT_EQ(v, TVector3(x, y, z));
    for (int32_t i = 0; i < 2000; ++i) {
        const TVector3 r = RandomVector(10.0f);
        ASSERT_TRUE(r.x >= -5.0f && r.x <= 5.0f && r.y >= -5.0f && r.y <= 5.0f && r.z >= -5.0f && r.z <= 5.0f);
    }
}

TEST(AvalancheQuery, ControlFindsTheWorstSlopeAndShellsItSafe)
{
    const std::vector<double> slope = Slope(17);
    CTestResort resort(17, &slope);
    CResortModel& L = resort.Layer();
    L.ApplyHeights(true);
    CAvalancheManager& m = *L.GetAvalancheManager();
    ASSERT_GT(m.m_ProneCells.size(), 4u);
    TProneCell worst;
    EXPECT_FALSE(FindMostDangerousProneCell(L, worst)); // nothing dangerous yet
    for (CQuadBucket* cell : m.m_ProneCells)
        cell->m_AvalancheDanger = 0.5f;
    CQuadBucket* first = m.m_ProneCells[2];
    CQuadBucket* second = m.m_ProneCells[3];
    first->m_AvalancheDanger = second->m_AvalancheDanger = 2.0f; // a tie goes to the first in row-major order
    ASSERT_TRUE(FindMostDangerousProneCell(L, worst));
    EXPECT_EQ(worst.m_Column, first->m_Column);
    EXPECT_EQ(worst.m_Row, first->m_Row);
    EXPECT_EQ(worst.m_Danger, 2.0f);
    EXPECT_FLOAT_EQ(GetDangerShare(L), 2.0f / static_cast<float>(m.m_ProneCells.size()));
    EXPECT_EQ(ListProneCells(L).size(), m.m_ProneCells.size());

    // Shelling the middle of the map: the 7 x 7 block gets the squared distance x 0.01.
    ShellProneSlope(L, 8, 8);
    EXPECT_EQ(GetSlideDanger(L, 8, 8), 0.0f);
    EXPECT_FLOAT_EQ(GetSlideDanger(L, 9, 8), 0.01f);
    EXPECT_FLOAT_EQ(GetSlideDanger(L, 5, 11), 0.18f);
    EXPECT_FLOAT_EQ(GetSlideDanger(L, 4, 8), CellAt(L, 4, 8).m_AvalancheDanger); // outside the block: untouched
    // At a corner the block is cut to the grid; outside the grid there is no danger.
    ShellProneSlope(L, 0, 0);
    EXPECT_FLOAT_EQ(GetSlideDanger(L, 3, 3), 0.18f);
    ShellProneSlope(L, -100, 1 << 30);
    EXPECT_EQ(GetSlideDanger(L, -1, 0), 0.0f);
    EXPECT_EQ(GetSlideDanger(L, 0, L.GetRows()), 0.0f);
}

TEST(AvalancheQuery, TheDangerShareReadsAsAWord)
{
    const struct
    {
        float share;
        const char* word;
    } cases[] = {{0.0f, "Low"},     {0.33f, "Low"},   {0.331f, "Medium"},
                 {0.66f, "Medium"}, {0.661f, "High"}, {1.0f, "High"}};
    for (const auto& c : cases)
        EXPECT_STREQ(AvalancheDangerLabel(c.share), c.word) << c.share;
}

} // namespace
