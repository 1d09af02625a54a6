// The reader and writer are the only way binary files are read and written: little-endian, bounds-checked,
// failure latched on the first short read.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"

#include <gtest/gtest.h>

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
