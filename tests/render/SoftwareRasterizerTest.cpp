// Software back end: queueing, shading choice, culling, fill rules, depth, present, screenshots and reference
// scenes compared exactly with checked-in images.
#include "render/SoftwareRasterizer.h"

#include "render/DibImage.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"
#include "tests/render/ImageTestUtil.h"

#include "platform/Files.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t SIZE = 64;

TScreenVertex V(float x, float y, float rhw = 1.0f, uint32_t diffuse = 0xFFFFFFFF, float u = 0.0f, float v = 0.0f,
                uint32_t specular = 0xFF000000)
{
    TScreenVertex s{};
    s.x = x;
    s.y = y;
    s.z = 0.5f;
    s.rhw = rhw;
    s.diffuse = diffuse;
    s.specular = specular;
    s.u = u;
    s.v = v;
    return s;
}

// A checker of two colours, cells of `cell` texels, optionally with a transparent square in the middle.
std::unique_ptr<CTexture> MakeChecker(const char* name, uint32_t side, uint32_t cell, uint32_t a, uint32_t b,
                                      bool hole = false)
{
    std::vector<uint32_t> texels(side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t c = ((x / cell + y / cell) & 1) ? b : a;
            if (hole && x >= side / 4 && x < 3 * side / 4 && y >= side / 4 && y < 3 * side / 4)
                c = 0x00000000;
            texels[y * side + x] = c;
        }
    auto t = std::make_unique<CTexture>();
    EXPECT_TRUE(t->CreateFromPixels(texels.data(), 4, side, side, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, name));
    return t;
}

class SoftwareRasterizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDisplayDescription d;
        d.width = SIZE;
        d.height = SIZE;
        ASSERT_TRUE(r.CreateForWindow(nullptr, d));
        CSoftwarePalette builtIn;
        builtIn.MakeBuiltIn();
        GetSoftwareTextureTable().SetPalette(builtIn);
        r.BeginScene(nullptr);
        r.Clear(true, true, 0);
    }
    void TearDown() override
    {
        r.ReleaseAllTextures();
        GetSoftwareTextureTable().Clear();
    }
    uint16_t Pixel(int32_t x, int32_t y) { return r.GetFramePixels()[y * SIZE + x]; }
    int32_t CountNot(uint16_t background)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < SIZE * SIZE; ++i)
            n += r.GetFramePixels()[i] != background;
        return n;
    }
    void Tri(TScreenVertex a, TScreenVertex b, TScreenVertex c, CTexture* texture = nullptr)
    {
        TScreenVertex v[3] = {a, b, c};
        const uint16_t idx[3] = {0, 1, 2};
        r.DrawTriangles(v, 3, idx, 1, texture, nullptr, 1.0f);
    }
    void Quad(float x0, float y0, float x1, float y1, float rhw, uint32_t diffuse, CTexture* texture = nullptr,
              float u1 = 1.0f, float v1 = 1.0f)
    {
        // Screen-clockwise: top left, top right, bottom right, bottom left.
        TScreenVertex v[4] = {V(x0, y0, rhw, diffuse, 0, 0), V(x1, y0, rhw, diffuse, u1, 0),
                              V(x1, y1, rhw, diffuse, u1, v1), V(x0, y1, rhw, diffuse, 0, v1)};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        r.DrawTriangles(v, 4, idx, 2, texture, nullptr, 1.0f);
    }

    // Textures outlive the rasterizer's list of them (TearDown releases them first).
    CTexture* Checker(const char* name, uint32_t side, uint32_t cell, uint32_t a, uint32_t b, bool hole = false)
    {
        m_Textures.push_back(MakeChecker(name, side, cell, a, b, hole));
        return m_Textures.back().get();
    }

    std::vector<std::unique_ptr<CTexture>> m_Textures;
    CSoftwareRasterizer r;
};

} // namespace

TEST_F(SoftwareRasterizerTest, FreshObjectAndFrameDescription)
{
    CSoftwareRasterizer fresh;
    EXPECT_EQ(fresh.GetKind(), 1);
    EXPECT_FALSE(fresh.IsDrawingEnabled());
    EXPECT_NE(fresh.GetFrameBufferInfo(), nullptr);
    EXPECT_EQ(fresh.LockFrontBuffer(), nullptr);
    EXPECT_TRUE(r.IsDrawingEnabled());
    const SurfaceInfo* info = r.LockBackBuffer();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, r.GetFrameBufferInfo());
    EXPECT_NE(info->pixels, nullptr);
    EXPECT_EQ(info->width, 64u);
    EXPECT_EQ(info->pitch, 128);
    EXPECT_EQ(info->colorBits, 15u);
    EXPECT_EQ(info->bytesPerPixel, 2u);
    EXPECT_EQ(info->greenMask, 0x3E0u);
    EXPECT_EQ(info->redMask, 0x7C00u);
    EXPECT_EQ(info->blueMask, 0x1Fu);
    EXPECT_EQ(r.LockDepthBuffer()->pixels,
              r.GetSpanBuffer().GetCapacity() ? const_cast<CSpanBuffer&>(r.GetSpanBuffer()).GetPool() : nullptr);
    EXPECT_NE(r.LockDepthBuffer(), info);
    EXPECT_EQ(r.GetSpanBuffer().GetCapacity(), 64 * 64 / 3);
}

TEST_F(SoftwareRasterizerTest, OffScreenRejection)
{
    struct TCase
    {
        float x[3], y[3];
        bool queued;
    };
    const TCase cases[] = {
        {{-1, -2, -0.5f}, {1, 5, 9}, false}, {{65, 70, 64.5f}, {1, 5, 9}, false},
        {{64, 70, 65}, {1, 5, 9}, true}, // a vertex exactly at x = width is kept
        {{1, 5, 9}, {-1, -3, -0.1f}, false}, {{1, 5, 9}, {65, 80, 64.1f}, false},
        {{1, 5, 9}, {64, 80, 65}, true},     {{-10, 70, 30}, {-10, -10, 80}, true},
    };
    for (const TCase& c : cases) {
        r.Present();
        r.BeginScene(nullptr);
        Tri(V(c.x[0], c.y[0]), V(c.x[1], c.y[1]), V(c.x[2], c.y[2]));
        EXPECT_EQ(r.GetNormalCount() + r.GetLargeCount(), c.queued ? 1 : 0) << c.x[0] << "," << c.y[0];
        // What is not queued is counted as culled, never as dropped.
        EXPECT_EQ(r.GetCulledCount(), c.queued ? 0 : 1) << c.x[0] << "," << c.y[0];
        EXPECT_EQ(r.GetDroppedCount(), 0);
        EXPECT_EQ(r.GetSubmittedCount(), 1);
    }
    // Positions that are not numbers are culled too.
    r.Present();
    r.BeginScene(nullptr);
    Tri(V(std::nanf(""), 1), V(5, 5), V(9, 1));
    EXPECT_EQ(r.GetCulledCount(), 1);
    EXPECT_EQ(r.GetNormalCount() + r.GetLargeCount(), 0);
}

TEST_F(SoftwareRasterizerTest, ListsAndTheirLimits)
{
    // 20 x 20 boxes: 400 x 64 > 64 x 64, so large.
    for (int i = 0; i < 500; ++i)
        Quad(1, 1, 21, 21, 1.0f, 0xFFFFFFFF);
    EXPECT_EQ(r.GetLargeCount(), SOFT_MAX_LARGE_TRIANGLES);
    EXPECT_EQ(r.GetNormalCount(), 1000 - SOFT_MAX_LARGE_TRIANGLES);
    // Without depth write nothing is large.
    r.BeginScene(nullptr);
    r.EnableZWrite(false);
    Quad(1, 1, 21, 21, 1.0f, 0xFFFFFFFF);
    EXPECT_EQ(r.GetLargeCount(), 0);
    EXPECT_EQ(r.GetNormalCount(), 2);
    // A box of exactly 64 pixels is not large (64 x 64 is not above the screen area).
    r.BeginScene(nullptr);
    Tri(V(0.5f, 0.5f), V(8.5f, 0.5f), V(8.5f, 8.5f));
    EXPECT_EQ(r.GetLargeCount(), 0);
    EXPECT_EQ(r.GetNormal(0).area, 64);
    Tri(V(0.5f, 0.5f), V(9.5f, 0.5f), V(9.5f, 8.5f));
    EXPECT_EQ(r.GetLargeCount(), 1);
    // Textures with transparency go to their own list, however large.
    auto glass = Checker("glass", 8, 2, 0xFFFFFFFF, 0xFF000000, true);
    ASSERT_TRUE(glass->IsTransparent());
    r.BeginScene(nullptr);
    Quad(0, 0, 60, 60, 1.0f, 0xFFFFFFFF, glass);
    EXPECT_EQ(r.GetTransparentCount(), 2);
    EXPECT_EQ(r.GetLargeCount() + r.GetNormalCount(), 0);
    // The normal list holds 15999.
    r.BeginScene(nullptr);
    r.EnableZWrite(false);
    for (int i = 0; i < 8001; ++i)
        Quad(1, 1, 3, 3, 1.0f, 0xFFFFFFFF);
    EXPECT_EQ(r.GetNormalCount(), SOFT_MAX_NORMAL_TRIANGLES);
}

TEST_F(SoftwareRasterizerTest, BoxesRoundCornersToTheNearestPixelCentreNearAndFar)
{
    // x - 0.5 to the nearest whole number, ties to even, kept within 10^8: near positions take a short way, far
    // ones and those at its limit the long one, and both must agree.
    const auto rounded = [](float f) -> int64_t {
        const float x = f - 0.5f;
        if (!(x > -1.0e8f))
            return -100000000;
        if (!(x < 1.0e8f))
            return 100000000;
        return static_cast<int64_t>(std::nearbyint(x));
    };
    const float positions[] = {2.5f,       3.5f,        4.0f,         5.0f,        6.0f,        -0.5f,
                               -1.0f,      -2.0f,       1000.75f,     2097150.0f,  2097151.5f,  2097152.0f,
                               2097153.0f, -2097150.0f, -2097151.5f,  -2097152.0f, -2097153.0f, 3000000.5f,
                               8388609.0f, 15000001.0f, -15000001.0f, 1.0e9f,      -1.0e9f};
    r.EnableZWrite(false);
    for (const float f : positions)
        for (const bool alongY : {false, true}) {
            r.BeginScene(nullptr);
            r.EnableZWrite(false);
            // One corner fixed at (1.5, 1.5), rounding to (1, 1); the other two 8 pixels off along one axis.
            if (alongY)
                Tri(V(1.5f, 1.5f), V(9.5f, f), V(1.5f, f));
            else
                Tri(V(1.5f, 1.5f), V(f, 1.5f), V(f, 9.5f));
            ASSERT_EQ(r.GetNormalCount(), 1) << f;
            const int64_t expected =
                std::min<int64_t>(8 * std::abs(rounded(f) - 1), INT32_MAX / SOFT_LARGE_AREA_FACTOR);
            EXPECT_EQ(r.GetNormal(0).area, expected) << f << (alongY ? " along y" : " along x");
        }
}

TEST_F(SoftwareRasterizerTest, FullQueuesCountWhatTheyDrop)
{
    // Every list past its cap: the overflow is counted, per frame, and queued plus dropped is what came in.
    r.Present();
    r.BeginScene(nullptr);
    r.EnableZWrite(false);
    for (int i = 0; i < 8100; ++i)
        Quad(1, 1, 3, 3, 1.0f, 0xFFFFFFFF);
    EXPECT_EQ(r.GetDroppedCount(), 16200 - SOFT_MAX_NORMAL_TRIANGLES);
    auto glass = Checker("glass", 8, 2, 0xFFFFFFFF, 0xFF000000, true);
    for (int i = 0; i < 1600; ++i)
        Quad(0, 0, 60, 60, 1.0f, 0xFFFFFFFF, glass);
    EXPECT_EQ(r.GetTransparentCount(), SOFT_MAX_TRANSPARENT_TRIANGLES);
    EXPECT_EQ(r.GetDroppedCount(), 16200 - SOFT_MAX_NORMAL_TRIANGLES + 3200 - SOFT_MAX_TRANSPARENT_TRIANGLES);
    r.EndScene();
    EXPECT_EQ(r.GetQueuedCount() + r.GetDroppedCount(), r.GetSubmittedCount());
    EXPECT_EQ(r.GetCulledCount(), 0);
    r.Present();
    EXPECT_EQ(r.GetDroppedCount(), 0);
    EXPECT_EQ(r.GetSubmittedCount(), 0);
}

TEST_F(SoftwareRasterizerTest, DropsAreToldOnceALevelAndCountedOverIt)
{
    CLogCapture capture;
    constexpr int quads = 8100;
    constexpr int dropped = 2 * quads - SOFT_MAX_NORMAL_TRIANGLES;
    const std::string line = "CSoftwareRasterizer: the triangle queues are full, " + std::to_string(dropped) +
                             " triangles of a frame dropped (told once a level)\n";
    const auto told = [&] {
        int n = 0;
        for (size_t at = capture.log.find(line); at != std::string::npos; at = capture.log.find(line, at + 1))
            ++n;
        return n;
    };
    const auto overflowingFrame = [&] {
        r.BeginScene(nullptr);
        r.EnableZWrite(false);
        for (int i = 0; i < quads; ++i)
            Quad(1, 1, 3, 3, 1.0f, 0xFFFFFFFF);
        r.EndScene();
        r.Present();
    };
    r.LoadPrecomputedTextures("no/such/folder/", 0);
    r.Present(); // a frame within the caps says nothing
    EXPECT_EQ(capture.log.find("triangle queues"), std::string::npos);
    overflowingFrame();
    overflowingFrame();
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(r.GetDroppedSinceLevelStart(), 2 * dropped);
    // The next level starts counting and telling again.
    r.LoadPrecomputedTextures("no/such/folder/", 0);
    EXPECT_EQ(r.GetDroppedSinceLevelStart(), 0);
    overflowingFrame();
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(r.GetDroppedSinceLevelStart(), dropped);
}

TEST_F(SoftwareRasterizerTest, SpecularBecomesTheIntensityOfEveryVertexPassed)
{
    TScreenVertex v[5] = {V(1, 1, 1, 0xFF102030, 0.3f, 0.4f, 0x80000000), V(9, 1, 1, 0x00FFFFFF),
                          V(9, 9, 1, 0xFF000003), V(1, 9, 1, 0xFF0000FF), V(100, 100, 1, 0xFFFF0000, 0.7f, 0.8f)};
    const uint16_t idx[3] = {0, 1, 2};
    r.DrawTriangles(v, 5, idx, 1, nullptr, nullptr, 1.0f);
    EXPECT_EQ(v[0].specular, (0x10u + 0x20u + 0x30u) / 3);
    EXPECT_EQ(v[1].specular, 255u);
    EXPECT_EQ(v[2].specular, 1u);
    EXPECT_EQ(v[3].specular, 85u);
    EXPECT_EQ(v[4].specular, 85u);
    // Untextured: the triangle's first texture coordinates are cleared, others left alone.
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[4].u, 0.7f);
    // No triangles: the intensities are still written.
    v[4].specular = 0x12345678;
    r.DrawTriangles(v, 5, idx, 0, nullptr, nullptr, 1.0f);
    EXPECT_EQ(v[4].specular, 85u);
    EXPECT_EQ(r.GetNormalCount(), 1);
    // An index past the vertices is skipped.
    const uint16_t bad[3] = {0, 1, 5};
    r.DrawTriangles(v, 5, bad, 1, nullptr, nullptr, 1.0f);
    EXPECT_EQ(r.GetNormalCount(), 1);
}

TEST_F(SoftwareRasterizerTest, ShadingChoice)
{
    auto tex = Checker("shade", 8, 2, 0xFFFF0000, 0xFF0000FF);
    struct TCase
    {
        const char* name;
        uint32_t d0, d1, d2;
        float side;
        bool clamp;
        uint8_t flags;
        bool flat;
    };
    auto grey = [](uint32_t i) { return 0xFF000000u | i << 16 | i << 8 | i; };
    const TCase cases[] = {
        {"one shade row", grey(0), grey(7), grey(5), 10, false, SOFT_FLAG_TEXTURED, false},
        {"gouraud", grey(0), grey(8), grey(0), 10, false, SOFT_FLAG_TEXTURED | SOFT_FLAG_GOURAUD, false},
        {"clamped", grey(200), grey(200), grey(200), 10, true, SOFT_FLAG_TEXTURED | SOFT_FLAG_CLAMPED, false},
        {"small: flat", grey(0), grey(80), grey(0), 6, false, 0, true}, // 6 x 6 = 36
        {"box of 48: flat", grey(0), grey(80), grey(0), 0, false, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        r.BeginScene(nullptr);
        r.EnableZWrite(false); // keeps every case in the normal list
        r.SetTextureWrap(!c.clamp);
        const int32_t flatBefore = r.GetFlatCount();
        if (c.side > 0)
            Tri(V(1.5f, 1.5f, 1, c.d0), V(1.5f + c.side, 1.5f, 1, c.d1), V(1.5f + c.side, 1.5f + c.side, 1, c.d2), tex);
        else
            Tri(V(1.5f, 1.5f, 1, c.d0), V(9.5f, 1.5f, 1, c.d1), V(9.5f, 7.5f, 1, c.d2), tex);
        ASSERT_EQ(r.GetNormalCount(), 1);
        EXPECT_EQ(r.GetNormal(0).flags, c.flags);
        EXPECT_EQ(r.GetFlatCount() - flatBefore, c.flat ? 1 : 0);
        if (c.flat) {
            EXPECT_EQ(r.GetNormal(0).flatColor, c.d0);
        }
    }
    // Transparent textures are always drawn textured, even small.
    auto glass = Checker("glass", 8, 2, 0xFFFFFFFF, 0xFF000000, true);
    r.BeginScene(nullptr);
    Tri(V(1, 1), V(4, 1), V(4, 4), glass);
    ASSERT_EQ(r.GetTransparentCount(), 1);
    EXPECT_EQ(r.GetTransparent(0).flags, SOFT_FLAG_TEXTURED | SOFT_FLAG_TRANSPARENT);
}

TEST_F(SoftwareRasterizerTest, FlatTrianglesTakeTheirColourFromTheFirstVertexOrTheCentroidTexel)
{
    // Untextured: the first vertex's diffuse, unshaded, even when the others differ.
    Tri(V(2, 2, 1, 0xFFF80000), V(40, 2, 1, 0xFF0000F8), V(40, 40, 1, 0xFF00F800));
    r.EndScene();
    EXPECT_EQ(Pixel(30, 10), 0x7C00);
    EXPECT_EQ(Pixel(39, 38), 0x7C00);
    // Small textured: one texel at the centroid through the first vertex's shade row.
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    auto tex = Checker("cells", 4, 2, 0xFFFFFFFF, 0xFF000000); // white cell at (0..1, 0..1), black at (2..3, 0..1)
    // Centroid u = (0.6 + 0.8 + 0.8) / 3 = 0.733: column trunc(2.2 x 4) / 3 = 2 -> black cell.
    Tri(V(2, 2, 1, 0xFFFFFFFF, 0.6f, 0.1f), V(8, 2, 1, 0xFF000000, 0.8f, 0.1f), V(8, 8, 1, 0xFF000000, 0.8f, 0.2f),
        tex);
    // A second one on white: u sum 0.3 -> column 0, first intensity 128 -> shade row 16.
    Tri(V(20, 2, 1, 0xFF808080, 0.1f, 0.1f), V(26, 2, 1, 0xFFFFFFFF, 0.1f, 0.1f), V(26, 8, 1, 0xFFFFFFFF, 0.1f, 0.1f),
        tex);
    r.EndScene();
    const CSoftwarePalette& p = GetSoftwareTextureTable().GetPalette();
    EXPECT_EQ(Pixel(7, 3), p.GetShadeRow(31)[p.MapColor(0)]);
    EXPECT_EQ(Pixel(25, 3), p.GetShadeRow(16)[p.MapColor(0x7FFF)]);
}

TEST_F(SoftwareRasterizerTest, ColouredLightShadesTexelsInItsHue)
{
    // A white texture under grey, the night's blue and a lamp's yellow corners: the texels take the light's colour as
    // well as its intensity (as texture x diffuse does on the hardware back end), and grey light keeps the palette's
    // own shade rows.
    auto white = Checker("white", 8, 8, 0xFFFFFFFF, 0xFFFFFFFF);
    const CSoftwarePalette& p = GetSoftwareTextureTable().GetPalette();
    struct TCase
    {
        const char* name;
        uint32_t light;
    };
    const TCase cases[] = {{"grey", 0xFF606060}, {"night", 0xFF304A8C}, {"lamp", 0xFFC09040}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        r.BeginScene(nullptr);
        r.Clear(true, true, 0);
        Quad(2, 2, 40, 40, 1.0f, c.light, white);
        ASSERT_EQ(r.GetNormalCount() + r.GetLargeCount(), 2);
        const TSoftTriangle& queued = r.GetNormalCount() ? r.GetNormal(0) : r.GetLarge(0);
        EXPECT_EQ(queued.flatColor & 0xFFFFFF, c.light & 0xFFFFFF) << "the light's colour travels with the triangle";
        r.EndScene();
        const uint16_t pixel = Pixel(20, 20);
        const uint32_t level = (((c.light >> 16) & 0xFF) + ((c.light >> 8) & 0xFF) + (c.light & 0xFF)) / 3 / 8;
        const uint16_t untinted = p.GetShadeRow(static_cast<int32_t>(level))[p.MapColor(0x7FFF)];
        if (c.light == 0xFF606060) {
            EXPECT_EQ(pixel, untinted);
            continue;
        }
        // Each channel near white (248) x the light's channel.
        for (int32_t ch = 0; ch < 3; ++ch) {
            const int32_t got = (pixel >> (10 - 5 * ch)) & 31;
            const int32_t want = static_cast<int32_t>(((c.light >> (16 - 8 * ch)) & 0xFF) * 248 / 255) >> 3;
            EXPECT_NEAR(got, want, 2) << "channel " << ch << " of " << std::hex << pixel;
        }
        EXPECT_NE(pixel, untinted);
    }
}

TEST_F(SoftwareRasterizerTest, CullingByWinding)
{
    const uint16_t background = 0;
    // Screen-clockwise (y down) draws.
    Tri(V(5, 5, 1, 0xFFFFFFFF), V(50, 10, 1, 0xFFFFFFFF), V(20, 50, 1, 0xFFFFFFFF));
    r.EndScene();
    const int32_t clockwise = CountNot(background);
    EXPECT_GT(clockwise, 500);
    std::vector<uint16_t> first(r.GetFramePixels(), r.GetFramePixels() + SIZE * SIZE);
    // Counter-clockwise: nothing, unless culling is off; then the same pixels.
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    Tri(V(20, 50, 1, 0xFFFFFFFF), V(50, 10, 1, 0xFFFFFFFF), V(5, 5, 1, 0xFFFFFFFF));
    r.EndScene();
    EXPECT_EQ(CountNot(background), 0);
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    r.EnableCulling(false);
    EXPECT_FALSE(r.IsCullingEnabled());
    Tri(V(20, 50, 1, 0xFFFFFFFF), V(50, 10, 1, 0xFFFFFFFF), V(5, 5, 1, 0xFFFFFFFF));
    r.EndScene();
    EXPECT_EQ(std::vector<uint16_t>(r.GetFramePixels(), r.GetFramePixels() + SIZE * SIZE), first);
    // BeginScene switches culling back on.
    r.BeginScene(nullptr);
    EXPECT_TRUE(r.IsCullingEnabled());
}

TEST_F(SoftwareRasterizerTest, FillRuleCoversSharedEdgesOnceAndPixelCentresOnly)
{
    // A 10 x 10 quad with corners on pixel centres covers columns 2..11 and rows 3..12 (right and bottom
    // edges excluded), split into two triangles that share the diagonal without gap or overlap.
    r.EnableZTest(false, false);
    Tri(V(2, 3, 1, 0xFFF80000), V(12, 3, 1, 0xFFF80000), V(12, 13, 1, 0xFFF80000));
    r.EndScene();
    const int32_t a = CountNot(0);
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    r.EnableZTest(false, false);
    Tri(V(2, 3, 1, 0xFF0000F8), V(12, 13, 1, 0xFF0000F8), V(2, 13, 1, 0xFF0000F8));
    r.EndScene();
    const int32_t b = CountNot(0);
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    r.EnableZTest(false, false);
    Tri(V(2, 3, 1, 0xFFF80000), V(12, 3, 1, 0xFFF80000), V(12, 13, 1, 0xFFF80000));
    Tri(V(2, 3, 1, 0xFF0000F8), V(12, 13, 1, 0xFF0000F8), V(2, 13, 1, 0xFF0000F8));
    r.EndScene();
    EXPECT_EQ(a + b, 100);
    EXPECT_EQ(CountNot(0), 100);
    for (int32_t y = 0; y < SIZE; ++y)
        for (int32_t x = 0; x < SIZE; ++x)
            ASSERT_EQ(Pixel(x, y) != 0, x >= 2 && x < 12 && y >= 3 && y < 13) << x << "," << y;
    // Sub-pixel corners: pixel (x, y) is inside when its centre is.
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    Quad(4.4f, 4.6f, 7.6f, 6.0f, 1.0f, 0xFFFFFFFF);
    r.EndScene();
    EXPECT_EQ(CountNot(0), 3 * 1); // columns 5, 6, 7; row 5
    EXPECT_NE(Pixel(5, 5), 0);
    EXPECT_NE(Pixel(7, 5), 0);
}

TEST_F(SoftwareRasterizerTest, DepthFromTheSpanBuffer)
{
    // Near red, then far blue over it: red stays; with depth test off blue paints over.
    Quad(5, 5, 30, 30, 0.8f, 0xFFF80000);
    Quad(10, 10, 40, 40, 0.2f, 0xFF0000F8);
    r.EndScene();
    EXPECT_EQ(Pixel(20, 20), 0x7C00);
    EXPECT_EQ(Pixel(35, 35), 0x001F);
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    Quad(5, 5, 30, 30, 0.8f, 0xFFF80000);
    r.EnableZTest(false, false);
    Quad(10, 10, 40, 40, 0.2f, 0xFF0000F8);
    r.EndScene();
    EXPECT_EQ(Pixel(20, 20), 0x001F);
    // Depth write off: the first quad occludes nothing (6 x 6 boxes stay in the normal list).
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    r.EnableZWrite(false);
    Quad(5, 5, 11, 11, 0.8f, 0xFFF80000);
    r.EnableZWrite(true);
    Quad(5, 5, 11, 11, 0.2f, 0xFF0000F8);
    EXPECT_EQ(r.GetLargeCount(), 0);
    r.EndScene();
    EXPECT_EQ(Pixel(8, 8), 0x001F);
    // Large triangles are drawn nearest first whatever the submission order.
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    Quad(0, 0, 60, 60, 0.1f, 0xFF0000F8);
    Quad(0, 0, 60, 60, 0.9f, 0xFF00F800);
    Quad(0, 0, 60, 60, 0.5f, 0xFFF80000);
    EXPECT_EQ(r.GetLargeCount(), 6);
    r.EndScene();
    EXPECT_EQ(Pixel(30, 30), 0x03E0);
    // Present empties the span buffer, so the next frame starts clean.
    r.Present();
    EXPECT_EQ(r.GetSpanBuffer().GetUsed(), 0);
    for (int32_t y = 0; y < SIZE; ++y)
        ASSERT_EQ(r.GetSpanBuffer().GetRow(y), nullptr);
}

TEST_F(SoftwareRasterizerTest, DrawingDisabledDropsTheQueues)
{
    r.SetDrawingEnabled(false);
    Quad(5, 5, 30, 30, 0.8f, 0xFFF80000);
    EXPECT_EQ(r.GetSubmittedCount(), 2);
    TScreenVertex line[2] = {V(1, 40, 1, 0xFFFFFFFF), V(50, 40, 1, 0xFFFFFFFF)};
    const uint16_t pair[2] = {0, 1};
    r.DrawLines(line, 2, pair, 1);
    r.EndScene();
    EXPECT_EQ(CountNot(0), 0);
    EXPECT_EQ(r.GetNormalCount() + r.GetLargeCount(), 0);
    // Drawing again: the next scene draws.
    r.SetDrawingEnabled(true);
    r.BeginScene(nullptr);
    Quad(5, 5, 30, 30, 0.8f, 0xFFF80000);
    r.EndScene();
    EXPECT_EQ(Pixel(10, 10), 0x7C00);
}

TEST_F(SoftwareRasterizerTest, LinesInTheFirstVertexColour)
{
    TScreenVertex v[4] = {V(2.9f, 5.5f, 1, 0xFF00F800), V(10.2f, 5, 1, 0xFFF80000), V(-20, -20, 1, 0xFFFFFFFF),
                          V(5, 5, 1, 0xFFFFFFFF)};
    const uint16_t pairs[6] = {0, 1, 2, 3, 0, 9};
    r.DrawLines(v, 4, pairs, 3);
    for (int32_t x = 2; x < 10; ++x)
        EXPECT_EQ(Pixel(x, 5), 0x03E0) << x;
    EXPECT_EQ(Pixel(10, 5), 0);
    // The clipped diagonal from off screen reaches the frame's corner.
    EXPECT_EQ(Pixel(0, 0), 0x7FFF);
    EXPECT_EQ(Pixel(3, 3), 0x7FFF);
}

TEST_F(SoftwareRasterizerTest, ClearSelectsTheTopFiveBitsOfEachChannel)
{
    struct TCase
    {
        uint32_t argb;
        uint16_t expected;
    };
    const TCase cases[] = {{0xFFF80000, 0x7C00},
                           {0x0007F8FF, 0x03FF},
                           {0x00070707, 0},
                           {0x12345678, ((0x34 >> 3) << 10) | ((0x56 >> 3) << 5) | (0x78 >> 3)},
                           {0xFFFFFFFF, 0x7FFF}};
    for (const TCase& c : cases) {
        r.Clear(false, true, c.argb);
        EXPECT_EQ(Pixel(0, 0), c.expected) << std::hex << c.argb;
        EXPECT_EQ(Pixel(63, 63), c.expected);
    }
    // Depth only leaves the pixels.
    r.Clear(true, false, 0);
    EXPECT_EQ(Pixel(10, 10), 0x7FFF);
}

TEST_F(SoftwareRasterizerTest, PresentBlacksTheLastColumnAndRowAndKeepsTheFrontFrame)
{
    r.Clear(false, true, 0xFFFFFFFF);
    r.Present();
    for (int32_t i = 0; i < SIZE; ++i) {
        EXPECT_EQ(Pixel(SIZE - 1, i), 0);
        EXPECT_EQ(Pixel(i, SIZE - 1), 0);
    }
    EXPECT_EQ(Pixel(SIZE - 2, SIZE - 2), 0x7FFF);
    EXPECT_EQ(r.GetFrontFrame(), std::vector<uint16_t>(r.GetFramePixels(), r.GetFramePixels() + SIZE * SIZE));
    // The front view is the frame on screen; the back view is the frame being drawn.
    TSurfaceView front, back;
    ASSERT_TRUE(r.GetFrontBufferDC(&front));
    ASSERT_TRUE(r.GetBackBufferDC(&back));
    EXPECT_EQ(back.bits, r.GetFrameBufferInfo()->pixels);
    EXPECT_NE(front.bits, back.bits);
    EXPECT_EQ(front.width, SIZE);
    EXPECT_EQ(front.bitsPerPixel, 15);
    reinterpret_cast<uint16_t*>(front.bits)[5] = 0x1234;
    r.ReleaseFrontBufferDC(&front);
    r.ReleaseBackBufferDC(&back);
    EXPECT_EQ(front.bits, nullptr);
    EXPECT_EQ(back.bits, nullptr);
    EXPECT_EQ(r.GetFrontFrame()[5], 0x1234);
    EXPECT_EQ(Pixel(5, 0), 0x7FFF);
}

TEST_F(SoftwareRasterizerTest, StatisticsTextAndColour)
{
    r.ShowFrameRate(true);
    r.EnableZWrite(false);
    for (int i = 0; i < 600; ++i)
        Quad(1, 1, 3, 3, 1.0f, 0xFFFFFFFF);
    r.EndScene();
    r.Present();
    EXPECT_EQ(r.GetStatisticsColor(), SOFT_STATISTICS_GREEN);
    EXPECT_EQ(r.GetStatisticsText().rfind("1200 Polys, 1200 Drawn, 1200 tiny, ", 0), 0u) << r.GetStatisticsText();
    r.BeginScene(nullptr);
    r.EnableZWrite(false);
    for (int i = 0; i < 601; ++i)
        Quad(1, 1, 3, 3, 1.0f, 0xFFFFFFFF);
    r.EndScene();
    r.Present();
    EXPECT_EQ(r.GetStatisticsColor(), SOFT_STATISTICS_RED);
    // The counters start again after every present.
    r.Present();
    EXPECT_EQ(r.GetStatisticsText().rfind("0 Polys, 0 Drawn, 0 tiny, ", 0), 0u);
}

TEST_F(SoftwareRasterizerTest, ScreenshotIsTheFrameAsABmp)
{
    Quad(5, 5, 30, 20, 1.0f, 0xFFF80000);
    r.EndScene();
    const CScratchDir dir("shot");
    const std::string name = dir / "soft_shot.bmp";
    r.SaveScreenshot(name.c_str());
    CImageRef image = LoadImageFile(name.c_str());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), SIZE);
    ASSERT_EQ(image->GetHeight(), SIZE);
    const TImageInfo info = image->GetInfo();
    for (int32_t y = 0; y < SIZE; ++y)
        for (int32_t x = 0; x < SIZE; ++x)
            ASSERT_EQ(reinterpret_cast<const uint16_t*>(info.pixelRows + y * info.pitch)[x], Pixel(x, y))
                << x << "," << y;
}

TEST_F(SoftwareRasterizerTest, TexturesAreConvertedOnceAndDetachedOnRelease)
{
    auto tex = Checker("detach", 8, 2, 0xFFFFFFFF, 0xFF000000);
    Quad(0, 0, 40, 40, 1.0f, 0xFFFFFFFF, tex);
    r.EndScene();
    ASSERT_NE(tex->GetDeviceTexture(), nullptr);
    EXPECT_EQ(r.GetTextureList().size(), 1u);
    EXPECT_EQ(GetSoftwareTextureTable().GetCount(), 1);
    r.BeginScene(nullptr);
    Quad(0, 0, 40, 40, 1.0f, 0xFFFFFFFF, tex);
    r.EndScene();
    EXPECT_EQ(GetSoftwareTextureTable().GetCount(), 1);
    r.ReleaseTexture(tex, 0);
    EXPECT_EQ(tex->GetDeviceTexture(), nullptr);
    EXPECT_TRUE(r.GetTextureList().empty());
    r.BeginScene(nullptr);
    Quad(0, 0, 40, 40, 1.0f, 0xFFFFFFFF, tex);
    r.EndScene();
    r.ReleaseAllTextures();
    EXPECT_EQ(tex->GetDeviceTexture(), nullptr);
    // The software texture stays in the table.
    EXPECT_EQ(GetSoftwareTextureTable().GetCount(), 1);
}

TEST_F(SoftwareRasterizerTest, TexturesThatCannotBeHadAreNotDrawn)
{
    // A full table: the next texture gets no software texture and its triangles draw nothing.
    for (int32_t i = 0; i < MAX_SOFTWARE_TEXTURES; ++i) {
        TSoftImage8 img;
        img.SetSize(1, 1);
        img.texels = {1};
        GetSoftwareTextureTable().Add(std::move(img), false, 1000 + i, "");
    }
    auto tex = Checker("late", 8, 2, 0xFFFFFFFF, 0xFF000000);
    Quad(0, 0, 40, 40, 1.0f, 0xFFFFFFFF, tex);
    // A texture without levels is skipped too.
    CTexture empty;
    Quad(0, 0, 40, 40, 1.0f, 0xFFFFFFFF, &empty);
    r.EndScene();
    EXPECT_EQ(CountNot(0), 0);
    EXPECT_EQ(tex->GetDeviceTexture(), nullptr);
}

TEST_F(SoftwareRasterizerTest, TransparentTrianglesAreDrawnWithTheirHoles)
{
    auto glass = Checker("holes", 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, true);
    r.Clear(false, true, 0xFF0000F8);
    Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, glass);
    r.EndScene();
    EXPECT_NE(Pixel(2, 2), 0x001F);   // texture drawn
    EXPECT_EQ(Pixel(15, 15), 0x001F); // the hole leaves the pixel
    // They are tested against nearer opaque geometry but do not occlude.
    r.BeginScene(nullptr);
    r.Clear(true, true, 0);
    Quad(0, 0, 10, 10, 0.9f, 0xFFF80000);
    Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, glass);
    Quad(0, 0, 40, 40, 0.1f, 0xFF00F800);
    r.EndScene();
    EXPECT_EQ(Pixel(3, 3), 0x7C00);
    EXPECT_EQ(Pixel(15, 15), 0x03E0);
    EXPECT_EQ(Pixel(34, 34), 0x03E0);
    EXPECT_NE(Pixel(20, 3), 0x03E0);
}

TEST_F(SoftwareRasterizerTest, HugeAndBrokenCoordinatesAreSafe)
{
    // Far outside the guard band: clipped to the frame first, same picture as a frame-sized triangle.
    Tri(V(-1e7f, -1e7f, 1, 0xFFF80000), V(1e7f, 10, 1, 0xFFF80000), V(10, 1e7f, 1, 0xFFF80000));
    r.EndScene();
    EXPECT_EQ(Pixel(30, 5), 0x7C00);
    EXPECT_EQ(Pixel(0, 0), 0x7C00);
    EXPECT_EQ(Pixel(62, 62), 0x7C00);
    // Not-a-number positions are not queued; zero and infinite depths and huge texture coordinates draw
    // without overflow (the sanitizers watch this).
    r.BeginScene(nullptr);
    Tri(V(NAN, 1, 1), V(10, 1, 1), V(10, 10, 1));
    EXPECT_EQ(r.GetNormalCount() + r.GetLargeCount(), 0);
    Tri(V(1, 1, 0.0f), V(60, 1, 0.0f), V(60, 60, 0.0f));
    auto tex = Checker("far", 8, 2, 0xFFFFFFFF, 0xFF000000);
    Tri(V(1, 1, 1e-30f, 0xFFFFFFFF, 1e6f, 0), V(60, 1, 1, 0xFFFFFFFF, -1e6f, 0),
        V(60, 60, INFINITY, 0xFFFFFFFF, 0, 1e9f), tex);
    Tri(V(1, 1, NAN, 0xFFFFFFFF, NAN, 0), V(60, 1, 1, 0xFFFFFFFF, 0, NAN), V(60, 60, 1, 0xFFFFFFFF, 0, 0), tex);
    EXPECT_EQ(r.GetNormalCount() + r.GetLargeCount(), 3);
    r.EndScene();
}

// Reference scenes: drawn at 64 x 64 and compared exactly with images in tests/render/data/soft. Setting
// VALMORA_WRITE_REFERENCES=1 rewrites the images (after a deliberate change of the pipeline).
namespace {

void CompareWithReference(CSoftwareRasterizer& r, const char* name)
{
    const std::string path = std::string(VALMORA_RENDER_TEST_DATA) + "/soft/" + name + ".bmp";
    r.Present();
    if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
        r.SaveScreenshot(path.c_str());
        GTEST_SKIP() << "wrote " << path;
    }
    CImageRef image = LoadImageFile(path.c_str());
    ASSERT_TRUE(image) << path;
    ASSERT_EQ(image->GetWidth(), SIZE);
    ASSERT_EQ(image->GetHeight(), SIZE);
    const TImageInfo info = image->GetInfo();
    int32_t differing = 0;
    const uint16_t* frame = r.GetFramePixels();
    for (int32_t y = 0; y < SIZE; ++y)
        for (int32_t x = 0; x < SIZE; ++x)
            differing += reinterpret_cast<const uint16_t*>(info.pixelRows + y * info.pitch)[x] != frame[y * SIZE + x];
    EXPECT_EQ(differing, 0) << name;
}

} // namespace

TEST_F(SoftwareRasterizerTest, ReferenceFlat)
{
    r.Clear(true, true, 0xFF203040);
    Tri(V(4, 4, 0.5f, 0xFFE0A020), V(58, 10, 0.5f, 0xFF000000), V(20, 56, 0.5f, 0xFF000000));
    Tri(V(30, 2, 0.7f, 0xFF20C040), V(62, 40, 0.3f), V(36, 62, 0.7f));
    Tri(V(1, 40, 0.9f, 0xFFC02080), V(12, 30, 0.9f), V(26, 61, 0.9f));
    TScreenVertex line[2] = {V(2, 62, 1, 0xFFFFFFFF), V(62, 2, 1, 0xFFFFFFFF)};
    const uint16_t pair[2] = {0, 1};
    r.EndScene();
    r.DrawLines(line, 2, pair, 1);
    CompareWithReference(r, "flat");
}

TEST_F(SoftwareRasterizerTest, ReferenceGouraud)
{
    auto white = Checker("white", 4, 4, 0xFFFFFFFF, 0xFFFFFFFF);
    auto grad = Checker("grad", 16, 4, 0xFFF0C020, 0xFF2060F0);
    r.Clear(true, true, 0);
    Tri(V(2, 2, 1, 0xFFFFFFFF), V(62, 2, 1, 0xFF404040), V(2, 40, 1, 0xFF000000), white);
    Tri(V(62, 8, 0.5f, 0xFF202020), V(62, 62, 0.5f, 0xFFFFFFFF, 1, 1), V(10, 62, 0.5f, 0xFF808080, 0, 1), grad);
    r.EndScene();
    CompareWithReference(r, "gouraud");
}

TEST_F(SoftwareRasterizerTest, ReferenceTextureWrapAndClamp)
{
    auto checker = Checker("checker", 16, 4, 0xFFF8F8F8, 0xFF2040F8);
    r.Clear(true, true, 0);
    // A receding floor: perspective-correct, wrapped three times.
    TScreenVertex floor[4] = {V(16, 4, 0.2f, 0xFFFFFFFF, 0, 0), V(48, 4, 0.2f, 0xFFFFFFFF, 3, 0),
                              V(63, 30, 1.0f, 0xFFFFFFFF, 3, 3), V(0, 30, 1.0f, 0xFFFFFFFF, 0, 3)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.DrawTriangles(floor, 4, idx, 2, checker, nullptr, 1.0f);
    // Clamped: coordinates beyond 0..1 repeat the edge texels.
    r.SetTextureWrap(false);
    Quad(8, 34, 56, 62, 1.0f, 0xFFFFFFFF, checker, 2.0f, 2.0f);
    r.EndScene();
    CompareWithReference(r, "texture");
}

TEST_F(SoftwareRasterizerTest, ReferenceFog)
{
    auto checker = Checker("fogged", 16, 4, 0xFFF8F8F8, 0xFF40C040);
    r.EnableFog(true);
    r.SetFogColor(0xFFA0A0C0);
    r.Clear(true, true, 0xFFA0A0C0);
    // Fog thickens with distance: the far edge is fully fogged.
    TScreenVertex floor[4] = {V(8, 6, 0.1f, 0xFFFFFFFF, 0, 0, 0x00000000), V(56, 6, 0.1f, 0xFFFFFFFF, 4, 0, 0x00000000),
                              V(63, 60, 1.0f, 0xFFFFFFFF, 4, 4, 0xFF000000),
                              V(0, 60, 1.0f, 0xFFFFFFFF, 0, 4, 0xFF000000)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.DrawTriangles(floor, 4, idx, 2, checker, nullptr, 1.0f);
    // An untextured triangle half in fog.
    Tri(V(24, 20, 0.9f, 0xFFF80000, 0, 0, 0xFF000000), V(40, 30, 0.9f, 0xFFF80000, 0, 0, 0x80000000),
        V(24, 44, 0.9f, 0xFFF80000, 0, 0, 0x00000000));
    r.EndScene();
    CompareWithReference(r, "fog");
}

// The fog table is made again only when the fog colour changes (a scene sets it every frame): whatever the colours
// before, a wholly fogged pixel takes the colour of its frame.
TEST_F(SoftwareRasterizerTest, WhollyFoggedPixelsTakeTheFogColourOfTheirFrame)
{
    r.EnableFog(true);
    // A change, a change back, a colour whose 5-5-5 channels equal the last one's, then one channel at a time.
    for (const uint32_t fog :
         {0xFFA0A0C0u, 0xFF204080u, 0xFFA0A0C0u, 0xFFA7A2C5u, 0xFFA040C0u, 0xFFA04010u, 0xFF104010u, 0xFF000000u}) {
        r.SetFogColor(fog);
        r.Clear(true, true, 0xFFFFFFFF);
        Tri(V(4, 4, 0.5f, 0xFFF80000, 0, 0, 0x00000000), V(60, 4, 0.5f, 0xFFF80000, 0, 0, 0x00000000),
            V(4, 60, 0.5f, 0xFFF80000, 0, 0, 0x00000000));
        r.EndScene();
        EXPECT_EQ(Pixel(10, 10), Rgb8To555((fog >> 16) & 0xFF, (fog >> 8) & 0xFF, fog & 0xFF)) << std::hex << fog;
    }
}

TEST_F(SoftwareRasterizerTest, ReferenceTransparent)
{
    auto opaque = Checker("wall", 8, 2, 0xFFC06030, 0xFF603018);
    auto leaves = Checker("leaves", 16, 2, 0xFF30C030, 0xFF108010, true);
    r.Clear(true, true, 0xFF80A0E0);
    Quad(0, 0, 40, 63, 0.3f, 0xFFFFFFFF, opaque);
    // Two overlapping sprites, far then near, and one behind the wall's near corner.
    Quad(10, 10, 50, 50, 0.5f, 0xFFFFFFFF, leaves);
    Quad(24, 24, 63, 63, 0.6f, 0xFFA0A0A0, leaves);
    Quad(0, 40, 20, 60, 0.4f, 0xFFFFFFFF, leaves);
    Quad(2, 44, 12, 58, 0.9f, 0xFFF80000);
    r.EndScene();
    CompareWithReference(r, "transparent");
}

TEST_F(SoftwareRasterizerTest, ADeletedTextureIsForgottenByTheCurrentBackEnd)
{
    SetRasterizer(&r);
    {
        std::unique_ptr<CTexture> texture = MakeChecker("gone", 16, 4, 0xFFFF0000, 0xFF0000FF);
        Quad(0, 0, SIZE, SIZE, 1.0f, 0xFFFFFFFF, texture.get());
        r.EndScene();
        ASSERT_NE(texture->GetDeviceTexture(), nullptr);
    }
    // The texture is gone: releasing the back end's textures must not reach it.
    r.ReleaseAllTextures();
    SetRasterizer(nullptr);
}
