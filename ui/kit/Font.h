// The text renderer interface of the widgets: measuring and drawing 8-bit texts into the locked back buffer.
#pragma once

#include <cstdint>

struct TSurfaceView;

// left and top inclusive, right and bottom exclusive.
struct TUIRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CFont
{
public:
    CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    virtual ~CFont() = default;

    // Text whose lines break only at line feeds, its top-left at the rectangle's, clipped to it; length -1 is the
    // whole text.
    virtual void DrawTextBlock(const TSurfaceView& view, const char* text, const TUIRect& rect, int32_t length) = 0;
    // One line with its top-left at (x, y), clipped to clip (x may lie left of it: the text scrolls through).
    virtual void DrawTextLine(const TSurfaceView& view, int32_t x, int32_t y, const char* text, const TUIRect& clip,
                              int32_t length) = 0;
    // The cell height (0 when the font has no metrics).
    virtual int32_t GetLineHeight() = 0;
    virtual int32_t GetTextHeight(const char* text) = 0;
    // The index after which to break the text to fit width, -1 when it fits whole (or is empty).
    virtual int32_t FitLength(const char* text, int32_t width) = 0;
    // length below 0 is the whole text; trailing line feeds (and, unless keepTrailingBlanks, trailing blanks and
    // tabs) are not measured.
    virtual int32_t GetTextWidth(const char* text, int32_t length, bool keepTrailingBlanks) = 0;
};
