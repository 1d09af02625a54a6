// The flat-colour triangle filler: spans per scanline, depth linear in screen space, no allocation and no limit on
// the surface's height.
#include "terrain/FillScreenTriangle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

struct TPoint
{
    int32_t x, y;
    float depth;
};

int32_t Truncate(float f)
{
    // Far outside any surface, and not a number, is clamped so that the span walk stays in range.
    if (!(f > -1.0e7f))
        return -10000000;
    if (!(f < 1.0e7f))
        return 10000000;
    return static_cast<int32_t>(f);
}

int32_t LowBit(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

// Per channel of the surface: dst + (src - dst) x alpha / 256, truncated and kept within the channel.
uint32_t Blend(uint32_t dst, uint32_t src, uint32_t alpha, const SurfaceInfo& s)
{
    uint32_t out = dst & ~(s.redMask | s.greenMask | s.blueMask);
    const uint32_t masks[3] = {s.redMask, s.greenMask, s.blueMask};
    for (uint32_t mask : masks) {
        if (!mask)
            continue;
        const int32_t low = LowBit(mask);
        const int32_t top = static_cast<int32_t>(mask >> low);
        const int32_t d = static_cast<int32_t>((dst & mask) >> low);
        const int32_t v = static_cast<int32_t>((src & mask) >> low);
        const int32_t r = std::clamp(d + (v - d) * static_cast<int32_t>(alpha) / 256, 0, top);
        out |= (static_cast<uint32_t>(r) << low) & mask;
    }
    return out;
}

} // namespace

uint32_t PackChannel(uint32_t channel8, uint32_t mask)
{
    if (!mask)
        return 0;
    const int32_t top = 31 - std::countl_zero(mask);
    const uint32_t moved = top >= 7 ? channel8 << (top - 7) : channel8 >> (7 - top);
    return moved & mask;
}

void FillScreenTriangle(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c,
                        const SurfaceInfo& surface, uint16_t* depthBuffer, uint32_t argb)
{
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(cross >= 0.0f))
        return;
    const float w = static_cast<float>(surface.width), h = static_cast<float>(surface.height);
    if ((a.x < 0.0f && b.x < 0.0f && c.x < 0.0f) || (a.y < 0.0f && b.y < 0.0f && c.y < 0.0f) ||
        (a.x > w && b.x > w && c.x > w) || (a.y > h && b.y > h && c.y > h))
        return;
    if (surface.width == 0 || surface.height == 0 || (!surface.pixels && !depthBuffer))
        return;
    // Depths are fractions of the view's depth range; anything far outside (or not a number) has no place on it.
    constexpr float DEPTH_LIMIT = 1.0e6f;
    if (!(std::fabs(a.z) < DEPTH_LIMIT) || !(std::fabs(b.z) < DEPTH_LIMIT) || !(std::fabs(c.z) < DEPTH_LIMIT))
        return;
    const bool twoBytes = surface.bytesPerPixel == 2;
    if (surface.pixels && surface.bytesPerPixel != 2 && surface.bytesPerPixel != 4)
        return;

    const uint32_t alpha = argb >> 24;
    const bool translucent = alpha != 0xFF;
    const int32_t bias = translucent ? FILL_TRANSLUCENT_DEPTH_BIAS : 0;
    uint32_t colour = PackChannel((argb >> 16) & 0xFF, surface.redMask) |
                      PackChannel((argb >> 8) & 0xFF, surface.greenMask) | PackChannel(argb & 0xFF, surface.blueMask);
    if (twoBytes)
        colour = (colour & 0xFFFF) | (colour << 16);

    TPoint p[3] = {
        {Truncate(a.x), Truncate(a.y), a.z}, {Truncate(b.x), Truncate(b.y), b.z}, {Truncate(c.x), Truncate(c.y), c.z}};
    std::sort(p, p + 3, [](const TPoint& l, const TPoint& r) { return l.y < r.y; });
    if (p[0].y == p[2].y)
        return;

    // The depth plane over the integer corners, so that neighbouring triangles meet without a seam.
    const double ex1 = p[1].x - p[0].x, ey1 = p[1].y - p[0].y, ez1 = p[1].depth - p[0].depth;
    const double ex2 = p[2].x - p[0].x, ey2 = p[2].y - p[0].y, ez2 = p[2].depth - p[0].depth;
    const double det = ex1 * ey2 - ex2 * ey1;
    const double dzdx = det != 0.0 ? (ez1 * ey2 - ez2 * ey1) / det : 0.0;
    const double dzdy = det != 0.0 ? (ex1 * ez2 - ex2 * ez1) / det : 0.0;

    const int32_t width = static_cast<int32_t>(surface.width);
    const int32_t height = static_cast<int32_t>(surface.height);
    const int32_t yStart = std::max(p[0].y, 0), yEnd = std::min(p[2].y, height);
    auto edgeX = [](const TPoint& from, const TPoint& to, int32_t y) {
        return from.x + static_cast<double>(to.x - from.x) * (y - from.y) / (to.y - from.y);
    };
    auto* bytes = static_cast<uint8_t*>(surface.pixels);
    for (int32_t y = yStart; y < yEnd; ++y) {
        // The long edge runs from the top point to the bottom one; the short one changes at the middle point.
        const double xLong = edgeX(p[0], p[2], y);
        const double xShort = y < p[1].y ? edgeX(p[0], p[1], y) : (p[2].y != p[1].y ? edgeX(p[1], p[2], y) : p[1].x);
        int32_t left = static_cast<int32_t>(std::min(xLong, xShort));
        int32_t right = static_cast<int32_t>(std::max(xLong, xShort));
        left = std::max(left, 0);
        right = std::min(right, width);
        if (left >= right)
            continue;
        double depth = (p[0].depth + dzdx * (left - p[0].x) + dzdy * (y - p[0].y)) * 65536.0;
        const double step = dzdx * 65536.0;
        uint16_t* depthRow = depthBuffer ? depthBuffer + static_cast<size_t>(y) * surface.width : nullptr;
        uint8_t* row = bytes ? bytes + static_cast<ptrdiff_t>(y) * surface.pitch : nullptr;
        for (int32_t x = left; x < right; ++x, depth += step) {
            if (depthRow) {
                const auto z = static_cast<uint16_t>(static_cast<int64_t>(depth));
                if (static_cast<int32_t>(z) > static_cast<int32_t>(depthRow[x]) + bias)
                    continue;
                depthRow[x] = z;
            }
            if (!row)
                continue;
            if (twoBytes) {
                auto* px = reinterpret_cast<uint16_t*>(row) + x;
                *px = static_cast<uint16_t>(translucent ? Blend(*px, colour, alpha, surface) : colour);
            } else {
                auto* px = reinterpret_cast<uint32_t*>(row) + x;
                *px = translucent ? Blend(*px, colour, alpha, surface) : colour;
            }
        }
    }
}
