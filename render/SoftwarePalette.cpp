// Palette search, shading table, inverse colour map and the stored palette block.
#include "render/SoftwarePalette.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

#include <algorithm>
#include <atomic>

namespace {

// Larger than any distance of two 5-5-5 colours (3 x 31 x 31).
constexpr int32_t SEARCH_LIMIT = 0x6000;

// Revisions are drawn from one counter, so that two palettes never share one unless one is a copy of the other.
std::atomic<uint32_t> g_PaletteRevisions{0};

} // namespace

CSoftwarePalette::CSoftwarePalette() = default;

void CSoftwarePalette::SetColors(const uint16_t* colors555, int32_t count)
{
    const int32_t given = std::clamp(count, 0, SOFT_PALETTE_ENTRIES);
    for (int32_t i = 0; i < given; ++i)
        m_Colors[static_cast<size_t>(i)] = colors555[i] & 0x7FFF;
    // The block always holds 256 entries. The free slots repeat the first searchable colour: a search meets that
    // colour at its lower index first and ties keep the lower index, so the filler is never chosen and no colour
    // maps differently than over the given entries alone.
    const uint16_t filler = given > 1 ? m_Colors[1] : given == 1 ? m_Colors[0] : 0;
    for (int32_t i = given; i < SOFT_PALETTE_ENTRIES; ++i)
        m_Colors[static_cast<size_t>(i)] = filler;
    m_Count = SOFT_PALETTE_ENTRIES;
    m_Revision = ++g_PaletteRevisions;
}

void CSoftwarePalette::MakeBuiltIn()
{
    uint16_t c[SOFT_PALETTE_ENTRIES];
    for (uint16_t i = 0; i < 32; ++i) {
        c[i] = static_cast<uint16_t>(i << 10 | i << 5 | i);
        c[32 + i] = i;
        c[64 + i] = static_cast<uint16_t>(i << 5);
        c[96 + i] = static_cast<uint16_t>(i << 10);
        c[128 + i] = static_cast<uint16_t>(8 << 10 | 8 << 5 | i);
        c[160 + i] = static_cast<uint16_t>(8 << 10 | i << 5 | 8);
        c[192 + i] = static_cast<uint16_t>(i << 10 | 8 << 5 | 8);
        c[224 + i] = static_cast<uint16_t>(5 * i);
    }
    SetColors(c, SOFT_PALETTE_ENTRIES);
    BuildInverseMap();
    BuildShadingTable();
    m_Valid = true;
}

uint8_t CSoftwarePalette::FindNearest(uint16_t color555) const
{
    if (m_Count < 2)
        return 1;
    const int32_t r = (color555 >> 10) & 31, g = (color555 >> 5) & 31, b = color555 & 31;
    int32_t best = 1;
    int32_t bestDistance = SEARCH_LIMIT;
    for (int32_t i = 1; i < m_Count; ++i) {
        const uint16_t p = m_Colors[static_cast<size_t>(i)];
        const int32_t dr = ((p >> 10) & 31) - r, dg = ((p >> 5) & 31) - g, db = (p & 31) - b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d == 0)
            return static_cast<uint8_t>(i);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void CSoftwarePalette::BuildShadeRow(int32_t level, const float channelScale[3], uint16_t* out) const
{
    const float scale = static_cast<float>(std::clamp(level, 0, SOFT_SHADE_LEVELS - 1) + 1) * 0.03125f;
    const float red = scale * channelScale[0], green = scale * channelScale[1], blue = scale * channelScale[2];
    auto channel = [](int32_t value5, float s) {
        const int32_t v = static_cast<int32_t>(static_cast<float>(value5 << 3) * s);
        return static_cast<uint32_t>(std::clamp(v, 0, 255));
    };
    for (size_t i = 0; i < SOFT_PALETTE_ENTRIES; ++i) {
        const uint16_t p = m_Colors[i];
        out[i] = Rgb8To555(channel((p >> 10) & 31, red), channel((p >> 5) & 31, green), channel(p & 31, blue));
    }
}

void CSoftwarePalette::BuildShadingTable()
{
    static constexpr float UNTINTED[3] = {1.0f, 1.0f, 1.0f};
    for (int32_t n = SOFT_SHADE_LEVELS - 1; n >= 0; --n)
        BuildShadeRow(n, UNTINTED, m_Shades[static_cast<size_t>(n)].data());
    m_Revision = ++g_PaletteRevisions;
}

void CSoftwarePalette::BuildInverseMap()
{
    for (uint32_t c = 0; c < SOFT_INVERSE_ENTRIES; ++c)
        m_Inverse[c] = FindNearest(static_cast<uint16_t>(c));
}

bool CSoftwarePalette::Read(CByteReader& r)
{
    if (r.Remaining() < SOFT_PALETTE_BLOCK_BYTES) {
        r.Fail();
        return false;
    }
    uint16_t colors[SOFT_PALETTE_ENTRIES];
    for (uint16_t& c : colors)
        c = r.ReadU16();
    const int32_t count = r.ReadI32();
    if (count < 0 || count > SOFT_PALETTE_ENTRIES) {
        r.Fail();
        return false;
    }
    SetColors(colors, count);
    for (auto& row : m_Shades)
        for (uint16_t& c : row)
            c = r.ReadU16() & 0x7FFF;
    r.ReadBytes(m_Inverse.data(), m_Inverse.size());
    // Files written before the count was always 256 store fewer colours and black shades for the free entries:
    // the shades of the filled entries are made again, the stored ones of the colours kept.
    if (count < SOFT_PALETTE_ENTRIES) {
        static constexpr float UNTINTED[3] = {1.0f, 1.0f, 1.0f};
        std::array<uint16_t, SOFT_PALETTE_ENTRIES> row;
        for (int32_t n = 0; n < SOFT_SHADE_LEVELS; ++n) {
            BuildShadeRow(n, UNTINTED, row.data());
            std::copy(row.begin() + count, row.end(), m_Shades[static_cast<size_t>(n)].begin() + count);
        }
    }
    m_Revision = ++g_PaletteRevisions;
    // A stored map that names entry 0 would make opaque texels transparent, and one past the stored colours a slot
    // the file left free; such entries are searched again.
    for (uint32_t c = 0; c < SOFT_INVERSE_ENTRIES; ++c)
        if (m_Inverse[c] == 0 || m_Inverse[c] >= std::max(count, 2))
            m_Inverse[c] = FindNearest(static_cast<uint16_t>(c));
    m_Valid = r.IsOk();
    return m_Valid;
}

void CSoftwarePalette::Write(CByteWriter& w) const
{
    for (uint16_t c : m_Colors)
        w.WriteU16(c);
    w.WriteI32(m_Count);
    for (const auto& row : m_Shades)
        for (uint16_t c : row)
            w.WriteU16(c);
    w.WriteBytes(m_Inverse.data(), m_Inverse.size());
}
