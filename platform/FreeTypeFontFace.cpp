// Font faces through fontconfig (family name to file) and FreeType (metrics and greyscale glyphs), with a glyph
// cache per face so that repeated texts cost only copies.
#include "platform/FontFace.h"

#include "platform/DebugOutput.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Windows-1252 characters 0x80..0x9F; the rest of the code page equals Latin-1. Undefined slots map to nothing.
constexpr std::array<uint16_t, 32> CP1252_HIGH = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The result 0 marks an undefined slot of the code page; Glyph turns it into a blank of no width.
// For example 0x80 gives 0x20AC, 0x81 gives 0, and 0xE9 passes through unchanged.
uint32_t ToUnicode(uint8_t c)
{
    if (c == '\t')
        return ' ';
    if (c >= 0x80 && c < 0xA0)
        return CP1252_HIGH[c - 0x80];
    return c;
}

// The library lives for the whole process; faces made from it are closed before it. Fontconfig's configuration
// is released with it, so that the process ends without outstanding allocations.
class CFreeTypeLibrary
{
public:
    // A failed start leaves the handle null, which Open checks before it looks for a font.
    CFreeTypeLibrary()
    {
        if (FT_Init_FreeType(&m_Library) != 0)
            m_Library = nullptr;
    }
    // FT_Done_FreeType also destroys faces still open, so a face object that outlived this one
    // would release its face a second time.
    ~CFreeTypeLibrary()
    {
        if (m_Library)
            FT_Done_FreeType(m_Library);
        FcFini();
    }
    FT_Library Get() const { return m_Library; }

private:
    FT_Library m_Library = nullptr;
};

// Built on the first Open and destroyed during static destruction, so a process that never opens a
// face never starts FreeType.
CFreeTypeLibrary& GetLibrary()
{
    static CFreeTypeLibrary library;
    return library;
}

// What FindFontFile tells Open: where the face is and which styles it already has, so that only
// the absent ones are synthesized.
struct TFontFile
{
    std::string path;
    // Which face to open in a file that holds several.
    int index = 0;
    bool bold = false; // the file itself is bold, so no emboldening is needed
    bool italic = false;
};

// Fontconfig answers with its closest match, so an unknown family usually still yields some font.
// On false, out is left as it was.
bool FindFontFile(const char* family, bool bold, bool italic, TFontFile& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: the first applies the configured aliases to
    // the family, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    // These values stand when the match does not state a property, so the file then counts as
    // regular and upright.
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
        // The string belongs to match, so it is copied before match is destroyed below.
        out.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        out.index = index;
        // A demibold file already counts as bold, and below an oblique one counts as italic;
        // thickening or slanting them again would distort them.
        out.bold = weight >= FC_WEIGHT_DEMIBOLD;
        out.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

// One cached character. Characters without ink keep width and rows at 0, which RenderLine skips,
// but may still have an advance.
struct TGlyph
{
    // Means the load was tried, not that it succeeded.
    bool loaded = false;
    int32_t advance = 0;
    int32_t left = 0; // bitmap origin relative to the pen position and the baseline (up is positive)
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    // Coverage bytes, top row first, width bytes per row without padding.
    std::vector<uint8_t> bitmap;
};

// Measuring and drawing both go through Glyph, which fills the cache and uses the face's single
// glyph slot without a lock, so one object must not be used by two threads at once.
class CFreeTypeFontFace : public CFontFace
{
public:
    // Takes ownership of the face, whose pixel size must already be set because the metrics are
    // read here.
    CFreeTypeFontFace(FT_Face face, bool embolden, bool slant) : m_Face(face), m_Embolden(embolden), m_Slant(slant)
    {
        const FT_Size_Metrics& metrics = face->size->metrics;
        // FreeType gives 1/64 pixels, rounded up here so that the cell holds the whole glyph: 928
        // (14.5 pixels) gives (928 + 63) >> 6 = 15. The descender is negative below the baseline,
        // hence its sign change.
        m_Ascent = static_cast<int32_t>((metrics.ascender + 63) >> 6);
        m_Descent = static_cast<int32_t>((-metrics.descender + 63) >> 6);
    }
    ~CFreeTypeFontFace() override { FT_Done_Face(m_Face); }

    int32_t GetAscent() const override { return m_Ascent; }
    int32_t GetDescent() const override { return m_Descent; }
    int32_t GetAdvance(uint8_t character) override { return Glyph(character).advance; }

    void RenderLine(const char* text, size_t length, int32_t x, int32_t y, uint8_t* coverage, int32_t width,
                    int32_t height, int32_t pitch) override
    {
        if (!coverage || width <= 0 || height <= 0)
            return;
        // Positions are 64-bit so that a long text or an extreme x cannot overflow while the pen
        // moves.
        int64_t pen = x;
        const int64_t baseline = int64_t(y) + m_Ascent;
        for (size_t i = 0; i < length; ++i) {
            const TGlyph& glyph = Glyph(static_cast<uint8_t>(text[i]));
            const int64_t gx = pen + glyph.left;
            const int64_t gy = baseline - glyph.top;
            // The pen moves before the clipping test, so glyphs outside the buffer still push the
            // later ones along.
            pen += glyph.advance;
            if (glyph.width <= 0 || glyph.rows <= 0 || gx >= width || gy >= height || gx + glyph.width <= 0 ||
                gy + glyph.rows <= 0)
                continue;
            // The part of the glyph inside the buffer. With width 10, a glyph 8 wide at gx = -3
            // gives c0 = 3 and c1 = 8, so its columns 3 to 7 land in buffer columns 0 to 4.
            const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(0, -gy));
            const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(glyph.rows, height - gy));
            const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(0, -gx));
            const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(glyph.width, width - gx));
            for (int32_t r = r0; r < r1; ++r) {
                uint8_t* dest = coverage + (gy + r) * pitch + gx;
                const uint8_t* src = glyph.bitmap.data() + static_cast<size_t>(r) * glyph.width;
                for (int32_t c = c0; c < c1; ++c)
                    dest[c] = std::max(dest[c], src[c]);
            }
        }
    }

private:
    // Loads a character on first use. The reference stays valid as long as the face object, since
    // the array never moves.
    const TGlyph& Glyph(uint8_t character)
    {
        TGlyph& glyph = m_Glyphs[character];
        if (glyph.loaded)
            return glyph;
        // Set before anything can fail, so a character that cannot be loaded is not tried again
        // for each text.
        glyph.loaded = true;
        const uint32_t code = ToUnicode(character);
        if (code == 0 || character == '\n' || character == '\r')
            return glyph;
        if (FT_Load_Char(m_Face, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0)
            return glyph;
        FT_GlyphSlot slot = m_Face->glyph;
        // Slant and weight are applied to the outline, so they must precede rendering; the advance
        // is read after them to include any widening.
        if (m_Slant)
            FT_GlyphSlot_Oblique(slot);
        if (m_Embolden)
            FT_GlyphSlot_Embolden(slot);
        // Rounded to the nearest pixel: 480 (7.5 pixels) gives (480 + 32) >> 6 = 8.
        glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // A space ends here, with its advance kept and no bitmap.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
            return glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int32_t>(bitmap.width);
        glyph.rows = static_cast<int32_t>(bitmap.rows);
        // Copied because the next FT_Load_Char reuses the slot. Source rows are pitch bytes apart,
        // which may be more than their width.
        glyph.bitmap.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int32_t r = 0; r < glyph.rows; ++r) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
            std::copy(row, row + glyph.width, glyph.bitmap.begin() + static_cast<ptrdiff_t>(r) * glyph.width);
        }
        return glyph;
    }

    FT_Face m_Face;
    bool m_Embolden;
    bool m_Slant;
    int32_t m_Ascent = 0;
    int32_t m_Descent = 0;
    // One entry for each uint8_t value, so indexing needs no range check.
    std::array<TGlyph, 256> m_Glyphs;
};

} // namespace

std::unique_ptr<CFontFace> CFontFace::Open(const char* family, int32_t pixelSize, bool bold, bool italic)
{
    if (!family || !*family || pixelSize <= 0 || pixelSize > FONT_MAX_PIXEL_SIZE)
        return nullptr;
    FT_Library library = GetLibrary().Get();
    if (!library)
        return nullptr;
    TFontFile file;
    if (!FindFontFile(family, bold, italic, file)) {
        char line[300];
        snprintf(line, sizeof(line), "FontFace: no font found for '%s'\n", family);
        PlatformDebugOutput(line);
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) {
        char line[600];
        snprintf(line, sizeof(line), "FontFace: cannot open '%s'\n", file.path.c_str());
        PlatformDebugOutput(line);
        return nullptr;
    }
    // Width 0 means the same as the height. Until the object below owns the face, a failure has to
    // close it by hand.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // Only a style that was asked for and that the file lacks is synthesized: bold wanted with a
    // regular file emboldens, while a bold file returned for a regular request is used as it is.
    return std::make_unique<CFreeTypeFontFace>(face, bold && !file.bold, italic && !file.italic);
}
