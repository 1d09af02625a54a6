#include "facilities/Lift.h"
#include "core/Camera.h"
#include "core/TickLength.h"
#include "facilities/FacilityFactory.h"
#include "facilities/RunMarker.h"
#include "hub/GameActionLayer.h"
#include "people/Skier.h"
#include "people/SkierAnimation.h"
#include "render/SurfaceInfo.h"
#include "scene/AnimSequence.h"
#include "scene/Light.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "tests/GoldenFile.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Test meshes: a bottom station with two cable points, two queue points and a maintenance point; a pole with
// one point up and one down; a top station with two points; a chair hanging 2 units below the cable.
TLiftPieceShape TestShape(const std::string& mesh)
{
    TLiftPieceShape shape;
    if (mesh == "bottom") {
        shape.m_CablePoints = {{-1.0f, 3.0f, 6.0f}, {-1.0f, -3.0f, 6.0f}};
        shape.m_QueuePoints = {{-4.0f, -3.0f, 0.0f}, {-10.0f, -3.0f, 0.0f}};
        shape.m_HasMaintenancePoint = true;
        shape.m_MaintenancePoint = {0.0f, 5.0f, 0.0f};
    } else if (mesh == "tower") {
        shape.m_CablePoints = {{0.0f, -3.0f, 10.0f}, {0.0f, 3.0f, 10.0f}};
    } else if (mesh == "top") {
        shape.m_CablePoints = {{1.0f, -3.0f, 6.0f}, {1.0f, 3.0f, 6.0f}};
    } else if (mesh.rfind("chair", 0) == 0) {
        shape.m_HasChairCablePoint = true;
        shape.m_ChairCablePoint = {0.0f, 0.0f, -2.0f};
    }
    return shape;
}

const char* const TEST_LIFTS = "[LIFT]\nCOUNT=4\n"
                               "Lift0=Tow\nLift0_capacity=1\nLift0_Begin=bottom\nLift0_Middle=tower\nLift0_End=top\n"
                               "Lift0_Chair0=chair0\nLift0_Chair1=chair1\n"
                               "Lift1=Chair,x,10000\nLift1_construction_cost_per_pole=500\nLift1_max_poles=10\n"
                               "Lift1_capacity=4\nLift1_Begin=bottom\nLift1_Middle=tower\nLift1_End=top\n"
                               "Lift1_Chair0=chair0\nLift1_Chair1=chair1\nLift1_Chair2=chair2\nLift1_Chair3=chair3\n"
                               "Lift1_Chair4=chair4\nLift1_wear_and_tear=0\nLift1_operations_cost=50\n"
                               "Lift2=Single,x,5000\nLift2_capacity=1\nLift2_Begin=bottom\nLift2_Middle=tower\n"
                               "Lift2_End=top\nLift2_Chair0=chair0\nLift2_Chair1=chair1\n"
                               "Lift3=Dense,x,100\nLift3_secs_between_chairs=0.05\nLift3_Begin=bottom\n"
                               "Lift3_Middle=tower\nLift3_End=top\nLift3_Chair0=chair0\nLift3_Chair1=chair1\n";

class LiftTest : public ::testing::Test
{
protected:
    LiftTest() : m_Resort(80), m_Table("lifts.ini", TEST_LIFTS)
    {
        SetLiftShapeSource(TestShape);
        LoadLiftDefinitionsFrom(m_Table.Path(), 50.0f, nullptr);
        m_Resort.Stats().m_Cash = 1000000.0;
    }
    ~LiftTest() override
    {
        m_Held.reset();
        SetLiftShapeSource(nullptr);
    }

    CResortModel& Model() { return m_Resort.Layer(); }

    // A held lift of the definition with its bottom station placed at cell (col, row), in stage 2.
    CLift* Begin(int32_t key, int32_t col, int32_t row)
    {
        m_Held.reset(CreateLiftForDefinition(key));
        EXPECT_TRUE(m_Held->InitFromDefinition(&Model(), key, 10.0f, 10.0f));
        m_Held->PlaceAt(&Model(), col * CELL_SIZE, row * CELL_SIZE);
        m_Held->UpdatePlacement(&Model());
        EXPECT_FALSE(m_Held->Commit(&Model()));
        EXPECT_EQ(m_Held->m_Stage, LIFT_STAGE_TOP);
        return m_Held.get();
    }
    // Places the top station and commits; the layer owns a built lift.
    CLift* Build(int32_t key, int32_t col, int32_t row, int32_t topCol, int32_t topRow)
    {
        CLift* lift = Begin(key, col, row);
        lift->PlaceAt(&Model(), topCol * CELL_SIZE, topRow * CELL_SIZE);
        lift->UpdatePlacement(&Model());
        EXPECT_TRUE(lift->Commit(&Model())) << lift->m_HelpText;
        return m_Held.release();
    }
    CSkier* Guest(const TVector3& at, int32_t ability = 3)
    {
        auto* skier = new CSkier();
        skier->m_Position = at;
        skier->m_Stats.m_Ability = ability;
        // The skier's animation names over an empty sequence list, as a guest whose mesh has no clips: the lift
        // sets the animations it asks for by index.
        static const CAnimSequenceList noClips;
        skier->m_Animation.SetNames(&SKIER_ANIMATION_NAMES);
        skier->m_Animation.SetSequenceList(&noClips);
        EXPECT_TRUE(Model().AddSkier(skier));
        return skier;
    }

    CTestResort m_Resort;
    CScratchFile m_Table;
    std::unique_ptr<CLift> m_Held;
};

} // namespace

TEST_F(LiftTest, PlacementWithSpacingFifty)
{
    struct TCase
    {
        int32_t cells; // distance between the stations in cells (10 units each)
        size_t poles;
        const char* help;
        bool placeable;
    } cases[] = {
        {9, 0, "Not Long Enough", false}, {10, 1, "-$10,500", true},   {20, 3, "-$11,500", true},
        {55, 10, "-$15,000", true},       {60, 11, "Too Long", false},
    };
    for (const TCase& c : cases) {
        CLift* lift = Begin(1, 5, 10);
        lift->PlaceAt(&Model(), (5 + c.cells) * CELL_SIZE, 10 * CELL_SIZE);
        lift->UpdatePlacement(&Model());
        EXPECT_EQ(lift->m_Poles.size(), c.poles) << c.cells;
        EXPECT_EQ(lift->m_HelpText, c.help) << c.cells;
        EXPECT_EQ(lift->m_Placeable, c.placeable) << c.cells;
        EXPECT_EQ(lift->m_PointerShape, c.placeable ? 0 : POINTER_SHAPE_FORBIDDEN) << c.cells;
        if (!c.placeable) {
            EXPECT_FALSE(lift->Commit(&Model())) << c.cells;
            EXPECT_EQ(lift->m_Stage, LIFT_STAGE_TOP);
        }
        m_Held.reset();
    }
}

TEST_F(LiftTest, CostAgainstCashAndOccupiedFootprint)
{
    CLift* lift = Begin(1, 5, 10);
    lift->PlaceAt(&Model(), 15 * CELL_SIZE, 10 * CELL_SIZE);
    m_Resort.Stats().m_Cash = 10500.0; // exactly the cost
    lift->UpdatePlacement(&Model());
    EXPECT_TRUE(lift->m_Placeable);
    m_Resort.Stats().m_Cash = 10499.0;
    lift->UpdatePlacement(&Model());
    EXPECT_FALSE(lift->m_Placeable);
    EXPECT_EQ(lift->m_HelpText, "Too Expensive");
    EXPECT_EQ(lift->m_PointerShape, POINTER_SHAPE_EXPENSIVE);
    m_Resort.Stats().m_Cash = 100000.0;
    // One occupied cell on the path.
    Model().GetCellAt(10, 10)->m_Flags |= CF_OCCUPIED;
    lift->UpdatePlacement(&Model());
    EXPECT_FALSE(lift->m_Placeable);
    EXPECT_EQ(Model().GetCellAt(10, 10)->m_HighlightColour, 0);
    EXPECT_EQ(Model().GetCellAt(5, 10)->m_HighlightColour, 1);
    EXPECT_FALSE(lift->Commit(&Model()));
}

TEST_F(LiftTest, BuildingBooksCostMarksCellsAndBuildsTheCable)
{
    const double cash = m_Resort.Stats().m_Cash;
    CLift* lift = Build(1, 5, 10, 25, 10);
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_BUILT);
    EXPECT_EQ(lift->GetName(), "Chair 1");
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash - 11500.0);
    EXPECT_FLOAT_EQ(lift->m_Stats.m_Value, 11500.0f);
    EXPECT_FLOAT_EQ(lift->m_Stats.m_MinimumValue, 5750.0f);
    EXPECT_EQ(Model().FindElement(lift->GetElementId()), lift);
    // Both stations stand in their cells' element lists (picking and help texts go by cell): the lift itself at the
    // bottom, its top-station piece at the top.
    const std::vector<CCorvaneElement*>& bottom = Model().GetCellAt(5, 10)->m_Elements;
    const std::vector<CCorvaneElement*>& top = Model().GetCellAt(25, 10)->m_Elements;
    EXPECT_EQ(std::count(bottom.begin(), bottom.end(), lift), 1);
    EXPECT_EQ(std::count(top.begin(), top.end(), &lift->m_Exit), 1);
    // Cell marks.
    EXPECT_EQ(Model().GetCellAt(5, 10)->m_Flags & 0x8060u, 0x8060u);
    EXPECT_EQ(Model().GetCellAt(25, 10)->m_Flags & 0x8060u, 0x8060u);
    EXPECT_EQ(Model().GetCellAt(15, 10)->m_Flags & 0x10060u, 0x10060u); // the middle pole
    EXPECT_EQ(Model().GetCellAt(5, 13)->m_Flags & 0x8060u, 0x8060u);
    EXPECT_EQ(Model().GetCellAt(5, 14)->m_Flags & CF_OCCUPIED, 0u);
    EXPECT_EQ(Model().GetCellAt(25, 12)->m_Flags & 0x8060u, 0x8060u);
    EXPECT_EQ(Model().GetCellAt(25, 13)->m_Flags & CF_OCCUPIED, 0u);
    // Cable: bottom B, 3 poles up, top A, B, 3 poles down, bottom A = 9 points; the loop closes back to bottom B.
    ASSERT_EQ(lift->m_CablePoints.size(), 10u);
    EXPECT_EQ(lift->m_CablePoints[0].m_Distance, 0.0);
    EXPECT_FLOAT_EQ(lift->m_BottomCableAnchor.y, lift->m_Position.y - 3.0f);
    EXPECT_FLOAT_EQ(lift->m_BottomCableAnchor.x, lift->m_Position.x - 1.0f);
    EXPECT_DOUBLE_EQ(lift->m_UnloadDistance, lift->m_CablePoints[4].m_Distance);
    // Up 202 units along x (rising 4 to the first pole, falling 4 from the last), across 6, down again, across 6.
    EXPECT_NEAR(lift->m_LoopLength, 4.0 * std::hypot(51.0, 4.0) + 200.0 + 12.0, 1e-3);
    for (size_t k = 1; k < lift->m_CablePoints.size(); ++k)
        EXPECT_GE(lift->m_CablePoints[k].m_Distance, lift->m_CablePoints[k - 1].m_Distance);
    // Waypoints and the exit point.
    ASSERT_EQ(lift->m_Line.Waypoints().size(), 2u);
    EXPECT_FLOAT_EQ(lift->m_Line.Waypoints()[0].x, lift->m_Position.x - 4.0f);
    EXPECT_FLOAT_EQ(lift->m_ExitPoint.x, lift->m_Exit.m_Position.x + 30.0f);
    // Chairs fill the loop evenly, each 2 units below the cable plus sag.
    ASSERT_FALSE(lift->m_Chairs.empty());
    EXPECT_NEAR(lift->m_ChairSpacing * lift->m_Chairs.size(), lift->m_LoopLength, 1e-6);
}

TEST_F(LiftTest, TheHeldTopStationAndPolesFollowThePointerFromCellToCell)
{
    CLift* lift = Begin(1, 5, 10);
    auto entries = [&](const CCorvaneElement* element, int32_t col, int32_t row) {
        const auto& in = Model().GetCellAt(col, row)->m_Elements;
        return std::count(in.begin(), in.end(), element);
    };
    // Lift pieces anywhere on the grid, each once per cell entry.
    auto pieceEntries = [&]() {
        std::vector<const CCorvaneElement*> found;
        for (int32_t c = 0; c < Model().GetColumns(); ++c)
            for (int32_t r = 0; r < Model().GetRows(); ++r)
                for (const CCorvaneElement* e : Model().GetCellAt(c, r)->m_Elements)
                    if (e->GetClassId() == CLASS_ID_LIFT_PART)
                        found.push_back(e);
        return found;
    };
    EXPECT_EQ(entries(lift, 5, 10), 1);
    EXPECT_TRUE(pieceEntries().empty()) << "the top station stands on no cell of its own before the second click";
    lift->PlaceAt(&Model(), 5 * CELL_SIZE, 20 * CELL_SIZE);
    EXPECT_EQ(entries(&lift->m_Exit, 5, 20), 1);
    lift->PlaceAt(&Model(), 25 * CELL_SIZE, 10 * CELL_SIZE);
    EXPECT_EQ(entries(&lift->m_Exit, 5, 20), 0);
    EXPECT_EQ(entries(&lift->m_Exit, 25, 10), 1);
    EXPECT_EQ(entries(lift, 5, 10), 1); // the bottom station keeps its own entry
    EXPECT_EQ(entries(lift, 25, 10), 0);
    // The poles of the longer drag stand each in its cell; pulled back, the lift has fewer and the rest are gone.
    ASSERT_EQ(lift->m_Poles.size(), 3u);
    EXPECT_EQ(pieceEntries().size(), 1 + lift->m_Poles.size());
    for (const auto& pole : lift->m_Poles)
        EXPECT_EQ(entries(&pole, 15, 10) + entries(&pole, 10, 10) + entries(&pole, 20, 10), 1);
    lift->PlaceAt(&Model(), 15 * CELL_SIZE, 10 * CELL_SIZE);
    ASSERT_EQ(lift->m_Poles.size(), 1u);
    const std::vector<const CCorvaneElement*> now = pieceEntries();
    EXPECT_EQ(now.size(), 2u);
    EXPECT_EQ(std::count(now.begin(), now.end(), &lift->m_Poles[0]), 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), &lift->m_Exit), 1);
    m_Held.reset();
    EXPECT_TRUE(pieceEntries().empty());
    EXPECT_EQ(entries(lift, 5, 10), 0);
}

TEST_F(LiftTest, CableNumbers)
{
    CLift lift;
    lift.InitFromDefinition(nullptr, 1, 0.0f, 0.0f);
    // A square loop of 95: spacing 20 gives 4 chairs 23.75 apart.
    lift.m_CablePoints = {{{0, 0, 0}, 0.0}, {{40, 0, 0}, 40.0}, {{40, 7.5f, 0}, 47.5}, {{0, 7.5f, 0}, 87.5}};
    lift.m_LoopLength = 95.0;
    lift.m_UnloadDistance = 40.0;
    lift.CreateChairs();
    ASSERT_EQ(lift.m_Chairs.size(), 4u);
    EXPECT_DOUBLE_EQ(lift.m_ChairSpacing, 23.75);
    EXPECT_DOUBLE_EQ(lift.m_Chairs[3].m_LoopOffset, 71.25);
    // Sag: a chair in mid-span hangs a 24th of the span below the cable; chair 1 sits at 23.75 of the 40 span.
    const double t = 23.75 / 40.0;
    EXPECT_NEAR(lift.m_Chairs[1].m_Position.z, -(40.0 / 24.0) * (1.0 - 4.0 * (t - 0.5) * (t - 0.5)), 1e-5);
    EXPECT_NEAR(lift.m_Chairs[1].m_Position.x, 23.75, 1e-5);
    EXPECT_EQ(lift.m_Chairs[1].m_SegmentIndex, 0);
    EXPECT_EQ(lift.m_Chairs[2].m_SegmentIndex, 1); // exactly on a point: not yet past it
    EXPECT_EQ(lift.m_Chairs[3].m_SegmentIndex, 2);
    EXPECT_FLOAT_EQ(lift.m_Chairs[1].m_Direction.x, 1.0f);

    // Speed 10 moves the cable 0.33 a tick; a loop of 100 wraps after 304 ticks.
    lift.m_LoopLength = 100.0;
    lift.m_CablePoints.back().m_Distance = 87.5;
    lift.m_CablePosition = 0.0;
    for (int32_t tick = 1; tick <= 304; ++tick) {
        lift.Tick(nullptr);
        if (tick == 303) {
            EXPECT_NEAR(lift.m_CablePosition, 99.99, 1e-6);
        }
    }
    EXPECT_NEAR(lift.m_CablePosition, 0.32, 1e-6);
    EXPECT_EQ(lift.m_RunningTicks, 304);

    // Too short a loop for one chair: none.
    lift.m_LoopLength = 5.0;
    lift.m_ChairSpacing = 20.0;
    lift.CreateChairs();
    EXPECT_TRUE(lift.m_Chairs.empty());
    // A loop of no length or a spacing of zero never divides.
    lift.m_LoopLength = 0.0;
    lift.m_ChairSpacing = 0.0;
    lift.CreateChairs();
    EXPECT_TRUE(lift.m_Chairs.empty());
    lift.Tick(nullptr);
}

TEST_F(LiftTest, SkierLineBoardingRidingAndUnloading)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    const TVector3 front = lift->m_Line.GetFirstPoint();
    CSkier* near[3];
    for (int32_t i = 0; i < 3; ++i) {
        near[i] = Guest(TVector3{front.x, front.y + 0.5f * i, front.z});
        lift->m_Line.AddSkier(near[i]);
    }
    CSkier* far = Guest(TVector3{front.x - 9.0f, front.y, front.z});
    lift->m_Line.AddSkier(far);
    // The chair at the bottom takes the three near guests and stops at the fourth.
    lift->m_CablePosition = lift->m_LoopLength - lift->m_Chairs[0].m_LoopOffset - 0.05;
    lift->Tick(&Model());
    ASSERT_EQ(lift->m_Chairs[0].m_Riders.size(), 3u);
    EXPECT_EQ(lift->m_Stats.m_Occupants, 3);
    EXPECT_EQ(lift->m_Stats.m_LifetimeGuests, 3);
    EXPECT_EQ(near[0]->m_StateMachine.m_SubState, LIFT_VISIT_RIDING);
    EXPECT_EQ(lift->m_Line.IndexOf(far), 0);
    // Riders go with the chair and get off past the top.
    GameSeedRand(5);
    int32_t ticks = 0;
    while (!lift->m_Chairs[0].m_Riders.empty() && ticks < 2000) {
        lift->Tick(&Model());
        ++ticks;
        if (!lift->m_Chairs[0].m_Riders.empty()) {
            EXPECT_FLOAT_EQ(near[2]->m_Position.x, lift->m_Chairs[0].m_Position.x);
        }
    }
    EXPECT_LT(ticks, 2000);
    EXPECT_EQ(lift->m_Stats.m_Occupants, 0);
    for (CSkier* g : near)
        EXPECT_EQ(g->m_StateMachine.m_SubState, LIFT_VISIT_GETTING_OFF);
    EXPECT_GT(near[0]->m_Position.x, lift->m_Exit.m_Position.x - 2.0f);
    // RemoveRider takes a guest off every chair without touching the counters.
    lift->m_Chairs[1].m_Riders = {far, far};
    lift->RemoveRider(far);
    EXPECT_TRUE(lift->m_Chairs[1].m_Riders.empty());
}

TEST_F(LiftTest, AGuestHeadingForALiftThatGoesLeavesItsChairs)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    CSkier* rider = Guest(lift->m_Position);
    rider->m_TargetId = rider->m_LiftId = lift->GetElementId();
    lift->m_Chairs[1].m_Riders = {rider};
    Model().ReleaseReferencesTo(lift);
    EXPECT_TRUE(lift->m_Chairs[1].m_Riders.empty());
    EXPECT_EQ(rider->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
}

TEST_F(LiftTest, FallOddsByAbility)
{
    // Over many unloads the share of falls follows 1 in 20 .. 1 in 5000.
    struct TCase
    {
        int32_t ability;
        double odds;
    } cases[] = {{0, 20.0}, {1, 50.0}, {2, 500.0}, {3, 5000.0}};
    CLift* lift = Build(2, 5, 10, 25, 10);
    CSkier* rider = Guest(TVector3{0, 0, 0});
    GameSeedRand(77);
    for (const TCase& c : cases) {
        rider->m_Stats.m_Ability = c.ability;
        int32_t falls = 0;
        const int32_t trials = 200000;
        for (int32_t i = 0; i < trials; ++i) {
            lift->m_FallFlag = false;
            lift->m_Chairs[0].m_Riders = {rider};
            lift->UnloadChair(0);
            falls += lift->m_FallFlag ? 1 : 0;
        }
        EXPECT_NEAR(falls / static_cast<double>(trials), 1.0 / c.odds, 3.0 / std::sqrt(trials * c.odds)) << c.ability;
    }
    EXPECT_EQ(rider->m_FellFromLiftId, lift->GetElementId());
    lift->m_Chairs[0].m_Riders.clear();
}

TEST_F(LiftTest, StatisticsRefundConditionBreakdownAndClosedLifts)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    const double cash = m_Resort.Stats().m_Cash;
    // A closed lift loses value but neither wears nor costs, and a four-seat chair keeps its riders.
    CSkier* rider = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[3].m_Riders = {rider};
    lift->m_Stats.SetClosed(true);
    const double position = lift->m_CablePosition;
    for (int32_t i = 0; i < 50000; ++i)
        lift->Tick(&Model());
    EXPECT_EQ(lift->m_CablePosition, position);
    EXPECT_EQ(lift->m_Stats.m_RunningCosts, 0.0f);
    EXPECT_EQ(lift->m_Chairs[3].m_Riders.size(), 1u);
    EXPECT_FLOAT_EQ(lift->m_Stats.m_Value, 5750.0f);
    lift->m_Stats.SetClosed(false);
    lift->Tick(&Model());
    EXPECT_GT(lift->m_Stats.m_RunningCosts, 0.0f);
    // Condition 0 breaks the lift in the same tick.
    lift->m_Stats.m_Condition = 0.0f;
    lift->Tick(&Model());
    EXPECT_TRUE(lift->m_Stats.m_Broken);
    lift->m_Chairs[3].m_Riders.clear();
    // Demolition refunds the current value.
    const double before = m_Resort.Stats().m_Cash;
    lift->Remove();
    EXPECT_NEAR(m_Resort.Stats().m_Cash, before + 5750.0, 0.01);
    EXPECT_LT(before, cash);
    EXPECT_FALSE(lift->Tick(&Model()));
}

TEST_F(LiftTest, ClosedSingleChairDropsItsRiders)
{
    CLift* lift = Build(2, 5, 10, 25, 10);
    CSkier* rider = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[2].m_Riders = {rider};
    lift->m_Stats.m_Broken = true;
    lift->Tick(&Model());
    EXPECT_TRUE(lift->m_Chairs[2].m_Riders.empty());
    EXPECT_EQ(rider->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
}

TEST_F(LiftTest, RecordRoundTripWithRidersGoldenBytes)
{
    SetElementIdCounter(100);
    CLift* lift = Build(1, 5, 10, 25, 10);
    CSkier* a = Guest(TVector3{0, 0, 0});
    CSkier* b = Guest(TVector3{0, 0, 0});
    CSkier* queued = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[1].m_Riders = {a, b};
    lift->m_Line.AddSkier(queued);
    lift->m_CablePosition = 17.25;
    lift->MoveChairs();
    lift->m_RunningTicks = 523;
    lift->m_Stats.m_LifetimeGuests = 41;
    CByteWriter writer;
    ASSERT_TRUE(lift->Write(writer, &Model()));
    golden::ExpectSame(writer.Bytes(), std::string(VALMORA_FACILITIES_TEST_DATA) + "/chairlift.rec");
    // The same lift saved by version 1 (one-byte counts) reads into the same state.
    {
        const std::vector<uint8_t> old = golden::Load(std::string(VALMORA_FACILITIES_TEST_DATA) + "/chairlift_v1.rec");
        CLift v1;
        CByteReader oldReader(old.data(), old.size());
        ASSERT_TRUE(v1.Read(oldReader, &Model()));
        EXPECT_EQ(oldReader.Remaining(), 0u);
        v1.SetName(lift->GetName());
        CByteWriter upgraded;
        ASSERT_TRUE(v1.Write(upgraded, &Model()));
        EXPECT_EQ(upgraded.Bytes(), writer.Bytes());
        v1.m_Line.Queue().clear();
    }

    CLift copy;
    CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(copy.Read(reader, &Model()));
    EXPECT_EQ(reader.Remaining(), 0u);
    // Named by the count of lifts of the type built so far (the saved name is not kept).
    EXPECT_EQ(copy.GetName(), "Chair " + std::to_string(FindLiftDefinition(1)->m_BuiltCount));
    EXPECT_EQ(copy.m_CablePosition, 17.25);
    EXPECT_EQ(copy.m_RunningTicks, 523);
    ASSERT_EQ(copy.m_Chairs.size(), lift->m_Chairs.size());
    EXPECT_EQ(copy.m_Chairs[1].m_Riders, (std::vector<CSkier*>{a, b}));
    EXPECT_EQ(copy.m_Line.Queue(), (std::vector<CSkier*>{queued}));
    for (size_t k = 0; k < copy.m_Chairs.size(); ++k) {
        EXPECT_FLOAT_EQ(copy.m_Chairs[k].m_Position.x, lift->m_Chairs[k].m_Position.x);
        EXPECT_FLOAT_EQ(copy.m_Chairs[k].m_Position.z, lift->m_Chairs[k].m_Position.z);
    }
    // Written again it gives the same bytes apart from the name the load gave it.
    copy.SetName(lift->GetName());
    CByteWriter again;
    ASSERT_TRUE(copy.Write(again, &Model()));
    EXPECT_EQ(again.Bytes(), writer.Bytes());
    copy.m_Line.Queue().clear();
    if (copy.m_Cell)
        copy.m_Cell->RemoveElement(&copy);
    copy.m_Cell = nullptr;
}

// A lift read back while a chair stands at the boarding point and guests wait at the front of its line: making
// the new chairs boards nobody, so the line, the guests' states, the riders and the counters come back as saved.
TEST_F(LiftTest, ALiftReadWithAChairAtTheBoardingPointKeepsItsLine)
{
    struct TCase
    {
        const char* name;
        int32_t key;
        int32_t row;
    } cases[] = {{"chair lift", 1, 10}, {"rope tow", 0, 30}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLift* lift = Build(c.key, 5, c.row, 25, c.row);
        ASSERT_GE(lift->m_Chairs.size(), 2u);
        const TVector3 front = lift->m_Line.GetFirstPoint();
        CSkier* line[2];
        for (int32_t i = 0; i < 2; ++i) {
            line[i] = Guest(TVector3{front.x, front.y + 0.5f * i, front.z});
            line[i]->m_TargetId = lift->GetElementId();
            line[i]->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT,
                                             i == 0 ? LIFT_VISIT_AT_FRONT : LIFT_VISIT_ON_QUEUE, true);
            lift->m_Line.AddSkier(line[i]);
        }
        CSkier* rider = Guest(TVector3{0, 0, 0});
        rider->m_TargetId = lift->GetElementId();
        rider->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_RIDING, true);
        lift->m_Chairs[1].m_Riders = {rider};
        lift->m_Stats.m_Occupants = 1;
        lift->m_Stats.m_LifetimeGuests = 7;
        // Chair 0 has passed the bottom within this tick's travel of the cable.
        lift->m_CablePosition = lift->m_Speed * TICK_SECONDS * 0.5;
        CByteWriter writer;
        ASSERT_TRUE(lift->Write(writer, &Model()));

        std::unique_ptr<CLift> copy(CreateLiftForDefinition(c.key));
        CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
        ASSERT_TRUE(copy->Read(reader, &Model()));
        EXPECT_EQ(copy->m_Line.Queue(), (std::vector<CSkier*>{line[0], line[1]}));
        EXPECT_EQ(line[0]->m_StateMachine.m_SubState, LIFT_VISIT_AT_FRONT);
        EXPECT_EQ(line[1]->m_StateMachine.m_SubState, LIFT_VISIT_ON_QUEUE);
        ASSERT_EQ(copy->m_Chairs.size(), lift->m_Chairs.size());
        EXPECT_TRUE(copy->m_Chairs[0].m_Riders.empty());
        EXPECT_EQ(copy->m_Chairs[1].m_Riders, (std::vector<CSkier*>{rider}));
        EXPECT_EQ(copy->m_Stats.m_Occupants, 1);
        EXPECT_EQ(copy->m_Stats.m_LifetimeGuests, 7);
        copy->SetName(lift->GetName());
        CByteWriter again;
        ASSERT_TRUE(copy->Write(again, &Model()));
        EXPECT_EQ(again.Bytes(), writer.Bytes());
        // The copy is no element of the layer: it lets go of the guests without releasing them.
        copy->m_Line.Queue().clear();
        if (copy->m_Cell)
            copy->m_Cell->RemoveElement(copy.get());
        copy->m_Cell = nullptr;
    }
}

TEST_F(LiftTest, RecordOfMoreThan255ChairsRoundTrips)
{
    CLift* lift = Build(3, 5, 10, 65, 10);
    ASSERT_GT(lift->m_Chairs.size(), 255u);
    const size_t chairs = lift->m_Chairs.size();
    CSkier* rider = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[300].m_Riders = {rider};
    CByteWriter writer;
    ASSERT_TRUE(lift->Write(writer, &Model()));
    // Definition 3 is a gondola: its record is refused by the chair-lift class and read by its own.
    {
        CLift wrongKind;
        CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
        EXPECT_FALSE(wrongKind.Read(reader, &Model()));
    }
    CGondola copy;
    CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(copy.Read(reader, &Model()));
    ASSERT_EQ(copy.m_Chairs.size(), chairs);
    EXPECT_EQ(copy.m_Chairs[300].m_Riders, (std::vector<CSkier*>{rider}));
    EXPECT_EQ(reader.Remaining(), 0u);
    if (copy.m_Cell)
        copy.m_Cell->RemoveElement(&copy);
    copy.m_Cell = nullptr;
}

TEST_F(LiftTest, BadRecordsFailCleanlyAndAreConsumed)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    CSkier* rider = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[0].m_Riders = {rider};
    CByteWriter writer;
    ASSERT_TRUE(lift->Write(writer, &Model()));
    writer.WriteI32(0x5eed); // the next record
    const std::vector<uint8_t> bytes = writer.Bytes();

    // A rider id that names no guest: the chair loads one rider fewer.
    {
        lift->m_Chairs[0].m_Riders.clear();
        Model().DeleteElement(rider);
        CLift copy;
        CByteReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(copy.Read(reader, &Model()));
        EXPECT_TRUE(copy.m_Chairs[0].m_Riders.empty());
        EXPECT_EQ(reader.ReadI32(), 0x5eed);
        if (copy.m_Cell)
            copy.m_Cell->RemoveElement(&copy);
        copy.m_Cell = nullptr;
    }
    // A definition key that is gone: the load fails, the record is consumed and the next one still reads.
    {
        auto& definitions = LiftDefinitions();
        definitions[1]->m_Key = 99;
        CLift copy;
        CByteReader reader(bytes.data(), bytes.size());
        EXPECT_FALSE(copy.Read(reader, &Model()));
        EXPECT_EQ(reader.ReadI32(), 0x5eed);
        definitions[1]->m_Key = 1;
    }
    // Every cut of the record fails without reading past it.
    for (size_t size = 0; size + 4 < bytes.size(); size += 7) {
        CLift copy;
        CByteReader reader(bytes.data(), size);
        EXPECT_FALSE(copy.Read(reader, &Model())) << size;
        EXPECT_FALSE(reader.IsOk());
    }
    // A pole far off the map (found by the fuzzer: its cable took minutes to string) is refused at once.
    {
        const std::vector<uint8_t> far = golden::Load(std::string(VALMORA_FACILITIES_TEST_DATA) + "/far_pole.rec");
        CLift farLift;
        CByteReader farReader(far.data(), far.size());
        EXPECT_FALSE(farLift.Read(farReader, &Model()));
        EXPECT_TRUE(farReader.IsOk()); // consumed whole, refused after
    }
    // A wrong version.
    std::vector<uint8_t> wrong = bytes;
    wrong[0] = 3;
    CLift copy;
    CByteReader reader(wrong.data(), wrong.size());
    EXPECT_FALSE(copy.Read(reader, &Model()));
}

TEST_F(LiftTest, RopeTowBarsAndGroundRisk)
{
    CLift* tow = Build(0, 5, 10, 25, 10);
    EXPECT_EQ(tow->m_Kind, LIFT_KIND_ROPE_TOW);
    // Bars are three times as dense as chairs: spacing 20 / 3 evened out over the loop.
    const int32_t expected = static_cast<int32_t>(tow->m_LoopLength / (20.0 / 3.0));
    EXPECT_EQ(static_cast<int32_t>(tow->m_Chairs.size()), expected);
    // The towing strand is one straight span from bottom to top: the unload distance is its length.
    EXPECT_NEAR(tow->m_UnloadDistance,
                std::hypot(tow->m_TopCableAnchor.x - tow->m_BottomCableAnchor.x,
                           tow->m_TopCableAnchor.y - tow->m_BottomCableAnchor.y),
                1e-3);
    // On flat ground nobody loses hold and bars on the towing strand run at ground height.
    CSkier* rider = Guest(TVector3{0, 0, 0}, 0);
    tow->m_Chairs[0].m_Riders = {rider};
    tow->m_Stats.m_Occupants = 1;
    tow->m_CablePosition = 0.5;
    for (int32_t i = 0; i < 1000 && !tow->m_Chairs[0].m_Riders.empty(); ++i) {
        tow->Tick(&Model());
        if (!tow->m_Chairs[0].m_Riders.empty()) {
            EXPECT_FLOAT_EQ(rider->m_Position.z, tow->m_Position.z);
            EXPECT_FLOAT_EQ(tow->m_Chairs[0].m_Position.z, tow->m_Position.z + 3.0f);
            EXPECT_EQ(rider->m_Animation.m_AnimationIndex, SKIER_ANIM_IN_LINE_IDLE2);
        }
    }
    EXPECT_NE(rider->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(rider->m_StateMachine.m_SubState, LIFT_VISIT_GETTING_OFF);
}

TEST(LiftKinds, DefinitionNumbersPickTheClass)
{
    std::unique_ptr<CLift> tow(CreateLiftForDefinition(0)), gondola(CreateLiftForDefinition(3)),
        chair(CreateLiftForDefinition(2));
    EXPECT_EQ(tow->m_Kind, LIFT_KIND_ROPE_TOW);
    EXPECT_NE(dynamic_cast<CRopeTow*>(tow.get()), nullptr);
    EXPECT_EQ(gondola->m_Kind, LIFT_KIND_GONDOLA);
    EXPECT_NE(dynamic_cast<CGondola*>(gondola.get()), nullptr);
    EXPECT_EQ(chair->m_Kind, LIFT_KIND_CHAIR);
    EXPECT_EQ(chair->GetClassId(), CLASS_ID_LIFT);
}

TEST_F(LiftTest, SavedGameRoundTripsLiftsOfEveryKind)
{
    InstallFacilityFactory();
    CLift* chair = Build(1, 5, 10, 25, 10);
    CLift* tow = Build(0, 5, 30, 25, 30);
    CSkier* rider = Guest(TVector3{0, 0, 0});
    chair->m_Chairs[2].m_Riders = {rider};
    chair->m_Stats.m_Occupants = 1;
    chair->m_CablePosition = 33.5;
    chair->MoveChairs();
    const int32_t chairId = chair->GetElementId(), towId = tow->GetElementId(), riderId = rider->GetElementId();
    const size_t chairs = chair->m_Chairs.size();
    CByteWriter file;
    ASSERT_TRUE(m_Resort.Save(file));
    {
        CByteReader reader(file.Bytes().data(), file.Bytes().size());
        ASSERT_TRUE(m_Resort.Load(reader));
    }
    auto* loaded = dynamic_cast<CLift*>(Model().FindElement(chairId));
    auto* loadedTow = dynamic_cast<CRopeTow*>(Model().FindElement(towId));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loadedTow, nullptr);
    EXPECT_EQ(loaded->m_CablePosition, 33.5);
    ASSERT_EQ(loaded->m_Chairs.size(), chairs);
    ASSERT_EQ(loaded->m_Chairs[2].m_Riders.size(), 1u);
    EXPECT_EQ(loaded->m_Chairs[2].m_Riders[0]->GetElementId(), riderId);
    EXPECT_EQ(loaded->m_Stats.m_Occupants, 1);

    // A table without the lift's definition: the load fails and the resort stays as it was.
    LiftDefinitions()[1]->m_Key = 77;
    CByteReader reader(file.Bytes().data(), file.Bytes().size());
    EXPECT_FALSE(m_Resort.Load(reader));
    EXPECT_EQ(Model().FindElement(chairId), loaded);
    LiftDefinitions()[1]->m_Key = 1;
}

TEST_F(LiftTest, TwoClicksThroughTheHeldElement)
{
    CLift* lift = CreateLiftForDefinition(1);
    ASSERT_TRUE(lift->InitFromDefinition(&Model(), 1, 10.0f, 10.0f));
    Model().SetHeldElement(lift);
    CSkiWorld& world = m_Resort.World();
    world.m_MouseOverUI = false;
    Model().Play().SetHoverColumn(8);
    Model().Play().SetHoverRow(40);
    world.m_LeftClick = false;
    Model().UpdateHeldElement(0);
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_BOTTOM);
    world.m_LeftClick = true;
    Model().UpdateHeldElement(0);
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_TOP);
    EXPECT_EQ(Model().GetHeldElement(), lift);
    world.m_LeftClick = false;
    Model().Play().SetHoverColumn(38);
    Model().UpdateHeldElement(0);
    EXPECT_EQ(lift->m_HelpText, "-$12,500");
    world.m_LeftClick = true;
    Model().UpdateHeldElement(0);
    EXPECT_EQ(Model().GetHeldElement(), nullptr);
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_BUILT);
    EXPECT_EQ(Model().FindElement(lift->GetElementId()), lift);
    EXPECT_FALSE(lift->m_Chairs.empty());
    // The layer's own tick runs the built lift.
    world.m_LeftClick = false;
    const double position = lift->m_CablePosition;
    m_Resort.Tick(3);
    EXPECT_NEAR(lift->m_CablePosition, position + 3 * 0.33, 1e-6);
}

TEST_F(LiftTest, GondolaRunsExactlyAsAChairLiftOfTheSameDefinition)
{
    // A gondola of definition 3 beside a chair lift made of the same definition, 20 cells apart: same cable, same
    // cabins, same boarding; only the kind (and so the saved-game group) differs.
    CLift* gondola = Build(3, 5, 10, 25, 10);
    ASSERT_NE(dynamic_cast<CGondola*>(gondola), nullptr);
    EXPECT_EQ(gondola->m_Kind, LIFT_KIND_GONDOLA);
    m_Held.reset(new CLift());
    ASSERT_TRUE(m_Held->InitFromDefinition(&Model(), 3, 10.0f, 10.0f));
    m_Held->PlaceAt(&Model(), 5 * CELL_SIZE, 30 * CELL_SIZE);
    m_Held->UpdatePlacement(&Model());
    m_Held->Commit(&Model());
    m_Held->PlaceAt(&Model(), 25 * CELL_SIZE, 30 * CELL_SIZE);
    m_Held->UpdatePlacement(&Model());
    ASSERT_TRUE(m_Held->Commit(&Model()));
    CLift* chair = m_Held.release();
    EXPECT_EQ(chair->m_Kind, LIFT_KIND_CHAIR);
    const float dy = 20.0f * CELL_SIZE;
    ASSERT_EQ(gondola->m_CablePoints.size(), chair->m_CablePoints.size());
    EXPECT_DOUBLE_EQ(gondola->m_LoopLength, chair->m_LoopLength);
    EXPECT_DOUBLE_EQ(gondola->m_UnloadDistance, chair->m_UnloadDistance);
    ASSERT_EQ(gondola->m_Chairs.size(), chair->m_Chairs.size());
    ASSERT_GT(gondola->m_Chairs.size(), 4u);
    // A guest at each line's front rides up the same way.
    CSkier* a = Guest(gondola->m_Line.GetFirstPoint());
    CSkier* b = Guest(chair->m_Line.GetFirstPoint());
    gondola->m_Line.AddSkier(a);
    chair->m_Line.AddSkier(b);
    for (int32_t i = 0; i < 400; ++i) {
        gondola->Tick(&Model());
        chair->Tick(&Model());
        for (size_t k = 0; k < gondola->m_Chairs.size(); ++k) {
            const CLiftChairInstance& g = gondola->m_Chairs[k];
            const CLiftChairInstance& c = chair->m_Chairs[k];
            ASSERT_NEAR(g.m_Position.x, c.m_Position.x, 1e-3) << i;
            ASSERT_NEAR(g.m_Position.y + dy, c.m_Position.y, 1e-3) << i;
            ASSERT_EQ(g.m_Riders.size(), c.m_Riders.size()) << i << " chair " << k;
        }
        ASSERT_EQ(gondola->m_Stats.m_Occupants, chair->m_Stats.m_Occupants) << i;
    }
    EXPECT_EQ(gondola->m_Stats.m_LifetimeGuests, 1);
    EXPECT_EQ(chair->m_Stats.m_LifetimeGuests, 1);
    EXPECT_EQ(a->m_StateMachine.m_SubState, b->m_StateMachine.m_SubState);
}

TEST_F(LiftTest, DrawnCableFollowsTheChairsInLoopOrder)
{
    CLift* lift = Begin(1, 5, 10);
    lift->PlaceAt(&Model(), 25 * CELL_SIZE, 10 * CELL_SIZE);
    // While the top station is being chosen the drawn loop is the cable points, closed.
    std::vector<TVector3> path = lift->GetCablePath();
    ASSERT_EQ(path.size(), lift->m_CablePoints.size() + 1);
    EXPECT_EQ(path.front(), path.back());
    lift->UpdatePlacement(&Model());
    ASSERT_TRUE(lift->Commit(&Model()));
    m_Held.release();
    lift->m_CablePosition = 17.25;
    lift->MoveChairs();
    path = lift->GetCablePath();
    ASSERT_EQ(path.size(), lift->m_CablePoints.size() + lift->m_Chairs.size() + 1);
    // Walking the drawn path meets every cable point in order, and between points k and k + 1 exactly the chairs
    // of segment k, each lower than the straight line through the two points (the sag).
    size_t at = 0;
    size_t chairsSeen = 0;
    for (size_t k = 0; k < lift->m_CablePoints.size(); ++k) {
        ASSERT_EQ(path[at], lift->m_CablePoints[k].m_Position) << k;
        ++at;
        const TVector3& from = lift->m_CablePoints[k].m_Position;
        const TVector3& to = lift->m_CablePoints[(k + 1) % lift->m_CablePoints.size()].m_Position;
        float last = -1.0f;
        while (at < path.size() - 1 &&
               (k + 1 >= lift->m_CablePoints.size() || !(path[at] == lift->m_CablePoints[k + 1].m_Position))) {
            const float along = std::hypot(path[at].x - from.x, path[at].y - from.y);
            EXPECT_GT(along, last) << "chairs out of order in segment " << k;
            last = along;
            const float span = std::hypot(to.x - from.x, to.y - from.y);
            const float t = span > 0.0f ? along / span : 0.0f;
            EXPECT_LE(path[at].z, from.z + (to.z - from.z) * t + 1e-3f) << k;
            ++at;
            ++chairsSeen;
        }
    }
    EXPECT_EQ(chairsSeen, lift->m_Chairs.size());
    EXPECT_EQ(path.back(), lift->m_CablePoints.front().m_Position);
}

TEST_F(LiftTest, PiecesChooseTheirLookByDarknessAndRiders)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    // Stand-in meshes in the definition's slots (no sprite registry in these tests): each slot a distinct object.
    std::vector<std::unique_ptr<CSpriteCachedMesh>> meshes;
    TLiftDefinition& d = *lift->m_Definition;
    const auto saved = d.m_MeshObjects;
    const auto savedChairs = d.m_ChairMeshObjects;
    for (auto& slot : d.m_MeshObjects) {
        meshes.push_back(std::make_unique<CSpriteCachedMesh>());
        slot = meshes.back().get();
    }
    d.m_ChairMeshObjects.clear();
    for (int32_t k = 0; k <= d.m_Capacity; ++k) {
        meshes.push_back(std::make_unique<CSpriteCachedMesh>());
        d.m_ChairMeshObjects.push_back(meshes.back().get());
    }
    const int32_t level = lift->m_Cell->GetSnowCoverLevel();
    struct TCase
    {
        EDayPhase phase;
        int32_t first;
        int32_t expected;
    } cases[] = {
        {DAY_PHASE_DAY, LIFT_MESH_BEGIN, LIFT_MESH_BEGIN + level},
        {DAY_PHASE_NIGHT, LIFT_MESH_BEGIN, LIFT_MESH_BEGIN_N + level},
        {DAY_PHASE_DAY, LIFT_MESH_MIDDLE, LIFT_MESH_MIDDLE + level},
        {DAY_PHASE_NIGHT, LIFT_MESH_END, LIFT_MESH_END_N + level},
    };
    for (const TCase& c : cases) {
        Model().SetDayPhase(c.phase);
        EXPECT_EQ(lift->GetPieceMesh(c.first, lift->m_Cell), d.m_MeshObjects[static_cast<size_t>(c.expected)])
            << c.phase << " " << c.first;
    }
    Model().SetDayPhase(DAY_PHASE_DAY);
    // Roofs only for a definition whose roof is a separate piece.
    EXPECT_EQ(lift->GetRoofMesh(LIFT_MESH_BEGIN_ROOF, lift->m_Cell), nullptr);
    d.m_RoofAsSeparatePiece = true;
    EXPECT_EQ(lift->GetRoofMesh(LIFT_MESH_BEGIN_ROOF, lift->m_Cell),
              d.m_MeshObjects[static_cast<size_t>(LIFT_MESH_BEGIN_ROOF + level)]);
    d.m_RoofAsSeparatePiece = false;
    // A four-seat chair with three riders draws chair mesh 3; an impossible six draws the mesh of the capacity.
    CLiftChairInstance chair;
    chair.Init(lift, 0.0, TVector3{}, &d);
    chair.m_Riders.assign(3, nullptr);
    EXPECT_EQ(chair.GetChairMesh(), d.m_ChairMeshObjects[3]);
    chair.m_Riders.assign(6, nullptr);
    EXPECT_EQ(chair.GetChairMesh(), d.m_ChairMeshObjects[4]);
    EXPECT_EQ(chair.GetMesh(), d.m_ChairMeshObjects[0]);
    // The outline is red only while the lift is being placed on a spot it cannot take.
    EXPECT_EQ(lift->GetOutlineColour(), 0xFF00FF00u);
    d.m_MeshObjects = saved;
    d.m_ChairMeshObjects = savedChairs;
}

TEST_F(LiftTest, OverheadCableIsDrawnOncePerFrame)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    // An overhead camera over the lift: view x looks down, view y runs along -x (screen right = +x), view z
    // along +y (screen up = +y).
    CCamera camera;
    camera.m_Orthographic = true;
    camera.m_Frame.m_XAxis = TVector3{0.0f, 0.0f, -1.0f};
    camera.m_Frame.m_YAxis = TVector3{-1.0f, 0.0f, 0.0f};
    camera.m_Frame.m_ZAxis = TVector3{0.0f, 1.0f, 0.0f};
    camera.m_Frame.m_Position = TVector3{lift->m_Position.x + 100.0f, lift->m_Position.y, 2000.0f};
    CMeshRenderer context;
    context.m_Camera = &camera;
    context.m_CentreX = 160.0f;
    context.m_CentreY = 120.0f;
    context.m_OrthoScale = 1.0f;
    context.m_InvFar = 1.0f / 5000.0f;
    std::vector<uint16_t> pixels(320 * 240, 0x7FFF);
    SurfaceInfo target;
    target.pixels = pixels.data();
    target.width = 320;
    target.height = 240;
    target.pitch = 640;
    target.bytesPerPixel = 2;
    target.redMask = 0x7C00;
    target.greenMask = 0x03E0;
    target.blueMask = 0x001F;
    ASSERT_TRUE(lift->DrawOverlay(&context, &target, 0));
    // The rope is drawn along both strands: pixels changed on the rows of the two strands (y - 3 and y + 3 of the
    // lift's axis, screen rows 123 and 117), across the span between the stations.
    auto changedOnRow = [&](int32_t row) {
        int32_t n = 0;
        for (int32_t x = 0; x < 320; ++x)
            n += pixels[static_cast<size_t>(row) * 320 + static_cast<size_t>(x)] != 0x7FFF ? 1 : 0;
        return n;
    };
    int32_t near = 0;
    for (int32_t row = 110; row <= 130; ++row)
        near += changedOnRow(row);
    EXPECT_GT(near, 300);
    EXPECT_EQ(changedOnRow(20), 0);
    EXPECT_EQ(changedOnRow(220), 0);
    // The other pieces drawing in the same frame draw no more rope (the test meshes draw no sprites); in the
    // next frame the first of them to draw draws it again.
    std::fill(pixels.begin(), pixels.end(), 0x7FFF);
    ASSERT_FALSE(lift->m_Poles.empty());
    ASSERT_FALSE(lift->m_Chairs.empty());
    lift->m_Poles[0].DrawOverlay(&context, &target, 0);
    lift->m_Chairs[0].DrawOverlay(&context, &target, 0);
    lift->m_Exit.DrawOverlay(&context, &target, 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x7FFF), 320 * 240);
    ++m_Resort.World().m_FrameCounter;
    lift->m_Poles[0].DrawOverlay(&context, &target, 0);
    EXPECT_LT(std::count(pixels.begin(), pixels.end(), 0x7FFF), 320 * 240);
}

TEST_F(LiftTest, NearestLiftsByExitPoint)
{
    InstallFacilityFactory();
    CLift* west = Build(1, 5, 10, 25, 10);
    CLift* east = Build(1, 5, 40, 25, 40);
    auto marker = [&](float x, float y, float z) {
        auto* m = new CRunMarker();
        m->m_Position = TVector3{x, y, z};
        EXPECT_TRUE(Model().AddElement(m));
        return m;
    };
    const TVector3 wx = west->m_ExitPoint, ex = east->m_ExitPoint;
    CRunMarker* nearWest = marker(wx.x + 50.0f, wx.y + 10.0f, wx.z);
    CRunMarker* nearEast = marker(ex.x + 5.0f, ex.y - 40.0f, ex.z - 30.0f);
    // Measured from the exit point, not the bottom station: closer to the west lift's bottom, nearer east's exit.
    CRunMarker* byExit = marker(ex.x - 20.0f, ex.y - 80.0f, ex.z);
    CRunMarker* tooHigh = marker(wx.x, wx.y, wx.z + 20.0f);
    CRunMarker* tooFar = marker(wx.x + 1001.0f, wx.y, wx.z);
    Model().AssignNearestLifts();
    EXPECT_EQ(nearWest->m_FeedingLift, west);
    EXPECT_EQ(nearEast->m_FeedingLift, east);
    EXPECT_EQ(byExit->m_FeedingLift, east);
    EXPECT_EQ(tooHigh->m_FeedingLift, nullptr);
    EXPECT_EQ(tooFar->m_FeedingLift, nullptr);
    // A removed lift feeds nothing.
    east->Remove();
    Model().AssignNearestLifts();
    EXPECT_EQ(nearEast->m_FeedingLift, west);
}

TEST_F(LiftTest, BookValueRatingAndLights)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    EXPECT_FLOAT_EQ(Model().GetBookValue(lift), lift->m_Stats.m_Value);
    m_Resort.Tick(1);
    EXPECT_NEAR(m_Resort.Stats().m_AssetValue, lift->m_Stats.m_Value, 1.0);
    // The rating sees the lift group: one lift with its ratings points and its seats.
    TRatingInput input;
    Model().GatherRatingInput(input);
    EXPECT_EQ(input.groupCount[0], 1);
    EXPECT_FLOAT_EQ(input.groupPoints[0], lift->m_Definition->m_RatingPoints);
    EXPECT_FLOAT_EQ(input.liftSeats, std::floor(lift->m_Chairs.size() * 4 * 0.5f));
    // A light enters every cell within its reach and leaves them all again.
    CLightDef def;
    def.m_Kind = LIGHT_POINT;
    def.m_Position = lift->m_Position;
    def.m_Range = 25.0f;
    def.m_Color[0] = def.m_Color[1] = def.m_Color[2] = 1.0f;
    std::unique_ptr<CLight> light(CreateLight(def));
    ASSERT_NE(light, nullptr);
    Model().AddLightToCells(light.get());
    int32_t lit = 0;
    for (CQuadBucket& cell : Model().Cells())
        lit += std::count(cell.m_Lights.begin(), cell.m_Lights.end(), light.get()) > 0 ? 1 : 0;
    EXPECT_GE(lit, 4);
    EXPECT_LE(lit, 49);
    EXPECT_NE(std::count(lift->m_Cell->m_Lights.begin(), lift->m_Cell->m_Lights.end(), light.get()), 0);
    Model().RemoveLightFromCells(light.get());
    for (CQuadBucket& cell : Model().Cells())
        ASSERT_EQ(std::count(cell.m_Lights.begin(), cell.m_Lights.end(), light.get()), 0);
}

TEST_F(LiftTest, BrokenMarkerComesWithTheBreakdownAndGoesWithTheRepair)
{
    static int32_t markedId = 0;
    SetBrokenMarkerFactory([](int32_t id) -> CGameActionLayer* {
        markedId = id;
        return new CGameActionLayer();
    });
    CLift* lift = Build(1, 5, 10, 25, 10);
    CSkiWorld& world = m_Resort.World();
    const size_t layers = world.GetLayers().size();
    lift->m_Stats.m_Condition = 0.0f;
    lift->Tick(&Model());
    ASSERT_TRUE(lift->m_Stats.m_Broken);
    ASSERT_NE(lift->m_BrokenMarker, nullptr);
    EXPECT_EQ(markedId, lift->GetElementId());
    EXPECT_EQ(world.GetLayers().size(), layers + 1);
    CGameActionLayer* marker = lift->m_BrokenMarker;
    // Still broken: the same marker stays.
    lift->Tick(&Model());
    EXPECT_EQ(lift->m_BrokenMarker, marker);
    EXPECT_EQ(marker->m_Flags & OBJECT_PENDING_DELETE, 0u);
    // Repaired: the marker is marked for removal and forgotten.
    lift->m_Stats.m_Condition = 1.0f;
    lift->m_Stats.m_Broken = false;
    lift->Tick(&Model());
    EXPECT_EQ(lift->m_BrokenMarker, nullptr);
    EXPECT_NE(marker->m_Flags & OBJECT_PENDING_DELETE, 0u);
    SetBrokenMarkerFactory(nullptr);
    // An info dialog id that names no dialog on the stack is forgotten by the next tick.
    lift->m_InfoDialogId = 12345;
    lift->OpenInfoDialog();
    EXPECT_EQ(lift->m_InfoDialogId, 0);
    lift->m_InfoDialogId = 12345;
    lift->Tick(&Model());
    EXPECT_EQ(lift->m_InfoDialogId, 0);
}

TEST(RopeTowGround, RidersLoseHoldOnSteepGroundAndThinkItTooSteep)
{
    // Ground rising 20 units per 10-unit cell along x (normal z about 0.45): nearly every cell a bar enters puts
    // its rider at risk; a beginner lets go 1 time in 90.
    const std::vector<double> heights = MakeHeights(80, [](int32_t c, int32_t) { return 50.0 + 20.0 * c; });
    CTestResort resort(80, &heights);
    CScratchFile table("lifts.ini", TEST_LIFTS);
    SetLiftShapeSource(TestShape);
    LoadLiftDefinitionsFrom(table.Path(), 50.0f, nullptr);
    resort.Stats().m_Cash = 1000000.0;
    CResortModel& layer = resort.Layer();
    std::unique_ptr<CLift> held(CreateLiftForDefinition(0));
    ASSERT_TRUE(held->InitFromDefinition(&layer, 0, 10.0f, 10.0f));
    held->PlaceAt(&layer, 5 * CELL_SIZE, 10 * CELL_SIZE);
    held->UpdatePlacement(&layer);
    held->Commit(&layer);
    held->PlaceAt(&layer, 25 * CELL_SIZE, 10 * CELL_SIZE);
    held->UpdatePlacement(&layer);
    ASSERT_TRUE(held->Commit(&layer)) << held->m_HelpText;
    CLift* tow = held.release();
    auto* rider = new CSkier();
    rider->m_Stats.m_Ability = 0;
    static const CAnimSequenceList noClips;
    rider->m_Animation.SetNames(&SKIER_ANIMATION_NAMES);
    rider->m_Animation.SetSequenceList(&noClips);
    ASSERT_TRUE(layer.AddSkier(rider));
    bool lost = false;
    for (int32_t trip = 0; trip < 200 && !lost; ++trip) {
        // The rider on a bar at the foot of the towing strand, riding up until the top or until it lets go.
        tow->m_CablePosition = tow->m_LoopLength - tow->m_Chairs[0].m_LoopOffset + 0.01;
        tow->MoveChairs();
        rider->m_StateMachine.SetState(TOP_LEVEL_SKIER_SPAWNING, 0, true);
        rider->m_Stats.m_Thoughts.clear();
        tow->m_Chairs[0].m_Riders = {rider};
        tow->m_Stats.m_Occupants = 1;
        for (int32_t i = 0; i < 2000 && !tow->m_Chairs[0].m_Riders.empty(); ++i)
            tow->Tick(&layer);
        lost = rider->m_StateMachine.m_TopState == TOP_LEVEL_AQUIRE_OBJECT_DELETE;
    }
    ASSERT_TRUE(lost);
    ASSERT_NE(rider->m_Stats.GetNewestThought(), nullptr);
    EXPECT_EQ(rider->m_Stats.GetNewestThought()->kind, THOUGHT_ROPE_TOW_TOO_STEEP);
    // Letting go does not change the count of guests on the lift.
    EXPECT_EQ(tow->m_Stats.m_Occupants, 1);
    SetLiftShapeSource(nullptr);
}

TEST_F(LiftTest, PiecesStandOnlyInTheirOwnCellsTakeNoIdsAndGoWithTheLift)
{
    const int32_t idsBefore = GetElementIdCounter();
    CLift* lift = Build(1, 5, 10, 25, 10);
    EXPECT_EQ(GetElementIdCounter(), idsBefore + 1) << "only the lift takes an element id";
    // Every cell entry of the lift and of any lift piece over the whole grid.
    auto census = [&]() {
        std::map<const CCorvaneElement*, std::vector<const CQuadBucket*>> where;
        for (int32_t c = 0; c < Model().GetColumns(); ++c)
            for (int32_t r = 0; r < Model().GetRows(); ++r) {
                const CQuadBucket* cell = Model().GetCellAt(c, r);
                for (const CCorvaneElement* e : cell->m_Elements)
                    if (e == lift || e->GetClassId() == CLASS_ID_LIFT_PART)
                        where[e].push_back(cell);
            }
        return where;
    };
    auto pieces = [&]() {
        std::vector<const CSkiLiftElement*> all{&lift->m_Exit};
        for (const CLiftPoleInstance& pole : lift->m_Poles)
            all.push_back(&pole);
        for (const CLiftChairInstance& chair : lift->m_Chairs)
            all.push_back(&chair);
        return all;
    };
    ASSERT_EQ(lift->m_Poles.size(), 3u);
    ASSERT_FALSE(lift->m_Chairs.empty());
    // Checked as built and again after the chairs have run through many cells.
    for (int32_t round = 0; round < 2; ++round) {
        auto where = census();
        EXPECT_EQ(where.size(), pieces().size() + 1) << round;
        EXPECT_EQ(where[lift], std::vector<const CQuadBucket*>{lift->m_Cell}) << round;
        for (const CSkiLiftElement* piece : pieces()) {
            EXPECT_EQ(piece->GetOwner(), lift);
            EXPECT_EQ(piece->GetElementId(), 0);
            EXPECT_EQ(piece->GetName(), lift->GetName());
            ASSERT_NE(piece->m_Cell, nullptr);
            EXPECT_EQ(piece->m_Cell, Model().GetCellAtPoint(piece->m_Position.x, piece->m_Position.y)) << round;
            EXPECT_EQ(where[piece], std::vector<const CQuadBucket*>{piece->m_Cell}) << round;
        }
        for (int32_t tick = 0; tick < 300; ++tick)
            lift->Tick(&Model());
    }
    for (const auto& [id, element] : Model().GetPlacedElements())
        EXPECT_NE(element->GetClassId(), CLASS_ID_LIFT_PART) << "pieces stay out of the registries";

    // The player holds a pole (right-clicked); an id of 0 still names nothing. Demolition lets go of the pole,
    // and no cell keeps the lift or a piece of it.
    Model().SetHeldElement(&lift->m_Poles[1]);
    EXPECT_EQ(Model().FindAny(0), nullptr);
    lift->Remove();
    EXPECT_EQ(Model().GetHeldElement(), nullptr);
    EXPECT_TRUE(census().empty());
    Model().DeleteElement(lift);
}

TEST_F(LiftTest, ActionsOnAPieceReachItsLift)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    // A slide over a pole's cell breaks the lift.
    ASSERT_FALSE(lift->m_Stats.m_Broken);
    lift->m_Poles[0].m_Cell->AvalancheHit();
    EXPECT_TRUE(lift->m_Stats.m_Broken);
    lift->m_Stats.m_Broken = false;
    lift->m_Stats.m_Condition = 1.0f;
    // A right-click on the top station's cell picks the piece up and shows the lift's name; the next click puts
    // it down through the lift (built: nothing moves).
    const CQuadBucket* top = lift->m_Exit.m_Cell;
    Model().Play().SetHoverColumn(top->m_Column);
    Model().Play().SetHoverRow(top->m_Row);
    Model().SetMode(MODE_DEFAULT);
    m_Resort.World().m_MouseOverUI = 0;
    m_Resort.World().m_RightClick = 1;
    Model().UpdateHoverSelection();
    m_Resort.World().m_RightClick = 0;
    EXPECT_EQ(Model().GetHeldElement(), &lift->m_Exit);
    EXPECT_EQ(m_Resort.World().GetHelpText(), lift->GetName());
    const TVector3 topAt = lift->m_Exit.m_Position;
    m_Resort.World().m_LeftClick = 1;
    Model().UpdateHeldElement(0);
    m_Resort.World().m_LeftClick = 0;
    EXPECT_EQ(Model().GetHeldElement(), nullptr);
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_BUILT);
    EXPECT_FLOAT_EQ(lift->m_Exit.m_Position.x, topAt.x);
}

TEST_F(LiftTest, PieceRecordsReadAndWriteAlone)
{
    CLift* lift = Build(1, 5, 10, 25, 10);
    // A pole record: version 1 and its position; read, the pole stands on the cell under it.
    CByteWriter pole;
    ASSERT_TRUE(lift->m_Poles[0].Write(pole, &Model()));
    ASSERT_EQ(pole.Bytes().size(), 16u);
    EXPECT_EQ(pole.Bytes()[0], 1);
    CLiftPoleInstance copy;
    CByteReader reader(pole.Bytes().data(), pole.Bytes().size());
    ASSERT_TRUE(copy.Read(reader, &Model()));
    EXPECT_EQ(copy.m_Cell, lift->m_Poles[0].m_Cell);
    EXPECT_TRUE(copy.m_Cell->ContainsElement(&copy));
    copy.LeaveCell();
    std::vector<uint8_t> bad = pole.Bytes();
    bad[0] = 2;
    CLiftPoleInstance refused;
    CByteReader badReader(bad.data(), bad.size());
    EXPECT_FALSE(refused.Read(badReader, &Model()));
    EXPECT_EQ(refused.m_Cell, nullptr);
    // A chair record: a rider who has left the resort loads as one rider fewer.
    CSkier* stays = Guest(TVector3{0, 0, 0});
    CSkier* leaves = Guest(TVector3{0, 0, 0});
    lift->m_Chairs[1].m_Riders = {stays, leaves};
    CByteWriter chair;
    ASSERT_TRUE(lift->m_Chairs[1].Write(chair, &Model()));
    EXPECT_EQ(chair.Bytes().size(), 4u + 4u + 8u);
    lift->m_Chairs[1].m_Riders.clear();
    Model().DeleteElement(leaves);
    CLiftChairInstance seat;
    CByteReader chairReader(chair.Bytes().data(), chair.Bytes().size());
    ASSERT_TRUE(seat.Read(chairReader, &Model()));
    EXPECT_EQ(seat.m_Riders, std::vector<CSkier*>{stays});
}

TEST_F(LiftTest, ChairsShowTheSelectedGuestsRouteInTheOverheadView)
{
    CLift* onRoute = Build(1, 5, 10, 25, 10);
    CLift* offRoute = Build(1, 5, 30, 25, 30);
    CSkier* guest = Guest(TVector3{0, 0, 0});
    CSkier* other = Guest(TVector3{0, 0, 0});
    // onRoute is the guest's second stop; offRoute is not on its route.
    SetRouteIndexSource([&](const CSkier*, const CCorvaneElement* element) { return element == onRoute ? 1 : -1; });
    CLiftChairInstance& seat = onRoute->m_Chairs[0];
    CLiftChairInstance& away = offRoute->m_Chairs[0];
    struct TCase
    {
        const char* what;
        CSkier* selected;
        int32_t target; // the guest's target: 0 none, 1 onRoute, 2 offRoute
        bool rides;     // the guest sits on seat
        bool seatOutlined;
        uint32_t seatColour;
        bool awayOutlined;
        uint32_t awayColour;
    } cases[] = {
        {"nobody selected", nullptr, 0, false, false, 0xFF00FF00u, false, 0xFF00FF00u},
        {"second on the route", guest, 0, false, true, ROUTE_OUTLINE_COLOURS[2], false, 0xFF00FF00u},
        {"on the route and targeted", guest, 1, false, true, ROUTE_OUTLINE_COLOURS[5], false, 0xFF00FF00u},
        {"targeted off the route", guest, 2, false, true, ROUTE_OUTLINE_COLOURS[2], true, ROUTE_OUTLINE_COLOURS[0]},
        {"riding: the lift's own colour", guest, 1, true, true, 0xFF00FF00u, false, 0xFF00FF00u},
        {"another guest riding is not outlined for it", other, 0, true, true, ROUTE_OUTLINE_COLOURS[2], false,
         0xFF00FF00u},
    };
    for (const TCase& c : cases) {
        SelectedSkier = c.selected;
        guest->m_TargetId = c.target == 1 ? onRoute->GetElementId() : c.target == 2 ? offRoute->GetElementId() : 0;
        seat.m_Riders = c.rides ? std::vector<CSkier*>{guest} : std::vector<CSkier*>{};
        uint32_t colour = 0;
        EXPECT_EQ(seat.Outline(colour), c.seatOutlined) << c.what;
        EXPECT_EQ(colour, c.seatColour) << c.what;
        EXPECT_EQ(away.Outline(colour), c.awayOutlined) << c.what;
        EXPECT_EQ(colour, c.awayColour) << c.what;
    }
    seat.m_Riders.clear();
    SelectedSkier = nullptr;
    SetRouteIndexSource(nullptr);
}
