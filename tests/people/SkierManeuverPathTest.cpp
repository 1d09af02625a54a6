// A mover's path: planning to points and elements, consuming it, and its saved record.
#include "people/SkierManeuverPath.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/StaffMember.h"
#include "tests/DebugCapture.h"
#include "tests/people/PathFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Coordinates are compared exactly, without a tolerance, so this suits points that are handed
// through unchanged. A mismatch does not end the test, and the what text tells which of several
// calls failed.
void ExpectPoint(const TVector3& got, const TVector3& want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
}

// Builds the expected byte image by hand: three floats of target, a 32-bit count, then three
// floats a point. The count is passed apart from the points so that a test can write a record
// whose count disagrees with its body.
std::vector<uint8_t> Record(const TVector3& target, int32_t count, const std::vector<TVector3>& points)
{
    CByteWriter w;
    for (float f : {target.x, target.y, target.z})
        w.WriteF32(f);
    w.WriteI32(count);
    for (const TVector3& p : points)
        for (float f : {p.x, p.y, p.z})
            w.WriteF32(f);
    return w.Bytes();
}

} // namespace

TEST(SkierManeuverPath, PopNextPointTakesFromTheBackThenKeepsGivingTheTarget)
{
    CSkierManeuverPath path;
    path.m_TargetPoint = TVector3(1050.0f, 1060.0f, 70.0f);
    // Popping an empty path gives the target each time and leaves the path empty, so a mover that
    // has used up its points still has somewhere to head for.
    for (int32_t i = 0; i < 3; ++i)
        ExpectPoint(path.PopNextPoint(), path.m_TargetPoint, "empty");
    EXPECT_TRUE(path.IsEmpty());
    // The list is stored goal first, so the next point to walk to is at the back: of (1, 1, 1) and
    // (2, 2, 2) the second is popped first.
    path.m_Points = {TVector3(1, 1, 1), TVector3(2, 2, 2)};
    ExpectPoint(path.PopNextPoint(), TVector3(2, 2, 2), "last first");
    ExpectPoint(path.PopNextPoint(), TVector3(1, 1, 1), "then the goal side");
    ExpectPoint(path.PopNextPoint(), path.m_TargetPoint, "then the target");
    EXPECT_TRUE(path.IsEmpty());
}

TEST(SkierManeuverPath, WalkersGetTheCellPathAndSkiersTheSmoothedLine)
{
    CPathResort resort(16, 4.0);
    CResortModel& L = resort.Layer();
    CSkier* walker = resort.AddGuest(resort.Inside(12, 7), 1, true);
    // Same cell: the target alone, popped first.
    CSkierManeuverPath path;
    const TVector3 near = resort.Inside(12, 7, 8.0f, 8.0f);
    ASSERT_TRUE(path.PlanPath(&L, walker, near, false));
    // The size has to be checked before the pop, because an empty path would also hand back the
    // target and the next expectation would pass without a planned point.
    ASSERT_EQ(path.m_Points.size(), 1u);
    ExpectPoint(path.PopNextPoint(), near, "same cell");

    // Walking: the mover first steps to its own cell's centre and ends at the exact target.
    const TVector3 target = resort.Inside(2, 7, 5.0f, 5.0f);
    // The same seed is set again before the skier's plan below, so both searches start from the
    // same random sequence and the difference between them does not come from chance.
    GameSeedRand(4);
    ASSERT_TRUE(path.PlanPath(&L, walker, target, false));
    ExpectPoint(path.m_TargetPoint, target, "target");
    ASSERT_EQ(path.m_Points.size(), 12u); // target + 11 cell centres
    ExpectPoint(path.PopNextPoint(), resort.Centre(12, 7), "own cell first");
    TVector3 last;
    // The loop has to stop on IsEmpty, since PopNextPoint goes on returning the target and never
    // signals the end itself.
    while (!path.IsEmpty())
        last = path.PopNextPoint();
    ExpectPoint(last, target, "exact target last");

    // On skis, down the slope: the smoothed line, goal first, more points than cells, every one on the ground.
    CSkier* skier = resort.AddGuest(resort.Inside(12, 7), 3, false);
    GameSeedRand(4);
    ASSERT_TRUE(path.PlanPath(&L, skier, target, false));
    ExpectPoint(path.m_Points.front(), target, "smoothed goal");
    // 12 is the walker's count over the same route, columns 12 down to 2 being 11 cells plus the
    // target. A skier's list must be longer than that.
    EXPECT_GT(path.m_Points.size(), 12u);
    bool offCentres = false;
    for (const TVector3& p : path.m_Points) {
        EXPECT_NEAR(p.z, L.GetHeightAt(p.x, p.y, nullptr, false), 1e-3f);
        // One point more than 0.5 away from the target's y is enough to set the flag, which shows
        // that the line does not simply run along the row.
        offCentres |= std::fabs(p.y - target.y) > 0.5f;
    }
    EXPECT_TRUE(offCentres);
}

TEST(SkierManeuverPath, PlanPathToAimsAtEachKindOfElement)
{
    CPathResort resort(16);
    CResortModel& L = resort.Layer();
    CSkier* guest = resort.AddGuest(resort.Inside(8, 8), 1, true);
    // The mechanic is never added to the layer, so the test keeps ownership of him. The elements
    // created below are handed to the layer instead.
    std::unique_ptr<CStaffMember> mechanic(CreateStaffMember(2));
    mechanic->m_Position = resort.Inside(3, 3);

    auto* structure = new CStructure();
    // The position and the two waypoints lie in three different cells, so aiming at the building
    // or at the first waypoint cannot pass for the join point, which is the last waypoint.
    structure->m_Position = resort.Inside(10, 2);
    structure->m_Line.AddWaypoint(resort.Inside(10, 3));
    structure->m_Line.AddWaypoint(resort.Inside(10, 4));
    ASSERT_TRUE(L.AddElement(structure));
    auto* lift = new CLift();
    // The lift's position, exit, line and service point each get a cell of their own, because the
    // cases below expect a different one depending on who is going there and in which sub state.
    lift->m_Position = resort.Inside(2, 12);
    lift->m_Exit.m_Position = resort.Inside(13, 13);
    lift->m_Line.AddWaypoint(resort.Inside(2, 11));
    lift->m_ServicePoint = resort.Inside(4, 12);
    ASSERT_TRUE(L.AddElement(lift));
    auto* marker = new CRunMarker();
    marker->m_Position = resort.Inside(6, 13);
    ASSERT_TRUE(L.AddElement(marker));
    if (!L.GetEntrance())
        L.CreateEntrance(0);
    ASSERT_NE(L.GetEntrance(), nullptr);

    // One path serves all the cases, so each plan has to replace the points of the one before it,
    // or front() would still hold the previous goal.
    CSkierManeuverPath path;
    struct TCase
    {
        CCorvaneElement* mover;
        int32_t id;
        int32_t subState;
        TVector3 expected;
        const char* what;
    };
    guest->m_TargetPoint = resort.Inside(1, 14);
    // The two guest cases for the lift share an id and differ only in sub state. For an id that
    // names nothing the fallback depends on the mover: a guest uses his target point, a staff
    // member his own position.
    const TCase cases[] = {
        {guest, L.GetEntrance()->GetElementId(), 0, ENTRANCE_TARGET_POINT, "entrance"},
        {guest, structure->GetElementId(), 0, resort.Inside(10, 4), "structure: the line's join point"},
        {guest, lift->GetElementId(), 0, resort.Inside(2, 11), "lift: the line's join point"},
        {guest, lift->GetElementId(), LIFT_VISIT_LEAVING_TOP, resort.Inside(13, 13),
         "leaving the lift's top: the top station"},
        {mechanic.get(), lift->GetElementId(), 0, resort.Inside(4, 12), "a mechanic: the lift's maintenance point"},
        {guest, marker->GetElementId(), 0, *marker->GetPosition(), "anything else: its position"},
        {guest, 987654, 0, resort.Inside(1, 14), "no element: the guest's own target point"},
        {mechanic.get(), 987654, 0, resort.Inside(3, 3), "no element: the staff member's position"},
    };
    for (const TCase& c : cases) {
        // Written for every case, the mechanic's included, so that LIFT_VISIT_LEAVING_TOP does not
        // carry over into the later guest cases.
        guest->m_StateMachine.m_SubState = c.subState;
        path.PlanPathTo(&L, c.mover, c.id, true);
        ExpectPoint(path.m_TargetPoint, c.expected, c.what);
        // This must be fatal, because front() on an empty vector is undefined. The goal is at the
        // front, as in any planned list.
        ASSERT_FALSE(path.m_Points.empty()) << c.what;
        ExpectPoint(path.m_Points.front(), c.expected, c.what);
    }
}

TEST(SkierManeuverPath, NoPathIsReportedAndLeavesTheTarget)
{
    CTestResort empty(0);
    CSkier guest;
    guest.SetName("Skier #3");
    guest.m_Stats.m_NeedsRentals = true;
    CSkierManeuverPath path;
    // A leftover point is planted first. The single point found after the plan is the target, so
    // planning threw this one away even though the search failed.
    path.m_Points = {TVector3(5, 5, 5)};
    CDebugCapture log;
    const TVector3 target(1040.0f, 1040.0f, 0.0f);
    EXPECT_FALSE(path.PlanPath(&empty.Layer(), &guest, target, true));
    EXPECT_EQ(log.Count("SkiNav Path Does Not Exist for Skier #3!\n"), 1);
    ASSERT_EQ(path.m_Points.size(), 1u); // the failed direct search leaves the target alone
    ExpectPoint(path.PopNextPoint(), target, "walks straight at it");
    // The pop above has emptied the path, so with the flag off an empty list means that the failed
    // plan added nothing.
    guest.m_Stats.m_NeedsRentals = false;
    EXPECT_FALSE(path.PlanPath(&empty.Layer(), &guest, target, true));
    EXPECT_TRUE(path.m_Points.empty()); // nothing for a smoothed one
}

TEST(SkierManeuverPath, RecordRoundTripAndLoadAppends)
{
    CSkierManeuverPath path;
    path.m_TargetPoint = TVector3(1001.5f, 1002.5f, 3.5f);
    path.m_Points = {TVector3(1010, 1011, 12), TVector3(1020, 1021, 22)};
    CByteWriter w;
    path.Save(w);
    // The record is 12 bytes of target, 4 of count and 2 x 12 of points, 40 in all, with the
    // points in list order.
    EXPECT_EQ(w.Bytes(), Record(path.m_TargetPoint, 2, path.m_Points));

    CPathResort resort(9);
    CSkierManeuverPath loaded;
    loaded.m_Points = {TVector3(1030, 1031, 32)};
    CByteReader r(w.Bytes());
    ASSERT_TRUE(loaded.Load(r, &resort.Layer()));
    // Load must consume exactly its own 40 bytes, since whatever follows in a longer stream is
    // read from there.
    EXPECT_EQ(r.Remaining(), 0u);
    ExpectPoint(loaded.m_TargetPoint, path.m_TargetPoint, "target");
    ASSERT_EQ(loaded.m_Points.size(), 3u);
    ExpectPoint(loaded.m_Points[0], TVector3(1030, 1031, 32), "kept");
    ExpectPoint(loaded.m_Points[1], TVector3(1010, 1011, 12), "appended");
    ExpectPoint(loaded.m_Points[2], TVector3(1020, 1021, 22), "appended");
    // An empty path's record.
    CSkierManeuverPath none;
    CByteWriter e;
    none.Save(e);
    // 12 bytes of target and 4 for a count of zero.
    EXPECT_EQ(e.Bytes().size(), 16u);
}

TEST(SkierManeuverPath, BadRecordsAreRefusedOrTrimmed)
{
    CPathResort resort(9); // terrain from 1000 to 1080
    const TVector3 target(1040, 1040, 50);
    // A NaN is neither below the lower bound nor above the upper one, so comparing for "outside"
    // alone would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // points is the list size expected after the load, and line the message to be logged, or null
    // where the test looks for none.
    struct TCase
    {
        std::vector<uint8_t> bytes;
        bool ok;
        size_t points;
        const char* line;
    };
    // The count is one above the cap, and the body is padded with 65537 x 12 = 786444 zero bytes,
    // so the refusal comes from the cap and not from missing data.
    std::vector<uint8_t> overCap = Record(target, MAX_MANEUVER_PATH_POINTS + 1, {});
    overCap.resize(overCap.size() + 12u * (MAX_MANEUVER_PATH_POINTS + 1), 0);
    // A bad count or target refuses the whole record, while single bad points are only dropped. Of
    // the four points, x = 990 lies below 1000, y = 5000 above 1080 and one x is NaN, which leaves
    // one.
    const TCase cases[] = {
        {Record(target, 3, {TVector3(1010, 1010, 1), TVector3(1020, 1020, 2)}), false, 0,
         "CSkierManeuverPath::Load: a path of 3 points refused\n"},
        {Record(target, -1, {}), false, 0, "CSkierManeuverPath::Load: a path of -1 points refused\n"},
        {overCap, false, 0, "CSkierManeuverPath::Load: a path of 65537 points refused\n"},
        {Record(target, 4,
                {TVector3(1010, 1010, 1), TVector3(990, 1010, 1), TVector3(1010, 5000, 1), TVector3(nan, 1010, 1)}),
         true, 1, "CSkierManeuverPath::Load: 3 path points off the terrain dropped\n"},
        {Record(TVector3(1040, 1090, 0), 1, {TVector3(1010, 1010, 1)}), false, 0,
         "CSkierManeuverPath::Load: target point (1040, 1090, 0) off the terrain refused\n"},
        {{1, 2, 3}, false, 0, nullptr},
    };
    for (const TCase& c : cases) {
        CDebugCapture log;
        CSkierManeuverPath path;
        CByteReader r(c.bytes);
        EXPECT_EQ(path.Load(r, &resort.Layer()), c.ok) << (c.line ? c.line : "short");
        // The reader's own state must agree with the result: a refused record leaves it failed, a
        // merely trimmed one leaves it good.
        EXPECT_EQ(r.IsOk(), c.ok);
        EXPECT_EQ(path.m_Points.size(), c.points);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1) << log.Text();
        }
    }
}
