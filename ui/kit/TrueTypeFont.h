// A TrueType font of the UI: measured through the platform's font service, rendered into a shared coverage
// buffer and composited into 15- and 16-bit targets in the font's colour, optionally over a drop shadow.
#pragma once

#include "ui/kit/Font.h"

#include <memory>
#include <string>
#include <string_view>

class CFontFace;

// Face names longer than this create no font.
constexpr size_t FONT_MAX_FACE_NAME = 30;
// The shared coverage buffer's size before the first draw.
constexpr int32_t TEXT_IMAGE_START_WIDTH = 640;
constexpr int32_t TEXT_IMAGE_START_HEIGHT = 480;

class CTrueTypeFont : public CFont
{
public:
    // colour and shadowColor are 0xRRGGBB. A shadow with both offsets 0 takes automatic offsets from the size.
    CTrueTypeFont(const char* faceName, int32_t size, uint32_t color, bool bold, bool italic, bool shadow,
                  int32_t shadowDx, int32_t shadowDy, uint32_t shadowColor);
    ~CTrueTypeFont() override;

    void DrawTextBlock(const TSurfaceView& view, const char* text, const TUIRect& rect, int32_t length) override;
    void DrawTextLine(const TSurfaceView& view, int32_t x, int32_t y, const char* text, const TUIRect& clip,
                      int32_t length) override;
    int32_t GetLineHeight() override;
    int32_t GetTextHeight(const char* text) override;
    int32_t FitLength(const char* text, int32_t width) override;
    int32_t GetTextWidth(const char* text, int32_t length, bool keepTrailingBlanks) override;

    bool HasFace() const { return m_Face != nullptr; }
    uint32_t GetColor() const { return m_Color; }
    bool HasShadow() const { return m_Shadow != 0; }
    int32_t GetShadowDx() const { return m_ShadowDx; }
    int32_t GetShadowDy() const { return m_ShadowDy; }
    uint32_t GetShadowColor() const { return m_ShadowColor; }

    // The shared coverage buffer: its size, and how often it was rebuilt for a target of another size.
    static void GetTextImageSize(int32_t& width, int32_t& height);
    static int32_t GetTextImageRebuilds();

private:
    void DrawText(const TSurfaceView& view, int32_t x, int32_t y, std::string_view text, const TUIRect& clip,
                  bool singleLine);
    int32_t Measure(std::string_view text) const;

    std::unique_ptr<CFontFace> m_Face;
    uint32_t m_Color = 0;
    uint8_t m_Shadow = 0;
    int32_t m_ShadowDx = 0;
    int32_t m_ShadowDy = 0;
    uint32_t m_ShadowColor = 0;
};

// Writes coverage values into a 15-, 16-, 24- or 32-bit target in a colour (0xRRGGBB): 255 writes the colour, 0
// leaves the pixel, other values blend at level value / 8 through the 32-level blend tables (5 bits per channel).
// The target area starts at (x, y); coverage row r, column c lands on (x + c, y + r); clipped to the target.
void CompositeCoverage(const TSurfaceView& view, const uint8_t* coverage, int32_t width, int32_t height, int32_t pitch,
                       int32_t x, int32_t y, uint32_t color);
