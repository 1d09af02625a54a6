#include "facilities/SkierLine.h"
#include "people/Skier.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

void ExpectPoint(const TVector3& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// A line of five waypoints 10 units apart along x, front at x = 0.
struct TLineFixture
{
    CSkierLine line;
    std::vector<std::unique_ptr<CSkier>> guests;
    TLineFixture(int32_t waypoints = 5)
    {
        for (int32_t i = 0; i < waypoints; ++i)
            line.AddWaypoint(TVector3{10.0f * i, 0.0f, 0.0f});
    }
    CSkier* Guest(float x, float y = 0.0f)
    {
        guests.push_back(std::make_unique<CSkier>());
        guests.back()->m_Position = TVector3{x, y, 0.0f};
        return guests.back().get();
    }
    ~TLineFixture() { line.Queue().clear(); }
};

} // namespace

TEST(SkierLine, GuestBehindAnotherMovesUpOnlyWhenAtItsSpotWithAGap)
{
    TLineFixture f;
    CSkier* first = f.Guest(0.0f);
    f.line.AddSkier(first);
    first->m_LineSpot = 2;
    CSkier* second = f.Guest(60.0f);
    EXPECT_EQ(f.line.AddSkier(second), 5);
    // In the overflow (spot 5): heads for waypoint 4, not yet there.
    ExpectPoint(f.line.GetNextSpot(second, true), 40.0f, 0.0f, 0.0f);
    EXPECT_EQ(second->m_LineSpot, 5);
    EXPECT_FLOAT_EQ(second->m_Direction.x, -1.0f);
    // Within 3 units of waypoint 4 and far from the guest ahead: moves to spot 4 and heads for waypoint 4.
    second->m_Position = TVector3{42.9f, 0.0f, 0.0f};
    ExpectPoint(f.line.GetNextSpot(second, true), 40.0f, 0.0f, 0.0f);
    EXPECT_EQ(second->m_LineSpot, 4);
    // At its spot but within 4 units of the guest ahead: stays.
    first->m_Position = TVector3{38.0f, 0.0f, 0.0f};
    first->m_LineSpot = 3;
    second->m_Position = TVector3{40.0f, 0.0f, 0.0f};
    f.line.GetNextSpot(second, true);
    EXPECT_EQ(second->m_LineSpot, 4);
    // Without advance nothing moves up.
    first->m_Position = TVector3{0.0f, 0.0f, 0.0f};
    f.line.GetNextSpot(second, false);
    EXPECT_EQ(second->m_LineSpot, 4);
}

TEST(SkierLine, OverflowGuestsQueueFourUnitsApartFacingAhead)
{
    TLineFixture f(2);
    CSkier* a = f.Guest(30.0f);
    CSkier* b = f.Guest(50.0f);
    f.line.AddSkier(a);
    f.line.AddSkier(b);
    // a's spot is not lower than b's: both wait in the overflow.
    a->m_LineSpot = 2;
    b->m_LineSpot = 2;
    const TVector3 spot = f.line.GetNextSpot(b, true);
    // ApproxLength of (20, 0, 0) is 20: 4 units from a toward b.
    ExpectPoint(spot, 34.0f, 0.0f, 0.0f);
    EXPECT_EQ(b->m_LineSpot, 2);
    ExpectPoint(b->m_Direction, -1.0f, 0.0f, 0.0f);
    // The join point lies 4 units behind the last guest, away from the one before it.
    ExpectPoint(f.line.GetJoinPoint(), 54.0f, 0.0f, 0.0f);
}

TEST(SkierLine, FirstGuestStepsEveryAdvancingCallAndStopsAtTheFront)
{
    TLineFixture f;
    CSkier* g = f.Guest(100.0f, 100.0f);
    f.line.AddSkier(g);
    for (int32_t expected = 4; expected >= 0; --expected) {
        f.line.GetNextSpot(g, true);
        EXPECT_EQ(g->m_LineSpot, expected);
    }
    ExpectPoint(f.line.GetNextSpot(g, true), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(g->m_LineSpot, 0);
    // Without advance an out-of-range spot is clamped to the last waypoint and stored.
    g->m_LineSpot = 9;
    ExpectPoint(f.line.GetNextSpot(g, false), 40.0f, 0.0f, 0.0f);
    EXPECT_EQ(g->m_LineSpot, 4);
}

TEST(SkierLine, AdmissionNeedsTheFirstGuestStrictlyWithinEightUnitsOrItsSubstate)
{
    struct TCase
    {
        float x;
        bool admitted;
    } cases[] = {{7.99f, true}, {8.0f, false}, {12.0f, false}, {0.0f, true}};
    for (const TCase& c : cases) {
        TLineFixture f;
        CSkier* g = f.Guest(c.x);
        f.line.AddSkier(g);
        EXPECT_EQ(f.line.TakeFirstSkier(SKIER_LINE_ANY_SUBSTATE), c.admitted ? g : nullptr) << c.x;
        EXPECT_EQ(f.line.IndexOf(g), c.admitted ? -1 : 0);
    }
    TLineFixture f;
    CSkier* g = f.Guest(500.0f);
    f.line.AddSkier(g);
    g->m_StateMachine.m_SubState = 3;
    EXPECT_EQ(f.line.TakeFirstSkier(4), nullptr);
    g->m_StateMachine.m_SubState = 4;
    EXPECT_EQ(f.line.TakeFirstSkier(4), g);
    EXPECT_EQ(f.line.TakeFirstSkier(4), nullptr); // empty
}

TEST(SkierLine, FrontQueriesAndFallbackPoint)
{
    TLineFixture f;
    CSkier* a = f.Guest(5.0f);
    CSkier* b = f.Guest(0.0f);
    f.line.AddSkier(a);
    f.line.AddSkier(b);
    EXPECT_EQ(f.line.GetFirstIfAtFront(a), a);
    EXPECT_EQ(f.line.GetFirstIfAtFront(b), nullptr); // on waypoint 0 but not first
    a->m_Position.x = 10.0f;
    EXPECT_EQ(f.line.GetFirstIfAtFront(a), nullptr);

    TLineFixture empty(0);
    ExpectPoint(empty.line.GetJoinPoint(), 1100.0f, 1020.0f, 1000.0f);
    ExpectPoint(empty.line.GetFirstPoint(), 1100.0f, 1020.0f, 1000.0f);
    ExpectPoint(empty.line.GetLastPoint(), 1100.0f, 1020.0f, 1000.0f);
    CSkier* lone = empty.Guest(1100.0f, 1030.0f);
    lone->m_Position.z = 1000.0f;
    empty.line.AddSkier(lone);
    EXPECT_EQ(lone->m_LineSpot, 0);
    EXPECT_TRUE(!empty.line.IsOnWaypoints(lone));
    // A lone overflow guest: 4 units further away from the last point (the fallback here).
    ExpectPoint(empty.line.GetJoinPoint(), 1100.0f, 1034.0f, 1000.0f);
}

TEST(SkierLine, ClearReleasesGuestsKeepsWaypointsAndRemoveOfStrangerChangesNothing)
{
    TLineFixture f;
    CSkier* a = f.Guest(0.0f);
    CSkier* stranger = f.Guest(3.0f);
    f.line.AddSkier(a);
    a->m_TargetId = 7;
    a->m_SecondTargetId = 8;
    a->m_FellFromLiftId = 9;
    a->m_StateMachine.m_SubState = 5;
    f.line.RemoveSkier(stranger);
    EXPECT_EQ(f.line.IndexOf(a), 0);
    f.line.Clear();
    EXPECT_TRUE(f.line.Queue().empty());
    EXPECT_EQ(f.line.Waypoints().size(), 5u);
    EXPECT_EQ(a->m_TargetId, 0);
    EXPECT_EQ(a->m_SecondTargetId, 0);
    EXPECT_EQ(a->m_FellFromLiftId, 0);
    EXPECT_EQ(a->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(a->m_StateMachine.m_SubState, 0);
    EXPECT_EQ(f.line.AddSkier(a), 5);
    // A guest that asks without being queued stays where it is.
    ExpectPoint(f.line.GetNextSpot(stranger, true), 3.0f, 0.0f, 0.0f);
    EXPECT_NE(f.line.LastDiagnostic().find("Bad Skier Line Reference ["), std::string::npos);
}
