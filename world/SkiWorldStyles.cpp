// The interface's text styles: size, colour (0xRRGGBB), bold, italic, shadow and the shadow's x offset.
#include "ui/kit/FontCache.h"
#include "world/SkiWorld.h"

namespace {

// A style number picks a row of the table, and the row's fields become the arguments of a font
// request to the shared font cache. Nothing is stored between calls, so a style is changed by
// editing its row alone.
struct TTextStyle
{
    int32_t height;
    uint32_t colour;
    bool bold;
    bool italic;
    bool shadow;
    int32_t shadowX;
};
// Style 12 repeats style 0.
constexpr TTextStyle TEXT_STYLES[TEXT_STYLE_COUNT] = {
    {14, 0xEFDC19, true, false, true, 0},   {11, 0x0A4BCE, true, false, false, 0},
    {14, 0x0A4BCE, false, false, true, -1}, {11, 0xEF2219, false, false, false, 0},
    {16, 0xEF2219, true, false, true, -1},  {14, 0xEF2219, true, false, true, 0},
    {11, 0xEF2219, true, false, true, 0},   {14, 0xEF2219, false, false, true, 0},
    {11, 0xEF2219, false, false, true, 0},  {16, 0xEF2219, true, false, true, 0},
    {11, 0xFAFD21, false, false, true, 0},  {11, 0xFAFD21, true, false, true, 0},
    {14, 0xEFDC19, true, false, true, 0},
};

} // namespace

CTrueTypeFont* CSkiWorld::GetStyleFont(int32_t style)
{
    // A null result is normal for a number outside 0 to TEXT_STYLE_COUNT - 1 or before a font
    // cache exists, so callers must check for it.
    if (style < 0 || style >= TEXT_STYLE_COUNT || !GetFontCache())
        return nullptr;
    const TTextStyle& s = TEXT_STYLES[style];
    return GetFontCache()->GetFont("Arial", s.height, s.colour, s.bold, s.italic, s.shadow, s.shadowX, 0, 0);
}
