// The mesh drawing pipeline: vertices per second through transform and lighting, and frames at 640 x 480 on the
// software back end of two scenes made of the default data set's meshes (a 200-instance view, and a resort view:
// a terrain patch, 200 skiers, 50 lodges, lift towers and trees), textured and Gouraud-shaded, each reporting
// the triangles submitted to the rasterizer, culled there, queued and dropped. With a display (xvfb-run -s
// "-screen 0 1920x1080x24"): the same scenes through both back ends, presented in the window, for side-by-side
// rounds (--benchmark_repetitions=N --benchmark_enable_random_interleaving=true); presenting a software frame
// into a full-screen window; the hardware back end's lock and unlock.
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

std::string GameFile(const char* relative) { return std::string(VALMORA_GAME_DIR) + "/" + relative; }

// A stand-in texture (the data set has no texture art yet): noise, so that every texel differs.
std::unique_ptr<CTexture> MakeNoiseTexture()
{
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        const uint32_t n = 160 + ((i * 2654435761u) >> 27);
        texels[i] = 0xFF000000u | n << 16 | n << 8 | n;
    }
    auto t = std::make_unique<CTexture>();
    t->CreateFromPixels(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "bench");
    return t;
}

// Every face of the mesh and its levels on one textured slot, with coordinates mapped from the positions, so that
// the software back end draws them textured and Gouraud-shaded as it would the game's textured art.
void TextureMesh(CMesh* mesh, CTexture* texture)
{
    mesh->m_UVs.clear();
    for (uint32_t f = 0; f < mesh->m_FaceCount; ++f) {
        mesh->m_FaceRecords[f].m_Slot = 0;
        for (int c = 0; c < 3; ++c) {
            const TVector3& p = mesh->m_AllPositions[mesh->m_Faces[f].v[c]];
            mesh->m_FaceRecords[f].m_Corners[c].m_UVIndex = int32_t(mesh->m_UVs.size());
            mesh->m_UVs.push_back({(p.x + p.y) * 0.5f, p.z * 0.5f});
        }
    }
    mesh->m_UVCount = uint32_t(mesh->m_UVs.size());
    mesh->m_SlotCount = std::max(mesh->m_SlotCount, 1u);
    mesh->m_SlotTextures.assign(mesh->m_SlotCount, texture);
    mesh->m_TexturesLoaded = true;
    mesh->BuildMaterialGroups();
    for (auto& sub : mesh->m_SubMeshes)
        TextureMesh(sub.get(), texture);
}

// A terrain patch: a grid of quads over rolling ground below the eye.
std::unique_ptr<CMesh> MakeTerrain(int cells, float size)
{
    auto m = std::make_unique<CMesh>();
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            const float px = size * float(x) / float(cells), py = size * (float(y) / float(cells) - 0.5f);
            m->m_AllPositions.push_back({px, py, -2.0f + 0.08f * px + std::sin(px * 0.3f) * std::cos(py * 0.2f)});
        }
    m->m_VertexCount = uint32_t(m->m_AllPositions.size());
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const uint16_t a = uint16_t(y * (cells + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + cells + 1),
                           d = uint16_t(c + 1);
            for (TMeshTriangle t : {TMeshTriangle{{a, b, d}}, TMeshTriangle{{a, d, c}}}) {
                m->m_Faces.push_back(t);
                TMeshFace face;
                for (auto& corner : face.m_Corners)
                    corner.m_Color = 0xFFE8ECF0;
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

enum EScene { SCENE_SPHERES, SCENE_DATA_SET_200, SCENE_RESORT };

struct TScene
{
    CCamera camera;
    CFogParams fog;
    CLightSet lights;
    CDirectionalLight sun;
    CAmbientLight ambient;
    CMeshRenderer context;
    std::unique_ptr<CMesh> mesh;
    std::vector<std::unique_ptr<CMesh>> meshes;
    std::unique_ptr<CTexture> texture;
    std::vector<std::unique_ptr<CMeshInstance>> instances;
    uint64_t vertices = 0;
    bool loaded = true;

    explicit TScene(CRasterizerInterface* rasterizer, int count, EScene kind = SCENE_SPHERES)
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
        if (kind == SCENE_SPHERES) {
            mesh = MakeSphere();
            for (int i = 0; i < count; ++i) {
                if (rasterizer && i % 5 >= 3)
                    continue; // 120 of the 200: the whole scene would overflow the normal queue
                COrientation frame;
                frame.m_Position = {8.0f + float(i / 20) * 2.5f, float(i % 20) * 2.2f - 21.0f, float(i % 3) - 1.0f};
                // Relit every frame: the worst case of the lighting step.
                Place(mesh.get(), frame, 0);
            }
            return;
        }
        texture = MakeNoiseTexture();
        CMesh* tree = LoadMesh("data/meshes/tree.mesh");
        CMesh* lodge = LoadMesh("data/meshes/lodge.mesh");
        CMesh* tower = LoadMesh("data/meshes/lifttower.mesh");
        CMesh* skier = LoadMesh("data/meshes/skier.mesh");
        if (!loaded)
            return;
        auto at = [](float x, float y, float z, float turn) {
            COrientation frame;
            frame.RotateAboutZ(turn);
            frame.m_Position = {x, y, z};
            return frame;
        };
        const float ground = -2.0f;
        if (kind == SCENE_DATA_SET_200) {
            // 200 instances in view: 90 trees, 70 skiers, 25 lift towers and 15 lodges, some of them relit every
            // frame (the skiers move), the rest on their usual intervals.
            for (int i = 0; i < 200; ++i) {
                const float x = 12.0f + float(i / 20) * 6.0f, y = (float(i % 20) - 9.5f) * (1.2f + x * 0.06f);
                const float z = ground + 0.08f * x;
                if (i % 20 < 9)
                    Place(tree, at(x, y, z, float(i)), -1);
                else if (i % 20 < 16)
                    Place(skier, at(x, y, z, float(i) * 0.7f), 0);
                else if (i % 20 < 18 || i % 40 < 19)
                    Place(tower, at(x + 1.0f, y, z, 0.0f), -1);
                else
                    Place(lodge, at(x + 3.0f, y, z, float(i) * 0.3f), -1);
            }
            return;
        }
        // The resort: the camera stands on the slope and sees a part of it; the rest lies around and behind.
        meshes.push_back(MakeTerrain(40, 120.0f));
        TextureMesh(meshes.back().get(), texture.get());
        Place(meshes.back().get(), at(-20.0f, 0.0f, 0.0f, 0.0f), -1);
        for (int i = 0; i < 200; ++i) {
            const float angle = float(i) * 2.39996f, r = 8.0f + float(i % 37) * 2.2f;
            const float x = std::cos(angle) * r, y = std::sin(angle) * r;
            Place(skier, at(x, y, ground + 0.08f * x, angle), 0);
        }
        for (int i = 0; i < 50; ++i) {
            const float angle = float(i) * 1.1f, r = 30.0f + float(i % 7) * 12.0f;
            Place(lodge, at(std::cos(angle) * r, std::sin(angle) * r, ground, angle), -1);
        }
        for (int i = 0; i < 20; ++i)
            Place(tower, at(10.0f + float(i) * 8.0f, -6.0f, ground + 0.8f * float(i), 0.0f), -1);
        for (int i = 0; i < 160; ++i) {
            const float angle = float(i) * 0.77f, r = 20.0f + float(i % 29) * 4.0f;
            Place(tree, at(std::cos(angle) * r, std::sin(angle) * r, ground, float(i)), -1);
        }
    }
    CMesh* LoadMesh(const char* relative)
    {
        auto m = std::make_unique<CMesh>();
        if (!m->Load(GameFile(relative), nullptr, 0, false, false)) {
            loaded = false;
            return nullptr;
        }
        TextureMesh(m.get(), texture.get());
        meshes.push_back(std::move(m));
        return meshes.back().get();
    }
    // Relight interval 0 relights every frame; -1 keeps the instance's own.
    void Place(CMesh* m, const COrientation& frame, int32_t relight)
    {
        auto instance = std::make_unique<CMeshInstance>();
        instance->Init(m);
        instance->SetLocalTransform(frame, true);
        if (relight >= 0)
            instance->SetRelightInterval(relight, true);
        vertices += m->m_VertexCount;
        instances.push_back(std::move(instance));
    }
    // Out of line, so that an instruction count (valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*')
    // can take the measured frames alone.
    __attribute__((noinline)) void MeasuredFrame(bool useRasterizer) { Frame(useRasterizer); }
    __attribute__((noinline)) void Frame(bool useRasterizer)
    {
        context.BeginFrame(nullptr, nullptr, useRasterizer);
        context.Clear(true, true, 0xFF8090B0);
        for (auto& instance : instances)
            context.DrawMesh(instance.get());
        context.FlushDeferred(false);
        context.EndFrame();
    }
};

// Argument 0: the sun turns a little every frame, so every instance is lit again (the worst case of the lighting
// step); 1: nothing changes, so the instances keep their colours.
void BM_TransformAndLight(benchmark::State& state)
{
    TScene scene(nullptr, INSTANCES);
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
    TScene scene(&rasterizer, INSTANCES, EScene(state.range(0)));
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
    // A checksum of the last frame's pixels (32-bit FNV-1a), so that a change to the pipeline can be shown to
    // leave the picture as it was.
    uint32_t hash = 2166136261u;
    const SurfaceInfo* frame = rasterizer.GetFrameBufferInfo();
    for (uint32_t y = 0; frame->pixels && y < frame->height; ++y) {
        const auto* row =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(frame->pixels) + ptrdiff_t(y) * frame->pitch);
        for (uint32_t x = 0; x < frame->width; ++x) {
            hash = (hash ^ (row[x] & 0xFFu)) * 16777619u;
            hash = (hash ^ (row[x] >> 8)) * 16777619u;
        }
    }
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
    TScene scene(rasterizer.get(), INSTANCES, EScene(state.range(3)));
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
