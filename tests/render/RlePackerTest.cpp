// The bit-packed payload: pack/unpack identity and the stream layout.
#include "render/RlePacker.h"
#include "core/Random.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& data)
{
    uint32_t bits = 0;
    const std::vector<uint8_t> stream = PackRlePayload(data.data(), data.size(), &bits);
    EXPECT_EQ(stream.size(), (bits + 7) / 8);
    std::vector<uint8_t> out(data.size() + 16, 0xaa);
    size_t produced = 0;
    EXPECT_TRUE(UnpackRlePayload(stream.data(), stream.size(), bits, out.data(), out.size(), &produced));
    out.resize(produced);
    return out;
}

// Bits of the context table: 256 x (3 + (2^k - 1) x 8).
uint32_t TableBits(const std::vector<uint8_t>& stream)
{
    uint32_t pos = 0;
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int j = 0; j < n; ++j, ++pos)
            v |= uint32_t((stream[pos >> 3] >> (pos & 7)) & 1) << j;
        return v;
    };
    for (int q = 0; q < 256; ++q) {
        const uint32_t k = read(3);
        pos += ((1u << k) - 1) * 8;
    }
    return pos;
}

} // namespace

TEST(RlePacker, PackUnpackIdentityOverRandomAndRunHeavyBuffers)
{
    GameSeedRand(12345);
    for (int trial = 0; trial < 60; ++trial) {
        const size_t size = 1 + static_cast<size_t>(GameRand()) % 3000;
        std::vector<uint8_t> data(size);
        const int style = trial % 4;
        for (size_t i = 0; i < size;) {
            if (style == 0) { // noise
                data[i++] = static_cast<uint8_t>(GameRand());
            } else if (style == 1) { // runs of all lengths, up to past the longest repeat code
                const uint8_t v = static_cast<uint8_t>(GameRand() % 6);
                size_t run = 1 + static_cast<size_t>(GameRand()) % 600;
                while (run-- && i < size)
                    data[i++] = v;
            } else if (style == 2) { // few symbols, sprite-like
                data[i++] = static_cast<uint8_t>((GameRand() % 4) * 64 + (GameRand() % 2));
            } else { // a constant buffer
                data[i++] = 7;
            }
        }
        ASSERT_EQ(RoundTrip(data), data) << "trial " << trial << " style " << style << " size " << size;
    }
}

TEST(RlePacker, StreamLayout)
{
    // One byte: the table, then 8 bits.
    const std::vector<uint8_t> one = {0x5a};
    uint32_t bits = 0;
    const auto stream = PackRlePayload(one.data(), one.size(), &bits);
    EXPECT_EQ(bits, TableBits(stream) + 8);
    EXPECT_EQ(RoundTrip(one), one);

    // A run of 300 after a different byte: the byte, a repeat of 273 (2 + 4 + 8 bits) and one of 26.
    std::vector<uint8_t> run = {1};
    run.insert(run.end(), 300, 9);
    const auto packed = PackRlePayload(run.data(), run.size(), &bits);
    const uint32_t table = TableBits(packed);
    // After the first byte (8 bits): the change to 9 in context 1, then two repeat symbols in context 9.
    uint32_t pos = table + 8;
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int j = 0; j < n; ++j, ++pos)
            v |= uint32_t((packed[pos >> 3] >> (pos & 7)) & 1) << j;
        return v;
    };
    // Context tables: find k(1) and k(9) by walking the table again.
    uint32_t k[256];
    {
        uint32_t p = 0;
        for (int q = 0; q < 256; ++q) {
            uint32_t v = 0;
            for (int j = 0; j < 3; ++j, ++p)
                v |= uint32_t((packed[p >> 3] >> (p & 7)) & 1) << j;
            k[q] = v;
            p += ((1u << v) - 1) * 8;
        }
    }
    const uint32_t first = read(k[1]);
    if (first == (1u << k[1]) - 1) {
        EXPECT_EQ(read(8), 9u);
    }
    // The repeat: symbol 9 in context 9, then 2 bits 0, 4 bits 0, 8 bits 273 - 18.
    const uint32_t sym = read(k[9]);
    if (sym == (1u << k[9]) - 1) {
        EXPECT_EQ(read(8), 9u);
    }
    EXPECT_EQ(read(2), 0u);
    EXPECT_EQ(read(4), 0u);
    EXPECT_EQ(read(8), 273u - 18u);
    const uint32_t sym2 = read(k[9]);
    if (sym2 == (1u << k[9]) - 1) {
        EXPECT_EQ(read(8), 9u);
    }
    EXPECT_EQ(read(2), 0u);
    EXPECT_EQ(read(4), 0u);
    EXPECT_EQ(read(8), 26u - 18u);
    EXPECT_EQ(pos, bits);
    // The first run covers the byte at the change (counted as the run's first copy): 1 + 273 + 26 = 300 copies.
    EXPECT_EQ(RoundTrip(run), run);
}

TEST(RlePacker, ContextWithoutTableCodesLiterals)
{
    // Noise makes every context's best k small; force k = 0 by a stream written by hand: all contexts k = 0.
    std::vector<uint8_t> stream;
    size_t pos = 0;
    for (int q = 0; q < 256; ++q)
        pos = WriteBits(stream, pos, 3, 0);
    pos = WriteBits(stream, pos, 8, 'a');
    pos = WriteBits(stream, pos, 8, 'b'); // 0-bit index, then a literal
    pos = WriteBits(stream, pos, 8, 'b'); // the same byte again: a repeat code follows
    pos = WriteBits(stream, pos, 2, 3);
    uint8_t out[8] = {};
    size_t produced = 0;
    ASSERT_TRUE(
        UnpackRlePayload(stream.data(), stream.size(), static_cast<uint32_t>(pos), out, sizeof(out), &produced));
    ASSERT_EQ(produced, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "abbbb");
}

TEST(RlePacker, BrokenStreamsAreRejected)
{
    const std::vector<uint8_t> data = {1, 2, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5};
    uint32_t bits = 0;
    const auto stream = PackRlePayload(data.data(), data.size(), &bits);
    std::vector<uint8_t> out(64);
    size_t produced = 0;
    // Cut short: the bit length claims more than the bytes hold.
    EXPECT_FALSE(UnpackRlePayload(stream.data(), stream.size() - 2, bits, out.data(), out.size(), &produced));
    // The output does not fit.
    EXPECT_FALSE(UnpackRlePayload(stream.data(), stream.size(), bits, out.data(), data.size() - 1, &produced));
    // A table size field of 7.
    std::vector<uint8_t> bad;
    size_t pos = WriteBits(bad, 0, 3, 7);
    for (int q = 1; q < 256; ++q)
        pos = WriteBits(bad, pos, 3, 0);
    pos = WriteBits(bad, pos, 8, 1);
    EXPECT_FALSE(
        UnpackRlePayload(bad.data(), bad.size(), static_cast<uint32_t>(pos), out.data(), out.size(), &produced));
    // A bit length ending inside a field.
    EXPECT_FALSE(UnpackRlePayload(stream.data(), stream.size(), bits - 1, out.data(), out.size(), &produced));
}
