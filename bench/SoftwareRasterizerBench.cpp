// Software back end: 640 x 480 frames of 15,000 textured Gouraud triangles (under the normal queue's cap, which
// the counters show), and the present.
#include "render/SoftwareRasterizer.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the software rasterizer on an indexed grid of quads and on a bare present. The grid and
// its texture are built once per run. Each timed frame opens the scene, clears, submits one scaled
// copy of the vertices per layer, closes the scene, reads the queue counters and presents. The
// copying and the counter reads are therefore inside the timing. The counters left by the last
// frame decide after the loop whether the run is reported as an error.
struct TScene
{
    std::vector<TScreenVertex> vertices;
    std::vector<uint16_t> indices;
};

// A grid of quads over the screen (cols x rows x 2 triangles), with shades and texture coordinates varying.
TScene MakeGrid(int32_t cols, int32_t rows, float overlap)
{
    TScene s;
    const float cw = 640.0f / static_cast<float>(cols), ch = 480.0f / static_cast<float>(rows);
    for (int32_t y = 0; y <= rows; ++y)
        for (int32_t x = 0; x <= cols; ++x) {
            TScreenVertex v{};
            v.x = static_cast<float>(x) * cw;
            v.y = static_cast<float>(y) * ch;
            // Varies by row, from 0.5 at the top edge to 0.9 at the bottom, so that each quad has
            // two different rhw values to interpolate between.
            v.rhw = 0.5f + 0.4f * static_cast<float>(y) / static_cast<float>(rows);
            // The shade stays within 55 to 254, so it fits one byte and can be packed into all
            // three colour channels: x = 3, y = 2 gives 293 % 200 + 55 = 148.
            const uint32_t i = static_cast<uint32_t>((x * 37 + y * 91) % 200 + 55);
            v.diffuse = 0xFF000000u | i << 16 | i << 8 | i;
            v.specular = 0xFF000000u;
            v.u = static_cast<float>(x) * 0.25f;
            v.v = static_cast<float>(y) * 0.25f;
            s.vertices.push_back(v);
        }
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
            // A row holds cols + 1 vertices, so the corner below a is a + cols + 1. With 100
            // columns, x = 2 and y = 1 give a = 103, b = 104, c = 205, d = 204. The vertex count
            // must stay within 65,536 or the casts wrap; the 100 x 75 grid uses 7,676.
            const uint16_t a = static_cast<uint16_t>(y * (cols + 1) + x), b = static_cast<uint16_t>(a + 1),
                           c = static_cast<uint16_t>(a + cols + 2), d = static_cast<uint16_t>(a + cols + 1);
            s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
        }
    (void)overlap;
    return s;
}

std::unique_ptr<CTexture> MakeTexture()
{
    std::vector<uint32_t> texels(64 * 64);
    // The unsigned product wraps, which scatters the low 24 bits while the alpha byte stays 0xFF;
    // the pattern is the same in every run.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu);
    auto t = std::make_unique<CTexture>();
    t->CreateFromPixels(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "bench");
    return t;
}

void RunScene(benchmark::State& state, int32_t cols, int32_t rows, int32_t layers)
{
    CSoftwareRasterizer r;
    TDisplayDescription d;
    r.CreateForWindow(nullptr, d);
    auto tex = MakeTexture();
    TScene scene = MakeGrid(cols, rows, 0.0f);
    const int32_t triangles = cols * rows * 2;
    int64_t pixels = 0;
    for (auto _ : state) {
        r.BeginScene(nullptr);
        r.Clear(true, true, 0);
        for (int32_t l = 0; l < layers; ++l) {
            // Each layer scales a fresh copy, so the factors do not build up over layers or
            // frames: layer 4 gets 0.6 of the original rhw.
            std::vector<TScreenVertex> v = scene.vertices;
            for (TScreenVertex& p : v)
                p.rhw *= 1.0f - 0.1f * static_cast<float>(l);
            r.DrawTriangles(v.data(), static_cast<int32_t>(v.size()), scene.indices.data(), triangles, tex.get(),
                            nullptr, 1.0f);
        }
        r.EndScene();
        {
            state.counters["submitted"] = r.GetSubmittedCount();
            state.counters["culled"] = r.GetCulledCount();
            state.counters["queued"] = r.GetQueuedCount();
            state.counters["dropped"] = r.GetDroppedCount();
        }
        r.Present();
        // A fixed screen area per frame, whatever the number of layers, so pixels/s leaves
        // overdraw out.
        pixels += 639 * 479;
    }
    if (state.counters["dropped"] > 0)
        state.SkipWithError("the scene overflows the rasterizer's queues");
    // The multiplication starts from a double, so a long run cannot overflow an integer.
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * triangles * layers, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    r.ReleaseAllTextures();
    GetSoftwareTextureTable().Clear();
}

// 100 x 75 quads: 15,000 triangles of 6.4 x 6.4 pixels (small: one texel each).
void BM_Grid15000(benchmark::State& state) { RunScene(state, 100, 75, 1); }
// 50 x 30 quads of 12.8 x 16 pixels, five layers front to back: 15,000 textured Gouraud triangles drawn with
// perspective texturing and the span buffer rejecting the hidden layers.
void BM_Layers15000(benchmark::State& state) { RunScene(state, 50, 30, 5); }

void BM_Present(benchmark::State& state)
{
    CSoftwareRasterizer r;
    TDisplayDescription d;
    r.CreateForWindow(nullptr, d);
    for (auto _ : state)
        r.Present();
}

} // namespace

BENCHMARK(BM_Grid15000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layers15000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);
