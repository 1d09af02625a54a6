// The font cache.
#include "ui/kit/FontCache.h"

#include "ui/kit/TrueTypeFont.h"

namespace {

bool SameFace(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == 0;
}

} // namespace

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
        if (!SameFace(entry.faceName, face) || entry.size != size || entry.color != color ||
            entry.bold != (bold ? 1 : 0) || entry.italic != (italic ? 1 : 0) || entry.shadow != (shadow ? 1 : 0))
            continue;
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
