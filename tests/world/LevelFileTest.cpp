// Level files: the layout, the stored view values, low ground, the play layer's entrance, the editor's file and
// a table of broken files that must leave the layer as it was.
#include "world/LevelFile.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"
#include "world/CorvaneElement.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies four bytes out in the machine's own byte order, so the offset needs no alignment. Nothing
// checks the range: at + 4 must not pass the end of the vector, so a test should check the size
// before it looks at fixed offsets.
int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites bytes in place and never grows the vector, so the four bytes at the offset must
// already exist. Tests use it to change one field of a valid file and leave everything after it
// where it was.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
double F64At(const std::vector<uint8_t>& b, size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// A small sloping map with distinct heights, so that a transposed or shifted grid shows.
std::vector<double> Slope(int32_t size)
{
    // A step in column adds 3.0 and a step in row only 0.5, so swapped axes give a visibly wrong
    // value: vertex (1, 0) is 23.0 while vertex (0, 1) is 20.5.
    return MakeHeights(size, [](int32_t c, int32_t r) { return 20.0 + c * 3.0 + r * 0.5; });
}

// Writes the layer to memory and returns the whole file image. The check is an EXPECT because an
// ASSERT returns without a value, which gtest allows only in void functions. A failed write is
// therefore reported, and the test goes on with whatever bytes were written.
std::vector<uint8_t> LevelBytes(CSkiLogicLayer& layer)
{
    CByteWriter w;
    EXPECT_TRUE(CLevelFile::Write(layer, w));
    return w.Bytes();
}

// A version-1 file from a version-2 one: no world parameters.
std::vector<uint8_t> AsVersion1(std::vector<uint8_t> bytes)
{
    // The parameters sit straight after the 12-byte header, so bytes 12 to 43 go and all later
    // fields move 32 bytes towards the start.
    bytes.erase(bytes.begin() + FILE_HEADER_BYTES, bytes.begin() + FILE_HEADER_BYTES + WORLD_PARAMS_BYTES);
    // The version field must change together with the removal, because the reader chooses by
    // version whether to expect the parameters.
    PutI32(bytes, 4, 1);
    return bytes;
}

// Reads from the first byte with a fresh reader. The defaults are the editor's case, with files up
// to LEVEL_FILE_VERSION and no entrance created; a test of the play layer's limits passes both
// arguments.
bool ReadInto(CSkiLogicLayer& layer, const std::vector<uint8_t>& bytes, int32_t maxVersion = LEVEL_FILE_VERSION,
              bool entrance = false)
{
    CByteReader r(bytes);
    return CLevelFile::Read(layer, r, maxVersion, entrance);
}

// Checks the written file against literal offsets instead of reading it back, so a change of
// layout made in both the writer and the reader still fails here.
TEST(LevelFile, HeaderWorldParametersAndOffsets)
{
    CTestResort resort(5, nullptr);
    CSkiLogicLayer& L = resort.PlayLayer();
    ASSERT_TRUE(L.SetHeightGrid(5, 5, Slope(5)));
    L.BuildTerrain(false);
    L.SetEditLock(1);
    L.SetPowerReach(7);
    L.SetStartingMoney(1234);
    L.SetArrivalFactor(2.5f);
    const std::vector<uint8_t> b = LevelBytes(L);
    // For 5 x 5 vertices there are 25 heights of 8 bytes and 4 x 4 = 16 cell records. The size
    // must be right before the fixed offsets below are read.
    ASSERT_EQ(b.size(), LEVEL_HEIGHTS_OFFSET + 25 * 8 + 16 * CELL_RECORD_BYTES);
    EXPECT_EQ(std::memcmp(b.data(), "ski\0", 4), 0);
    EXPECT_EQ(I32At(b, 4), 2);
    EXPECT_EQ(I32At(b, 8), 2);
    EXPECT_EQ(b[12], 1);           // edit lock
    EXPECT_EQ(I32At(b, 24), 45);   // the carried value of a new layer
    EXPECT_EQ(I32At(b, 36), 7);    // power reach
    EXPECT_EQ(I32At(b, 40), 1234); // starting-money base
    // Cells lie between vertices, so each side has one fewer: 5 vertices give 4 cells.
    EXPECT_EQ(I32At(b, 44), 4);    // cell columns
    EXPECT_EQ(I32At(b, 48), 4);    // cell rows
    EXPECT_EQ(I32At(b, 72), 90);   // zoom table
    EXPECT_EQ(I32At(b, 80), 1100);
    EXPECT_EQ(I32At(b, 104), 5); // A
    EXPECT_EQ(I32At(b, 108), 5); // B
    // Array a, element b is the vertex at column a, row b.
    EXPECT_DOUBLE_EQ(F64At(b, 112), 20.0);
    EXPECT_DOUBLE_EQ(F64At(b, 112 + 8), 20.5);     // column 0, row 1
    // The index of a height is column * 5 + row, so column 1 starts five doubles in, at byte 152.
    // A file stored row by row would show 20.5 here.
    EXPECT_DOUBLE_EQ(F64At(b, 112 + 5 * 8), 23.0); // column 1, row 0
    // The cell records begin directly after the 25 heights, at byte 312, and each opens with its
    // own version number.
    EXPECT_EQ(I32At(b, 112 + 25 * 8), CELL_RECORD_VERSION);
}

TEST(LevelFile, RoundTripRebuildsTheMapAndKeepsTheCells)
{
    CTestResort from(9, nullptr);
    CSkiLogicLayer& A = from.PlayLayer();
    ASSERT_TRUE(A.SetHeightGrid(9, 9, Slope(9)));
    A.BuildTerrain(false);
    A.Cells()[10].SetTreeKind(3);
    A.Cells()[11].SetPathType(2);
    A.Cells()[12].SetFlags(CF_SKI_RUN | CF_MOGULS);
    A.Cells()[13].SetWearLevel(2);
    A.SetPowerReach(9);
    const std::vector<uint8_t> bytes = LevelBytes(A);

    // The target starts at another size, 16 cells a side, so the read has to replace the grid and
    // can't pass by leaving the old one.
    CTestResort to(17, nullptr);
    CSkiLogicLayer& B = to.PlayLayer();
    ASSERT_TRUE(ReadInto(B, bytes));
    EXPECT_EQ(B.GetColumns(), 8);
    EXPECT_EQ(B.GetRows(), 8);
    EXPECT_EQ(B.GetWorldParams().m_PowerReach, 9);
    for (int32_t c = 0; c < 9; ++c)
        for (int32_t r = 0; r < 9; ++r) {
            ASSERT_DOUBLE_EQ(B.Height(c, r), 20.0 + c * 3.0 + r * 0.5);
            // The vertex's z is the stored height plus 1000 here: height 20.0 gives 1020.0.
            ASSERT_FLOAT_EQ(B.GetVertex(c, r).m_Position.z, static_cast<float>(1020.0 + c * 3.0 + r * 0.5));
        }
    // Compares by index over the target's cells. The column and row checks above have shown 8 x 8,
    // so the same index exists in both layers.
    for (size_t i = 0; i < B.Cells().size(); ++i) {
        ASSERT_EQ(B.Cells()[i].m_Flags, A.Cells()[i].m_Flags) << i;
        ASSERT_EQ(B.Cells()[i].m_TreeKind, A.Cells()[i].m_TreeKind);
        ASSERT_EQ(B.Cells()[i].m_PathType, A.Cells()[i].m_PathType);
        ASSERT_EQ(B.Cells()[i].m_BaseVariant, A.Cells()[i].m_BaseVariant);
        ASSERT_FLOAT_EQ(B.Cells()[i].m_SnowWear, A.Cells()[i].m_SnowWear);
    }
    EXPECT_NE(B.GetQuadTreeRoot(), nullptr);
    // Writing the loaded layer again must give the same bytes, which also covers stored fields
    // that have no check of their own above.
    EXPECT_EQ(LevelBytes(B), bytes);
}

TEST(LevelFile, Version1KeepsTheWorldParametersAndReadsThirtyTwoBytesEarlier)
{
    CTestResort from(5, nullptr);
    ASSERT_TRUE(from.PlayLayer().SetHeightGrid(5, 5, Slope(5)));
    from.PlayLayer().BuildTerrain(false);
    from.PlayLayer().SetPowerReach(11);
    const std::vector<uint8_t> v1 = AsVersion1(LevelBytes(from.PlayLayer()));
    // The heights start at 112 - 32 = 80 in version 1. Eight bytes further is column 0, row 1,
    // which is 20.5.
    EXPECT_DOUBLE_EQ(F64At(v1, LEVEL_HEIGHTS_OFFSET - 32 + 8), 20.5);

    CTestResort to(9, nullptr);
    CSkiLogicLayer& L = to.PlayLayer();
    // These two values belong to the target layer. The version-1 file has no parameters, so the
    // read must leave both alone: power reach stays 3, not the 11 set on the source.
    L.SetPowerReach(3);
    L.SetArrivalFactor(0.25f);
    ASSERT_TRUE(ReadInto(L, v1));
    EXPECT_EQ(L.GetWorldParams().m_PowerReach, 3);
    EXPECT_FLOAT_EQ(L.GetWorldParams().m_ArrivalFactor, 0.25f);
    EXPECT_EQ(L.GetColumns(), 4);
    EXPECT_DOUBLE_EQ(L.Height(1, 0), 23.0);
}

// Takes the two halves of a load separately: Parse fills plain records without touching a layer,
// and ReadCellRecords then puts the cells into a terrain of the same size.
TEST(LevelFile, TheParseGivesTheRecordsAndTheCellsGoIntoABuiltTerrain)
{
    CTestResort from(9, nullptr);
    CSkiLogicLayer& A = from.PlayLayer();
    ASSERT_TRUE(A.SetHeightGrid(9, 9, Slope(9)));
    A.BuildTerrain(false);
    A.Cells()[20].SetTreeKind(2);
    A.Cells()[21].SetPathType(1);
    A.SetPowerReach(13);
    const std::vector<uint8_t> bytes = LevelBytes(A);

    CByteReader r(bytes);
    TLevelRecords level;
    ASSERT_TRUE(CLevelFile::Parse(r, LEVEL_FILE_VERSION, level));
    EXPECT_EQ(level.header.version, LEVEL_FILE_VERSION);
    EXPECT_EQ(level.header.kind, FILE_KIND_LEVEL);
    EXPECT_EQ(level.params.m_PowerReach, 13);
    EXPECT_EQ(level.body.vertexColumns, 9);
    EXPECT_EQ(level.body.vertexRows, 9);
    ASSERT_EQ(level.body.heights.size(), 81u);
    EXPECT_DOUBLE_EQ(level.body.heights[1], 20.5); // column 0, row 1
    EXPECT_DOUBLE_EQ(level.body.heights[9], 23.0); // column 1, row 0
    EXPECT_EQ(level.body.cellCount, 64u);
    EXPECT_EQ(level.body.cellRecordsOffset, bytes.size() - 64 * CELL_RECORD_BYTES);
    // Parse goes over the cell records too, so the reader stands at the end of the file
    // afterwards.
    EXPECT_EQ(r.Tell(), bytes.size());

    // The cell records into another terrain of the size, built already.
    CTestResort to(9, nullptr);
    CSkiLogicLayer& B = to.PlayLayer();
    // The same reader is passed on although it stands at the end; the cells are found through the
    // offset that Parse kept in the body, so the bytes behind the reader must still be alive.
    CLevelFile::ReadCellRecords(B, level.body, r);
    EXPECT_EQ(B.Cells()[20].m_TreeKind, 2);
    EXPECT_EQ(B.Cells()[21].m_PathType, 1);
    for (size_t i = 0; i < B.Cells().size(); ++i)
        ASSERT_EQ(B.Cells()[i].m_Flags, A.Cells()[i].m_Flags) << i;

    // Version 1 leaves the parameters it was given; a file cut inside the cells fails.
    const std::vector<uint8_t> v1 = AsVersion1(bytes);
    CByteReader r1(v1);
    TLevelRecords older;
    // Set before the call because a version-1 parse doesn't write the parameters; the caller's
    // value is what remains.
    older.params.m_PowerReach = 2;
    ASSERT_TRUE(CLevelFile::Parse(r1, LEVEL_FILE_VERSION, older));
    EXPECT_EQ(older.params.m_PowerReach, 2);
    EXPECT_EQ(older.body.heights, level.body.heights);
    // One missing byte falls in the last cell record. Parse must notice it, so that a short file
    // is refused before a layer is changed.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    CByteReader rc(cut);
    TLevelRecords broken;
    CDebugCapture log;
    EXPECT_FALSE(CLevelFile::Parse(rc, LEVEL_FILE_VERSION, broken));
    EXPECT_EQ(log.Count("the file ends inside the cell records"), 1);
}

// Of the four stored zoom values only the last takes effect. The file holds 10, 20, 30 and 40, and
// the loaded table is 90, 300, 1100 and 40. The stored index is clamped to 0 to 2, so 5 becomes 2
// and -3 becomes 0.
TEST(LevelFile, StoredZoomTableAndIndex)
{
    CTestResort from(5, nullptr);
    std::vector<uint8_t> b = LevelBytes(from.PlayLayer());
    for (int i = 0; i < 4; ++i)
        PutI32(b, 72 + 4 * i, 10 * (i + 1));
    const struct
    {
        int32_t stored, expected;
    } cases[] = {{5, 2}, {2, 2}, {0, 0}, {1, 1}, {-3, 0}};
    for (const auto& c : cases) {
        PutI32(b, 88, c.stored);
        CTestResort to(5, nullptr);
        ASSERT_TRUE(ReadInto(to.PlayLayer(), b));
        const float* zoom = to.World().m_ZoomTable;
        EXPECT_FLOAT_EQ(zoom[0], 90.0f);
        EXPECT_FLOAT_EQ(zoom[1], 300.0f);
        EXPECT_FLOAT_EQ(zoom[2], 1100.0f);
        EXPECT_FLOAT_EQ(zoom[3], 40.0f);
        EXPECT_EQ(to.World().m_ZoomIndex, c.expected) << c.stored;
    }
}

// The flag must come from the heights, since the records of the flat source carry none. The limit
// is strict: 9.99 marks the cell and 10.0 doesn't.
TEST(LevelFile, LowGroundBelowTenAfterTheRecords)
{
    CTestResort from(5, nullptr); // flat at 50: no low ground in the records
    std::vector<uint8_t> b = LevelBytes(from.PlayLayer());
    const struct
    {
        int32_t column, row;
        double height;
        bool low;
    } cases[] = {{2, 2, 9.99, true}, {2, 2, 10.0, false}, {4, 4, 9.99, true}, {0, 0, -5.0, true}};
    for (const auto& c : cases) {
        std::vector<uint8_t> m = b;
        // Replaces a single height in the file. Vertex (2, 2) has index 2 * 5 + 2 = 12, so its
        // bytes start 96 after the first height.
        std::memcpy(m.data() + LEVEL_HEIGHTS_OFFSET + (c.column * 5 + c.row) * 8, &c.height, 8);
        CTestResort to(5, nullptr);
        ASSERT_TRUE(ReadInto(to.PlayLayer(), m));
        // The vertex's own cell, clamped into the grid (the far corner vertex marks the last cell).
        const CQuadBucket* cell = to.PlayLayer().GetCellAt(c.column, c.row);
        EXPECT_EQ((cell->m_Flags & CF_LOW_GROUND) != 0, c.low) << c.height;
        int32_t lowCells = 0;
        for (const CQuadBucket& other : to.PlayLayer().Cells())
            lowCells += (other.m_Flags & CF_LOW_GROUND) ? 1 : 0;
        // An inner vertex touches four cells, but only one may be marked; the count catches a flag
        // spread to the neighbours.
        EXPECT_EQ(lowCells, c.low ? 1 : 0);
    }
}

TEST(LevelFile, SixtyFiveHeightsGiveSixtyFourCellsSquared)
{
    CTestResort from(65, nullptr);
    const std::vector<uint8_t> b = LevelBytes(from.PlayLayer());
    // 65 x 65 = 4225 heights, and 64 x 64 = 4096 cell records.
    EXPECT_EQ(b.size(), LEVEL_HEIGHTS_OFFSET + 65 * 65 * 8 + 4096 * CELL_RECORD_BYTES);
    CTestResort to(9, nullptr);
    ASSERT_TRUE(ReadInto(to.PlayLayer(), b));
    EXPECT_EQ(to.PlayLayer().GetColumns(), 64);
    EXPECT_EQ(to.PlayLayer().GetRows(), 64);
    EXPECT_EQ(to.PlayLayer().Cells().size(), 4096u);
    EXPECT_EQ(to.PlayLayer().Vertices().size(), 65u * 65u);
}

TEST(LevelFile, ThePlayLayerCreatesTheNamedEntranceAndReadsVersionsUpToFour)
{
    // Level paths are relative to the current directory, so this object has to live for as long as
    // the test uses files.
    CScratchCurrentDir folder("lev");
    CTestResort from(9, nullptr);
    ASSERT_TRUE(CLevelFile::WriteLevelFile(from.PlayLayer(), "Valley"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("data/levels/Valley.lev", bytes));
    for (int32_t version : {2, 3, 4}) {
        std::vector<uint8_t> b = bytes;
        // Only the version number changes; the body stays that of version 2, so the play layer
        // must read versions 3 and 4 with the same layout.
        PutI32(b, 4, version);
        ASSERT_TRUE(WriteFileAtomic("data/levels/V.lev", b.data(), b.size()));
        CTestResort to(5, nullptr);
        // The path differs from the written one in its separators and in the case of its letters,
        // and it must still find the file.
        ASSERT_TRUE(to.PlayLayer().LoadFile("data\\LEVELS\\v.lev")) << version;
        ASSERT_NE(to.PlayLayer().GetEntrance(), nullptr);
        EXPECT_EQ(to.PlayLayer().GetEntrance()->GetName(), "Reduv Ori Rova");
        EXPECT_EQ(to.PlayLayer().GetEntranceKey(), 0);
        // The entrance must also be reachable by its id, and as the same object, not just through
        // the layer's own pointer.
        EXPECT_EQ(to.PlayLayer().FindElement(to.PlayLayer().GetEntrance()->GetElementId()),
                  to.PlayLayer().GetEntrance());
        EXPECT_EQ(to.PlayLayer().GetColumns(), 8);
        // The editor's reader knows versions 1 and 2 only.
        CTestResort editor(5, nullptr);
        EXPECT_EQ(CLevelFile::ReadLevelFile(editor.PlayLayer(), "data/levels/V.lev"), version == 2);
    }
}

TEST(LevelFile, TheEditorsFileNamesAndFolder)
{
    CScratchCurrentDir folder("lev");
    CTestResort resort(5, nullptr);
    CDebugCapture log;
    // Empty names, separators of both kinds and parent steps are refused, so a level name can't
    // lead out of the levels folder.
    for (const char* bad : {"", "../up", "a/b", "a\\b", ".."})
        EXPECT_FALSE(CLevelFile::WriteLevelFile(resort.PlayLayer(), bad)) << bad;
    // Has to be checked before the valid write below, which creates the folder: a refused name
    // must leave nothing on disk.
    EXPECT_FALSE(DirectoryExists("data"));
    EXPECT_TRUE(CLevelFile::WriteLevelFile(resort.PlayLayer(), "Ok Name"));
    EXPECT_TRUE(FileExists("data/levels/Ok Name.lev"));
    CTestResort other(9, nullptr);
    EXPECT_TRUE(CLevelFile::ReadLevelFile(other.PlayLayer(), "data/levels/Ok Name.lev"));
    EXPECT_EQ(other.PlayLayer().GetColumns(), 4);
    EXPECT_FALSE(CLevelFile::ReadLevelFile(other.PlayLayer(), "data/levels/Missing.lev"));
    EXPECT_EQ(log.Count("Error Loading File: 'data/levels/Missing.lev' - Check Path and File Exists!\n"), 1);
}

// A level of a size x size grid with every height and every cell record present, whatever the size.
std::vector<uint8_t> CompleteLevel(int32_t size)
{
    CTestResort from(5, nullptr);
    const std::vector<uint8_t> small = LevelBytes(from.PlayLayer());
    CByteWriter w;
    // Copies everything before the two vertex counts, which are the last 8 bytes ahead of the
    // heights, and then writes the new counts in their place.
    w.WriteBytes(small.data(), LEVEL_HEIGHTS_OFFSET - 8);
    w.WriteI32(size);
    w.WriteI32(size);
    for (int32_t i = 0; i < size * size; ++i)
        w.WriteF64(50.0 + (i % 7));
    const uint8_t* cell = small.data() + small.size() - CELL_RECORD_BYTES;
    for (int32_t i = 0; i < (size - 1) * (size - 1); ++i)
        w.WriteBytes(cell, CELL_RECORD_BYTES);
    std::vector<uint8_t> b = w.Bytes();
    // The copied header still says 4 x 4 cells, so both counts are patched to agree with the new
    // grid.
    PutI32(b, 44, size - 1); // the cell columns and rows
    PutI32(b, 48, size - 1);
    return b;
}

// The grid cap with files that hold all their bytes: 256 vertices a side is the largest map, 257 is refused for
// its size alone (nothing else in the file is wrong).
TEST(LevelFile, TheGridCapHoldsForACompleteFile)
{
    const struct
    {
        int32_t size;
        bool accepted;
    } cases[] = {{MAX_GRID_VERTICES, true}, {MAX_GRID_VERTICES + 1, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = CompleteLevel(c.size);
        ASSERT_EQ(b.size(), LEVEL_HEIGHTS_OFFSET + size_t(c.size) * c.size * 8 +
                                size_t(c.size - 1) * (c.size - 1) * CELL_RECORD_BYTES);
        CByteReader r(b);
        TLevelRecords level;
        CDebugCapture log;
        EXPECT_EQ(CLevelFile::Parse(r, LEVEL_FILE_VERSION, level), c.accepted) << c.size;
        // The log must equal this one line exactly. A second complaint, or a different one, would
        // mean that the size wasn't the sole reason for the refusal.
        const std::string refusal = "CLevelFile::ReadTerrainBody: unusable height grid " + std::to_string(c.size) +
                                    " x " + std::to_string(c.size) + "\n";
        EXPECT_EQ(log.Text(), c.accepted ? "" : refusal) << c.size;
        if (c.accepted) {
            EXPECT_EQ(r.Tell(), b.size());
        }
    }
    // The play layer refuses the file the same way and keeps its map.
    CTestResort to(9, nullptr);
    CDebugCapture log;
    // Uses the play layer's version limit and asks for an entrance, so the null check below shows
    // that a refused file doesn't create one.
    EXPECT_FALSE(ReadInto(to.PlayLayer(), CompleteLevel(MAX_GRID_VERTICES + 1), MAX_PLAY_LEVEL_VERSION, true));
    EXPECT_EQ(log.Count("CLevelFile::ReadTerrainBody: unusable height grid 257 x 257\n"), 1);
    EXPECT_EQ(to.PlayLayer().GetColumns(), 8);
    EXPECT_EQ(to.PlayLayer().GetEntrance(), nullptr);
}

// Each broken file must fail and leave the layer's map, parameters and view exactly as they were.
TEST(LevelFile, BrokenFilesFailAndChangeNothing)
{
    CTestResort from(5, nullptr);
    ASSERT_TRUE(from.PlayLayer().SetHeightGrid(5, 5, Slope(5)));
    from.PlayLayer().BuildTerrain(false);
    const std::vector<uint8_t> good = LevelBytes(from.PlayLayer());
    // Start of the cell records in the good file: 112 + 25 * 8 = 312.
    const size_t cells = LEVEL_HEIGHTS_OFFSET + 25 * 8;
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Shortens the file to n bytes. Each n used below is smaller than the good file, so resize
    // never pads it with zeros.
    auto cut = [](size_t n) { return Edit([n](std::vector<uint8_t>& b) { b.resize(n); }); };
    auto i32 = [](size_t at, int32_t v) { return Edit([at, v](std::vector<uint8_t>& b) { PutI32(b, at, v); }); };
    auto f32 = [](size_t at, float v) { return Edit([at, v](std::vector<uint8_t>& b) { PutF32(b, at, v); }); };
    const struct
    {
        const char* what;
        Edit edit;
    } cases[] = {
        {"empty", cut(0)},
        {"inside the header", cut(10)},
        {"after the header", cut(12)},
        {"inside the world parameters", cut(30)},
        {"inside the terrain header", cut(90)},
        {"before the heights", cut(LEVEL_HEIGHTS_OFFSET)},
        {"inside the heights", cut(LEVEL_HEIGHTS_OFFSET + 100)},
        {"before the cells", cut(cells)},
        {"inside a cell record", cut(cells + CELL_RECORD_BYTES * 3 + 20)},
        {"one byte short", cut(good.size() - 1)},
        {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'S'; }},
        {"version 0", i32(4, 0)},
        {"version 3 for the editor", i32(4, 3)},
        {"version -1", i32(4, -1)},
        {"saved-game kind", i32(8, 1)},
        {"unknown kind", i32(8, 3)},
        {"A differs from B", i32(104, 4)},
        {"one vertex",
         [](std::vector<uint8_t>& b) {
             // Both counts agree, so the equality check passes, but one vertex a side leaves no
             // cell between vertices.
             PutI32(b, 104, 1);
             PutI32(b, 108, 1);
         }},
        {"257 vertices",
         [](std::vector<uint8_t>& b) {
             // This file also lacks the bytes for such a grid; the complete file in the grid cap
             // test is what isolates the size limit.
             PutI32(b, 104, 257);
             PutI32(b, 108, 257);
         }},
        {"negative size",
         [](std::vector<uint8_t>& b) {
             PutI32(b, 104, -5);
             PutI32(b, 108, -5);
         }},
        {"huge size",
         [](std::vector<uint8_t>& b) {
             // The product of the two counts is 2^60, whose low 32 bits are zero, so a size worked
             // out in 32 bits would look like an empty grid.
             PutI32(b, 104, 0x40000000);
             PutI32(b, 108, 0x40000000);
         }},
        {"zero cell size", f32(92, 0.0f)},
        {"negative cell size", f32(92, -10.0f)},
        {"NaN cell size", f32(92, std::nanf(""))},
        {"infinite height scale", f32(100, INFINITY)},
        {"NaN arrival factor", f32(32, std::nanf(""))},
        {"NaN height",
         [](std::vector<uint8_t>& b) {
             // Byte 120 is the second height, column 0, row 1.
             const double n = std::nan("");
             std::memcpy(b.data() + 120, &n, 8);
         }},
        // Finite doubles that become infinite floats (vertex positions, then NaN normals).
        {"height 5.7e199",
         [](std::vector<uint8_t>& b) {
             // Valid as a double but far above the largest float, about 3.4e38, so a finiteness
             // test on the double alone would let it through.
             const double h = 5.7e199;
             std::memcpy(b.data() + 120, &h, 8);
         }},
        {"height -1e39",
         [](std::vector<uint8_t>& b) {
             const double h = -1e39;
             std::memcpy(b.data() + 128, &h, 8);
         }},
        {"cell size 3e38", f32(92, 3e38f)},
        // Finite, but the spawn spread and the cell positions convert them to integers.
        {"cell size 1e-30", f32(92, 1e-30f)},
        {"height scale -2e37", f32(100, -2e37f)},
        {"unknown cell record version", i32(cells + CELL_RECORD_BYTES * 5, 2)},
        {"cell path type out of its table", i32(cells + 8, 9)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        c.edit(bad);
        // Each case gets a new target, so a change left by one broken file can't hide or cause a
        // failure in the next. Its 8 x 8 cells also differ from the file's 4 x 4.
        CTestResort to(9, nullptr);
        CSkiLogicLayer& L = to.PlayLayer();
        L.SetPowerReach(6);
        L.Cells()[3].SetTreeKind(2);
        to.World().m_ZoomIndex = 0;
        // The snapshot comes after the changes above, so it holds the target's own power reach and
        // tree; a read that went halfway would alter these bytes.
        const std::vector<uint8_t> before = LevelBytes(L);
        const CQuadBucketNode* root = L.GetQuadTreeRoot();
        CDebugCapture log;
        EXPECT_FALSE(ReadInto(L, bad)) << c.what;
        EXPECT_EQ(LevelBytes(L), before) << c.what;
        EXPECT_EQ(L.GetColumns(), 8) << c.what;
        // The same pointer is expected, because a refused file mustn't rebuild the tree, even into
        // an equal one.
        EXPECT_EQ(L.GetQuadTreeRoot(), root) << c.what;
        EXPECT_FALSE(log.Text().empty()) << c.what; // every refusal is reported
    }
}

} // namespace
