// Context-table bit coder for the "QZ" data section.
#include "render/RlePacker.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Reads fields with the lowest bit first, both within a byte and within a value. From the byte
// 0xB5, Read(3) gives 5 and the following Read(5) gives 22. WriteBits uses the same order.
class CBitReader
{
public:
    CBitReader(const uint8_t* data, size_t bytes, uint32_t bitLength)
        : m_Data(data), m_Limit(std::min<uint64_t>(bitLength, uint64_t(bytes) * 8))
    {}
    bool Read(int n, uint32_t& out)
    {
        // A field that doesn't fit is refused as a whole and the position stays put. Reading 0
        // bits succeeds with 0, which contexts without a table rely on.
        if (m_Pos + n > m_Limit)
            return false;
        out = 0;
        for (int j = 0; j < n; ++j, ++m_Pos)
            out |= static_cast<uint32_t>((m_Data[m_Pos >> 3] >> (m_Pos & 7)) & 1) << j;
        return true;
    }
    bool AtEnd() const { return m_Pos >= m_Limit; }

private:
    const uint8_t* m_Data;
    uint64_t m_Limit;
    uint64_t m_Pos = 0;
};

// Per-context statistics of one pack.
struct TPackContext
{
    std::array<uint32_t, 256> counts{};
    std::array<uint8_t, 256> ranking{};
    int k = 0;
};

// Successor counts per context, the ranking of the successors and the cheapest table size of each context.
void BuildPackStatistics(const uint8_t* data, size_t size, std::array<TPackContext, 256>& ctx)
{
    for (size_t j = 1; j < size; ++j)
        ++ctx[data[j - 1]].counts[data[j]];
    // A run is sent as one repeat code, so its self-successions would overrate the byte. In 7 5 5
    // 5 5 the byte 5 follows itself three times, but it is entered once, and that count is used
    // for its own slot.
    std::array<uint32_t, 256> changesTo{};
    for (size_t j = 1; j < size; ++j)
        if (data[j] != data[j - 1])
            ++changesTo[data[j]];
    for (int q = 0; q < 256; ++q)
        ctx[q].counts[q] = changesTo[q];

    for (int q = 0; q < 256; ++q) {
        TPackContext& c = ctx[q];
        std::array<int, 256> order;
        for (int v = 0; v < 256; ++v)
            order[v] = v;
        // Highest count first, the smaller byte value on ties.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return c.counts[a] > c.counts[b]; });
        for (int v = 0; v < 256; ++v)
            c.ranking[v] = static_cast<uint8_t>(order[v]);
        uint64_t best = UINT64_MAX;
        // Estimates in bits what a table of this size costs against sending successors as 8-bit
        // escapes. The smaller k wins ties. The choice affects the size of the stream, not its
        // correctness, since k is stored per context.
        for (int k = 0; k <= RLE_PACK_MAX_K; ++k) {
            const int size_k = 1 << k;
            uint64_t cost = 8ull * size_k;
            for (int j = 0; j < size_k - 1; ++j)
                cost += uint64_t(k) * c.counts[c.ranking[j]];
            for (int j = size_k; j < 256; ++j)
                cost += 8ull * c.counts[c.ranking[j]];
            if (cost < best) {
                best = cost;
                c.k = k;
            }
        }
    }
}

} // namespace

// Appends the low n bits of value and returns the new position. Ones are set and zeros are left as
// they are, so the bits from pos on must still be clear. Writing 4 bits at position 6 grows the
// stream to 2 bytes.
size_t WriteBits(std::vector<uint8_t>& stream, size_t pos, int n, uint32_t value)
{
    const size_t needed = (pos + n + 7) / 8;
    if (stream.size() < needed)
        stream.resize(needed, 0);
    for (int j = 0; j < n; ++j, ++pos)
        if ((value >> j) & 1)
            stream[pos >> 3] = static_cast<uint8_t>(stream[pos >> 3] | (1 << (pos & 7)));
    return pos;
}

// Reads the 256 context tables, then the first byte as it is, then one code per step, with the
// last byte written as context. produced stays 0 on failure, although dest may already be partly
// written.
bool UnpackRlePayload(const uint8_t* stream, size_t streamBytes, uint32_t bitLength, uint8_t* dest, size_t destCapacity,
                      size_t* produced)
{
    size_t out = 0;
    if (produced)
        *produced = 0;
    if (!stream && streamBytes)
        return false;
    if (uint64_t(bitLength) > uint64_t(streamBytes) * 8)
        return false;
    CBitReader bits(stream, streamBytes, bitLength);
    // 15 entries are enough for k up to 4; a larger RLE_PACK_MAX_K would need wider tables.
    uint8_t tables[256][15] = {};
    int ks[256];
    for (int q = 0; q < 256; ++q) {
        uint32_t k = 0;
        if (!bits.Read(3, k) || k > RLE_PACK_MAX_K)
            return false;
        ks[q] = static_cast<int>(k);
        // The highest index is the escape, so a table has one entry fewer than k bits can name.
        for (int i = 0; i < (1 << k) - 1; ++i) {
            uint32_t v = 0;
            if (!bits.Read(8, v))
                return false;
            tables[q][i] = static_cast<uint8_t>(v);
        }
    }
    // Nothing after the tables means an empty payload, which is what the packer writes for size 0.
    if (bits.AtEnd()) {
        if (produced)
            *produced = 0;
        return true;
    }
    uint32_t first = 0;
    if (!bits.Read(8, first) || destCapacity < 1)
        return false;
    dest[out++] = static_cast<uint8_t>(first);
    uint8_t g = static_cast<uint8_t>(first);
    while (!bits.AtEnd()) {
        const int k = ks[g];
        uint32_t index = 0;
        if (!bits.Read(k, index))
            return false;
        uint32_t s = 0;
        // With k = 0 the index is 0 and equals the escape, so such a context sends its successors
        // as full bytes.
        if (index == static_cast<uint32_t>((1 << k) - 1)) {
            if (!bits.Read(8, s))
                return false;
        } else {
            s = tables[g][index];
        }
        if (s != g) {
            if (out >= destCapacity)
                return false;
            dest[out++] = static_cast<uint8_t>(s);
        } else {
            // A byte equal to its context is followed by a repeat count: 2 bits for 1 to 3, then 4
            // bits for 4 to 18, then 8 bits for 18 to 273.
            uint32_t run = 0;
            if (!bits.Read(2, run))
                return false;
            if (run == 0) {
                uint32_t v = 0;
                if (!bits.Read(4, v))
                    return false;
                if (v != 0) {
                    run = v + 3;
                } else {
                    uint32_t b = 0;
                    if (!bits.Read(8, b))
                        return false;
                    run = b + 18;
                }
            }
            // Comparing with the space left can't overflow, because out never exceeds
            // destCapacity.
            if (destCapacity - out < run)
                return false;
            std::fill(dest + out, dest + out + run, static_cast<uint8_t>(s));
            out += run;
        }
        g = static_cast<uint8_t>(s);
    }
    if (produced)
        *produced = out;
    return true;
}

std::vector<uint8_t> PackRlePayload(const uint8_t* data, size_t size, uint32_t* bitLength)
{
    // About 400 KB of statistics: made for one pack and released after it.
    auto contexts = std::make_unique<std::array<TPackContext, 256>>();
    auto& ctx = *contexts;
    BuildPackStatistics(data, size, ctx);

    std::vector<uint8_t> stream;
    // With k = 4 the tables take 256 * 123 bits, or 3936 bytes, and a data byte costs at most 4 +
    // 8 + 2 = 14 bits unless it starts a longer run.
    stream.reserve(size * 2 + 4096);
    size_t pos = 0;
    for (int q = 0; q < 256; ++q) {
        pos = WriteBits(stream, pos, 3, static_cast<uint32_t>(ctx[q].k));
        for (int i = 0; i < (1 << ctx[q].k) - 1; ++i)
            pos = WriteBits(stream, pos, 8, ctx[q].ranking[i]);
    }
    if (size > 0)
        pos = WriteBits(stream, pos, 8, data[0]);
    size_t i = 1;
    while (i < size) {
        const uint8_t x = data[i];
        const uint8_t b = data[i - 1];
        const TPackContext& c = ctx[b];
        const int tableSize = (1 << c.k) - 1;
        int t = -1;
        for (int e = 0; e < tableSize; ++e)
            if (c.ranking[e] == x) {
                t = e;
                break;
            }
        if (t >= 0) {
            pos = WriteBits(stream, pos, c.k, static_cast<uint32_t>(t));
        } else {
            // The escape is the index just past the table, with its k bits set, followed by the
            // byte itself.
            pos = WriteBits(stream, pos, c.k, static_cast<uint32_t>(tableSize));
            pos = WriteBits(stream, pos, 8, x);
        }
        if (x == b) {
            // m counts the repeats after the byte already sent. Twenty equal bytes at the start
            // give m = 19: zeros in the 2 and 4-bit fields, then 1 in the 8-bit one. A longer run
            // than RLE_PACK_MAX_RUN goes on with another repeat code in the next step.
            size_t m = 1;
            while (i + m < size && data[i + m] == x && m < RLE_PACK_MAX_RUN)
                ++m;
            if (m <= 3) {
                pos = WriteBits(stream, pos, 2, static_cast<uint32_t>(m));
            } else if (m <= 18) {
                pos = WriteBits(stream, pos, 2, 0);
                pos = WriteBits(stream, pos, 4, static_cast<uint32_t>(m - 3));
            } else {
                pos = WriteBits(stream, pos, 2, 0);
                pos = WriteBits(stream, pos, 4, 0);
                pos = WriteBits(stream, pos, 8, static_cast<uint32_t>(m - 18));
            }
            i += m;
        } else {
            ++i;
        }
    }
    stream.resize((pos + 7) / 8);
    if (bitLength)
        *bitLength = static_cast<uint32_t>(pos);
    return stream;
}
