// Collision and movement: ticks of many bodies over a large terrain mesh, the wheeled rig of the sandbox, and
// warm closed-feature queries between two moving hulls.
#include "physics/PolyhedronInfo.h"
#include "physics/convex/PolyhedronNode.h"
#include "physics/convex/VClip.h"
#include "tests/physics/PhysicsSandbox.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rolling ground of n x m quads (2 n m faces) 1 m apart, its rises at most a metre.
std::unique_ptr<CMesh> Terrain(int n, int m)
{
    std::vector<TVector3> p;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            p.push_back({float(i) - n * 0.5f, float(j) - m * 0.5f, 0.5f * std::sin(i * 0.21f) * std::cos(j * 0.17f)});
    std::vector<std::vector<uint16_t>> t;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            // Stored so the face normal points up.
            t.push_back({a, c, b});
            t.push_back({b, c, d});
        }
    return meshtest::MakeMesh(p, t);
}

const std::string MESH_DIR = std::string(VALMORA_SOURCE_DIR) + "/assets/meshes";

// 100 boxes (or spheres) dropped over a 10,000-face terrain; each iteration runs 60 ticks of their fall, landing
// and rest.
void BM_HundredBodiesOverTerrain(benchmark::State& state)
{
    const bool spheres = state.range(0) != 0;
    sandbox::TSandboxAssets assets(MESH_DIR);
    if (!assets.Ok()) {
        state.SkipWithError(assets.error.c_str());
        return;
    }
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<sandbox::CSandbox>();
        scene->SetGround(Terrain(100, 50));
        for (int k = 0; k < 100; ++k) {
            const TVector3 at(float(k % 10) * 4.0f - 18.0f, float(k / 10) * 4.0f - 18.0f, 2.0f + float(k % 7) * 0.3f);
            if (spheres) {
                scene->AddSphere(at, {0.5f, 0, 0}, 0.3f, 0.5f, 0.2f);
            } else {
                COrientation frame;
                frame.m_Position = at;
                frame.RotateAboutAxis(TVector3(0.6f, 0.8f, 0), 0.1f * float(k % 5));
                scene->AddBody(*assets.box, frame, {0.5f, 0, 0}, {});
            }
        }
        state.ResumeTiming();
        for (int t = 0; t < 60; ++t)
            scene->Tick();
        ticks += 60;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HundredBodiesOverTerrain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The four-wheeled rig rolling over the sandbox ground, one tick per iteration.
void BM_WheeledRigTick(benchmark::State& state)
{
    sandbox::TSandboxAssets assets(MESH_DIR);
    if (!assets.Ok()) {
        state.SkipWithError(assets.error.c_str());
        return;
    }
    sandbox::CSandbox scene;
    scene.SetGround(std::move(assets.ground));
    COrientation frame;
    frame.m_Position = {-15, -15, 0.6f};
    sandbox::TRig& rig = scene.AddRig(*assets.cart, frame);
    for (int t = 0; t < 60; ++t)
        scene.Tick();
    rig.torque = 20.0f;
    int64_t laps = 0;
    for (auto _ : state) {
        scene.Tick();
        // Back to the start before it runs off the ground.
        if (rig.body.m_State.m_Frame.m_Position.x > 15.0f) {
            rig.body.SetFrame(frame, &scene.m_Octree);
            rig.body.m_State.m_Velocity = TVector3();
            ++laps;
        }
    }
    state.counters["laps"] = double(laps);
    state.counters["height"] = rig.body.m_State.m_Frame.m_Position.z;
}
BENCHMARK(BM_WheeledRigTick)->Unit(benchmark::kMicrosecond);

CPolyhedronNode* HullNode(int n, uint32_t seed)
{
    auto* poly = new CConvexPolyhedron();
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    // Points on a sphere: every one is a hull vertex.
    for (int i = 0; i < n; ++i) {
        TVector3 p(next(), next(), next());
        if (!p.Normalize())
            p = {1, 0, 0};
        poly->AddVertex(p, ("v" + std::to_string(i)).c_str());
    }
    poly->BuildHull();
    auto* node = new CPolyhedronNode();
    node->m_Polyhedron.Assign(poly);
    return node;
}

// Two 200-vertex hulls turning and drifting a little between queries, the cache warm. Their frames are made
// orthonormal again now and then, as a rigid body's are: turned a little at a time without it they shrink, and a
// transform that is no longer rigid sends the walk round in cycles.
void BM_VClipWarmQuery(benchmark::State& state)
{
    // Cycles are counted below; their dumps go nowhere.
    SetVClipDumpPath("/dev/null");
    const int64_t guardedBefore = GetVClipGuardedCycles();
    CPolyhedronNode* a = HullNode(200, 7);
    CPolyhedronNode* b = HullNode(200, 11);
    COrientation fa, fb;
    fb.m_Position = {2.5f, 0.3f, 0.1f};
    int64_t steps = 0, queries = 0, cycles = 0;
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        fa.RotateAboutZ(0.01f);
        fb.RotateAboutX(0.013f);
        if ((queries & 63) == 0) {
            fa.Orthonormalize();
            fb.Orthonormalize();
        }
        fb.m_Position.y = 0.3f * std::sin(angle);
        const TRigidTransform t = FrameTransform(fb).Inverse().Compose(FrameTransform(fa));
        TVector3 p1, p2;
        int32_t ran = 0;
        benchmark::DoNotOptimize(VClipQuery(a, b, t, p1, p2, &ran));
        steps += ran;
        cycles += ran > VCLIP_STEP_LIMIT;
        ++queries;
    }
    state.counters["steps/query"] = double(steps) / double(std::max<int64_t>(queries, 1));
    state.counters["cycles"] = double(cycles);
    state.counters["short cycles"] = double(GetVClipGuardedCycles() - guardedBefore);
    DestroyPolyhedronTree(a);
    DestroyPolyhedronTree(b);
}
BENCHMARK(BM_VClipWarmQuery)->Unit(benchmark::kNanosecond);

} // namespace
