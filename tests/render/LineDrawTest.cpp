// 16-bit line drawing: stepping, the excluded end point and clipping.
#include "render/LineDraw.h"
#include "render/Image.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

namespace {

// Draws lines into small zeroed buffers and compares which pixels became nonzero, first for the
// 16-bit line, then for the end point clipper and the 32-bit line. Draw turns one call into a set
// of (x, y) pairs, so expectations do not depend on plotting order. Its colour has to be nonzero,
// as a zero pixel counts as not plotted, and the pitch is given in bytes, two per pixel. The
// 32-bit line has few expectations of its own and is mainly held against the 16-bit one.
std::set<std::pair<int, int>> Draw(int w, int h, int x0, int y0, int x1, int y1, int* result = nullptr)
{
    std::vector<uint16_t> buffer(w * h, 0);
    const int r = DrawLine16(buffer.data(), w, h, w * 2, x0, y0, x1, y1, 0x7fff);
    if (result)
        *result = r;
    std::set<std::pair<int, int>> set;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (buffer[y * w + x])
                set.insert({x, y});
    return set;
}

using P = std::set<std::pair<int, int>>;

} // namespace

TEST(LineDraw16, Cases)
{
    int r = 0;
    EXPECT_EQ(Draw(10, 10, 0, 0, 4, 0, &r), (P{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Draw(10, 10, 0, 0, 0, 3), (P{{0, 0}, {0, 1}, {0, 2}}));
    // The row grows by one half per column and is truncated: 0, 0.5, 1, 1.5 give rows 0, 0, 1, 1.
    EXPECT_EQ(Draw(10, 10, 0, 0, 4, 2), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Drawn backwards the line covers other pixels: the start (4, 2) is now plotted instead of (0,
    // 0), and at column 3 the halfway row 1.5 lands on 2, not 1.
    EXPECT_EQ(Draw(10, 10, 4, 2, 0, 0), (P{{4, 2}, {3, 2}, {2, 1}, {1, 1}}));
    // With the end point excluded, a line of no length has nothing to plot and returns 0.
    EXPECT_EQ(Draw(10, 10, 3, 3, 3, 3, &r), P{});
    EXPECT_EQ(r, 0);
    // Steep lines to the left step the column by the negated slope.
    EXPECT_EQ(Draw(10, 10, 2, 0, 0, 4), (P{{2, 0}, {1, 1}, {1, 2}, {0, 3}}));
}

TEST(LineDraw16, Clipping)
{
    int r = 0;
    const P row = Draw(10, 10, -10, 5, 5, 5, &r);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.begin()->first, 0);
    // Columns 0 to 4 remain, since column 5 is the excluded end.
    EXPECT_EQ(row.size(), 5u);
    EXPECT_EQ(Draw(10, 10, -5, -5, -1, 20, &r), P{});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Draw(10, 10, 12, 0, 15, 9, &r), P{});
    // A long diagonal through the buffer stays inside it (ASan checks the writes).
    const P diagonal = Draw(10, 10, -100, -100, 200, 200, &r);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(diagonal.empty());
    // A 45-degree line through the origin must keep x equal to y; clipping one axis without the
    // other would break this.
    for (auto [x, y] : diagonal)
        EXPECT_EQ(x, y);
    // These two calls check no pixels and only exercise the bounds. The buffer is not square, so
    // swapped width and height would show up.
    Draw(7, 5, -1000, 3, 1000, -2);
    Draw(7, 5, 3, -1000, -2, 1000);
}

TEST(LineDraw16, SurfaceViews)
{
    std::vector<uint16_t> buffer(8 * 4, 0);
    // The pitch of 16 bytes is eight pixels, so row 1 begins at index 8 and row 2 at index 16.
    TSurfaceView view{reinterpret_cast<uint8_t*>(buffer.data()), 8, 4, 16, 16, {}};
    EXPECT_EQ(DrawLine16(view, 0, 1, 3, 1, 0x1234), 1);
    EXPECT_EQ(buffer[8 + 2], 0x1234);
    EXPECT_EQ(buffer[8 + 3], 0);
    // The 16-bit line refuses a view of another depth and leaves its pixels alone.
    view.bitsPerPixel = 24;
    EXPECT_EQ(DrawLine16(view, 0, 2, 3, 2, 0x1234), 0);
    EXPECT_EQ(buffer[16], 0);
}

TEST(ClipLineEndpoint, MovesTheEndPointAlongTheLineIntoTheTarget)
{
    // The point (x, y) moves towards (ox, oy) until it meets the 10 by 10 target, whose last row
    // and column are 9. For (0, 20) towards (10, 0), row 9 is 11 of 20 rows away, so x is 10 * 11
    // / 20 = 5 after truncation.
    struct
    {
        int32_t x, y, ox, oy, ex, ey;
    } cases[] = {
        {3, 4, 0, 0, 3, 4},    // inside: left alone
        {5, -3, 5, 5, 5, 0},   // vertical, above
        {5, 12, 5, 5, 5, 9},   // vertical, below
        {-4, 2, 5, 2, 0, 2},   // horizontal, left
        {15, 2, 5, 2, 9, 2},   // horizontal, right
        {-5, 0, 5, 10, 0, 5},  // left edge
        {12, 12, 2, 2, 9, 9},  // right edge, then inside
        {0, 20, 10, 0, 5, 9},  // bottom edge, the division truncates
        {5, -5, 15, 5, 9, -1}, // top then right: still outside, the caller refuses the line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " towards " << c.ox << "," << c.oy);
        int32_t x = c.x, y = c.y;
        ClipLineEndpoint(x, y, c.ox, c.oy, 10, 10);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
    // A point at the int32 limits is moved without overflow (the sanitizers watch the arithmetic).
    int32_t x = INT32_MIN, y = 0;
    // The distance from INT32_MIN to 5 is 2147483653, which does not fit into 32 bits, so the
    // clipper needs wider arithmetic. Only the range of y is checked, not its rounding.
    ClipLineEndpoint(x, y, 5, 9, 10, 10);
    EXPECT_EQ(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 10);
}

TEST(LineDraw32, SameStepsAndClippingAsThe16BitLine)
{
    struct
    {
        int32_t x0, y0, x1, y1;
    } lines[] = {{0, 0, 4, 0},   {0, 0, 4, 2},   {4, 2, 0, 0}, {1, 0, 0, 7},    {-5, -5, 15, 15},
                 {-3, 4, 30, 6}, {-9, 0, -1, 9}, {3, 3, 3, 3}, {9, -20, 9, 40}, {INT32_MIN, 0, INT32_MAX, 9}};
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
        std::vector<uint16_t> a(100, 0);
        std::vector<uint32_t> b(100, 0);
        const int r16 = DrawLine16(a.data(), 10, 10, 20, l.x0, l.y0, l.x1, l.y1, 1);
        const int r32 = DrawLine32(b.data(), 10, 10, 40, l.x0, l.y0, l.x1, l.y1, 0xFFFFFFFF);
        EXPECT_EQ(r16, r32);
        // The two colours differ, so pixels are compared as plotted or not plotted.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(a[i] != 0, b[i] != 0) << "pixel " << i;
    }
    std::vector<uint32_t> b(100, 0);
    EXPECT_EQ(DrawLine32(b.data(), 10, 10, 40, -9, 0, -1, 9, 1), 0) << "wholly left of the target";
    EXPECT_EQ(DrawLine32(b.data(), 10, 10, 40, -5, 5, 15, 5, 1), 1) << "crossing the target";
    EXPECT_EQ(b[5 * 10 + 0], 1u);
    EXPECT_EQ(b[5 * 10 + 8], 1u);
    EXPECT_EQ(b[5 * 10 + 9], 0u) << "the clipped end point is the line's end: not plotted";
    // A null target is refused with 0, the same result as a line that misses.
    EXPECT_EQ(DrawLine32(nullptr, 10, 10, 40, 0, 0, 5, 5, 1), 0);
}
