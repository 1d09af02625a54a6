// Software triangle pipeline: the block step of the span routines divides exactly, and a triangle whose visible
// pieces overflow the pipeline's piece buffer is drawn whole.
#include "render/SoftwarePipeline.h"

#include "core/Random.h"
#include "render/SpanBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(SoftwarePipeline, BlockStepIsTheTruncatedQuotientForEveryBlockLength)
{
    // The interpolants differ by at most 2^30 + 2^15 between block ends; the step must hold to 2^31 - 1.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> differences = {0,   1,      2, 3, 7, 8, 9, 255, 65535, 65536, 65537, (1 << 30) + (1 << 15),
                                        MAX, MAX - 1};
    for (int32_t n = 1; n <= 8; ++n)
        for (int32_t k : {1, 2, 3, 1000, 65536, MAX / 8})
            for (int32_t near : {-1, 0, 1})
                differences.push_back(n * k + near);
    GameSeedRand(12345);
    for (int32_t i = 0; i < 2000; ++i) {
        const int32_t high = GameRand();
        const int32_t mid = GameRand();
        const int32_t low = GameRand() & 1;
        differences.push_back(static_cast<int32_t>(
            (static_cast<uint32_t>(high) << 16 | static_cast<uint32_t>(mid) << 1 | low) & 0x7FFFFFFFu));
    }
    for (int32_t n = 1; n <= 8; ++n)
        for (const int32_t d : differences)
            for (const int32_t signedD : {d, -d}) {
                ASSERT_EQ(SoftBlockStep(signedD, n), signedD / n) << signedD << " / " << n;
            }
}

// A flat quad of two triangles, without culling.
void DrawQuad(CSoftwarePipeline& pipeline, float x0, float y0, float x1, float y1, float rhw, uint32_t color,
              uint8_t flags = 0)
{
    TSoftTriangle t;
    t.flags = flags;
    t.cull = 0;
    t.flatColor = color;
    const TSoftQueuedVertex a{x0, y0, rhw, 0.0f, 0.0f}, b{x1, y0, rhw, 0.0f, 0.0f}, c{x1, y1, rhw, 0.0f, 0.0f},
        d{x0, y1, rhw, 0.0f, 0.0f};
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    pipeline.DrawRecord(t);
    t.v[1] = c;
    t.v[2] = d;
    pipeline.DrawRecord(t);
}

// A frame of 5-5-5 pixels with the span buffer and pipeline that draw into it.
struct TPipelineFrame
{
    TPipelineFrame(int32_t w, int32_t h) : width(w), frame(static_cast<size_t>(w) * static_cast<size_t>(h), 0)
    {
        spans.Resize(h, w);
        pipeline.SetFrame(frame.data(), w, h, w * 2);
        pipeline.SetSpanBuffer(&spans);
    }
    uint16_t At(int32_t x, int32_t y) const
    {
        return frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }

    int32_t width;
    std::vector<uint16_t> frame;
    CSpanBuffer spans;
    CSoftwarePipeline pipeline;
};

TEST(SoftwarePipeline, ANearQuadOverManyFarStripesCoversEveryPixelItReaches)
{
    // Each of the top rows of the near quad wins against 320 stripe records, one piece each: the pieces of one
    // triangle run far past the buffer that holds them before they are drawn. (The stripes stay short, so that
    // the span records of all of it fit the pool.)
    constexpr int32_t WIDTH = 640, HEIGHT = 480;
    TPipelineFrame f(WIDTH, HEIGHT);
    CSoftwarePipeline& pipeline = f.pipeline;
    for (int32_t i = 0; i < WIDTH / 4; ++i)
        DrawQuad(pipeline, 4.0f * static_cast<float>(i), 0.0f, 4.0f * static_cast<float>(i) + 2.0f, 100.0f, 0.1f,
                 0xFF0000);
    const uint16_t red = 0x7C00, green = 0x03E0;
    ASSERT_EQ(f.At(1, 10), red);
    ASSERT_EQ(f.At(2, 10), 0);
    DrawQuad(pipeline, 0.0f, 0.0f, WIDTH, HEIGHT, 0.5f, 0x00FF00);
    // The last column and row hold no pixel centre the quad's edges take.
    int32_t wrong = 0;
    for (int32_t y = 0; y < HEIGHT - 1; ++y)
        for (int32_t x = 0; x < WIDTH - 1; ++x)
            wrong += f.At(x, y) != green ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    // Far stripes drawn after the near quad stay hidden.
    DrawQuad(pipeline, 100.0f, 0.0f, 102.0f, 300.0f, 0.1f, 0xFF0000);
    EXPECT_EQ(f.At(100, 200), green);
}

TEST(SoftwarePipeline, TexelReadingTrianglesWithoutATextureAreLeftOut)
{
    // Every flag whose routine reads texels needs a texture: without one the triangle draws nothing (and reads
    // nothing), while a plain one still draws.
    constexpr int32_t WIDTH = 64, HEIGHT = 48;
    for (const uint8_t flags : {SOFT_FLAG_TEXTURED, SOFT_FLAG_TRANSPARENT, SOFT_FLAG_CLAMPED,
                                uint8_t(SOFT_FLAG_TEXTURED | SOFT_FLAG_TRANSPARENT)}) {
        TPipelineFrame f(WIDTH, HEIGHT);
        DrawQuad(f.pipeline, 0.0f, 0.0f, WIDTH, HEIGHT, 0.5f, 0xFF0000, flags);
        EXPECT_EQ(f.At(10, 10), 0) << int(flags);
        DrawQuad(f.pipeline, 0.0f, 0.0f, WIDTH, HEIGHT, 0.6f, 0xFF0000);
        EXPECT_EQ(f.At(10, 10), 0x7C00) << int(flags);
    }
}

} // namespace
