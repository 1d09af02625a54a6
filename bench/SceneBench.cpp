// The mesh drawing pipeline: vertices per second through transform and lighting, and frames at 640 x 480 on the
// software back end of two scenes made of the default data set's meshes (a 200-instance view, and a resort view:
// a terrain patch, 200 skiers, 50 lodges, lift towers and trees), textured and Gouraud-shaded, each reporting
// the triangles submitted to the rasterizer, culled there, queued and dropped. With a display (xvfb-run -s
// "-screen 0 1920x1080x24"): the same scenes through both back ends, presented in the window, for side-by-side
// rounds (--benchmark_repetitions=N --benchmark_enable_random_interleaving=true); presenting a software frame
// into a full-screen window; the hardware back end's lock and unlock.
#include "bench/BenchMeshScene.h"
#include "core/Camera.h"
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "render/D3DRasterizer.h"
#include "render/SoftwareRasterizer.h"
#include "render/Texture.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The software back end's statistics since the last present.
void ReportQueues(benchmark::State& state, const CSoftwareRasterizer& r, int32_t rejectedInstances)
{
    state.counters["submitted"] = r.GetSubmittedCount();
    state.counters["culled"] = r.GetCulledCount();
    state.counters["queued"] = r.GetQueuedCount();
    state.counters["dropped"] = r.GetDroppedCount();
    state.counters["rejected instances"] = rejectedInstances;
    if (r.GetDroppedCount() > 0)
        state.SkipWithError("the scene overflows the rasterizer's queues: it would not measure what it says");
}

// Argument 0: the sun turns a little every frame, so every instance is lit again (the worst case of the lighting
// step); 1: nothing changes, so the instances keep their colours.
void BM_TransformAndLight(benchmark::State& state)
{
    TBenchMeshScene scene(nullptr, BENCH_INSTANCES, SCENE_SPHERES, VALMORA_GAME_DIR);
    scene.Frame(false);
    const bool turning = state.range(0) == 0;
    const TVector3 direction = scene.sun.m_Frame.m_XAxis;
    TVector3 turned = direction + TVector3(0.0f, 0.01f, 0.0f);
    turned.Normalize();
    bool odd = false;
    for (auto _ : state) {
        if (turning) {
            odd = !odd;
            scene.sun.m_Frame.m_XAxis = odd ? turned : direction;
        }
        scene.MeasuredFrame(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.vertices));
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * double(scene.vertices), benchmark::Counter::kIsRate);
    state.counters["lit groups"] = scene.context.m_LitGroups;
    state.counters["kept groups"] = scene.context.m_KeptGroups;
    state.SetLabel(turning ? "lights change every frame" : "unchanged");
}
BENCHMARK(BM_TransformAndLight)->Arg(0)->Arg(1);

CSoftwareRasterizer* SoftwareBackEnd(CSoftwareRasterizer& rasterizer, int width, int height, void* window)
{
    TDisplayDescription display;
    display.width = width;
    display.height = height;
    display.depth = 16;
    display.renderer = 1;
    rasterizer.CreateForWindow(window, display);
    return &rasterizer;
}

// A software frame of a scene at 640 x 480 without presenting it: argument the scene.
void BM_SoftwareScene(benchmark::State& state)
{
    CSoftwareRasterizer rasterizer;
    SoftwareBackEnd(rasterizer, 640, 480, nullptr);
    TBenchMeshScene scene(&rasterizer, BENCH_INSTANCES, EBenchScene(state.range(0)), VALMORA_GAME_DIR);
    if (!scene.loaded) {
        state.SkipWithError("the default data set is not built (data/meshes)");
        return;
    }
    // Textures converted and every instance lit once, as after the first frame in the game.
    scene.Frame(true);
    for (auto _ : state) {
        // The statistics count from one present to the next; the frame is not shown.
        rasterizer.Present();
        scene.MeasuredFrame(true);
    }
    ReportQueues(state, rasterizer, scene.context.m_RejectedInstances);
    state.counters["lit groups"] = scene.context.m_LitGroups;
    // A checksum of the last frame's pixels, so that a change to the pipeline can be shown to leave the picture as
    // it was (tests/scene/MeshDataSetTest.cpp holds the values).
    const uint32_t hash = BenchFrameHash(rasterizer.GetFrameBufferInfo());
    state.counters["frame hash"] = double(hash);
    // The sphere scene leaves out 80 of its 200 instances on a back end (its normal queue would overflow): the
    // label says how many it draws.
    state.SetLabel(state.range(0) == SCENE_SPHERES        ? std::to_string(scene.instances.size()) + " spheres"
                   : state.range(0) == SCENE_DATA_SET_200 ? "200 instances"
                                                          : "resort");
    state.counters["instances"] = double(scene.instances.size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareScene)
    ->Arg(SCENE_DATA_SET_200)
    ->Arg(SCENE_RESORT)
    ->Arg(SCENE_SPHERES)
    ->Unit(benchmark::kMillisecond);

// The main window with OpenGL, made once; false without a display.
bool OpenGlWindow(int width, int height, bool fullScreen)
{
    static bool tried = false, ok = false;
    if (!tried) {
        tried = true;
        if (getenv("DISPLAY")) {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            ok = PlatformInit() && PlatformCreateWindow("bench", 640, 480) && CGlContext::Acquire();
        }
    }
    if (!ok)
        return false;
    PlatformSetFullScreen(fullScreen);
    for (TWindowMessage m; PlatformPeekMessage(m, true);) {
    }
    return true;
}

std::unique_ptr<CD3DRasterizer> HardwareBackEnd(int width, int height)
{
    auto device = CGlDevice::Create(width, height);
    auto r = std::make_unique<CD3DRasterizer>();
    if (!device || !r->InitializeWithDevice(std::move(device), false, false))
        return nullptr;
    return r;
}

// A scene presented in a window: arguments width, height, back end (0 hardware, 1 software), scene.
void BM_SceneBothBackEnds(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    if (!OpenGlWindow(width, height, false)) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    std::unique_ptr<CRasterizerInterface> rasterizer;
    CSoftwareRasterizer* software = nullptr;
    if (state.range(2) == 0) {
        rasterizer = HardwareBackEnd(width, height);
    } else {
        auto made = std::make_unique<CSoftwareRasterizer>();
        static int window = 1;
        software = SoftwareBackEnd(*made, width, height, &window);
        rasterizer = std::move(made);
    }
    if (!rasterizer) {
        state.SkipWithError("no back end");
        return;
    }
    TBenchMeshScene scene(rasterizer.get(), BENCH_INSTANCES, EBenchScene(state.range(3)), VALMORA_GAME_DIR);
    if (!scene.loaded) {
        state.SkipWithError("the default data set is not built (data/meshes)");
        return;
    }
    auto* device = state.range(2) == 0
                       ? static_cast<CGlDevice*>(static_cast<CD3DRasterizer*>(rasterizer.get())->GetDevice())
                       : nullptr;
    const uint32_t draws = device ? device->GetDrawCount() : 0, batches = device ? device->GetBatchCount() : 0;
    scene.Frame(true);
    rasterizer->Present();
    for (auto _ : state) {
        scene.Frame(true);
        if (software) {
            // The counters of the frame just drawn, before the present clears them.
            state.counters["submitted"] = software->GetSubmittedCount();
            state.counters["dropped"] = software->GetDroppedCount();
        }
        rasterizer->Present();
    }
    if (device && state.iterations() > 0) {
        state.counters["draws/frame"] = double(device->GetDrawCount() - draws) / double(state.iterations());
        state.counters["batches/frame"] = double(device->GetBatchCount() - batches) / double(state.iterations());
    }
    std::string label = state.range(2) == 0 ? "hardware" : "software";
    label += state.range(3) == SCENE_SPHERES        ? " " + std::to_string(scene.instances.size()) + " spheres"
             : state.range(3) == SCENE_DATA_SET_200 ? " 200 instances"
                                                    : " resort";
    state.counters["instances"] = double(scene.instances.size());
    state.SetLabel(label);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneBothBackEnds)
    ->ArgsProduct({{640}, {480}, {0, 1}, {SCENE_DATA_SET_200, SCENE_RESORT, SCENE_SPHERES}})
    ->Args({1024, 768, 0, SCENE_DATA_SET_200})
    ->Args({1024, 768, 1, SCENE_DATA_SET_200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A 640 x 480 software frame presented through OpenGL: argument 1 full screen (the desktop size), 0 a 640 x 480
// window; every frame changes completely.
void BM_Present555(benchmark::State& state)
{
    if (!OpenGlWindow(640, 480, state.range(0) != 0)) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    std::vector<uint16_t> frame(640 * 480);
    uint16_t value = 0;
    for (auto _ : state) {
        ++value;
        std::fill(frame.begin(), frame.end(), value);
        PlatformPresent555(frame.data(), 640, 480, 640 * 2);
    }
    // The size the frame is shown at: full screen stretches it over the desktop, whatever size the game's frame
    // (the client area it lays out in) keeps.
    int w = 0, h = 0;
    PlatformGetWindowPixelSize(w, h);
    state.SetLabel("640 x 480 frame shown at " + std::to_string(w) + " x " + std::to_string(h) +
                   (state.range(0) != 0 ? " (full screen)" : " (window)"));
    state.counters["shown_pixels"] = double(w) * double(h);
    PlatformSetFullScreen(false);
}
BENCHMARK(BM_Present555)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The hardware back end's 2-D round trip at 1024 x 768: lock (read the frame back), change rows (argument: how
// many, as a dialog or a whole 2-D screen does), unlock (write the changed rows back).
void BM_LockUnlock1024(benchmark::State& state)
{
    if (!OpenGlWindow(1024, 768, false)) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    auto r = HardwareBackEnd(1024, 768);
    if (!r) {
        state.SkipWithError("no back end");
        return;
    }
    const int rows = int(state.range(0));
    const int first = rows >= 768 ? 0 : 100;
    uint16_t value = 0;
    for (auto _ : state) {
        SurfaceInfo* info = r->LockBackBuffer();
        ++value;
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info->pixels) + (first + y) * info->pitch);
            std::fill(row, row + 1024, value);
        }
        r->UnlockBackBuffer();
    }
}
BENCHMARK(BM_LockUnlock1024)->Arg(0)->Arg(120)->Arg(768)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
