// File references, packed-file members and the whole-file reader with its shared buffer.
#include "core/FileRef.h"
#include "core/ByteWriter.h"
#include "core/PackedFile.h"
#include "core/WholeFile.h"
#include "platform/DebugOutput.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Collects debug output for as long as the object lives. The sink holds this object's address, so
// an instance has to stay where it was built and must not be copied or moved.
class CDebugLines
{
public:
    CDebugLines()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
    }
    ~CDebugLines()
    {
        // The sink is emptied before the members go away; a debug call made later would otherwise
        // append to a destroyed vector.
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    // Compares whole entries, one per sink call, so the wanted text must include its closing
    // newline.
    bool Has(const std::string& line) const { return std::find(m_Lines.begin(), m_Lines.end(), line) != m_Lines.end(); }
    std::vector<std::string> m_Lines;
};

// One directory entry, written to the pack unchecked so that tests can ask for negative or
// oversized values. Offsets count from the start of the file.
struct TMemberSpec
{
    int32_t offset;
    int32_t size;
};

// A pack with the given entries; the member data follows the directory, filled with 'A' + index.
std::string MakePack(const std::vector<TMemberSpec>& entries, size_t dataBytes)
{
    CByteWriter w;
    // The header takes 8 bytes and each entry 68 + 4 + 4 = 76, so data after n entries starts at 8
    // + 76n. The offsets in the tests rely on this.
    w.WriteBytes("PACKHDR!", 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = "member" + std::to_string(i);
        w.WriteFixedString(name, 68);
        w.WriteI32(entries[i].offset);
        w.WriteI32(entries[i].size);
    }
    for (size_t i = 0; i < dataBytes; ++i)
        w.WriteU8(static_cast<uint8_t>('a' + i % 26));
    // Built from a range because the padded names contain zeros, where a string made from a bare
    // pointer would end.
    return std::string(w.Bytes().begin(), w.Bytes().end());
}

} // namespace

TEST(FileRef, WholeFileComesBackWithATrailingZero)
{
    CScratchDir dir;
    dir.Write("plain.txt", "hello");
    CFileRef ref;
    EXPECT_FALSE(ref.IsSet());
    ref.Set((dir / "plain.txt").c_str(), FILE_REF_WHOLE_FILE);
    EXPECT_TRUE(ref.IsSet());
    size_t size = 0;
    auto bytes = ref.Load(&size);
    ASSERT_NE(bytes, nullptr);
    // The size leaves out the added zero, yet the next line depends on that zero to find the end
    // of the text.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get())), "hello");
    EXPECT_EQ(ref.GetMemberOffset(), 0);
}

TEST(FileRef, MembersOfAPackedFile)
{
    CScratchDir dir;
    // Three entries (8 + 3 x 76 = 236 bytes of directory), then 30 bytes of data.
    const std::string pack = MakePack({{236, 4}, {240, 10}, {250, 16}}, 30);
    dir.Write("p.pak", pack);
    for (int32_t i = 0; i < 3; ++i) {
        CFileRef ref;
        ref.Set((dir / "p.pak").c_str(), i);
        size_t size = 0;
        auto bytes = ref.Load(&size);
        ASSERT_NE(bytes, nullptr) << i;
        const int32_t offsets[] = {236, 240, 250};
        const size_t sizes[] = {4, 10, 16};
        EXPECT_EQ(size, sizes[i]);
        // Member 1 starts four bytes into the data, so its ten bytes run from 'e' to 'n'; a wrong
        // offset would show other letters.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), size),
                  pack.substr(static_cast<size_t>(offsets[i]), sizes[i]));
        // In the file, members 0 and 1 are followed directly by more data, so this zero has to
        // come from the loader.
        EXPECT_EQ(bytes[size], 0);
        EXPECT_EQ(ref.GetMemberOffset(), offsets[i]);
    }
}

TEST(FileRef, OffsetZeroReadsOnAfterTheEntriesUpToTheMember)
{
    CScratchDir dir;
    // Member 0 with offset 0 starts right after its own entry (8 + 76 = 84).
    dir.Write("z.pak", MakePack({{0, 5}}, 5));
    CFileRef ref;
    ref.Set((dir / "z.pak").c_str(), 0);
    size_t size = 0;
    auto bytes = ref.Load(&size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get())), "abcde");
}

TEST(FileRef, BrokenPackedFilesFailWithTheirLine)
{
    CScratchDir dir;
    // A size line gives the end position the load needed: 8 + 3 x 76 = 236 for the entries up to
    // member 2, 84 + 11 = 95 for data past the end, 84 - 2 = 82 for the negative size. For the
    // huge size, 84 + 2147483647 exceeds int32 and the expected number stays at 2147483647. A seek
    // line gives the offset as stored.
    const struct
    {
        const char* what;
        std::string bytes;
        int32_t index;
        const char* line; // with %s for the file name
    } cases[] = {
        {"shorter than the entries up to member 2", MakePack({{0, 0}, {0, 0}}, 50), 2, "Bad File Get Size! %s, 236\n"},
        {"empty file", std::string(), 0, "Bad File Get Size! %s, 84\n"},
        {"header only", std::string("PACKHDR!"), 0, "Bad File Get Size! %s, 84\n"},
        {"offset past the end", MakePack({{5000, 1}}, 10), 0, "Bad Seek Position! %s, 5000\n"},
        {"negative offset", MakePack({{-8, 1}}, 10), 0, "Bad Seek Position! %s, -8\n"},
        {"offset inside the directory", MakePack({{8, 4}}, 10), 0, "Bad Seek Position! %s, 8\n"},
        {"data runs past the end", MakePack({{84, 11}}, 10), 0, "Bad File Get Size! %s, 95\n"},
        {"negative size", MakePack({{84, -2}}, 10), 0, "Bad File Get Size! %s, 82\n"},
        {"huge size", MakePack({{84, 0x7FFFFFFF}}, 10), 0, "Bad File Get Size! %s, 2147483647\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "bad" + std::to_string(n++) + ".pak";
        dir.Write(name, c.bytes);
        const std::string path = dir / name;
        // A new capture for each case keeps a line from an earlier case from satisfying this one.
        CDebugLines lines;
        CFileRef ref;
        ref.Set(path.c_str(), c.index);
        // An arbitrary marker: a failed load must leave the caller's size as it was.
        size_t size = 12345;
        EXPECT_EQ(ref.Load(&size), nullptr) << c.what;
        EXPECT_EQ(size, 12345u) << c.what;
        char expected[512];
        // The table's line serves as the format string, so it must hold exactly one %s and no
        // other conversion.
        snprintf(expected, sizeof(expected), c.line, path.c_str());
        EXPECT_TRUE(lines.Has(expected)) << c.what << ": wanted " << expected;
        EXPECT_EQ(ref.GetMemberOffset(), 0) << c.what;
    }
}

TEST(FileRef, IndexBelowMinusOneAndMissingFilesFail)
{
    CScratchDir dir;
    dir.Write("p.pak", MakePack({{84, 1}}, 4));
    CDebugLines lines;
    CFileRef ref;
    // The pack and its only member are valid, so the index alone causes this failure.
    ref.Set((dir / "p.pak").c_str(), -2);
    EXPECT_EQ(ref.Load(), nullptr);
    ref.Set((dir / "absent.pak").c_str(), 0);
    EXPECT_EQ(ref.Load(), nullptr);
    EXPECT_TRUE(lines.Has("Error Loading File: '" + (dir / "absent.pak") + "' - Check Path and File Exists!\n"));
    EXPECT_EQ(ref.GetMemberOffset(), 0);
}

TEST(PackedFile, DirectoryBytesAndLimits)
{
    // The argument is a member index, and the result covers the header and the entries up to and
    // including that member. An index outside the range gives 0.
    EXPECT_EQ(CPackedFile::DirectoryBytes(0), 84u);
    EXPECT_EQ(CPackedFile::DirectoryBytes(2), 236u);
    EXPECT_EQ(CPackedFile::DirectoryBytes(-1), 0u);
    EXPECT_EQ(CPackedFile::DirectoryBytes(MAX_PACKED_FILE_MEMBERS), 0u);
}

TEST(WholeFile, SmallFilesShareOneBufferAndLargeOnesGetTheirOwn)
{
    CScratchDir dir;
    // The sizes sit on both sides of the limit: exactly the maximum still shares the buffer, one
    // byte more does not.
    dir.Write("small.bin", std::string(WHOLE_FILE_SHARED_MAX_SIZE, 's'));
    dir.Write("large.bin", std::string(WHOLE_FILE_SHARED_MAX_SIZE + 1, 'l'));
    size_t size = 0;
    uint8_t* small = LoadWholeFile((dir / "small.bin").c_str(), &size);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(size, WHOLE_FILE_SHARED_MAX_SIZE);
    EXPECT_TRUE(IsSharedWholeFileBuffer(small));
    // A file of the maximum size still gets its zero, so the shared buffer needs one byte beyond
    // WHOLE_FILE_SHARED_MAX_SIZE.
    EXPECT_EQ(small[size], 0);
    FreeWholeFile(small);

    uint8_t* large = LoadWholeFile((dir / "large.bin").c_str(), &size);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(size, WHOLE_FILE_SHARED_MAX_SIZE + 1);
    EXPECT_FALSE(IsSharedWholeFileBuffer(large));
    EXPECT_EQ(large[size - 1], 'l');
    EXPECT_EQ(large[size], 0);
    FreeWholeFile(large);
}

TEST(WholeFile, ASecondReadWhileTheSharedBufferIsHeldDoesNotOverwriteIt)
{
    CScratchDir dir;
    dir.Write("a.txt", "first");
    dir.Write("b.txt", "second");
    uint8_t* a = LoadWholeFile((dir / "a.txt").c_str(), nullptr);
    // The first result is still held here, so this load must use other memory.
    uint8_t* b = LoadWholeFile((dir / "b.txt").c_str(), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(a), "first");
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "second");
    EXPECT_NE(a, b);
    FreeWholeFile(b);
    FreeWholeFile(a);
    // Once freed, the shared buffer serves the next small file again.
    uint8_t* c = LoadWholeFile((dir / "b.txt").c_str(), nullptr);
    EXPECT_TRUE(IsSharedWholeFileBuffer(c));
    FreeWholeFile(c);
    // Null, which a failed load returns, may be passed on to be freed.
    FreeWholeFile(nullptr);
}

TEST(WholeFile, MissingFileWritesBothLines)
{
    CDebugLines lines;
    EXPECT_EQ(LoadWholeFile("no/such/file.bin", nullptr), nullptr);
    EXPECT_TRUE(lines.Has("Error Loading File: 'no/such/file.bin' - Check Path and File Exists!\n"));
    ASSERT_EQ(lines.m_Lines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, which leaves the directory
    // itself open.
    EXPECT_EQ(lines.m_Lines[1].rfind("Current Working Directory: ", 0), 0u);
}
