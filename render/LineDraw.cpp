// 16- and 32-bit line drawing with 16.16 stepping.
#include "render/LineDraw.h"

#include "render/Image.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Clips a line to the buffer, then steps along its longer axis and writes one pixel per step.
// DrawLineT does this for both pixel sizes, and the public overloads only choose the type or
// unpack a surface view. Coordinates are widened to 64 bits so that the products in clipping do
// not overflow. Clipping may fail to bring an end inside, so both ends are tested again before any
// pixel is written.
bool Inside(int64_t x, int64_t y, int32_t w, int32_t h) { return x >= 0 && y >= 0 && x < w && y < h; }

void ClipEndpoint64(int64_t& x, int64_t& y, int64_t ox, int64_t oy, int32_t width, int32_t height)
{
    if (Inside(x, y, width, height))
        return;
    // Vertical and horizontal lines are handled first, since the slanted case divides by dx and
    // dy. Only the coordinate along the line moves; the fixed one may still be outside.
    if (ox == x) {
        if (y < 0)
            y = 0;
        else if (y >= height)
            y = height - 1;
        return;
    }
    if (oy == y) {
        if (x < 0)
            x = 0;
        else if (x >= width)
            x = width - 1;
        return;
    }
    // Taken once from the unclipped point, so every cut below uses the same slope. From (-10, 0)
    // towards (10, 20), the left cut gives y = 0 + 10 * 20 / 20 = 10 and x = 0.
    const int64_t dx = ox - x, dy = oy - y;
    if (x < 0) {
        y = y - x * dy / dx;
        x = 0;
    }
    if (y < 0) {
        x = x - dx * y / dy;
        y = 0;
    }
    // x - width + 1 is the distance past the last column. With width 100, (109, 50) towards (9, 0)
    // is 10 too far and becomes (99, 45).
    if (x >= width) {
        y = y - (x - width + 1) * dy / dx;
        x = width - 1;
    }
    if (y >= height) {
        x = x - (y - height + 1) * dx / dy;
        y = height - 1;
    }
}

// The shared stepping of the 16- and 32-bit lines: 16.16 fixed point, the end point itself not plotted.
template <typename TPixel>
int DrawLineT(TPixel* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0i, int32_t y0i, int32_t x1i,
              int32_t y1i, TPixel color)
{
    // The pitch test also rejects negative pitches and guarantees a stride of at least one pixel.
    if (!pixels || width <= 0 || height <= 0 || pitch < static_cast<int32_t>(sizeof(TPixel)))
        return 0;
    int64_t x0 = x0i, y0 = y0i, x1 = x1i, y1 = y1i;
    // Both ends beyond the same edge means that no part can be visible.
    if ((x0 < 0 && x1 < 0) || (x0 >= width && x1 >= width) || (y0 < 0 && y1 < 0) || (y0 >= height && y1 >= height))
        return 0;
    if (!Inside(x0, y0, width, height) || !Inside(x1, y1, width, height)) {
        // The second call aims at the first end as already clipped, so the order affects rounding.
        ClipEndpoint64(x0, y0, x1, y1, width, height);
        ClipEndpoint64(x1, y1, x0, y0, width, height);
        // A line passing outside a corner crosses no pixel of the buffer and is dropped here.
        if (!Inside(x0, y0, width, height) || !Inside(x1, y1, width, height))
            return 0;
    }
    const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    if (dx == 0 && dy == 0)
        return 0;
    const int64_t stride = pitch / static_cast<int32_t>(sizeof(TPixel));
    const int64_t rowStep = stride * (y1 < y0 ? -1 : 1);
    const int64_t colStep = x1 < x0 ? -1 : 1;
    int64_t at = x0 + y0 * stride;
    // Exact diagonals take the other branch. Here the slope stays below 0x10000, so a step moves
    // at most one row.
    if (dx > dy) {
        const int64_t slope = (dy << 16) / dx;
        // Starts just below one half, so rows change near the midpoint. For dx = 4, dy = 2 the
        // slope is 0x8000 and the row offsets are 0, 0, 1, 1.
        int64_t acc = 0x7fff;
        for (int64_t i = 0; i < dx; ++i) {
            pixels[at] = color;
            acc += slope;
            if (acc >= 0x10000) {
                at += rowStep;
                acc &= 0xffff;
            }
            at += colStep;
        }
    } else {
        int64_t slope = (dx << 16) / dy;
        if (x1 < x0)
            slope = -slope;
        int64_t acc = 0x7fff;
        for (int64_t i = 0; i < dy; ++i) {
            // acc keeps the whole column offset and may go negative; the shift rounds down. Going
            // left with dx = 2, dy = 4 the offsets are 0, -1, -1, -2.
            pixels[at + (acc >> 16)] = color;
            acc += slope;
            at += rowStep;
        }
    }
    return 1;
}

} // namespace

void ClipLineEndpoint(int32_t& x, int32_t& y, int32_t otherX, int32_t otherY, int32_t width, int32_t height)
{
    int64_t x64 = x, y64 = y;
    ClipEndpoint64(x64, y64, otherX, otherY, width, height);
    // A point that cannot be brought inside may land far outside; it stays outside after saturation.
    x = static_cast<int32_t>(std::clamp<int64_t>(x64, INT32_MIN, INT32_MAX));
    y = static_cast<int32_t>(std::clamp<int64_t>(y64, INT32_MIN, INT32_MAX));
}

int DrawLine16(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, uint16_t color)
{
    return DrawLineT<uint16_t>(pixels, width, height, pitch, x0, y0, x1, y1, color);
}

int DrawLine32(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, uint32_t color)
{
    return DrawLineT<uint32_t>(pixels, width, height, pitch, x0, y0, x1, y1, color);
}

int DrawLine16(const TSurfaceView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t color)
{
    // Both depths use two-byte pixels. The colour is stored as given, so it must already be in the
    // view's format.
    if (view.bitsPerPixel != 15 && view.bitsPerPixel != 16)
        return 0;
    return DrawLine16(reinterpret_cast<uint16_t*>(view.bits), view.width, view.height, view.pitch, x0, y0, x1, y1,
                      color);
}
