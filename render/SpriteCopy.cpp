// The sprite copiers.
#include "render/SpriteCopy.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The depth test of one run: every pixel whose stored depth is above t takes the run's colour and t. Eight pixels
// at a time where the processor allows; the same result as the pixel loop.
inline void DepthRun(uint16_t* out, uint16_t* z, const uint8_t* indices, int32_t count, uint16_t t,
                     const uint16_t* palette)
{
    // Shared by the vector loop and the pixel loop below, so the second resumes exactly where the
    // first stopped.
    int32_t i = 0;
#if defined(__SSE2__)
    // Unsigned 16-bit order through the signed compare: both sides offset by 0x8000.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    // The run has a single depth, so one vector of eight copies serves both the comparison and the
    // later write to z.
    const __m128i depth = _mm_set1_epi16(static_cast<int16_t>(t));
    // For example, t = 0x1000 against a stored 0x9000: read as signed, 0x9000 is negative and
    // would look smaller. After the flip the pair becomes 0x9000 and 0x1000, and the stored value
    // compares greater, as it should.
    const __m128i biased = _mm_xor_si128(depth, bias);
    for (; i + 8 <= count; i += 8) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i));
        // Each 16-bit lane becomes all ones where the stored depth is strictly greater than t and
        // all zeros elsewhere. Equal depths give zero, so the pixel already there stays, matching
        // the strict test in the pixel loop.
        const __m128i nearer = _mm_cmpgt_epi16(_mm_xor_si128(stored, bias), biased);
        // No pixel of the eight passes, so the palette lookups and both writes are skipped.
        if (_mm_movemask_epi8(nearer) == 0)
            continue;
        const uint8_t* k = indices + i;
        // The first argument lands in the lowest lane, which is the lowest address when stored, so
        // k[0] colours out[i].
        const __m128i colors = _mm_setr_epi16(static_cast<int16_t>(palette[k[0]]), static_cast<int16_t>(palette[k[1]]),
                                              static_cast<int16_t>(palette[k[2]]), static_cast<int16_t>(palette[k[3]]),
                                              static_cast<int16_t>(palette[k[4]]), static_cast<int16_t>(palette[k[5]]),
                                              static_cast<int16_t>(palette[k[6]]), static_cast<int16_t>(palette[k[7]]));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        // Blend by mask: lanes that passed take the new colour, the rest write back what was just
        // read.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_and_si128(nearer, colors), _mm_andnot_si128(nearer, old)));
        // The same mask goes to the depth row, so colour and depth change for the same pixels.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(z + i),
                         _mm_or_si128(_mm_and_si128(nearer, depth), _mm_andnot_si128(nearer, stored)));
    }
#endif
    // Takes the remainder, or the whole run without SSE2. A count of 19 leaves pixels 16 to 18
    // here; a count of zero or less does nothing.
    for (; i < count; ++i)
        if (t < z[i]) {
            z[i] = t;
            out[i] = palette[indices[i]];
        }
}

// Walks one row's codes; for every opaque run calls run(first column, indices, pixel count, run depth) with the
// count cut at limit. Stops at the end byte, at end, or once the position reaches limit.
template <typename TRun>
inline void WalkRow(const uint8_t* p, const uint8_t* end, int32_t x, int32_t limit, TRun&& run)
{
    // x may start negative for a frame hanging over the left edge; the callbacks deal with columns
    // below their left bound, while limit handles the right side here.
    while (p < end && x < limit) {
        const uint8_t v = *p++;
        // Tested before the flag, since the end byte would otherwise be taken for a skip or a run.
        if (v == SPRITE_ROW_END)
            return;
        // Without the flag the whole byte is a count of transparent pixels: only the position
        // moves and nothing is drawn.
        if (!(v & SPRITE_RUN_FLAG)) {
            x += v;
            continue;
        }
        const int32_t n = v & SPRITE_RUN_LENGTH_MASK;
        // A run needs two depth bytes and n index bytes. If fewer remain before end, the row stops
        // without drawing any part of that run.
        if (end - p < static_cast<ptrdiff_t>(2 + n))
            return;
        int16_t runDepth;
        // Copied bytewise because the depth can sit at an odd address within the codes.
        std::memcpy(&runDepth, p, 2);
        p += 2;
        // With x = 95, n = 10 and limit = 100 the callback gets 5 pixels. Since x is below limit
        // here, the count is never negative.
        run(x, p, std::min(n, limit - x), runDepth);
        // Advances by the full n even after a cut; x then reaches limit and the loop ends.
        p += n;
        x += n;
    }
}

uint16_t* SurfaceRow(const SurfaceInfo& target, int32_t y)
{
    // pitch counts bytes, so the offset is applied to a byte pointer before the cast to 16-bit
    // pixels.
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(target.pixels) + static_cast<ptrdiff_t>(y) * target.pitch);
}

// Calls row(codes, surface row y) for every row of the frame that has codes, skipping rows outside the surface
// when clipped.
template <typename TRow>
inline void ForEachRow(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t y, bool clipped, TRow&& row)
{
    // With clipped false no row is tested, so the caller must already know that the frame's rows
    // lie on the surface.
    for (int32_t r = 0; r < frame.height; ++r) {
        const int32_t sy = y + r;
        // The cast keeps the comparison signed.
        if (clipped && (sy < 0 || sy >= static_cast<int32_t>(target.height)))
            continue;
        // A null row draws nothing and leaves the surface row as it was.
        if (const uint8_t* codes = frame.Row(r))
            row(codes, sy);
    }
}

bool Usable(const TSpriteFrame& frame, const SurfaceInfo& target)
{
    return frame.record && target.pixels && frame.height > 0 && frame.width > 0;
}

} // namespace

bool IsSpriteFrameOutside(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y)
{
    // A true result means nothing can be visible. A frame that merely touches an edge, such as y =
    // 480 on a surface 480 high, returns false and goes on to the clipped path, which writes
    // nothing.
    return y + frame.height < 0 || y > static_cast<int32_t>(target.height) || x > static_cast<int32_t>(target.width) ||
           x + frame.width < 0;
}

bool IsSpriteFrameInside(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y)
{
    // The far edges use a strict test: a frame 20 wide at x = 620 on a surface 640 wide sums to
    // 640 and takes the clipped path, with the same pixels as a result.
    return y >= 0 && y + frame.height < static_cast<int32_t>(target.height) && x >= 0 &&
           x + frame.width < static_cast<int32_t>(target.width);
}

void CopySpriteRow(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit,
                   const uint16_t* palette)
{
    // No test against the left edge, so x must not be negative, and limit must not pass the
    // surface width. The run depth is ignored.
    WalkRow(row, end, x, limit, [&](int32_t at, const uint8_t* indices, int32_t count, int16_t) {
        uint16_t* out = dest + at;
        for (int32_t i = 0; i < count; ++i)
            out[i] = palette[indices[i]];
    });
}

void CopySpriteRowClipped(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit,
                          int32_t surfaceWidth, const uint16_t* palette)
{
    // The right edge is settled by the smaller limit, leaving only the left edge to the callback.
    WalkRow(row, end, x, std::min(limit, surfaceWidth),
            [&](int32_t at, const uint8_t* indices, int32_t count, int16_t) {
                // A run at column -3 with 5 pixels starts at i = 3 and writes columns 0 and 1 with
                // its last two indices.
                for (int32_t i = std::max(0, -at); i < count; ++i)
                    dest[at + i] = palette[indices[i]];
            });
}

void CopySpriteRowWithDepth(const uint8_t* row, const uint8_t* end, uint16_t* dest, uint16_t* depthRow, int32_t x,
                            int32_t limit, const uint16_t* palette, int32_t depth)
{
    WalkRow(row, end, x, limit, [&](int32_t at, const uint8_t* indices, int32_t count, int16_t runDepth) {
        // The signed run depth is added in 32 bits and the low 16 are kept: anchor 100 with run
        // depth -5 tests as 95. A sum outside 0 to 65535 wraps.
        DepthRun(dest + at, depthRow + at, indices, count, static_cast<uint16_t>(depth + runDepth), palette);
    });
}

void CopySpriteRowWithDepthClipped(const uint8_t* row, const uint8_t* end, uint16_t* dest, uint16_t* depthRow,
                                   int32_t x, int32_t limit, int32_t surfaceWidth, const uint16_t* palette,
                                   int32_t depth)
{
    WalkRow(row, end, x, std::min(limit, surfaceWidth),
            [&](int32_t at, const uint8_t* indices, int32_t count, int16_t runDepth) {
                // Colour, depth and index pointers all advance by the same skip to stay in step. A
                // run wholly left of column 0 has skip at or above count and is dropped.
                const int32_t skip = std::max(0, -at);
                if (skip < count)
                    DepthRun(dest + at + skip, depthRow + at + skip, indices + skip, count - skip,
                             static_cast<uint16_t>(depth + runDepth), palette);
            });
}

void CopySpriteRowInRect(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit, int32_t left,
                         int32_t right, const uint16_t* palette)
{
    // right is inclusive while the limit is exclusive, hence the one added. The surface is not
    // checked here: left and right must already lie within it.
    WalkRow(row, end, x, std::min(limit, right + 1), [&](int32_t at, const uint8_t* indices, int32_t count, int16_t) {
        // With left = 10, right = 12 and a run of 10 at column 8, the count is cut to 5 and i
        // starts at 2, so columns 10 to 12 are written.
        for (int32_t i = std::max(0, left - at); i < count; ++i)
            dest[at + i] = palette[indices[i]];
    });
}

void CopySpriteFrameClipped(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                            const uint16_t* palette)
{
    if (!Usable(frame, target) || IsSpriteFrameOutside(frame, target, x, y))
        return;
    const int32_t width = static_cast<int32_t>(target.width);
    ForEachRow(frame, target, y, true, [&](const uint8_t* codes, int32_t sy) {
        CopySpriteRowClipped(codes, frame.end, SurfaceRow(target, sy), x, x + frame.width, width, palette);
    });
}

void CopySpriteFrame(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                     const uint16_t* palette)
{
    if (!Usable(frame, target) || IsSpriteFrameOutside(frame, target, x, y))
        return;
    if (!IsSpriteFrameInside(frame, target, x, y)) {
        // Repeats the opening checks, then gives the same picture with the edge tests on.
        CopySpriteFrameClipped(frame, target, x, y, palette);
        return;
    }
    ForEachRow(frame, target, y, false, [&](const uint8_t* codes, int32_t sy) {
        CopySpriteRow(codes, frame.end, SurfaceRow(target, sy), x, x + frame.width, palette);
    });
}

void CopySpriteFrameWithDepthClipped(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                                     const uint16_t* palette, uint16_t* depthBuffer, int32_t depth)
{
    // Without a depth buffer nothing is drawn; there is no fallback to the plain copy.
    if (!Usable(frame, target) || !depthBuffer || IsSpriteFrameOutside(frame, target, x, y))
        return;
    const int32_t width = static_cast<int32_t>(target.width);
    ForEachRow(frame, target, y, true, [&](const uint8_t* codes, int32_t sy) {
        // Depth rows are stepped by the surface's width in entries, not by its pitch, which may
        // include padding. Rows with a negative sy are already skipped, so the cast to size_t
        // keeps the value.
        CopySpriteRowWithDepthClipped(codes, frame.end, SurfaceRow(target, sy),
                                      depthBuffer + static_cast<size_t>(sy) * target.width, x, x + frame.width, width,
                                      palette, depth);
    });
}

void CopySpriteFrameWithDepth(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                              const uint16_t* palette, uint16_t* depthBuffer, int32_t depth)
{
    if (!Usable(frame, target) || !depthBuffer || IsSpriteFrameOutside(frame, target, x, y))
        return;
    // The fast form tests neither rows nor columns, so this check must come before it.
    if (!IsSpriteFrameInside(frame, target, x, y)) {
        CopySpriteFrameWithDepthClipped(frame, target, x, y, palette, depthBuffer, depth);
        return;
    }
    ForEachRow(frame, target, y, false, [&](const uint8_t* codes, int32_t sy) {
        CopySpriteRowWithDepth(codes, frame.end, SurfaceRow(target, sy),
                               depthBuffer + static_cast<size_t>(sy) * target.width, x, x + frame.width, palette,
                               depth);
    });
}

void CopySpriteFrameInRect(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                           const uint16_t* palette, const TSpriteClipRect& rect)
{
    if (!Usable(frame, target) || IsSpriteFrameOutside(frame, target, x, y))
        return;
    // The rectangle is cut to the surface, so its tests cover the surface's bounds too.
    const int32_t left = std::max(rect.left, 0);
    // One less than the width because the rectangle's edges are inclusive.
    const int32_t right = std::min(rect.right, static_cast<int32_t>(target.width) - 1);
    const int32_t top = std::max(rect.top, 0);
    const int32_t bottom = std::min(rect.bottom, static_cast<int32_t>(target.height) - 1);
    // Empty after the cut, or given with its edges reversed. Equal edges still cover one column or
    // row.
    if (left > right || top > bottom)
        return;
    ForEachRow(frame, target, y, true, [&](const uint8_t* codes, int32_t sy) {
        if (sy >= top && sy <= bottom)
            CopySpriteRowInRect(codes, frame.end, SurfaceRow(target, sy), x, x + frame.width, left, right, palette);
    });
}
