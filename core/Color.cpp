// Colour conversion and packing.
#include "core/Color.h"

namespace {

uint8_t ChannelFromFloat(float v)
{
    const float scaled = v * 255.0f;
    // Compared before converting: a float outside the int range (or NaN) must not reach the conversion.
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

} // namespace

TColor MakeColor(float r, float g, float b)
{
    return TColor(ChannelFromFloat(r), ChannelFromFloat(g), ChannelFromFloat(b), 255);
}

uint16_t PackRGB555(const TColor& colour)
{
    return static_cast<uint16_t>(((colour.r & 0xF8) << 7) | ((colour.g & 0xF8) << 2) | (colour.b >> 3));
}
