// The flat triangle filler: winding, clipping, the three pixel layouts, the depth rules and tall surfaces.
#include "terrain/FillScreenTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TScreenVertex At(float x, float y, float z = 0.0f)
{
    TScreenVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// A surface of one pixel layout with a guard row above and below, so that writes outside it show.
struct TSurface
{
    SurfaceInfo info;
    std::vector<uint8_t> bytes;
    static constexpr int32_t GUARD = 64;
    TSurface(uint32_t w, uint32_t h, uint32_t bytesPerPixel, uint32_t r, uint32_t g, uint32_t b)
        : bytes(static_cast<size_t>(w) * h * bytesPerPixel + 2 * GUARD, 0xAB)
    {
        info.width = w;
        info.height = h;
        info.bytesPerPixel = bytesPerPixel;
        info.pitch = static_cast<int32_t>(w * bytesPerPixel);
        info.redMask = r;
        info.greenMask = g;
        info.blueMask = b;
        info.pixels = bytes.data() + GUARD;
        std::memset(info.pixels, 0, static_cast<size_t>(w) * h * bytesPerPixel);
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = static_cast<const uint8_t*>(info.pixels) + y * info.pitch + x * info.bytesPerPixel;
        uint32_t v = 0;
        std::memcpy(&v, p, info.bytesPerPixel);
        return v;
    }
    bool GuardsIntact() const
    {
        for (int32_t i = 0; i < GUARD; ++i)
            if (bytes[static_cast<size_t>(i)] != 0xAB || bytes[bytes.size() - 1 - static_cast<size_t>(i)] != 0xAB)
                return false;
        return true;
    }
    int32_t CountNonZero() const
    {
        int32_t n = 0;
        for (uint32_t y = 0; y < info.height; ++y)
            for (uint32_t x = 0; x < info.width; ++x)
                n += Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0;
        return n;
    }
};

struct TFormat
{
    const char* name;
    uint32_t bytesPerPixel, r, g, b;
    uint32_t orange; // 0xFFFF8000 packed
};
const TFormat FORMATS[] = {
    {"555", 2, 0x7C00, 0x3E0, 0x1F, 0x7C00 | (0x10 << 5)},
    {"565", 2, 0xF800, 0x7E0, 0x1F, 0xF800 | (0x20 << 5)},
    {"32-bit", 4, 0xFF0000, 0xFF00, 0xFF, 0xFF8000},
};

TEST(FillScreenTriangle, PacksTheColourIntoEachLayoutAndFillsOnlyTheTriangle)
{
    for (const TFormat& f : FORMATS) {
        TSurface s(16, 16, f.bytesPerPixel, f.r, f.g, f.b);
        // A positive cross product with y growing down the screen: how the ground's triangles come, seen from above.
        FillScreenTriangle(At(0, 0), At(16, 0), At(0, 16), s.info, nullptr, 0xFFFF8000u);
        EXPECT_EQ(s.Pixel(1, 1), f.orange) << f.name;
        EXPECT_EQ(s.Pixel(14, 0), f.orange) << f.name;
        EXPECT_EQ(s.Pixel(15, 15), 0u) << f.name;
        EXPECT_EQ(s.Pixel(9, 9), 0u) << f.name;
        // Half the square, give or take the diagonal.
        EXPECT_NEAR(s.CountNonZero(), 128, 16) << f.name;
        EXPECT_TRUE(s.GuardsIntact()) << f.name;
    }
}

TEST(FillScreenTriangle, ClockwiseAndOffSurfaceTrianglesDrawNothing)
{
    struct TCase
    {
        const char* what;
        TScreenVertex a, b, c;
    };
    const TCase cases[] = {
        {"seen from below", At(0, 0), At(0, 16), At(16, 0)}, {"left", At(-20, 0), At(-20, 16), At(-1, 0)},
        {"above", At(0, -20), At(0, -1), At(16, -20)},       {"right", At(17, 0), At(17, 16), At(30, 0)},
        {"below", At(0, 17), At(0, 30), At(16, 17)},         {"flat", At(0, 4), At(8, 4), At(16, 4)},
    };
    for (const TCase& c : cases) {
        TSurface s(16, 16, 2, 0x7C00, 0x3E0, 0x1F);
        std::vector<uint16_t> depth(256, 0xFFFF);
        FillScreenTriangle(c.a, c.b, c.c, s.info, depth.data(), 0xFFFFFFFFu);
        EXPECT_EQ(s.CountNonZero(), 0) << c.what;
        EXPECT_EQ(std::count(depth.begin(), depth.end(), 0xFFFF), 256) << c.what;
    }
}

TEST(FillScreenTriangle, APartlyOffTriangleIsClippedPerScanline)
{
    TSurface s(16, 16, 2, 0x7C00, 0x3E0, 0x1F);
    std::vector<uint16_t> depth(256, 0xFFFF);
    // Far larger than the surface on every side: every pixel is covered, nothing outside is touched.
    FillScreenTriangle(At(-100, -100), At(500, -100), At(-100, 500), s.info, depth.data(), 0xFFFFFFFFu);
    EXPECT_EQ(s.CountNonZero(), 256);
    EXPECT_TRUE(s.GuardsIntact());
    EXPECT_EQ(std::count(depth.begin(), depth.end(), 0), 256);
}

TEST(FillScreenTriangle, OpaqueFillsPassAtEqualDepthAndTranslucentOnesUpToFourBehind)
{
    struct TCase
    {
        uint16_t stored;
        uint32_t colour;
        bool drawn;
    };
    // Depth 0.25 is 16384 in the buffer.
    const TCase cases[] = {
        {16384, 0xFFFFFFFFu, true}, {16383, 0xFFFFFFFFu, false}, {16385, 0xFFFFFFFFu, true},
        {16380, 0x80FFFFFFu, true}, {16379, 0x80FFFFFFu, false},
    };
    for (const TCase& c : cases) {
        TSurface s(8, 8, 2, 0x7C00, 0x3E0, 0x1F);
        std::vector<uint16_t> depth(64, c.stored);
        FillScreenTriangle(At(-8, -8, 0.25f), At(40, -8, 0.25f), At(-8, 40, 0.25f), s.info, depth.data(), c.colour);
        EXPECT_EQ(s.Pixel(2, 2) != 0, c.drawn) << c.stored << " " << std::hex << c.colour;
        EXPECT_EQ(depth[2 * 8 + 2], c.drawn ? 16384 : c.stored) << c.stored;
    }
}

TEST(FillScreenTriangle, ADepthOnlyPassWritesDepthAndNoPixels)
{
    SurfaceInfo depthOnly;
    depthOnly.width = 8;
    depthOnly.height = 8;
    depthOnly.bytesPerPixel = 2;
    std::vector<uint16_t> depth(64, 0xFFFF);
    // Depth grows from 0 at x = 0 to 0.5 at x = 8: linear in screen space.
    FillScreenTriangle(At(0, -8, 0.0f), At(16, -8, 1.0f), At(0, 24, 0.0f), depthOnly, depth.data(), 0xFF000000u);
    EXPECT_EQ(depth[0], 0);
    EXPECT_NEAR(depth[4], 4.0 / 16.0 * 65536.0, 2.0);
    EXPECT_LT(depth[1], depth[2]);
}

TEST(FillScreenTriangle, TranslucentColoursBlendOnceAcrossTheSharedEdgeOfACell)
{
    TSurface s(16, 16, 2, 0x7C00, 0x3E0, 0x1F);
    // A cell seen from above as the highlight fills it (row + 1 is up the screen): (1, 2, 3) and (0, 2, 1) share
    // the diagonal 1-2.
    const TScreenVertex c0 = At(0, 16), c1 = At(16, 16), c2 = At(0, 0), c3 = At(16, 0);
    FillScreenTriangle(c1, c2, c3, s.info, nullptr, 0x80FF0000u);
    FillScreenTriangle(c0, c2, c1, s.info, nullptr, 0x80FF0000u);
    // Red 31 over black at 128/256 gives 15, everywhere once; blending twice would give 23 on the diagonal.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(s.Pixel(x, y), 15u << 10) << x << "," << y;
}

TEST(FillScreenTriangle, SurfacesTallerThanTwelveHundredLinesAreFilledToTheBottom)
{
    TSurface s(4, 2000, 2, 0xF800, 0x7E0, 0x1F);
    FillScreenTriangle(At(0, 0), At(8, 0), At(0, 4000), s.info, nullptr, 0xFF0000FFu);
    EXPECT_EQ(s.Pixel(0, 1999), 0x1Fu);
    EXPECT_EQ(s.Pixel(0, 1300), 0x1Fu);
    EXPECT_TRUE(s.GuardsIntact());
}

TEST(FillScreenTriangle, DepthsThatAreNotNumbersDrawNothing)
{
    TSurface s(8, 8, 2, 0x7C00, 0x3E0, 0x1F);
    std::vector<uint16_t> depth(64, 0xFFFF);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FillScreenTriangle(At(0, 0, nan), At(8, 0, 0), At(0, 8, 0), s.info, depth.data(), 0xFFFFFFFFu);
    FillScreenTriangle(At(0, 0, 1e30f), At(8, 0, 0), At(0, 8, 0), s.info, depth.data(), 0xFFFFFFFFu);
    EXPECT_EQ(s.CountNonZero(), 0);
}

} // namespace
