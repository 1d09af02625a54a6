// The font cache.
#include "ui/kit/FontCache.h"

#include "core/StringUtil.h"
#include "ui/kit/TrueTypeFont.h"

// Hands out shared fonts: GetFont scans the entries in order and creates and stores a font only
// when none matches. Entries hold plain pointers that are deleted only here, so a returned font
// stays valid as long as the cache lives and callers must not delete it.
CFontCache::~CFontCache()
{
    for (TEntry& entry : m_Entries)
        delete entry.font;
}

CTrueTypeFont* CFontCache::GetFont(const char* faceName, int32_t size, uint32_t color, bool bold, bool italic,
                                   bool shadow, int32_t shadowDx, int32_t shadowDy, uint32_t shadowColor)
{
    const char* face = faceName ? faceName : "";
    for (const TEntry& entry : m_Entries) {
        if (!EqualsNoCase(entry.faceName, face) || entry.size != size || entry.color != color ||
            entry.bold != (bold ? 1 : 0) || entry.italic != (italic ? 1 : 0) || entry.shadow != (shadow ? 1 : 0))
            continue;
        // Shadow details count only with a shadow: requests without one share a font even if their
        // offsets differ.
        if (shadow && (entry.shadowColor != shadowColor || entry.shadowDx != shadowDx || entry.shadowDy != shadowDy))
            continue;
        return entry.font;
    }
    TEntry entry;
    entry.faceName = face;
    entry.size = size;
    entry.color = color;
    entry.bold = bold ? 1 : 0;
    entry.italic = italic ? 1 : 0;
    entry.shadow = shadow ? 1 : 0;
    entry.shadowDx = shadowDx;
    entry.shadowDy = shadowDy;
    entry.shadowColor = shadowColor;
    entry.font = new CTrueTypeFont(face, size, color, bold, italic, shadow, shadowDx, shadowDy, shadowColor);
    m_Entries.push_back(entry);
    return entry.font;
}
