// Tints of light colours and the kept tinted shade tables.
#include "render/TintedShadeCache.h"

#include <algorithm>

TShadeTint ShadeTintOf(uint32_t rgb)
{
    const int32_t c[3] = {static_cast<int32_t>((rgb >> 16) & 0xFF), static_cast<int32_t>((rgb >> 8) & 0xFF),
                          static_cast<int32_t>(rgb & 0xFF)};
    TShadeTint tint;
    const int32_t sum = c[0] + c[1] + c[2];
    if ((c[0] == c[1] && c[1] == c[2]) || sum == 0)
        return tint;
    for (int32_t i = 0; i < 3; ++i)
        tint.channel[i] = static_cast<uint8_t>(std::min((3 * SHADE_TINT_ONE * c[i] + sum / 2) / sum, SHADE_TINT_MAX));
    return tint;
}

const uint16_t* CTintedShadeCache::GetRows(const CSoftwarePalette& palette, TShadeTint tint, int32_t firstLevel,
                                           int32_t lastLevel)
{
    if (tint.IsNeutral())
        return palette.GetShadeRow(0);
    ++m_UseClock;
    TTable* table = nullptr;
    if (m_Last < m_Tables.size() && m_Tables[m_Last].tint == tint)
        table = &m_Tables[m_Last];
    for (size_t i = 0; !table && i < m_Tables.size(); ++i)
        if (m_Tables[i].tint == tint) {
            table = &m_Tables[i];
            m_Last = i;
        }
    if (!table) {
        if (m_Tables.size() < static_cast<size_t>(TINTED_SHADE_TABLES)) {
            // Room for all at once: the tables are large, and a growing list would copy them.
            m_Tables.reserve(TINTED_SHADE_TABLES);
            m_Tables.emplace_back();
            m_Last = m_Tables.size() - 1;
        } else {
            m_Last = static_cast<size_t>(std::min_element(m_Tables.begin(), m_Tables.end(),
                                                          [](const TTable& a, const TTable& b) {
                                                              return a.lastUse < b.lastUse;
                                                          }) -
                                         m_Tables.begin());
        }
        table = &m_Tables[m_Last];
        table->tint = tint;
        table->builtRows = 0;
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
    for (int32_t level = std::max(firstLevel, 0); level <= std::min(lastLevel, SOFT_SHADE_LEVELS - 1); ++level) {
        if (table->builtRows & (1u << level))
            continue;
        palette.BuildShadeRow(level, scale, table->shades.data() + static_cast<size_t>(level) * SOFT_PALETTE_ENTRIES);
        table->builtRows |= 1u << level;
        ++m_BuiltRows;
    }
    return table->shades.data();
}
