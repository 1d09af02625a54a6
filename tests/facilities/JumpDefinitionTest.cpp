/*
 * Checks how the jump table is read from an ini file and how one piece of a jump is saved,
 * restored and drawn. The table tests load into one shared list that JumpDefinitions and
 * FindJumpDefinition then read, so each of them loads its own file before looking anything up. The
 * piece tests write a record once and then read it back whole, altered byte by byte, or cut short.
 * The last one follows the flag that lets a piece draw once.
 */
#include "facilities/JumpDefinition.h"
#include "terrain/QuadBucket.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Jump0 fills nearly every key, some with extra comma parts or a lower-case prefix, Jump1
// overrides its head price, and Jump2 has only a name, so its fields show the defaults.
const char* const TEST_JUMPS = "[JUMP]\nCOUNT=3\n"
                               "Jump0=Hop,800\nJump0_wear_and_tear=0.3\nJump0_operations_cost=15\n"
                               "Jump0_maintenance_cost=12.5\nJump0_construction_cost_per_pole=40.7,9\n"
                               "Jump0_Width=2\nJump0_Tile=tile.mesh,extra\njump0_predecessors=Lodge,,Cafe\n"
                               "jump0_description=Up we go\n"
                               "Jump1=Pipe,800\nJump1_basic_construction_cost=1200\nJump1_ratings_points=2.5\n"
                               "Jump2=Bare\n";

TEST(JumpDefinitions, TableReadsCostsRatesMeshNamesAndDefaults)
{
    CScratchFile table("jumps.ini", TEST_JUMPS);
    LoadJumpDefinitionsFrom(table.Path(), 50.0f, nullptr);
    ASSERT_EQ(JumpDefinitions().size(), 3u);
    const TJumpDefinition& hop = *FindJumpDefinition(0);
    EXPECT_EQ(hop.m_Name, "Hop");
    EXPECT_DOUBLE_EQ(hop.m_BasicConstructionCost, 800.0);
    EXPECT_DOUBLE_EQ(hop.m_CostPerPiece, 40.0); // an integer field
    // Rates in the table are divided by 1500 to give the rate per tick: 0.3 becomes 0.0002 and 15
    // becomes 0.01.
    EXPECT_FLOAT_EQ(hop.m_WearPerTick, 0.3f / 1500.0f);
    EXPECT_FLOAT_EQ(hop.m_OperatingCostPerTick, 15.0f / 1500.0f);
    EXPECT_FLOAT_EQ(hop.m_MaintenanceCost, 12.5f); // not converted
    // Jump0 has no ratings key, so this is the default.
    EXPECT_FLOAT_EQ(hop.m_RatingsPoints, 1.0f);
    EXPECT_EQ(hop.m_Width, 2);
    // Only the part before the comma is kept as the mesh name.
    EXPECT_EQ(hop.m_MeshNames[JUMP_MESH_TILE], "tile.mesh");
    // The empty entry between the two commas is dropped.
    EXPECT_EQ(hop.m_Predecessors, (std::vector<std::string>{"Lodge", "Cafe"}));
    EXPECT_EQ(hop.m_Description, "Up we go");
    EXPECT_EQ(hop.m_Count, 0);
    const TJumpDefinition& pipe = *FindJumpDefinition(1);
    EXPECT_DOUBLE_EQ(pipe.m_BasicConstructionCost, 1200.0); // the key replaces the head's price
    EXPECT_FLOAT_EQ(pipe.m_RatingsPoints, 2.5f);
    const TJumpDefinition& bare = *FindJumpDefinition(2);
    EXPECT_DOUBLE_EQ(bare.m_BasicConstructionCost, 0.0);
    EXPECT_DOUBLE_EQ(bare.m_CostPerPiece, 0.0);
    EXPECT_EQ(bare.m_Description, "DESCRIPTION UNKNOWN");
    EXPECT_EQ(FindJumpDefinition(3), nullptr);

    // A negative count reads as no jumps even though a Jump0 line is present, and the load
    // replaces the three earlier entries instead of adding to them.
    CScratchFile empty("empty.ini", "[JUMP]\nCOUNT=-4\nJump0=Ghost\n");
    LoadJumpDefinitionsFrom(empty.Path(), 50.0f, nullptr);
    EXPECT_TRUE(JumpDefinitions().empty());
}

TEST(JumpDefinitions, OnlyThePlainAndVariantEndPiecesBecomeMeshes)
{
    int32_t loaded = 0;
    for (int32_t slot = 0; slot < JUMP_MESH_COUNT; ++slot)
        loaded += IsLoadedJumpMesh(slot) ? 1 : 0;
    EXPECT_EQ(loaded, 11);
    for (int32_t slot : {JUMP_MESH_S_TILE, JUMP_MESH_S_RAMP, JUMP_MESH_SM_TILE, JUMP_MESH_SM_RAMP})
        EXPECT_FALSE(IsLoadedJumpMesh(slot)) << JUMP_MESH_KEYS[slot];
    EXPECT_STREQ(JUMP_MESH_KEYS[JUMP_MESH_SM_END], "SM_End");
}

TEST(JumpDefinitions, DefaultTableNamesTheThreeFacilities)
{
    LoadJumpDefinitionsFrom(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/jumps.ini", 50.0f, nullptr);
    ASSERT_EQ(JumpDefinitions().size(), 3u);
    const char* const names[] = {"Jump", "HalfPipe", "RaceCourse"};
    for (int32_t index = 0; index < 3; ++index) {
        const TJumpDefinition* d = FindJumpDefinition(index);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_Name, names[index]);
        EXPECT_GT(d->m_BasicConstructionCost, 0.0);
        EXPECT_GT(d->m_CostPerPiece, 0.0);
        EXPECT_GT(d->m_WearPerTick, 0.0f);
        EXPECT_NE(d->m_Description, "DESCRIPTION UNKNOWN");
        // A mesh name must be present exactly for the slots that get loaded: a missing name and a
        // superfluous one both fail.
        for (int32_t slot = 0; slot < JUMP_MESH_COUNT; ++slot)
            EXPECT_EQ(d->m_MeshNames[static_cast<size_t>(slot)].empty(), !IsLoadedJumpMesh(slot))
                << index << " " << JUMP_MESH_KEYS[slot];
    }
    // The list outlives the test, so it is emptied here.
    ClearJumpDefinitions();
}

class JumpPieceTest : public ::testing::Test
{
protected:
    JumpPieceTest() : m_Resort(20) {}
    CTestResort m_Resort;
    TJumpDefinition m_Definition;
};

TEST_F(JumpPieceTest, RecordRoundTripsKindFrameAndCellAndUnknownKindsAreTiles)
{
    CResortModel& layer = m_Resort.Layer();
    CSkiJumpElement piece;
    piece.m_Definition = &m_Definition;
    // A ramp, because unknown kinds fall back to a tile and a lost kind would then go unnoticed.
    piece.SetKind(JUMP_PIECE_RAMP);
    piece.m_Frame = 6;
    piece.m_Position = {1012.0f, 1034.0f, 7.5f};
    piece.m_Direction = {0.0f, -1.0f, 0.0f};
    piece.m_Cell = layer.GetCellAt(3, 4);
    CByteWriter writer;
    EXPECT_FALSE(piece.Write(writer, &layer)); // the owner reads no answer
    // 40 bytes: the first 32 come before the kind, which takes bytes 32 to 35, and the cell takes
    // the last four.
    ASSERT_EQ(writer.Bytes().size(), 4u + 4 + 12 + 12 + 4 + 4);
    EXPECT_EQ(writer.Bytes()[32], JUMP_PIECE_RAMP);

    CSkiJumpElement copy;
    copy.m_Definition = &m_Definition;
    CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(copy.Read(reader, &layer));
    EXPECT_EQ(copy.KindCode(), JUMP_PIECE_RAMP);
    EXPECT_EQ(copy.m_Frame, 6);
    EXPECT_EQ(copy.m_Cell, piece.m_Cell);
    EXPECT_FALSE(copy.m_Cell->ContainsElement(&copy)); // the owner registers its pieces
    EXPECT_FLOAT_EQ(copy.m_Position.y, 1034.0f);

    // The raw kind number patched into the record, and the kind the piece must report after
    // reading it.
    struct Case
    {
        int32_t code;
        int32_t kind;
    };
    for (const Case c :
         {Case{0, JUMP_PIECE_END}, Case{3, JUMP_PIECE_START}, Case{7, JUMP_PIECE_TILE}, Case{-1, JUMP_PIECE_TILE}}) {
        std::vector<uint8_t> bytes = writer.Bytes();
        bytes[32] = static_cast<uint8_t>(c.code);
        // The kind is a little-endian 32-bit number, so -1 needs 0xFF in all four bytes, while 0,
        // 3 and 7 need zeros above the lowest.
        bytes[33] = bytes[34] = bytes[35] = c.code < 0 ? 0xFF : 0;
        CSkiJumpElement other;
        other.m_Definition = &m_Definition;
        CByteReader r(bytes.data(), bytes.size());
        ASSERT_TRUE(other.Read(r, &layer));
        EXPECT_EQ(other.KindCode(), c.kind) << c.code;
    }
    // A cell off the grid leaves the piece without a cell; a short or unknown record is refused.
    std::vector<uint8_t> far = writer.Bytes();
    // The highest byte of the cell field, which puts the cell far outside the small test resort.
    far[39] = 0x40;
    CSkiJumpElement off;
    CByteReader r(far.data(), far.size());
    ASSERT_TRUE(off.Read(r, &layer));
    EXPECT_EQ(off.m_Cell, nullptr);
    // Tries each length from 0 to 39; the full 40 bytes are left out because they read
    // successfully.
    for (size_t size = 0; size < writer.Bytes().size(); ++size) {
        CSkiJumpElement cut;
        CByteReader rc(writer.Bytes().data(), size);
        EXPECT_FALSE(cut.Read(rc, &layer)) << size;
    }
    std::vector<uint8_t> v2 = writer.Bytes();
    // Only the leading byte changes, so the refusal comes from the record's head and not from its
    // length or contents.
    v2[0] = 2;
    CSkiJumpElement unknown;
    CByteReader rv(v2.data(), v2.size());
    EXPECT_FALSE(unknown.Read(rv, &layer));
}

TEST_F(JumpPieceTest, PieceIsDrawnOnceUntilItsOwnerClearsTheFlag)
{
    CSkiJumpElement piece;
    // The first call sets the drawn flag and answers true; the next finds it set and answers
    // false.
    EXPECT_TRUE(piece.DrawOverlay(nullptr, nullptr, 0));
    EXPECT_FALSE(piece.DrawOverlay(nullptr, nullptr, 0));
    piece.m_Drawn = false;
    EXPECT_TRUE(piece.DrawOverlay(nullptr, nullptr, 0));
}

} // namespace
