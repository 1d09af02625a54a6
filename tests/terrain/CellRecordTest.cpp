// The 37-byte cell record: layout, round trip and the broken records that must fail.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "terrain/QuadBucket.h"
#include "tests/world/BareLayer.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Tests the binary cell record from both sides: CQuadBucket::Write fills a CByteWriter, and
// CQuadBucket::Read takes the bytes back through a CByteReader. Each test builds fresh flat grids,
// so expected values come from the test's own setup or from the bytes it read. Records made by
// hand go through a builder that checks nothing, which lets it encode values that Read has to
// refuse. The last test damages a whole written grid at random and checks that whatever Read
// accepts is still in range. Members initialise in declaration order here: the layer needs the
// world, and the reference needs the layer.
struct TGrid
{
    CSkiWorld world{nullptr, nullptr};
    CBareLayer bare{world};
    CResortModel& layer = bare.Model();
    TGrid() { bare.BuildGrid(5, 5, std::vector<double>(25, 0.0)); }
};

// Writes the fields in file order without any range check: eight 4-byte values (offsets 0 to 28),
// the tree kind as one byte at 32 and the flags at 33, so 8 * 4 + 1 + 4 = 37 bytes.
std::vector<uint8_t> Record(int32_t version, int32_t reserved, int32_t path, float wear, int32_t variant, float tx,
                            float ty, float tz, int8_t tree, uint32_t flags)
{
    CByteWriter w;
    w.WriteI32(version);
    w.WriteI32(reserved);
    w.WriteI32(path);
    w.WriteF32(wear);
    w.WriteI32(variant);
    w.WriteF32(tx);
    w.WriteF32(ty);
    w.WriteF32(tz);
    w.WriteI8(tree);
    w.WriteU32(flags);
    return w.Bytes();
}

TEST(CellRecord, WritesThirtySevenBytesAtTheFixedOffsets)
{
    TGrid grid;
    CQuadBucket& cell = grid.layer.Cells()[6];
    cell.m_Reserved = 0x01020304;
    cell.SetPathType(2);
    cell.m_SnowWear = 12.5f;
    cell.m_BaseVariant = 1;
    cell.SetTreeKind(14);
    cell.m_TreePosition = TVector3(1011.0f, 1012.0f, 1003.0f);
    CByteWriter w;
    ASSERT_TRUE(cell.Write(w));
    const std::vector<uint8_t>& b = w.Bytes();
    ASSERT_EQ(b.size(), CELL_RECORD_BYTES);
    // Copies the bytes out because the flags start at offset 33, which is not aligned for a 4-byte
    // read through a pointer.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    EXPECT_EQ(i32(0), 1);
    EXPECT_EQ(i32(4), 0x01020304);
    // The memcpy above follows the host's byte order, so this single byte is what pins the order
    // in the record itself.
    EXPECT_EQ(b[4], 0x04); // little-endian
    EXPECT_EQ(i32(8), 2);
    EXPECT_FLOAT_EQ(f32(12), 12.5f);
    EXPECT_EQ(i32(16), 1);
    EXPECT_FLOAT_EQ(f32(20), 1011.0f);
    EXPECT_FLOAT_EQ(f32(24), 1012.0f);
    EXPECT_FLOAT_EQ(f32(28), 1003.0f);
    EXPECT_EQ(static_cast<int8_t>(b[32]), 14);
    // The setters may change flags too, so the expected value is taken from the cell and not from
    // a constant.
    EXPECT_EQ(static_cast<uint32_t>(i32(33)), cell.m_Flags);
}

TEST(CellRecord, RoundTripsEveryCellOfAGrid)
{
    TGrid source;
    source.layer.Cells()[3].SetTreeKind(9);
    source.layer.Cells()[7].AddMoguls();
    source.layer.Cells()[8].SetFlags(CF_LITTER);
    source.layer.Cells()[10].m_SnowWear = 44.0f;
    source.layer.Cells()[10].UpdateWearTexture();
    source.layer.Cells()[12].SetPathType(0);
    CByteWriter w;
    for (const CQuadBucket& cell : source.layer.Cells())
        cell.Write(w);
    EXPECT_EQ(w.Size(), source.layer.Cells().size() * CELL_RECORD_BYTES);

    // A second, untouched grid: the edits made to the source can only show up here by way of the
    // bytes.
    TGrid target;
    CByteReader r(w.Bytes());
    for (CQuadBucket& cell : target.layer.Cells()) {
        ASSERT_TRUE(cell.Read(r));
    }
    EXPECT_EQ(r.Remaining(), 0u);
    for (size_t i = 0; i < source.layer.Cells().size(); ++i) {
        const CQuadBucket& a = source.layer.Cells()[i];
        const CQuadBucket& b = target.layer.Cells()[i];
        EXPECT_EQ(a.m_Flags, b.m_Flags) << i;
        EXPECT_EQ(a.m_TreeKind, b.m_TreeKind) << i;
        EXPECT_EQ(a.m_PathType, b.m_PathType) << i;
        EXPECT_EQ(a.m_BaseVariant, b.m_BaseVariant) << i;
        EXPECT_FLOAT_EQ(a.m_SnowWear, b.m_SnowWear) << i;
        EXPECT_EQ(a.m_TreePosition, b.m_TreePosition) << i;
    }
    // The littered cell joined the special-cell list when it was read.
    const auto& special = GetSpecialCells();
    EXPECT_NE(std::find(special.begin(), special.end(), &target.layer.Cells()[8]), special.end());
    // The list holds addresses of cells, not copies, and is not reached through either grid. The
    // flag is cleared while both grids still exist.
    source.layer.Cells()[8].ClearFlags(CF_LITTER);
    target.layer.Cells()[8].ClearFlags(CF_LITTER);
}

TEST(CellRecord, BrokenRecordsFailAndReachTheLoader)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Tells at which stage Read gave up. A wrong version stops it after the first 4 bytes,
        // while a bad field value is refused only once all 37 are consumed.
        size_t consumed; // bytes the reader stands after
    };
    std::vector<uint8_t> shortRecord = Record(1, 0, -1, 0, 0, 0, 0, 0, 0, CF_NEW_CELL);
    // Cuts the record right after the variant. The version passes, but only 16 of the remaining 33
    // bytes are there, and the reader is expected to stay at 4 and not move on field by field to
    // 20.
    shortRecord.resize(20);
    const TCase cases[] = {
        {"version 2", Record(2, 0, -1, 0, 0, 0, 0, 0, 0, CF_NEW_CELL), 4},
        {"version 0", Record(0, 0, -1, 0, 0, 0, 0, 0, 0, CF_NEW_CELL), 4},
        {"version -1", Record(-1, 0, -1, 0, 0, 0, 0, 0, 0, CF_NEW_CELL), 4},
        {"tree kind 31", Record(1, 0, -1, 0, 0, 0, 0, 0, 31, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"tree kind -1", Record(1, 0, -1, 0, 0, 0, 0, 0, -1, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"path type 4", Record(1, 0, 4, 0, 0, 0, 0, 0, 0, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"path type -2", Record(1, 0, -2, 0, 0, 0, 0, 0, 0, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"variant 3", Record(1, 0, -1, 0, 3, 0, 0, 0, 0, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"variant -1", Record(1, 0, -1, 0, -1, 0, 0, 0, 0, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"wear NaN", Record(1, 0, -1, nan, 0, 0, 0, 0, 0, CF_NEW_CELL), CELL_RECORD_BYTES},
        {"short", shortRecord, 4},
        {"empty", {}, 0},
    };
    for (const TCase& c : cases) {
        TGrid grid;
        CQuadBucket& cell = grid.layer.Cells()[5];
        const uint32_t flagsBefore = cell.m_Flags;
        CByteReader r(c.bytes);
        EXPECT_FALSE(cell.Read(r)) << c.what;
        // Values out of range must also put the reader into its failed state, even though no bytes
        // were lacking.
        EXPECT_FALSE(r.IsOk()) << c.what;
        EXPECT_EQ(r.Tell(), c.consumed) << c.what;
        // A refused record must leave the cell's flags as they were.
        EXPECT_EQ(cell.m_Flags, flagsBefore) << c.what;
    }
}

TEST(CellRecord, AValidRecordWithAllTablesAtTheirEdgesIsRead)
{
    TGrid grid;
    CQuadBucket& cell = grid.layer.Cells()[5];
    // The last accepted values on each side: kinds 0 and 30, paths -1 and 3, with variant 2 as the
    // upper end. One step further (31, -1, 4, -2, 3) is what the broken records use. The same cell
    // is read four times, so each read must overwrite the one before.
    for (int8_t kind : {int8_t(0), int8_t(30)})
        for (int32_t path : {-1, 3}) {
            const std::vector<uint8_t> bytes = Record(1, 5, path, 7.0f, 2, 1.0f, 2.0f, 3.0f, kind, CF_NEW_CELL);
            CByteReader r(bytes);
            EXPECT_TRUE(cell.Read(r));
            EXPECT_EQ(cell.m_TreeKind, kind);
            EXPECT_EQ(cell.m_PathType, path);
            EXPECT_EQ(cell.m_Reserved, 5);
        }
}

} // namespace

namespace {

TEST(CellRecord, DamagedRecordsEitherFailOrStayInsideTheTables)
{
    TGrid grid;
    CByteWriter w;
    for (const CQuadBucket& cell : grid.layer.Cells())
        cell.Write(w);
    const std::vector<uint8_t> good = w.Bytes();
    // A fixed seed makes a failing round repeatable.
    GameSeedRand(4242);
    for (int32_t round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        // One to six bytes are overwritten. Positions may repeat and a new value may equal the old
        // one, so a round can also leave the data intact.
        const int32_t flips = 1 + GameRand() % 6;
        for (int32_t i = 0; i < flips; ++i)
            bytes[static_cast<size_t>(GameRand()) % bytes.size()] = static_cast<uint8_t>(GameRand());
        // Drops 0 to 39 bytes. 37 or more removes the whole last record, and 38 or 39 also cuts
        // into the one before it.
        bytes.resize(bytes.size() - static_cast<size_t>(GameRand() % 40));
        TGrid target;
        CByteReader r(bytes);
        size_t read = 0;
        for (CQuadBucket& cell : target.layer.Cells()) {
            if (!cell.Read(r))
                break;
            ++read;
            ASSERT_GE(cell.m_TreeKind, 0);
            ASSERT_LE(cell.m_TreeKind, MAX_TREE_KIND);
            ASSERT_GE(cell.m_PathType, -1);
            ASSERT_LE(cell.m_PathType, MAX_PATH_TYPE);
            ASSERT_GE(cell.m_BaseVariant, 0);
            ASSERT_LT(cell.m_BaseVariant, BASE_VARIANTS);
            // Written as one condition because NaN fails both comparisons, so a NaN wear that got
            // through would be caught.
            ASSERT_TRUE(cell.m_SnowWear >= 0.0f && cell.m_SnowWear <= MAX_SNOW_WEAR);
        }
        // A failure is latched for the loader; a complete read consumed exactly the records.
        if (read < target.layer.Cells().size())
            EXPECT_FALSE(r.IsOk());
        else
            EXPECT_EQ(r.Tell(), read * CELL_RECORD_BYTES);
        // Runs over the cells after a failed read as well, before the grid goes out of scope at
        // the end of the round.
        for (CQuadBucket& cell : target.layer.Cells())
            cell.ClearFlags(CF_DIRTY_SNOW);
    }
}

} // namespace
