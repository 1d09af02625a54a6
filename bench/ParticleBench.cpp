// Particle systems at play scale: 20,000 live particles in 50 systems (a spray with a generator, initial values,
// gravity, drag, growth and alpha), updated one tick at a time, and drawn as sprites through the software back end
// at 640 x 480 (the render context's deferred list sorted and handed to the rasterizer, then the frame drawn).
// The counters report the live particles and the pool records; after the first round the pools are warm and no
// round allocates.
#include "core/Camera.h"
#include "core/TickLength.h"
#include "render/SoftwareRasterizer.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SYSTEMS = 50;
constexpr int PER_SYSTEM = 400;

// Every particle lives long enough that the pools stay full: the generators keep topping them up.
const char* SPRAY = "name = BenchSpray MaxParticlesLowDetail = 400 DefaultParticleSize = 0.3 DefaultLifespan = 6 "
                    "MaxEmitScalar = 1 "
                    "VolumeGenerator = { ParticlesPerSecond = 4000 EmitCount = 4 EmitDimensions = 2, 2, 1 "
                    "GeometryType = BOX timing = { 1 } } "
                    "InitialVariance = { SizeVariance = 0.5 LifeVariance = 2 } "
                    "InitialVelocity = { BoundaryOffset = -1, -1, 2 BoundaryDimensions = 2, 2, 2 GeometryType = BOX } "
                    "PlanarAcceleration = { direction = 0, 0, -1 TimingFunction = { 1 } } "
                    "LinearDrag = { DragConstant = -0.5 } PositionUpdater = { } GrowthRate = { 1 } "
                    "AlphaFunction = { function( type=LINEAR_RISE, amp=255 ) } StandardRenderer = { }";

struct TParticleScene
{
    TParticleScene()
    {
        ParticleSeedRand(11);
        def.reset(ParseParticleSystemDef(SPRAY));
        for (int i = 0; i < SYSTEMS; ++i) {
            COrientation frame;
            frame.m_Position = TVector3(float(i % 10) * 6.0f - 27.0f, float(i / 10) * 6.0f - 12.0f, 0.0f);
            systems.push_back(std::make_unique<CParticleSystem>());
            systems.back()->Init(def.get(), nullptr, frame, 1.0f);
        }
        // Fill every pool.
        for (int tick = 0; tick < 40; ++tick)
            Tick();
        camera.SetFieldOfView(1.2f);
        camera.m_Aspect = 640.0f / 480.0f;
        camera.m_Frame.m_Position = TVector3(-60.0f, 0.0f, 30.0f);
        camera.m_Frame.PointAt(TVector3(0.0f, 0.0f, 0.0f), true);
    }
    void Tick()
    {
        for (auto& s : systems)
            s->Update(TICK_SECONDS);
    }
    int64_t Live() const
    {
        int64_t n = 0;
        for (const auto& s : systems)
            n += s->GetLiveCount();
        return n;
    }
    std::unique_ptr<CParticleSystemDef> def;
    std::vector<std::unique_ptr<CParticleSystem>> systems;
    CCamera camera;
};

void BM_ParticleUpdate(benchmark::State& state)
{
    TParticleScene scene;
    for (auto _ : state)
        scene.Tick();
    state.counters["live"] = double(scene.Live());
    state.counters["particles/s"] =
        benchmark::Counter(double(scene.Live()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

// Drawing: argument 0 only builds the deferred sprites (projection and sorting), 1 also draws the frame.
void BM_ParticleDraw(benchmark::State& state)
{
    TParticleScene scene;
    CSoftwareRasterizer rasterizer;
    TDisplayDescription display;
    display.width = 640;
    display.height = 480;
    display.depth = 16;
    display.renderer = 1;
    rasterizer.CreateForWindow(nullptr, display);
    CFogParams fog;
    CLightSet lights;
    CMeshRenderer context;
    context.Setup(&rasterizer, &scene.camera, &fog, &lights, 0x1D);
    const bool draw = state.range(0) != 0;
    int64_t sprites = 0;
    for (auto _ : state) {
        context.BeginFrame(nullptr, nullptr, draw);
        for (auto& s : scene.systems)
            s->Render(&context);
        sprites = context.m_DeferredCount;
        context.FlushDeferred(false);
        context.EndFrame();
        if (draw)
            rasterizer.Present();
    }
    state.counters["sprites"] = double(sprites);
    state.SetLabel(draw ? "sorted and drawn" : "sorted only");
}
BENCHMARK(BM_ParticleDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
