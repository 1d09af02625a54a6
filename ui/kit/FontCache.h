// The world's cache of TrueType fonts: one shared font per distinct set of attributes, owned by the cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTrueTypeFont;

class CFontCache
{
public:
    CFontCache() = default;
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;
    ~CFontCache();

    // The cached font with this face (without regard to case), size, colour, bold, italic and shadow flag (and,
    // with a shadow, the requested offsets and shadow colour), or a new one that is kept until the cache dies.
    CTrueTypeFont* GetFont(const char* faceName, int32_t size, uint32_t color, bool bold, bool italic, bool shadow,
                           int32_t shadowDx, int32_t shadowDy, uint32_t shadowColor);
    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }

private:
    struct TEntry
    {
        std::string faceName;
        int32_t size = 0;
        uint32_t color = 0;
        uint8_t bold = 0;
        uint8_t italic = 0;
        uint8_t shadow = 0;
        int32_t shadowDx = 0;
        int32_t shadowDy = 0;
        uint32_t shadowColor = 0;
        CTrueTypeFont* font = nullptr;
    };
    std::vector<TEntry> m_Entries;
};
