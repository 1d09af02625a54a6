// Tints of light colours and the kept tinted shade tables.
#include "render/TintedShadeCache.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// 2^32 / d rounded up, for every sum of three channels. A channel's share (at most 48 x 255 + 382) times it, shifted
// down by 32, is the quotient exactly: the error stays below 2^-18 while a quotient's fraction never exceeds
// 1 - 1/765. Every textured triangle asks for its tint, and three divisions cost more than the rest of the question.
struct TSumReciprocals
{
    std::array<uint64_t, 3 * 255 + 1> value{};
    constexpr TSumReciprocals()
    {
        for (uint64_t d = 1; d < value.size(); ++d)
            value[d] = (uint64_t{1} << 32) / d + 1;
    }
};
constexpr TSumReciprocals SUM_RECIPROCALS;

} // namespace

TShadeTint ShadeTintOf(uint32_t rgb)
{
    const uint32_t c[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    TShadeTint tint;
    const uint32_t sum = c[0] + c[1] + c[2];
    if ((c[0] == c[1] && c[1] == c[2]) || sum == 0)
        return tint;
    const uint64_t reciprocal = SUM_RECIPROCALS.value[sum];
    for (int32_t i = 0; i < 3; ++i) {
        const uint64_t share = (uint64_t{3 * SHADE_TINT_ONE} * c[i] + sum / 2) * reciprocal >> 32;
        tint.channel[i] = static_cast<uint8_t>(std::min<uint64_t>(share, SHADE_TINT_MAX));
    }
    return tint;
}

void CTintedShadeCache::Keep(size_t place, int32_t first, int32_t last)
{
    const TTable& table = m_Tables[place];
    // A table answered again replaces its own answer; another one pushes the older answer out.
    if (m_Kept[m_KeptRecent].place != place)
        m_KeptRecent ^= 1;
    TKept& kept = m_Kept[m_KeptRecent];
    kept.key = Key(table.tint);
    kept.revision = table.revision;
    kept.place = place;
    kept.rows = table.shades.data();
    kept.first = first;
    kept.last = last;
    if (first <= last) {
        // The run of made rows around [first, last] answers every question inside it.
        const int32_t runFirst = first - std::countl_one(table.builtRows << (31 - first)) + 1;
        const int32_t runLast = last + std::countr_one(table.builtRows >> last) - 1;
        kept.first = runFirst == 0 ? INT32_MIN : runFirst;
        kept.last = runLast == SOFT_SHADE_LEVELS - 1 ? INT32_MAX : runLast;
    }
}

CTintedShadeCache::TTable* CTintedShadeCache::Find(TShadeTint tint)
{
    const uint32_t key = Key(tint);
    for (size_t slot = Slot(key);; slot = (slot + 1) % HASH_SLOTS) {
        const uint16_t entry = m_Hash[slot];
        if (entry == 0)
            return nullptr;
        if (Key(m_Tables[entry - 1u].tint) == key) {
            m_Last = entry - 1u;
            return &m_Tables[m_Last];
        }
    }
}

void CTintedShadeCache::Remember(size_t place)
{
    size_t slot = Slot(Key(m_Tables[place].tint));
    while (m_Hash[slot] != 0)
        slot = (slot + 1) % HASH_SLOTS;
    m_Hash[slot] = static_cast<uint16_t>(place + 1);
}

void CTintedShadeCache::Forget(size_t place)
{
    size_t slot = Slot(Key(m_Tables[place].tint));
    while (m_Hash[slot] != place + 1)
        slot = (slot + 1) % HASH_SLOTS;
    m_Hash[slot] = 0;
    // The entries after it in its run move up where their own slot allows, so no search stops short of them.
    for (size_t next = (slot + 1) % HASH_SLOTS; m_Hash[next] != 0; next = (next + 1) % HASH_SLOTS) {
        const uint16_t entry = m_Hash[next];
        m_Hash[next] = 0;
        size_t to = Slot(Key(m_Tables[entry - 1u].tint));
        while (m_Hash[to] != 0)
            to = (to + 1) % HASH_SLOTS;
        m_Hash[to] = entry;
    }
}

const uint16_t* CTintedShadeCache::FindRows(const CSoftwarePalette& palette, TShadeTint tint, int32_t firstLevel,
                                            int32_t lastLevel)
{
    static_assert(HASH_SLOTS >= 2 * TINTED_SHADE_TABLES, "the hash stays at most half full");
    // The kept answers are of the two most recently used tables, so the one forgotten to make room is never theirs.
    static_assert(TINTED_SHADE_TABLES > 2, "a table forgotten is never one of a kept answer");
    if (tint.IsNeutral())
        return palette.GetShadeRow(0);
    ++m_UseClock;
    // Most triangles follow one of the same hue whose rows are made already.
    const int32_t first = std::max(firstLevel, 0), last = std::min(lastLevel, SOFT_SHADE_LEVELS - 1);
    const uint32_t needed = first > last ? 0u : (~0u >> (31 - last)) & (~0u << first);
    if (m_Last < m_Tables.size()) {
        TTable& recent = m_Tables[m_Last];
        if (recent.tint == tint && recent.revision == palette.GetRevision() && (recent.builtRows & needed) == needed) {
            recent.lastUse = m_UseClock;
            Keep(m_Last, first, last);
            return recent.shades.data();
        }
    }
    TTable* table = nullptr;
    if (m_Last < m_Tables.size() && m_Tables[m_Last].tint == tint)
        table = &m_Tables[m_Last];
    else
        table = Find(tint);
    if (!table) {
        if (m_Tables.size() < static_cast<size_t>(TINTED_SHADE_TABLES)) {
            // Room for all at once: the tables are large, and a growing list would copy them.
            m_Tables.reserve(TINTED_SHADE_TABLES);
            m_Tables.emplace_back();
            m_Last = m_Tables.size() - 1;
        } else {
            m_Last = static_cast<size_t>(
                std::min_element(m_Tables.begin(), m_Tables.end(),
                                 [](const TTable& a, const TTable& b) { return a.lastUse < b.lastUse; }) -
                m_Tables.begin());
            Forget(m_Last);
        }
        table = &m_Tables[m_Last];
        table->tint = tint;
        table->builtRows = 0;
        Remember(m_Last);
    }
    // A palette that changed since the rows were made makes them stale.
    if (table->revision != palette.GetRevision()) {
        table->revision = palette.GetRevision();
        table->builtRows = 0;
    }
    table->lastUse = m_UseClock;
    const float scale[3] = {static_cast<float>(tint.channel[0]) / SHADE_TINT_ONE,
                            static_cast<float>(tint.channel[1]) / SHADE_TINT_ONE,
                            static_cast<float>(tint.channel[2]) / SHADE_TINT_ONE};
    for (int32_t level = first; level <= last; ++level) {
        if (table->builtRows & (1u << level))
            continue;
        palette.BuildShadeRow(level, scale, table->shades.data() + static_cast<size_t>(level) * SOFT_PALETTE_ENTRIES);
        table->builtRows |= 1u << level;
        ++m_BuiltRows;
    }
    Keep(m_Last, first, last);
    return table->shades.data();
}
