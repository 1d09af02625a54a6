// TrueType text for the 2-D code: a face found by family name, measured and rendered as 8-bit coverage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Largest em height a face is opened at; larger requests are refused (they would only make huge glyph bitmaps).
constexpr int32_t FONT_MAX_PIXEL_SIZE = 512;

// One face at one pixel size. Texts are 8-bit characters of the Windows-1252 code page; a tab is a blank.
class CFontFace
{
public:
    virtual ~CFontFace() = default;

    // The installed face that best matches the family ("Arial" resolves to the metric-compatible Liberation Sans),
    // at an em height of pixelSize pixels; null when no font can be found or opened.
    static std::unique_ptr<CFontFace> Open(const char* family, int32_t pixelSize, bool bold, bool italic);

    // Cell metrics in whole pixels: the cell height of a line is ascent + descent.
    virtual int32_t GetAscent() const = 0;
    virtual int32_t GetDescent() const = 0;
    // Horizontal advance of one character in pixels (kerning is not applied, so widths add up).
    virtual int32_t GetAdvance(uint8_t character) = 0;
    // Renders one line with its cell's top-left at (x, y) into a coverage buffer (0 background, 255 full ink),
    // keeping the larger value where glyphs overlap; everything outside width x height is clipped.
    virtual void RenderLine(const char* text, size_t length, int32_t x, int32_t y, uint8_t* coverage, int32_t width,
                            int32_t height, int32_t pitch) = 0;
};
