// The mesh drawing pipeline: vertices per second through transform and lighting, and frames of a 200-instance
// scene (about 50,000 triangles) at 640 x 480 on the software back end. With a display (xvfb-run -s "-screen 0
// 1920x1080x24"): the same scene through both back ends at 640 x 480 and 1024 x 768, presented in the window;
// presenting a software frame into a full-screen window; the hardware back end's lock and unlock.
#include "core/Camera.h"
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "render/D3DRasterizer.h"
#include "render/SoftwareRasterizer.h"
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
#include <vector>

namespace {

constexpr int SPHERE_RINGS = 11;
constexpr int SPHERE_SEGMENTS = 12;
constexpr int INSTANCES = 200;

// A latitude-longitude sphere of 242 triangles with everything the pipeline reads.
std::unique_ptr<CMesh> MakeSphere()
{
    auto m = std::make_unique<CMesh>();
    std::vector<TVector3> p;
    for (int r = 0; r <= SPHERE_RINGS; ++r)
        for (int s = 0; s < SPHERE_SEGMENTS; ++s) {
            const float phi = 3.14159265f * float(r) / SPHERE_RINGS;
            const float theta = 6.2831853f * float(s) / SPHERE_SEGMENTS;
            p.push_back({std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)});
        }
    m->m_VertexCount = uint32_t(p.size());
    m->m_AllPositions = p;
    for (int r = 0; r < SPHERE_RINGS; ++r)
        for (int s = 0; s < SPHERE_SEGMENTS; ++s) {
            const uint16_t a = uint16_t(r * SPHERE_SEGMENTS + s);
            const uint16_t b = uint16_t(r * SPHERE_SEGMENTS + (s + 1) % SPHERE_SEGMENTS);
            const uint16_t c = uint16_t(a + SPHERE_SEGMENTS), d = uint16_t(b + SPHERE_SEGMENTS);
            for (TMeshTriangle t : {TMeshTriangle{{a, d, b}}, TMeshTriangle{{a, c, d}}}) {
                m->m_Faces.push_back(t);
                TMeshFace face;
                for (auto& corner : face.m_Corners)
                    corner.m_Color = 0xFFC0A080;
                m->m_FaceRecords.push_back(face);
            }
        }
    m->m_FaceCount = uint32_t(m->m_Faces.size());
    const auto bytes = m->Write();
    auto out = std::make_unique<CMesh>();
    out->Parse(bytes.data(), bytes.size());
    out->ComputeDerivedBounds();
    out->RebuildFaceNormals();
    out->BuildMaterialGroups();
    return out;
}

struct TScene {
    CCamera camera;
    CFogParams fog;
    CLightSet lights;
    CDirectionalLight sun;
    CAmbientLight ambient;
    CMeshRenderer context;
    std::unique_ptr<CMesh> mesh = MakeSphere();
    std::vector<std::unique_ptr<CMeshInstance>> instances;

    explicit TScene(CRasterizerInterface* rasterizer, int count)
    {
        camera.SetFieldOfView(1.2f);
        camera.m_Near = 0.5f;
        camera.m_Far = 500.0f;
        const float sunColor[3] = {0.9f, 0.9f, 0.8f}, ambientColor[3] = {0.3f, 0.3f, 0.35f};
        TVector3 direction(0.4f, 0.5f, -0.75f);
        direction.Normalize();
        sun.Set(sunColor, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        ambient.Set(ambientColor, TBox({-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}), LIGHT_FLAG_COLLECT, 0);
        lights.Add(&sun);
        lights.Add(&ambient);
        context.Setup(rasterizer, &camera, &fog, &lights, 0x1D);
        for (int i = 0; i < count; ++i) {
            auto instance = std::make_unique<CMeshInstance>();
            instance->Init(mesh.get());
            COrientation frame;
            frame.m_Position = {8.0f + float(i / 20) * 2.5f, float(i % 20) * 2.2f - 21.0f, float(i % 3) - 1.0f};
            instance->SetLocalTransform(frame, true);
            // Relit every frame: the worst case of the lighting step.
            instance->SetRelightInterval(0, true);
            instances.push_back(std::move(instance));
        }
    }
    void Frame(bool useRasterizer)
    {
        context.BeginFrame(nullptr, nullptr, useRasterizer);
        context.Clear(true, true, 0xFF8090B0);
        for (auto& instance : instances)
            context.DrawMesh(instance.get());
        context.FlushDeferred(false);
        context.EndFrame();
    }
};

void BM_TransformAndLight(benchmark::State& state)
{
    TScene scene(nullptr, INSTANCES);
    for (auto _ : state)
        scene.Frame(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * INSTANCES * scene.mesh->m_VertexCount);
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * INSTANCES * scene.mesh->m_VertexCount,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformAndLight);

void BM_SoftwareScene200(benchmark::State& state)
{
    CSoftwareRasterizer rasterizer;
    TDisplayDescription display;
    display.width = 640;
    display.height = 480;
    display.depth = 16;
    display.renderer = 1;
    rasterizer.CreateForWindow(nullptr, display);
    TScene scene(&rasterizer, INSTANCES);
    for (auto _ : state)
        scene.Frame(true);
    state.counters["triangles"] = double(INSTANCES) * scene.mesh->m_FaceCount;
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareScene200)->Unit(benchmark::kMillisecond);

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

// The 200-sphere scene presented in a window: arguments width, height, back end (0 hardware, 1 software).
void BM_SceneBothBackEnds(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    if (!OpenGlWindow(width, height, false)) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    std::unique_ptr<CRasterizerInterface> rasterizer;
    if (state.range(2) == 0) {
        rasterizer = HardwareBackEnd(width, height);
    } else {
        auto software = std::make_unique<CSoftwareRasterizer>();
        TDisplayDescription display;
        display.width = width;
        display.height = height;
        static int window = 1;
        software->CreateForWindow(&window, display);
        rasterizer = std::move(software);
    }
    if (!rasterizer) {
        state.SkipWithError("no back end");
        return;
    }
    TScene scene(rasterizer.get(), INSTANCES);
    auto* device = state.range(2) == 0 ? static_cast<CGlDevice*>(static_cast<CD3DRasterizer*>(rasterizer.get())->GetDevice()) : nullptr;
    const uint32_t draws = device ? device->GetDrawCount() : 0, batches = device ? device->GetBatchCount() : 0;
    for (auto _ : state) {
        scene.Frame(true);
        rasterizer->Present();
    }
    if (device && state.iterations() > 0) {
        state.counters["draws/frame"] = double(device->GetDrawCount() - draws) / double(state.iterations());
        state.counters["batches/frame"] = double(device->GetBatchCount() - batches) / double(state.iterations());
    }
    state.SetLabel(state.range(2) == 0 ? "hardware" : "software");
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneBothBackEnds)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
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
    int w = 0, h = 0;
    PlatformGetClientSize(w, h);
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + " window");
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
