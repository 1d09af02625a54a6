// The reader and writer are the only way binary files are read and written: little-endian, bounds-checked,
// failure latched on the first short read. The archives over them give each record one field list.
#include "core/ByteReader.h"
#include "core/ByteArchive.h"
#include "core/ByteWriter.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ByteReader, RoundTripsEveryWidth)
{
    CByteWriter w;
    w.WriteU8(0xAB);
    w.WriteI16(-2);
    w.WriteU32(0xDEADBEEF);
    w.WriteI64(-5);
    w.WriteF32(1.5f);
    w.WriteF64(-0.25);
    w.WriteFixedString("ski", 8);
    ASSERT_EQ(w.Size(), 1u + 2 + 4 + 8 + 4 + 8 + 8);
    EXPECT_EQ(w.Bytes()[3], 0xEF); // little-endian low byte first

    CByteReader r(w.Bytes());
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_EQ(r.ReadI16(), -2);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadI64(), -5);
    EXPECT_EQ(r.ReadF32(), 1.5f);
    EXPECT_EQ(r.ReadF64(), -0.25);
    EXPECT_EQ(r.ReadFixedString(8), "ski");
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(r.Remaining(), 0u);
}

// Fields, short and long byte runs and text fields of every size go through the staged block or straight into
// the buffer; across many block boundaries the bytes stay in the order written, patches land where they are
// told, and a cleared writer starts again empty with its buffer kept.
TEST(ByteWriter, StagedAndDirectWritesKeepTheirOrder)
{
    CByteWriter w;
    std::vector<uint8_t> expected;
    auto put = [&expected](uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> run(3000);
    for (size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::string text(400, 'x');
    size_t patchAt = 0;
    for (uint32_t i = 0; i < 600; ++i) {
        w.WriteU8(static_cast<uint8_t>(i));
        put(i & 0xFF, 1);
        w.WriteU16(static_cast<uint16_t>(i * 3));
        put(i * 3 & 0xFFFF, 2);
        w.WriteU32(0x01020304u * i);
        put(0x01020304u * i, 4);
        w.WriteU64(0x0102030405060708ull * i);
        put(0x0102030405060708ull * i, 8);
        // Byte runs of 0, 1, 255, 256, 257 and 2999 bytes between staged fields.
        const size_t runs[] = {0, 1, 255, 256, 257, 2999};
        const size_t n = runs[i % 6];
        w.WriteBytes(run.data(), n);
        expected.insert(expected.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n));
        // Text fields cut, padded, staged or not.
        const size_t sizes[] = {1, 8, 100, 256, 257, 1000};
        const size_t size = sizes[(i / 6) % 6];
        const size_t kept = std::min(text.size() - i % 50, size - 1);
        w.WriteFixedString(std::string_view(text).substr(i % 50), size);
        expected.insert(expected.end(), kept, 'x');
        expected.insert(expected.end(), size - kept, 0);
        if (i == 300)
            patchAt = w.Size() - 4;
        ASSERT_EQ(w.Size(), expected.size()) << i;
    }
    w.PatchU32(patchAt, 0xCAFEF00Du);
    for (size_t b = 0; b < 4; ++b)
        expected[patchAt + b] = static_cast<uint8_t>(0xCAFEF00Du >> (8 * b));
    w.PatchU32(expected.size() - 3, 1); // does not fit: ignored
    EXPECT_EQ(w.Bytes(), expected);

    const size_t capacity = w.Bytes().capacity();
    w.Clear();
    EXPECT_EQ(w.Size(), 0u);
    EXPECT_EQ(w.Bytes().capacity(), capacity);
    w.WriteU32(7);
    EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST(ByteReader, ShortReadLatchesAndLaterReadsGiveZero)
{
    const uint8_t bytes[] = {1, 2, 3};
    CByteReader r(bytes, sizeof(bytes));
    EXPECT_EQ(r.ReadU16(), 0x0201);
    EXPECT_EQ(r.ReadU32(), 0u); // only one byte left
    EXPECT_FALSE(r.IsOk());
    EXPECT_EQ(r.ReadU8(), 0); // the remaining byte is not handed out after a failure
    EXPECT_EQ(r.Remaining(), 0u);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.ReadBytes(out, 4));
    EXPECT_EQ(out[0], 0);
}

TEST(ByteReader, CountChecksAgainstRemainingAndLimit)
{
    std::vector<uint8_t> bytes(40);
    CByteReader r(bytes);
    r.Skip(8);
    EXPECT_TRUE(r.CanRead(8, 4));
    EXPECT_FALSE(r.CanRead(9, 4));
    EXPECT_FALSE(r.CanRead(0xFFFFFFFFull, 4));
    EXPECT_FALSE(r.CanRead(4, 4, 3));
    EXPECT_FALSE(r.Seek(41));
    EXPECT_FALSE(r.IsOk());
}

TEST(ByteReader, FixedStringWithoutTerminatorIsTakenWhole)
{
    CByteWriter w;
    w.WriteBytes("abcd", 4);
    CByteReader r(w.Bytes());
    EXPECT_EQ(r.ReadFixedString(4), "abcd");
    CByteWriter cut;
    cut.WriteFixedString("abcdef", 4);
    EXPECT_EQ(cut.Size(), 4u);
    EXPECT_EQ(cut.Bytes()[3], 0);
}

// The archives: one field list loads and saves a record, fields gated by its version, counts checked before
// anything is sized, and every refusal latched so the rest of the file is never read from a wrong position.
namespace {

constexpr int32_t SAMPLE_VERSION = 2;
constexpr int32_t MAX_SAMPLE_VALUES = 4;

struct TSample
{
    int32_t id = 0;
    float speed = 0.0f;
    bool open = false;
    std::string name;
    uint8_t added = 0; // version 2 on
    std::vector<int32_t> values;
};

template <typename TArchive>
bool SerializeSample(TArchive& ar, TArchived<TArchive, TSample>& s)
{
    int32_t version = 0;
    if (!ar.Version(version, 1, SAMPLE_VERSION, "SerializeSample", "sample record"))
        return false;
    ar.I32(s.id);
    ar.F32(s.speed);
    ar.Bool(s.open);
    ar.Pad(2);
    ar.FixedString(s.name, 8);
    if (version >= 2)
        ar.U8(s.added);
    int32_t count = static_cast<int32_t>(s.values.size());
    if (!ar.Count(count, MAX_SAMPLE_VALUES, 4))
        return false;
    ar.Resize(s.values, static_cast<size_t>(count));
    for (auto& v : s.values)
        ar.I32(v);
    return ar.Ok();
}

std::vector<uint8_t> SaveSample(const TSample& s)
{
    CByteWriter w;
    CSaveArchive ar(w);
    EXPECT_TRUE(SerializeSample(ar, s));
    return w.Bytes();
}

} // namespace

TEST(ByteArchive, OneFieldListSavesAndLoads)
{
    const TSample s{7, 2.5f, true, "lift", 9, {10, 20, 30}};
    const std::vector<uint8_t> b = SaveSample(s);
    // version, id, speed, open and its padding, name, the version-2 byte, count, values.
    ASSERT_EQ(b.size(), 4u + 4 + 4 + 1 + 2 + 8 + 1 + 4 + 12);
    EXPECT_EQ(b[0], SAMPLE_VERSION);
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[13], 0);
    EXPECT_EQ(b[23], 9);

    CByteReader r(b);
    CLoadArchive ar(r);
    TSample t;
    t.values = {1, 2, 3, 4, 5};
    ASSERT_TRUE(SerializeSample(ar, t));
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.speed, 2.5f);
    EXPECT_TRUE(t.open);
    EXPECT_EQ(t.name, "lift");
    EXPECT_EQ(t.added, 9);
    EXPECT_EQ(t.values, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(SaveSample(t), b);

    // A version-1 record has no added byte: loading leaves it as it was.
    std::vector<uint8_t> v1 = b;
    v1.erase(v1.begin() + 23);
    v1[0] = 1;
    CByteReader r1(v1);
    CLoadArchive ar1(r1);
    TSample old;
    old.added = 42;
    ASSERT_TRUE(SerializeSample(ar1, old));
    EXPECT_EQ(old.added, 42);
    EXPECT_EQ(old.values, t.values);
}

TEST(ByteArchive, RefusalsLatchAndSayWhy)
{
    const std::vector<uint8_t> good = SaveSample(TSample{7, 2.5f, true, "lift", 9, {10, 20, 30}});
    constexpr size_t COUNT_AT = 24;
    auto with = [&good](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        for (int32_t i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"empty", {}, ""},
        {"version 0", with(0, 0), "SerializeSample: unknown sample record version 0\n"},
        {"version 3", with(0, 3), "SerializeSample: unknown sample record version 3\n"},
        {"cut in the name", std::vector<uint8_t>(good.begin(), good.begin() + 18), ""},
        {"negative count", with(COUNT_AT, -1), ""},
        {"count over the limit, every value present",
         [&] {
             std::vector<uint8_t> b = with(COUNT_AT, MAX_SAMPLE_VALUES + 1);
             b.resize(b.size() + 4 * 2);
             return b;
         }(),
         ""},
        {"count past the end", with(COUNT_AT, 4), ""},
    };
    for (const auto& c : cases) {
        CByteReader r(c.bytes);
        CLoadArchive ar(r);
        TSample t;
        CDebugCapture log;
        EXPECT_FALSE(SerializeSample(ar, t)) << c.what;
        EXPECT_FALSE(r.IsOk()) << c.what;
        EXPECT_EQ(log.Text(), c.line) << c.what;
        EXPECT_TRUE(t.values.empty()) << c.what;
    }
    // At the limit, with every value present, the record loads.
    std::vector<uint8_t> full = with(COUNT_AT, MAX_SAMPLE_VALUES);
    full.resize(full.size() + 4);
    CByteReader r(full);
    CLoadArchive ar(r);
    TSample t;
    EXPECT_TRUE(SerializeSample(ar, t));
    EXPECT_EQ(t.values.size(), 4u);
}

TEST(ByteArchive, BlocksOfDoublesKeepTheirBytesAndRefuseShortFiles)
{
    const std::vector<double> values = {0.5, -3.25, 1e300, 0.0};
    CByteWriter w;
    CSaveArchive save(w);
    save.F64s(values.data(), values.size());
    CByteWriter each;
    for (double v : values)
        each.WriteF64(v);
    EXPECT_EQ(w.Bytes(), each.Bytes());

    std::vector<double> back(values.size());
    CByteReader r(w.Bytes());
    CLoadArchive load(r);
    load.F64s(back.data(), back.size());
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(back, values);

    CByteReader shortFile(w.Bytes().data(), w.Size() - 1);
    CLoadArchive cut(shortFile);
    cut.F64s(back.data(), back.size());
    EXPECT_FALSE(shortFile.IsOk());
    EXPECT_EQ(back, std::vector<double>(values.size(), 0.0));
}
