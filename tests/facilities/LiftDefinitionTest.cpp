/*
 * Checks how ini tables of lifts become the shared list that LiftDefinitions() returns, and how
 * numbers at the start of a text are parsed. A table test loads a scratch or default file with
 * LoadLiftDefinitionsFrom, whose second argument is the day length that running costs and wear are
 * spread over, then reads the list. The list outlives a test body, so a guard empties it. The last
 * test follows the default table into its mesh files and checks their points, frames and lamps.
 */
#include "facilities/LiftDefinition.h"
#include "facilities/LiftMeshShapes.h"
#include "scene/Mesh.h"
#include "tests/world/WorldFixture.h"
#include "world/DefinitionFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Clearing in a destructor also covers a failed ASSERT, which returns from the test body at once.
// References taken from LiftDefinitions() must not be used after the guard goes.
struct TDefinitionsGuard
{
    ~TDefinitionsGuard() { ClearLiftDefinitions(); }
};

} // namespace

TEST(LiftDefinition, KeysDefaultsAndNumberParsing)
{
    TDefinitionsGuard guard;
    // Lift0 leaves its named keys out to show the defaults, Lift1 sets them, and Lift2 borrows the
    // meshes of Lift1 through its master key.
    CScratchFile file("lifts.ini", "[LIFT]\nCOUNT=3\n"
                                   "Lift0=Bunny Tow,x,1500\n"
                                   "Lift1=Quad,x,99\nLift1_basic_construction_cost=2000.75\n"
                                   "Lift1_capacity=4\nLift1_speed=12.5f\nLift1_pole_spacing=60.9\n"
                                   "Lift1_operations_cost=1800\nLift1_wear_and_tear=0.6\n"
                                   "Lift1_max_poles=14\nLift1_show_skiers=1\n"
                                   "Lift1_Begin=b.mesh\nLift1_BeginRoof=roof.mesh\n"
                                   "Lift1_Chair0=c0\nLift1_Chair1=c1\nLift1_Chair2=c2\nLift1_Chair3=c3\n"
                                   "Lift1_Chair4=c4\nLift1_Chair5=c5\n"
                                   "lift1_predecessors=Ski Lodge,Snack Bar\nlift1_description=Fast.\n"
                                   "Lift2=Copy\nLift2_has_mesh_master=1\nLift2_mesh_master=1\nLift2_capacity=6\n");
    LoadLiftDefinitionsFrom(file.Path(), 600.0f, nullptr);
    ASSERT_EQ(LiftDefinitions().size(), 3u);
    const TLiftDefinition& tow = *LiftDefinitions()[0];
    EXPECT_EQ(tow.m_Name, "Bunny Tow");
    EXPECT_EQ(tow.m_BasicConstructionCost, 1500.0);
    EXPECT_EQ(tow.m_MaxPoles, 200);
    EXPECT_EQ(tow.m_PoleSpacing, 50);
    EXPECT_FLOAT_EQ(tow.m_Speed, 10.0f);
    EXPECT_FLOAT_EQ(tow.m_SecondsBetweenChairs, 2.0f);
    EXPECT_EQ(tow.m_Capacity, 1);
    // One mesh per rider count, from empty to full, so a capacity of 1 gives 2.
    EXPECT_EQ(tow.m_ChairMeshes.size(), 2u);
    EXPECT_FLOAT_EQ(tow.m_StartRadius, 2.0f);
    EXPECT_FLOAT_EQ(tow.m_RatingPoints, 1.0f);
    EXPECT_EQ(tow.m_Description, "DESCRIPTION UNKNOWN");
    EXPECT_EQ(tow.m_MenuSound, -1);
    EXPECT_TRUE(tow.m_RequiredBuildings.empty());

    const TLiftDefinition& quad = *LiftDefinitions()[1];
    // The named cost key beats the positional 99 and loses its fraction: 2000.75 becomes 2000. The
    // pole spacing is cut the same way, 60.9 to 60, not rounded to 61.
    EXPECT_EQ(quad.m_BasicConstructionCost, 2000.0);
    EXPECT_FLOAT_EQ(quad.m_Speed, 12.5f);
    EXPECT_EQ(quad.m_PoleSpacing, 60);
    // 1800 a day over 18000 ticks is 0.1 a tick; 18000 is the 600 passed to the load times 30.
    // Wear is divided by the same count.
    EXPECT_FLOAT_EQ(quad.m_OperatingCostPerTick, 0.1f);
    EXPECT_FLOAT_EQ(quad.m_WearPerTick, 0.6f / 18000.0f);
    EXPECT_EQ(quad.m_MaxPoles, 14);
    EXPECT_TRUE(quad.m_ShowSkiers);
    ASSERT_EQ(quad.m_ChairMeshes.size(), 5u); // Chair0 .. Chair4; Chair5 is never read
    EXPECT_EQ(quad.m_ChairMeshes[4], "c4");
    EXPECT_EQ(quad.m_Meshes[LIFT_MESH_BEGIN], "b.mesh");
    EXPECT_EQ(quad.m_Meshes[LIFT_MESH_BEGIN_ROOF], ""); // no separate roof piece
    EXPECT_EQ(quad.m_RequiredBuildings, (std::vector<std::string>{"Ski Lodge", "Snack Bar"}));
    EXPECT_EQ(quad.m_Description, "Fast.");

    const TLiftDefinition& copy = *LiftDefinitions()[2];
    EXPECT_EQ(copy.m_Meshes[LIFT_MESH_BEGIN], "b.mesh");
    EXPECT_EQ(copy.m_ChairMeshes.size(), 5u);
    // A capacity above the master's draws the master's fullest chair.
    EXPECT_EQ(copy.ChairMesh(6), "c4");
    // The lookup by key returns the list's own object, hence the pointer comparison; an unknown
    // key gives null.
    EXPECT_EQ(FindLiftDefinition(2), &copy);
    EXPECT_EQ(FindLiftDefinition(3), nullptr);
}

TEST(LiftDefinition, BadTablesNeverLoopOrDivide)
{
    TDefinitionsGuard guard;
    // COUNT past its entries, a master naming itself and a later one, capacity 0 and negative, negative speed,
    // a day of no length.
    CScratchFile file("lifts.ini", "[LIFT]\nCOUNT=2000000000\n"
                                   "Lift0=Self\nLift0_has_mesh_master=1\nLift0_mesh_master=0\n"
                                   "Lift1=Later\nLift1_has_mesh_master=1\nLift1_mesh_master=5\n"
                                   "Lift2=Empty\nLift2_capacity=0\nLift2_speed=-5\n"
                                   "Lift3=Negative\nLift3_capacity=-3\nLift3_capacity=7\n"
                                   "Lift4=Huge\nLift4_capacity=100000\n");
    LoadLiftDefinitionsFrom(file.Path(), 0.0f, nullptr);
    // The huge COUNT is cut to the maximum, not to the five entries present: slots after Lift4
    // still exist, with an empty name, as index 100 shows below.
    ASSERT_EQ(LiftDefinitions().size(), static_cast<size_t>(MAX_LIFT_DEFINITIONS));
    // Neither a master that is the entry itself nor one further down the table supplies meshes.
    // Both lists stay empty, and ChairMesh has to answer with an empty name instead of indexing.
    EXPECT_TRUE(LiftDefinitions()[0]->m_ChairMeshes.empty());
    EXPECT_TRUE(LiftDefinitions()[1]->m_ChairMeshes.empty());
    EXPECT_EQ(LiftDefinitions()[0]->ChairMesh(1), "");
    EXPECT_EQ(LiftDefinitions()[2]->m_Capacity, 0);
    // Capacity 0 still needs the mesh of the empty chair: 0 + 1 = 1.
    EXPECT_EQ(LiftDefinitions()[2]->m_ChairMeshes.size(), 1u);
    EXPECT_FLOAT_EQ(LiftDefinitions()[2]->m_Speed, -5.0f);
    EXPECT_EQ(LiftDefinitions()[3]->m_Capacity, 1); // first duplicate wins, negative becomes 1
    EXPECT_EQ(LiftDefinitions()[4]->m_ChairMeshes.size(), static_cast<size_t>(MAX_LIFT_CAPACITY + 1));
    EXPECT_EQ(LiftDefinitions()[100]->m_Name, "");
}

TEST(LiftDefinition, MissingFileGivesNoDefinitions)
{
    TDefinitionsGuard guard;
    LoadLiftDefinitionsFrom("/nonexistent/lifts.ini", 50.0f, nullptr);
    EXPECT_TRUE(LiftDefinitions().empty());
}

// Positions in the default table matter: CreateLiftForDefinition makes a rope tow for 0 and a
// gondola for 3, so reordering the entries would give lifts the wrong class.
TEST(LiftDefinition, DefaultDataSetHasTheLiftsTheNumberingNeeds)
{
    TDefinitionsGuard guard;
    LoadLiftDefinitionsFrom(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/lifts.ini", 50.0f, nullptr);
    ASSERT_GE(LiftDefinitions().size(), 6u);
    std::vector<int32_t> capacities;
    for (const auto& d : LiftDefinitions()) {
        EXPECT_FALSE(d->m_Name.empty());
        EXPECT_GT(d->m_BasicConstructionCost, 0.0);
        EXPECT_GT(d->m_ConstructionCostPerPole, 0.0);
        EXPECT_GT(d->m_Speed, 0.0f);
        EXPECT_GT(d->m_SecondsBetweenChairs, 0.0f);
        EXPECT_GT(d->m_PoleSpacing, 0);
        EXPECT_GT(d->m_Capacity, 0);
        EXPECT_GT(d->m_WearPerTick, 0.0f);
        EXPECT_GT(d->m_OperatingCostPerTick, 0.0f);
        EXPECT_NE(d->m_Description, "DESCRIPTION UNKNOWN");
        for (int32_t slot : {LIFT_MESH_BEGIN, LIFT_MESH_MIDDLE, LIFT_MESH_END, LIFT_MESH_BEGIN_N, LIFT_MESH_END_NHS})
            EXPECT_FALSE(d->m_Meshes[static_cast<size_t>(slot)].empty()) << d->m_Name << " slot " << slot;
        ASSERT_EQ(d->m_ChairMeshes.size(), static_cast<size_t>(d->m_Capacity + 1)) << d->m_Name;
        for (const std::string& chair : d->m_ChairMeshes)
            EXPECT_FALSE(chair.empty()) << d->m_Name;
        capacities.push_back(d->m_Capacity);
    }
    // 0 a rope tow, 3 a gondola, the rest chair lifts of 1, 2 and 4 riders and a detachable quad.
    EXPECT_EQ(capacities[0], 1);
    EXPECT_EQ(capacities[1], 1);
    EXPECT_EQ(capacities[2], 2);
    EXPECT_EQ(capacities[4], 4);
    EXPECT_EQ(capacities[5], 4);
    // Entries 4 and 5 both seat 4, so speed is what sets the detachable quad apart.
    EXPECT_GT(LiftDefinitions()[5]->m_Speed, LiftDefinitions()[4]->m_Speed);
}

// Parsing stops at the first character that cannot continue the number, so "-3.25x" gives -3.25.
// Leading blanks and a plus sign are accepted, and text that does not start with a number gives 0.
TEST(LiftDefinition, LeadingRealParsing)
{
    struct TCase
    {
        const char* text;
        double value;
    } cases[] = {{"10.0f", 10.0}, {" 2.5", 2.5}, {"-3.25x", -3.25}, {"+4", 4.0}, {"", 0.0}, {"abc", 0.0}, {"7", 7.0}};
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(ParseLeadingReal(c.text), c.value) << c.text;
}

TEST(LiftDefinition, DefaultMeshesHaveEveryPointTheLiftLooksUp)
{
    TDefinitionsGuard guard;
    const std::string game = VALMORA_TEST_GAME_DIR;
    LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", 50.0f, nullptr);
    ASSERT_FALSE(LiftDefinitions().empty());
    const TLiftShapeSource source = MakeMeshFileShapeSource(game + "/data/scenery/lifts");
    for (const auto& d : LiftDefinitions()) {
        const bool tow = d->m_Key == 0;
        for (int32_t slot = 0; slot < LIFT_MESH_COUNT; ++slot) {
            const std::string& name = d->m_Meshes[static_cast<size_t>(slot)];
            if (name.empty())
                continue;
            CMesh mesh;
            ASSERT_TRUE(mesh.Load(game + "/data/scenery/lifts/" + name, nullptr, 0, false, false)) << name;
            const TLiftPieceShape shape = LiftShapeFromMesh(mesh);
            // A pole holds one cable point for the strand going up and one for the strand coming
            // down. A tow's pole has a single point, because its towing strand runs in one
            // straight span from bottom to top.
            if (slot >= LIFT_MESH_MIDDLE && slot <= LIFT_MESH_MIDDLE_NHS)
                EXPECT_EQ(shape.m_CablePoints.size(), tow ? 1u : 2u) << name;
            else
                EXPECT_EQ(shape.m_CablePoints.size(), 2u) << name;
            if (slot <= LIFT_MESH_BEGIN_NHS) {
                EXPECT_GE(shape.m_QueuePoints.size(), 2u) << name;
                EXPECT_TRUE(shape.m_HasMaintenancePoint) << name;
                // The bottom station animates: its bull wheel's mark stands elsewhere in each of four frames.
                ASSERT_EQ(mesh.m_FrameCount, 4u) << name;
                const size_t n = mesh.m_VertexCount;
                ASSERT_EQ(mesh.m_AllPositions.size(), 4 * n) << name;
                size_t moved = 0;
                // Frames lie back to back with n positions each, so vertex v of the second frame
                // is at n + v. With n = 100, between 1 and 49 vertices must differ: a part turns
                // while the bulk of the station stays put.
                for (size_t v = 0; v < n; ++v)
                    moved += mesh.m_AllPositions[v] == mesh.m_AllPositions[n + v] ? 0 : 1;
                EXPECT_GT(moved, 0u) << name;
                EXPECT_LT(moved, n / 2) << name;
            }
            // The night looks carry the lamps the lift lights are made from; the day looks none.
            const bool night = (slot >= LIFT_MESH_BEGIN_N && slot <= LIFT_MESH_BEGIN_NHS) ||
                               (slot >= LIFT_MESH_MIDDLE_N && slot <= LIFT_MESH_MIDDLE_NHS) ||
                               (slot >= LIFT_MESH_END_N && slot <= LIFT_MESH_END_NHS);
            const std::vector<TLiftLightMarker> lamps = LiftLightMarkers(mesh);
            if (night) {
                // Without this check an empty list would skip the loop below and pass unnoticed.
                ASSERT_FALSE(lamps.empty()) << name;
                for (const TLiftLightMarker& lamp : lamps) {
                    EXPECT_EQ(lamp.m_Light.m_Kind, LIGHT_POINT) << name;
                    EXPECT_GT(lamp.m_Light.m_Range, 1.0f) << name;
                    EXPECT_GT(lamp.m_Light.m_Color[0], 0.0f) << name;
                }
            } else {
                EXPECT_TRUE(lamps.empty()) << name;
            }
        }
        // Chairs are loaded through the shape source by bare file name, which it resolves against
        // the folder it was made with.
        for (const std::string& chair : d->m_ChairMeshes)
            EXPECT_TRUE(source(chair).m_HasChairCablePoint) << chair;
    }
}
