// Blend tables and blit clipping.
#include "render/ImageBlit.h"

#include <algorithm>

namespace {

// Precomputes blending and darkening for 5-bit channels, and works out rectangles and pixel
// formats for row blits. Both getters share one flag and build the tables on first use, so no
// earlier call is needed. The clippers edit the caller's rectangles in place; ends are inclusive,
// so a source end below its start means nothing is left to draw.
TBlendTable g_Blend;
TShadeTable g_Shade;
bool g_TablesBuilt = false;

} // namespace

void InitAlphaBlendTables()
{
    // Alpha stops at 31 but the divisor is 32, and each product truncates on its own. With a = 16,
    // s = 31, d = 10 the entry is 10 + 15 - 5 = 20.
    for (int a = 0; a < 32; ++a) {
        for (int s = 0; s < 32; ++s)
            for (int d = 0; d < 32; ++d)
                g_Blend[a][s][d] = static_cast<uint8_t>(std::clamp(d + s * a / 32 - d * a / 32, 0, 31));
        // Shading weights the destination by 31 - a, so a higher alpha darkens more: d = 31 gives
        // 30 at a = 0 and 0 at a = 31.
        for (int d = 0; d < 32; ++d)
            g_Shade[a][d] = static_cast<uint16_t>((31 - a) * d / 32);
    }
    g_TablesBuilt = true;
}

const TBlendTable& GetBlendTable()
{
    // Drawing before the user interface built the tables still gets correct values.
    if (!g_TablesBuilt)
        InitAlphaBlendTables();
    return g_Blend;
}

const TShadeTable& GetShadeTable()
{
    if (!g_TablesBuilt)
        InitAlphaBlendTables();
    return g_Shade;
}

void ClipBlitRects(TImageRect& src, TImageRect& dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                   int32_t dstHeight)
{
    // What is cut from one rectangle's start is also skipped in the other, so pixels stay aligned:
    // source -3 and target 5 become 0 and 8. The source goes first because its cut may already
    // bring a negative target start inside.
    if (src.x0 < 0) {
        dst.x0 -= src.x0;
        src.x0 = 0;
    }
    if (dst.x0 < 0) {
        src.x0 -= dst.x0;
        dst.x0 = 0;
    }
    if (src.y0 < 0) {
        dst.y0 -= src.y0;
        src.y0 = 0;
    }
    if (dst.y0 < 0) {
        src.y0 -= dst.y0;
        dst.y0 = 0;
    }
    src.x1 = std::min(src.x1, srcWidth - 1);
    dst.x1 = std::min(dst.x1, dstWidth - 1);
    src.y1 = std::min(src.y1, srcHeight - 1);
    dst.y1 = std::min(dst.y1, dstHeight - 1);
    // The excess of the source span over the target span. For source 0..99 at target 600..639 it
    // is 60, leaving source 0..39. An empty target pushes src.x1 below src.x0.
    const int64_t overX = int64_t(dst.x0) + src.x1 - src.x0 - dst.x1;
    if (overX > 0)
        src.x1 = static_cast<int32_t>(src.x1 - overX);
    const int64_t overY = int64_t(dst.y0) + src.y1 - src.y0 - dst.y1;
    if (overY > 0)
        src.y1 = static_cast<int32_t>(src.y1 - overY);
}

void ClipBlitRectsDoubled(TImageRect& src, TImageRect& dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight)
{
    // Doubles the span while keeping the start, so 0..9 becomes 0..18. Clipping then runs in
    // target-sized steps, and the halving at the end returns to source pixels.
    src.x1 = 2 * src.x1 - src.x0;
    src.y1 = 2 * src.y1 - src.y0;
    if (src.x0 < 0) {
        dst.x0 -= src.x0;
        src.x0 = 0;
    }
    if (dst.x0 < 0) {
        src.x0 -= dst.x0;
        dst.x0 = 0;
    }
    if (src.y0 < 0) {
        dst.y0 -= src.y0;
        src.y0 = 0;
    }
    if (dst.y0 < 0) {
        src.y0 -= dst.y0;
        dst.y0 = 0;
    }
    // Here the end cuts are applied to both rectangles, against a source limit of 2 * srcWidth -
    // 1, the last doubled column.
    if (src.x1 > 2 * srcWidth - 1) {
        dst.x1 -= src.x1 - (2 * srcWidth - 1);
        src.x1 = 2 * srcWidth - 1;
    }
    if (dst.x1 > dstWidth - 1) {
        src.x1 -= dst.x1 - (dstWidth - 1);
        dst.x1 = dstWidth - 1;
    }
    if (src.y1 > 2 * srcHeight - 1) {
        dst.y1 -= src.y1 - (2 * srcHeight - 1);
        src.y1 = 2 * srcHeight - 1;
    }
    if (dst.y1 > dstHeight - 1) {
        src.y1 -= dst.y1 - (dstHeight - 1);
        dst.y1 = dstHeight - 1;
    }
    // An emptied rectangle must stay empty: halving -1 would give 0.
    if (src.x1 < src.x0 || src.y1 < src.y0) {
        // Both axes are marked empty even if only one was, so testing either is enough.
        src.x1 = src.x0 - 1;
        src.y1 = src.y0 - 1;
        return;
    }
    src.x0 /= 2;
    src.y0 /= 2;
    src.x1 /= 2;
    src.y1 /= 2;
}

ERowFormat RowFormatForDepth(int32_t depth)
{
    switch (depth) {
    case 15: return ROW_FORMAT_555;
    case 16: return ROW_FORMAT_565;
    case 24: return ROW_FORMAT_24;
    case 32: return ROW_FORMAT_32;
    default: return ROW_FORMAT_NONE;
    }
}

int32_t RowFormatBytes(ERowFormat format)
{
    // ROW_FORMAT_NONE yields 0 bytes, so an unsupported depth shows up as a zero pixel size.
    switch (format) {
    case ROW_FORMAT_555:
    case ROW_FORMAT_565: return 2;
    case ROW_FORMAT_24: return 3;
    case ROW_FORMAT_32: return 4;
    default: return 0;
    }
}
