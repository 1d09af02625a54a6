// 32-bit colour record (blue, green, red, alpha bytes: 0xAARRGGBB in memory) and 16-bit RGB555 packing.
#pragma once

#include <cstdint>

struct TColor
{
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;

    TColor() = default;
    constexpr TColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : b(blue), g(green), r(red), a(alpha) {}

    uint32_t ToARGB() const
    {
        return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
               b;
    }
    static TColor FromARGB(uint32_t argb)
    {
        return TColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                      static_cast<uint8_t>(argb >> 24));
    }
    bool operator==(const TColor& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
static_assert(sizeof(TColor) == 4, "TColor is four bytes, blue first");

// Channels 0 to 1, each scaled by 255, truncated and clamped to 0..255; alpha 255.
TColor MakeColor(float r, float g, float b);
// Bit 15 zero, red in bits 14-10, green in 9-5, blue in 4-0.
uint16_t PackRGB555(const TColor& colour);
