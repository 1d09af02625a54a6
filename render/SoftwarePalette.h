// The software back end's 256-colour palette with its 32-level shading table and inverse colour map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CByteReader;
class CByteWriter;

constexpr int32_t SOFT_PALETTE_ENTRIES = 256;
constexpr int32_t SOFT_SHADE_LEVELS = 32;
constexpr int32_t SOFT_INVERSE_ENTRIES = 32768;
// The palette block as stored in the converted-texture file: palette, entry count, shading table, inverse map.
constexpr uint32_t SOFT_PALETTE_BLOCK_BYTES =
    512 + 4 + SOFT_SHADE_LEVELS * SOFT_PALETTE_ENTRIES * 2 + SOFT_INVERSE_ENTRIES;
static_assert(SOFT_PALETTE_BLOCK_BYTES == 49668, "the palette block is 49668 bytes");

// 5-5-5 form of 8-bit channels.
constexpr uint16_t Rgb8To555(uint32_t red, uint32_t green, uint32_t blue)
{
    return static_cast<uint16_t>(((red & 0xF8) << 7) + ((green & 0xF8) << 2) + (blue >> 3));
}

class CSoftwarePalette
{
public:
    CSoftwarePalette();

    // Entry 0 stands for a transparent texel and is never chosen for a colour. Fewer than 256 colours fill the
    // rest of the entries with a copy that no search picks; the palette then has 256 entries.
    void SetColors(const uint16_t* colors555, int32_t count);
    // The grey, blue, green and red ramps used when no converted-texture file could be read.
    void MakeBuiltIn();
    // The nearest entry of 1 .. count - 1 to a 5-5-5 colour (never 0).
    uint8_t FindNearest(uint16_t color555) const;
    void BuildShadingTable();
    // Shading row `level` (the colours at (level + 1) / 32) with each channel further scaled by channelScale (red,
    // green, blue): the rows of a coloured light. Scales of 1 give the shading table's own row.
    void BuildShadeRow(int32_t level, const float channelScale[3], uint16_t* out) const;
    void BuildInverseMap();

    // The block as stored in the file; the reader fails on a short block and on an entry count outside 0..256
    // (the tables are then left as they were). A count below 256 (older files) fills the free entries as
    // SetColors does.
    bool Read(CByteReader& r);
    // Always stores 256 entries and the count 256.
    void Write(CByteWriter& w) const;

    uint16_t GetColor(int32_t index) const { return m_Colors[static_cast<size_t>(index & 255)]; }
    int32_t GetCount() const { return m_Count; }
    const uint16_t* GetShadeRow(int32_t level) const { return m_Shades[static_cast<size_t>(level)].data(); }
    uint8_t MapColor(uint16_t color555) const { return m_Inverse[color555 & 0x7FFF]; }
    bool IsValid() const { return m_Valid; }
    // Changes whenever the colours or the shading table change, so that rows made from them can tell they are stale.
    uint32_t GetRevision() const { return m_Revision; }

private:
    std::array<uint16_t, SOFT_PALETTE_ENTRIES> m_Colors{};
    int32_t m_Count = 0;
    std::array<std::array<uint16_t, SOFT_PALETTE_ENTRIES>, SOFT_SHADE_LEVELS> m_Shades{};
    std::array<uint8_t, SOFT_INVERSE_ENTRIES> m_Inverse{};
    bool m_Valid = false;
    uint32_t m_Revision = 0;
};
