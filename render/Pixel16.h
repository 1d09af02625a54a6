// 16-bit pixel helpers shared by the image formats: unaligned loads and stores, packing 8-bit channels into 5-5-5 and
// 5-6-5, widening them back, the format switch, gamma and the per-channel alpha blend.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Pixels in memory may sit at odd addresses (span data, 24-bit rows), so they are copied, never cast.
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

inline uint16_t Pack555(int red, int green, int blue)
{
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}
inline uint16_t Pack565(int red, int green, int blue)
{
    return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}
// From 24-bit source bytes in the order blue, green, red.
inline uint16_t Pack555Bgr(const uint8_t* p) { return Pack555(p[2], p[1], p[0]); }
inline uint16_t Pack565Bgr(const uint8_t* p) { return Pack565(p[2], p[1], p[0]); }

// A 5- or 6-bit channel to 8 bits, its top bits repeated below.
inline uint8_t Widen5(int c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }
inline uint8_t Widen6(int c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// A pixel moved to format 16 (5-6-5, green's lowest bit clear) or 15 (5-5-5, green's lowest bit dropped).
inline uint16_t ConvertPixelFormat(uint16_t p, int32_t to)
{
    if (to == 16)
        return static_cast<uint16_t>(((p & 0x7fe0) << 1) | (p & 0x1f));
    return static_cast<uint16_t>(((p >> 1) & 0x7fe0) | (p & 0x1f));
}

// Every channel c of the pixel's format becomes max x (c / max) ^ exponent, truncated.
inline uint16_t GammaPixel(uint16_t p, int32_t format, float exponent)
{
    auto g = [exponent](int v, int m) { return static_cast<int>(m * std::pow(static_cast<double>(v) / m, exponent)); };
    if (format == 16)
        return static_cast<uint16_t>(g(p >> 11, 31) << 11 | g((p >> 5) & 63, 63) << 5 | g(p & 31, 31));
    return static_cast<uint16_t>(g((p >> 10) & 31, 31) << 10 | g((p >> 5) & 31, 31) << 5 | g(p & 31, 31));
}

// One channel of a translucent pixel over a destination channel, alpha 0..31: d + (s x a >> 5) - (d x a >> 5),
// clamped to 0..max.
inline int BlendChannel(int d, int s, int alpha, int max)
{
    return std::clamp(d + (s * alpha >> 5) - (d * alpha >> 5), 0, max);
}
inline uint16_t Blend555(uint16_t dest, uint16_t source, int32_t alpha)
{
    return static_cast<uint16_t>(BlendChannel((dest >> 10) & 31, (source >> 10) & 31, alpha, 31) << 10 |
                                 BlendChannel((dest >> 5) & 31, (source >> 5) & 31, alpha, 31) << 5 |
                                 BlendChannel(dest & 31, source & 31, alpha, 31));
}
// The same on 5-6-5 pixels, green over its 6 bits.
inline uint16_t Blend565(uint16_t dest, uint16_t source, int32_t alpha)
{
    return static_cast<uint16_t>(BlendChannel(dest >> 11, source >> 11, alpha, 31) << 11 |
                                 BlendChannel((dest >> 5) & 63, (source >> 5) & 63, alpha, 63) << 5 |
                                 BlendChannel(dest & 31, source & 31, alpha, 31));
}
