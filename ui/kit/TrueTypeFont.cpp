// TrueType fonts of the UI.
#include "ui/kit/TrueTypeFont.h"

#include "platform/FontFace.h"
#include "render/Image.h"
#include "render/ImageBlit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The coverage buffer every font renders into, sized like the last target (one byte per pixel).
struct TTextImage
{
    // Coverage holds width * height bytes row by row, so width is also the row pitch. Whoever
    // changes either size must assign coverage anew, or the offsets computed from them run past
    // its end.
    int32_t width = TEXT_IMAGE_START_WIDTH;
    int32_t height = TEXT_IMAGE_START_HEIGHT;
    std::vector<uint8_t> coverage;
    // Counts the changes to another target size only, not the first allocation in GetTextImage.
    int32_t rebuilds = 0;
};

// One buffer serves every font, allocated on first use. Each text drawn overwrites part of it, so
// nothing in it may be relied on after the draw that rendered it.
TTextImage& GetTextImage()
{
    static TTextImage image;
    if (image.coverage.empty())
        image.coverage.assign(static_cast<size_t>(image.width) * image.height, 0);
    return image;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text cut to length (-1: all of it) and without trailing line feeds.
std::string_view DrawnText(const char* text, int32_t length)
{
    if (!text)
        return {};
    size_t n = strlen(text);
    // A length beyond the end of the text is cut to the text's own length, so the view never
    // reaches past the terminator.
    if (length >= 0)
        n = std::min(n, static_cast<size_t>(length));
    // Each trailing line feed would otherwise add an empty line to the measured height; "A\n\n"
    // draws as "A".
    while (n > 0 && text[n - 1] == '\n')
        --n;
    return std::string_view(text, n);
}

// Keeps the high bits of each channel: five each, or six for green in 5-6-5. For example, 0xFF8000
// becomes 0xFC00 in 5-6-5 and 0x7E00 in 5-5-5.
uint16_t ToPixel(uint32_t color, bool is565)
{
    const uint16_t r = static_cast<uint16_t>((color >> 19) & 31);
    const uint16_t b = static_cast<uint16_t>((color >> 3) & 31);
    if (is565)
        return static_cast<uint16_t>((r << 11) | (((color >> 10) & 63) << 5) | b);
    return static_cast<uint16_t>((r << 10) | (((color >> 11) & 31) << 5) | b);
}

// Composites the coverage of buffer columns/rows onto the target area [left, right) x [top, bottom), where target
// (X, Y) reads coverage (X - originX, Y - originY).
void CompositeArea(const TSurfaceView& view, const TTextImage& image, int64_t left, int64_t top, int64_t right,
                   int64_t bottom, int64_t originX, int64_t originY, uint32_t color)
{
    // Clips to the target and to the buffer at once, in 64 bits. Afterwards all four edges lie
    // inside the view, so the narrowing casts below lose nothing.
    left = std::max({left, int64_t(0), originX});
    top = std::max({top, int64_t(0), originY});
    right = std::min({right, int64_t(view.width), originX + image.width});
    bottom = std::min({bottom, int64_t(view.height), originY + image.height});
    if (left >= right || top >= bottom)
        return;
    // Skips the coverage that was clipped away: with originX -3 the left edge becomes 0, so
    // reading starts at coverage column 3.
    const uint8_t* coverage = image.coverage.data() + (top - originY) * image.width + (left - originX);
    CompositeCoverage(view, coverage, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top),
                      image.width, static_cast<int32_t>(left), static_cast<int32_t>(top), color);
}

} // namespace

void CompositeCoverage(const TSurfaceView& view, const uint8_t* coverage, int32_t width, int32_t height, int32_t pitch,
                       int32_t x, int32_t y, uint32_t color)
{
    if (!view.bits || !coverage)
        return;
    // A target of another depth is left untouched.
    const int32_t bpp = view.bitsPerPixel;
    if (bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        return;
    // Clip to the target.
    int32_t c0 = std::max(0, -x), r0 = std::max(0, -y);
    // The first column and row skip what lies left of or above the target: x = -4 with width 10
    // draws columns 4 to 9 if the target is wide enough.
    int32_t c1 = std::min(width, view.width - x), r1 = std::min(height, view.height - y);
    if (c0 >= c1 || r0 >= r1)
        return;
    const TBlendTable& blend = GetBlendTable();
    // The blend tables are indexed with 5-bit channels, so green is cut to 5 bits as well, even
    // for a 5-6-5 target.
    const uint8_t tr = static_cast<uint8_t>((color >> 19) & 31);
    const uint8_t tg = static_cast<uint8_t>((color >> 11) & 31);
    const uint8_t tb = static_cast<uint8_t>((color >> 3) & 31);
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* cov = coverage + static_cast<ptrdiff_t>(r) * pitch;
        uint8_t* row = view.bits + static_cast<ptrdiff_t>(y + r) * view.pitch;
        for (int32_t c = c0; c < c1; ++c) {
            const uint8_t v = cov[c];
            if (v == 0)
                continue;
            if (bpp == 15 || bpp == 16) {
                uint16_t* p = reinterpret_cast<uint16_t*>(row) + (x + c);
                const bool is565 = bpp == 16;
                // Full coverage needs no blending, and writing the colour directly keeps the sixth
                // green bit that the table path drops.
                if (v == 255) {
                    *p = ToPixel(color, is565);
                    continue;
                }
                // Maps 1 to 254 onto levels 0 to 31: 128 gives 16, while 1 to 7 give 0.
                const int level = v / 8;
                const uint16_t d = *p;
                const uint8_t dr = static_cast<uint8_t>(d >> (is565 ? 11 : 10) & 31);
                // For 5-6-5 the lowest green bit is shifted out here, and the result goes back at
                // bit 6, so a blended pixel has that bit clear.
                const uint8_t dg = static_cast<uint8_t>(is565 ? (d >> 6) & 31 : (d >> 5) & 31);
                const uint8_t db = static_cast<uint8_t>(d & 31);
                const uint16_t nr = blend[level][tr][dr], ng = blend[level][tg][dg], nb = blend[level][tb][db];
                *p = is565 ? static_cast<uint16_t>((nr << 11) | (ng << 6) | nb)
                           : static_cast<uint16_t>((nr << 10) | (ng << 5) | nb);
            } else {
                // 24- and 32-bit targets take a plain 8-bit blend (blue, green, red byte order).
                uint8_t* p = row + static_cast<ptrdiff_t>(x + c) * (bpp / 8);
                const uint8_t channels[3] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                                             static_cast<uint8_t>(color >> 16)};
                // Only three bytes are written, so the fourth byte of a 32-bit pixel keeps its
                // value. The signed difference lets a channel fall as well as rise: 100 towards
                // 200 at v = 128 gives 100 + 12800 / 255 = 150.
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<uint8_t>(p[i] + (int32_t(channels[i]) - p[i]) * v / 255);
            }
        }
    }
}

// A null or too long face name leaves m_Face null. Such a font can still be called: its
// measurements are 0 and DrawText returns before it draws anything.
CTrueTypeFont::CTrueTypeFont(const char* faceName, int32_t size, uint32_t color, bool bold, bool italic, bool shadow,
                             int32_t shadowDx, int32_t shadowDy, uint32_t shadowColor)
    : m_Color(color), m_Shadow(shadow ? 1 : 0), m_ShadowDx(shadowDx), m_ShadowDy(shadowDy), m_ShadowColor(shadowColor)
{
    GetTextImage();
    // The compositing reads the blend tables; a font may draw before any UI manager has built them.
    InitAlphaBlendTables();
    if (shadow && shadowDx == 0 && shadowDy == 0) {
        // The cast drops the fraction: size 32 gives 2 across and 3 down, size 14 gives 1 and 1.
        // Sizes up to 13 get a shadow to the right only.
        if (size > 13) {
            m_ShadowDx = static_cast<int32_t>(size / 19.0 + 1.0);
            m_ShadowDy = static_cast<int32_t>(size / 16.0 + 1.0);
        } else {
            m_ShadowDx = 1;
            m_ShadowDy = 0;
        }
    }
    if (faceName && strlen(faceName) <= FONT_MAX_FACE_NAME)
        m_Face = CFontFace::Open(faceName, size, bold, italic);
}

// Defined here because the unique_ptr needs the complete CFontFace to delete it, and the header
// only declares that class.
CTrueTypeFont::~CTrueTypeFont() = default;

void CTrueTypeFont::GetTextImageSize(int32_t& width, int32_t& height)
{
    const TTextImage& image = GetTextImage();
    width = image.width;
    height = image.height;
}

int32_t CTrueTypeFont::GetTextImageRebuilds() { return GetTextImage().rebuilds; }

// This is also the step between lines in DrawText; no extra gap is added.
int32_t CTrueTypeFont::GetLineHeight() { return m_Face ? m_Face->GetAscent() + m_Face->GetDescent() : 0; }

// The text is not looked at: the result is the height of one line, even for null.
int32_t CTrueTypeFont::GetTextHeight(const char* text) { return GetLineHeight(); }

int32_t CTrueTypeFont::Measure(std::string_view text) const
{
    if (!m_Face)
        return 0;
    int32_t width = 0;
    // The cast keeps bytes above 127 from reaching GetAdvance as negative values. Widths are plain
    // sums of advances, with no adjustment between pairs of characters.
    for (char c : text)
        width += m_Face->GetAdvance(static_cast<uint8_t>(c));
    return width;
}

// Trailing line feeds are always left out, trailing blanks only on request: "Ab \n" measures as
// "Ab " or as "Ab". A line feed inside the text does not start a new line here, so the whole text
// is measured as one run.
int32_t CTrueTypeFont::GetTextWidth(const char* text, int32_t length, bool keepTrailingBlanks)
{
    if (!text)
        return 0;
    size_t n = strlen(text);
    if (length >= 0)
        n = std::min(n, static_cast<size_t>(length));
    while (n > 0 && (text[n - 1] == '\n' || (!keepTrailingBlanks && IsBlank(text[n - 1]))))
        --n;
    if (n == 0)
        return 0;
    return Measure(std::string_view(text, n));
}

// Tells a caller that wraps text how many characters go on the next line, or -1 when the whole
// text fits or is empty. A line feed ends the line at its own index, so the caller has to step
// over it.
int32_t CTrueTypeFont::FitLength(const char* text, int32_t width)
{
    if (!text || !*text)
        return -1;
    const std::string_view all(text);
    if (all.find('\n') == std::string_view::npos && Measure(all) <= width)
        return -1;
    int32_t lastBlank = -1;
    int32_t prefix = 0; // width of the first i characters
    const int32_t n = static_cast<int32_t>(all.size());
    for (int32_t i = 0; i <= n; ++i) {
        // The prefix covers the characters before i, so an overflow seen here was caused by
        // character i - 1. With advances of 10 and width 35, "ab cdef" overflows at i = 4 and
        // breaks at the blank, returning 2, while "abcdef" has no blank and returns 3. The result
        // is 0 when not even the first character fits.
        if (prefix > width)
            return lastBlank > 0 ? lastBlank : i - 1;
        if (i == n)
            break;
        if (text[i] == '\n')
            return i;
        // A blank at index 0 is no break point, as breaking there would give an empty line.
        if (text[i] == ' ' && i > 0)
            lastBlank = i;
        prefix += m_Face ? m_Face->GetAdvance(static_cast<uint8_t>(text[i])) : 0;
    }
    return n - 1;
}

// The rectangle serves twice: its top-left corner is where the text starts, and the whole of it is
// the clip.
void CTrueTypeFont::DrawTextBlock(const TSurfaceView& view, const char* text, const TUIRect& rect, int32_t length)
{
    DrawText(view, rect.left, rect.top, DrawnText(text, length), rect, false);
}

// Here the clip does not move the text, and a line feed inside it is not split but goes to the
// face with the other characters.
void CTrueTypeFont::DrawTextLine(const TSurfaceView& view, int32_t x, int32_t y, const char* text, const TUIRect& clip,
                                 int32_t length)
{
    DrawText(view, x, y, DrawnText(text, length), clip, true);
}

// Measures the lines, renders them once into the shared buffer, then composites that same coverage
// up to twice: in the shadow colour and in the text colour.
void CTrueTypeFont::DrawText(const TSurfaceView& view, int32_t x, int32_t y, std::string_view text, const TUIRect& clip,
                             bool singleLine)
{
    TTextImage& image = GetTextImage();
    // Runs before the early return, so even an empty text resizes the buffer. Drawing in turn to
    // targets of different sizes reallocates it on each switch.
    if (view.width > 0 && view.height > 0 && (image.width != view.width || image.height != view.height)) {
        image.width = view.width;
        image.height = view.height;
        image.coverage.assign(static_cast<size_t>(image.width) * image.height, 0);
        ++image.rebuilds;
    }
    if (!m_Face || text.empty() || !view.bits)
        return;

    // The lines and the measured extent.
    std::vector<std::string_view> lines;
    if (singleLine) {
        lines.push_back(text);
    } else {
        // Empty lines are kept: "a\n\nb" gives three lines, and the middle one still takes up its
        // height.
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }
    const int32_t lineHeight = GetLineHeight();
    int64_t textWidth = 0;
    for (std::string_view line : lines)
        textWidth = std::max<int64_t>(textWidth, Measure(line));
    const int64_t textHeight = int64_t(lineHeight) * static_cast<int64_t>(lines.size());

    // The measured rectangle grows by the shadow offsets on the side they point to.
    const int32_t dx = m_Shadow ? m_ShadowDx : 0;
    const int32_t dy = m_Shadow ? m_ShadowDy : 0;
    // With x = 50, a text 30 wide and dx = -2, the rectangle spans 48 to 80 and the text starts at
    // buffer column 2. With dx = 2 it spans 50 to 82 and the text starts at column 0.
    const int64_t left = int64_t(x) + std::min(dx, 0);
    const int64_t top = int64_t(y) + std::min(dy, 0);
    const int64_t right = int64_t(x) + textWidth + std::max(dx, 0);
    const int64_t bottom = int64_t(y) + textHeight + std::max(dy, 0);

    // Render into the coverage buffer with its origin at the measured rectangle's top-left, clearing exactly the
    // area used (and never beyond the buffer: a text larger than the target is cut there).
    const int32_t usedWidth = static_cast<int32_t>(std::min<int64_t>(right - left, image.width));
    const int32_t usedHeight = static_cast<int32_t>(std::min<int64_t>(bottom - top, image.height));
    if (usedWidth <= 0 || usedHeight <= 0)
        return;
    for (int32_t r = 0; r < usedHeight; ++r)
        memset(image.coverage.data() + static_cast<size_t>(r) * image.width, 0, static_cast<size_t>(usedWidth));
    const int32_t textX = static_cast<int32_t>(x - left);
    const int32_t textY = static_cast<int32_t>(y - top);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t lineY = textY + int64_t(lineHeight) * static_cast<int64_t>(i);
        // Later lines lie lower still, so the first one below the used area ends the loop.
        if (lineY >= usedHeight)
            break;
        m_Face->RenderLine(lines[i].data(), lines[i].size(), textX, static_cast<int32_t>(lineY), image.coverage.data(),
                           usedWidth, usedHeight, image.width);
    }

    // Clip the measured rectangle; the shadow goes at the clipped rectangle moved by its offsets, then the text.
    const int64_t cl = std::max<int64_t>(left, clip.left);
    const int64_t ct = std::max<int64_t>(top, clip.top);
    const int64_t cr = std::min<int64_t>(right, clip.right);
    const int64_t cb = std::min<int64_t>(bottom, clip.bottom);
    if (cl >= cr || ct >= cb)
        return;
    // The coverage outside the used area is stale; keep the reads inside it.
    const int64_t usedRight = left + usedWidth;
    const int64_t usedBottom = top + usedHeight;
    // Area and origin move by the same offsets, so the shadow reads the same coverage as the text.
    // It may therefore pass the clip by its offsets: a clip ending at 100 with dx = 2 lets it
    // reach 102. The text has to come second to lie on top.
    if (m_Shadow)
        CompositeArea(view, image, std::max(cl, left) + dx, std::max(ct, top) + dy, std::min(cr, usedRight) + dx,
                      std::min(cb, usedBottom) + dy, left + dx, top + dy, m_ShadowColor);
    CompositeArea(view, image, cl, ct, std::min(cr, usedRight), std::min(cb, usedBottom), left, top, m_Color);
}
