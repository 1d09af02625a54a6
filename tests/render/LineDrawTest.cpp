// 16-bit line drawing: stepping, the excluded end point and clipping.
#include "render/Image.h"
#include "render/LineDraw.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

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
    EXPECT_EQ(Draw(10, 10, 0, 0, 4, 2), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(Draw(10, 10, 4, 2, 0, 0), (P{{4, 2}, {3, 2}, {2, 1}, {1, 1}}));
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
    EXPECT_EQ(row.size(), 5u);
    EXPECT_EQ(Draw(10, 10, -5, -5, -1, 20, &r), P{});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Draw(10, 10, 12, 0, 15, 9, &r), P{});
    // A long diagonal through the buffer stays inside it (ASan checks the writes).
    const P diagonal = Draw(10, 10, -100, -100, 200, 200, &r);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(diagonal.empty());
    for (auto [x, y] : diagonal)
        EXPECT_EQ(x, y);
    Draw(7, 5, -1000, 3, 1000, -2);
    Draw(7, 5, 3, -1000, -2, 1000);
}

TEST(LineDraw16, SurfaceViews)
{
    std::vector<uint16_t> buffer(8 * 4, 0);
    TSurfaceView view{reinterpret_cast<uint8_t*>(buffer.data()), 8, 4, 16, 16, {}};
    EXPECT_EQ(DrawLine16(view, 0, 1, 3, 1, 0x1234), 1);
    EXPECT_EQ(buffer[8 + 2], 0x1234);
    EXPECT_EQ(buffer[8 + 3], 0);
    view.bitsPerPixel = 24;
    EXPECT_EQ(DrawLine16(view, 0, 2, 3, 2, 0x1234), 0);
    EXPECT_EQ(buffer[16], 0);
}
