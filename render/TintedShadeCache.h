// The software back end's shade rows under coloured light. The palette's shading table darkens a texel by one
// intensity in all three channels; under a coloured light (the night's blue, a lamp's yellow) each channel also takes
// its share of that intensity, as the hardware back end's texture x diffuse does.
#pragma once

#include "render/SoftwarePalette.h"

#include <array>
#include <cstdint>
#include <vector>

// A channel's share of a light colour's intensity in sixteenths: 16 keeps the channel as the shading table has it.
constexpr int32_t SHADE_TINT_ONE = 16;
// One channel of a light holds at most three times the mean of the three.
constexpr int32_t SHADE_TINT_MAX = 3 * SHADE_TINT_ONE;
// Tinted tables kept at once. A scene's lights and its textured meshes' colours give a few dozen distinct hues
// (about 45 in a frame of 200 data-set instances); a table made again costs far more than the room it takes, so the
// least recently used one is rebuilt only past this many.
constexpr int32_t TINTED_SHADE_TABLES = 96;

struct TShadeTint
{
    uint8_t channel[3] = {SHADE_TINT_ONE, SHADE_TINT_ONE, SHADE_TINT_ONE}; // red, green, blue

    bool IsNeutral() const
    {
        return channel[0] == SHADE_TINT_ONE && channel[1] == SHADE_TINT_ONE && channel[2] == SHADE_TINT_ONE;
    }
    bool operator==(const TShadeTint&) const = default;
};

// The tint of a light colour (0x..RRGGBB): each channel over the mean of the three, rounded to sixteenths; neutral for
// grey and black.
TShadeTint ShadeTintOf(uint32_t rgb);

class CTintedShadeCache
{
public:
    // The palette's 32 shade rows of 256 colours under a tint, rows firstLevel..lastLevel (clamped to 0..31) filled in
    // at least; the palette's own table for the neutral tint. Valid until the next call.
    // Runs of triangles ask for one or two tints and the same rows over and over: the answers to the last two
    // questions of two tables are kept and given again without a lookup while the palette stays as it was.
    const uint16_t* GetRows(const CSoftwarePalette& palette, TShadeTint tint, int32_t firstLevel, int32_t lastLevel)
    {
        const uint32_t key = Key(tint);
        const uint32_t revision = palette.GetRevision();
        const TKept& recent = m_Kept[m_KeptRecent];
        if (recent.Answers(key, firstLevel, lastLevel, revision))
            return recent.rows;
        const TKept& other = m_Kept[m_KeptRecent ^ 1];
        if (other.Answers(key, firstLevel, lastLevel, revision)) {
            // Its table becomes the last used, as the lookup would have made it.
            m_KeptRecent ^= 1;
            m_Last = other.place;
            m_Tables[other.place].lastUse = ++m_UseClock;
            return other.rows;
        }
        return FindRows(palette, tint, firstLevel, lastLevel);
    }
    // Rows computed since the cache was made (tests).
    int64_t GetBuiltRows() const { return m_BuiltRows; }

private:
    struct TTable
    {
        uint32_t revision = 0;
        TShadeTint tint;
        uint32_t builtRows = 0; // bit per level
        uint32_t lastUse = 0;
        std::array<uint16_t, SOFT_SHADE_LEVELS * SOFT_PALETTE_ENTRIES> shades{};
    };

    // The table of a tint found by its key (the three channels in 24 bits) through a small open hash of places + 1.
    static constexpr size_t HASH_SLOTS = 256;
    static uint32_t Key(TShadeTint tint)
    {
        return uint32_t{tint.channel[0]} | uint32_t{tint.channel[1]} << 8 | uint32_t{tint.channel[2]} << 16;
    }
    static size_t Slot(uint32_t key) { return (key * 2654435761u) >> 24; }
    const uint16_t* FindRows(const CSoftwarePalette& palette, TShadeTint tint, int32_t firstLevel, int32_t lastLevel);
    TTable* Find(TShadeTint tint);
    void Keep(size_t place, int32_t first, int32_t last);
    void Forget(size_t place);
    void Remember(size_t place);

    std::vector<TTable> m_Tables;
    std::array<uint16_t, HASH_SLOTS> m_Hash{};
    uint32_t m_UseClock = 0;
    size_t m_Last = 0;
    int64_t m_BuiltRows = 0;

    // An answer given before: the table at place (m_Tables never grows past its first reservation, so its rows stay
    // where they are) holds the levels [first, last] made for the palette revision; first and last are open-ended at
    // 0 and 31, as asked ranges are clamped. No key holds the top byte, so a cleared answer matches nothing.
    struct TKept
    {
        uint32_t key = ~0u;
        uint32_t revision = 0;
        int32_t first = 0;
        int32_t last = -1;
        size_t place = 0;
        const uint16_t* rows = nullptr;

        bool Answers(uint32_t k, int32_t f, int32_t l, uint32_t r) const
        {
            return k == key && f >= first && l <= last && r == revision;
        }
    };
    // The recent answer is always of the last used table (m_Last), so giving it again leaves the clock as it is:
    // the table stays the most recent, and what is forgotten first does not change.
    TKept m_Kept[2];
    uint32_t m_KeptRecent = 0;
};
