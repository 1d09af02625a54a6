// Geometry hot paths: octree box and ray queries over a scene of 10,000 objects, view-volume culling, the ray and
// beam primitive tests and the frame operations of mesh drawing.
#include "core/BeamInfo.h"
#include "core/BoundedObject.h"
#include "core/Camera.h"
#include "core/MathUtil.h"
#include "core/Octree.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/RayInfo.h"
#include "core/ViewVolume.h"
#include "platform/DebugOutput.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times octree queries, culling, ray and beam tests and frame arithmetic on inputs that are mostly
// prepared before the timed loop. The octree and view-volume benchmarks share one scene of bare
// boxes, for which this class supplies a box and flags and nothing more. Because the scene is
// shared, a benchmark that moves an object has to put it back. The other benchmarks need no scene
// and work on a few fixed values, several of them changing one number per pass.
class CBenchObject : public CBoundedObject
{
public:
    CBenchObject(const TBox& box, uint32_t flags)
    {
        m_Box = box;
        m_Flags = flags;
    }
};

// The product with the float range comes before the division, so no integer division can cut the
// fraction off. A draw of half the maximum turns (1, 12) into 6.5.
float Uniform(float lo, float hi) { return lo + (hi - lo) * GameRand() / GAME_RAND_MAX; }

// A resort-sized scene: a 2560 x 2560 map with 10,000 small objects (scenery, lights, polygons) and a few large ones.
struct TScene
{
    // Owns the boxes, while the tree is given raw pointers. Each box has its own allocation, so
    // growth of the vector does not move it; being declared first, the vector is also destroyed
    // after the tree.
    std::vector<std::unique_ptr<CBenchObject>> objects;
    COctree tree;

    explicit TScene(int count)
    {
        PlatformSetDebugEcho(false);
        GameSeedRand(1234);
        const uint32_t flags[] = {0x200, 0x400, 0x4000, 0x2000 | 0x200};
        for (int i = 0; i < count; ++i) {
            const TVector3 p(Uniform(1000, 3560), Uniform(1000, 3560), Uniform(1000, 1300));
            // One object in 50 is large, which makes 200 of the 10,000.
            const float s = i % 50 == 0 ? Uniform(30, 120) : Uniform(1, 12);
            objects.push_back(std::make_unique<CBenchObject>(TBox(p, p + TVector3(s, s, s)), flags[i % 4]));
        }
        tree.Init(TBox({990, 990, 990}, {3570, 3570, 1450}));
        for (auto& o : objects)
            tree.InsertObject(o.get(), 7, 3);
        PlatformSetDebugEcho(true);
    }
};

// Built on the first call and then kept for the whole run. Building it reseeds the random
// generator, so a benchmark has to call this before setting its own seed; the other way round,
// whichever ran first would draw different inputs.
TScene& Scene()
{
    static TScene scene(10000);
    return scene;
}

void BM_OctreeQueryBox(benchmark::State& state)
{
    TScene& scene = Scene();
    const float size = static_cast<float>(state.range(0));
    GameSeedRand(5);
    std::vector<TBox> boxes;
    // 256 boxes are made ahead so that drawing random numbers is not timed; being a power of two,
    // the count lets the loop wrap its index with & 255.
    for (int i = 0; i < 256; ++i) {
        const TVector3 p(Uniform(1000, 3400), Uniform(1000, 3400), Uniform(1000, 1200));
        boxes.emplace_back(p, p + TVector3(size, size, size));
    }
    size_t i = 0;
    size_t found = 0;
    for (auto _ : state) {
        found += scene.tree.QueryBox(boxes[i++ & 255], nullptr, 0).size();
        benchmark::ClobberMemory();
    }
    state.counters["found/query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OctreeQueryBox)->Arg(20)->Arg(100)->Arg(400);

void BM_OctreeQueryRay(benchmark::State& state)
{
    TScene& scene = Scene();
    const bool nearest = state.range(0) != 0;
    GameSeedRand(6);
    std::vector<RayInfo> rays;
    for (int i = 0; i < 256; ++i) {
        // Picking rays from high above down onto the map.
        const TVector3 ground(Uniform(1000, 3500), Uniform(1000, 3500), 1000);
        // Starts 1500 above the ground point and up to 300 to the side on each axis, so the rays
        // run steeply down through the height of the scene.
        rays.emplace_back(ground + TVector3(Uniform(-300, 300), Uniform(-300, 300), 1500), ground);
    }
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // The query gets a pointer to the ray, so it works on a copy and the prepared ray stays
        // the same for its next turn.
        RayInfo ray = rays[i++ & 255];
        CBoundedObject* hit = nullptr;
        hits += scene.tree.QueryRay(&ray, &hit, 0, nearest, 0.5f) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OctreeQueryRay)->Arg(0)->Arg(1);

void BM_OctreeQueryIntersection(benchmark::State& state)
{
    TScene& scene = Scene();
    GameSeedRand(7);
    std::vector<RayInfo> rays;
    for (int i = 0; i < 256; ++i) {
        // Short segments inside the scene's own height range, at most 60, 60 and 30 along the axes
        // and so no longer than 90.
        const TVector3 a(Uniform(1000, 3500), Uniform(1000, 3500), Uniform(1000, 1300));
        rays.emplace_back(a, a + TVector3(Uniform(-60, 60), Uniform(-60, 60), Uniform(-30, 30)));
    }
    size_t i = 0;
    for (auto _ : state) {
        RayInfo ray = rays[i++ & 255];
        CBoundedObject* hit = nullptr;
        benchmark::DoNotOptimize(scene.tree.Query(&ray, &hit, 0));
    }
}
BENCHMARK(BM_OctreeQueryIntersection);

void BM_OctreeUpdateObject(benchmark::State& state)
{
    TScene& scene = Scene();
    PlatformSetDebugEcho(false);
    size_t i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 10,000, so the walk visits every object once before
        // repeating, in a scattered order: 0, 7919, 5838.
        CBenchObject* o = scene.objects[(i++ * 7919) % scene.objects.size()].get();
        // Moves the box half a unit and back, with an update after each move, so one iteration
        // times two updates and leaves the scene as it was, apart from rounding.
        o->m_Box.Translate({0.5f, 0, 0});
        scene.tree.UpdateObject(o, 7, 3);
        o->m_Box.Translate({-0.5f, 0, 0});
        scene.tree.UpdateObject(o, 7, 3);
    }
    PlatformSetDebugEcho(true);
}
BENCHMARK(BM_OctreeUpdateObject);

void BM_ViewVolumeTestBox(benchmark::State& state)
{
    CCamera cam;
    cam.m_Frame.m_Position.Set(1000, 1000, 1400);
    cam.m_Frame.PointAt({2000, 2000, 1000}, true);
    cam.m_Far = 2000;
    cam.SetFieldOfView(1.2f);
    CViewVolume vol;
    vol.FromCamera(cam);
    TScene& scene = Scene();
    size_t i = 0;
    int inside = 0;
    for (auto _ : state)
        inside += vol.TestBox(scene.objects[i++ % scene.objects.size()]->m_Box);
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_ViewVolumeTestBox);

void BM_RayTriangle(benchmark::State& state)
{
    const TVector3 q0(-1, -1, 0), q1(1, -1, 0), q2(0, 1, 0), n(0, 0, 1);
    int hits = 0;
    float x = 0.0f;
    for (auto _ : state) {
        // The segment crosses the triangle's plane halfway, at (0.75x, 0.15). The triangle reaches
        // 0.425 to either side there, so the sweep of x from -1 to 1 passes through it while x is
        // within about 0.57 of zero and beside it otherwise.
        RayInfo ray({x, 0.1f, 5}, {x * 0.5f, 0.2f, -5});
        hits += ray.TestTriangle(q0, q1, q2, n, false);
        x = x > 1.0f ? -1.0f : x + 0.01f;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_RayTriangle);

void BM_BeamTriangle(benchmark::State& state)
{
    const TVector3 q0(-1, -1, 0), q1(1, -1, 0), q2(0, 1, 0), n(0, 0, 1);
    int hits = 0;
    float x = -1.5f;
    for (auto _ : state) {
        // The axis runs straight down at y = 0.1, where the triangle is 0.45 wide to either side,
        // so the sweep to 1.5 covers the inside, the edges and clear misses.
        BeamInfo beam({x, 0.1f, 2}, {x, 0.1f, -2}, 0.3f);
        hits += beam.TestTriangle(q0, q1, q2, n, false);
        x = x > 1.5f ? -1.5f : x + 0.01f;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BeamTriangle);

void BM_FrameComposeAndMapping(benchmark::State& state)
{
    COrientation parent;
    parent.RotateAboutZ(0.3f);
    parent.m_Position.Set(10, 20, 30);
    COrientation child;
    child.RotateAboutX(0.2f);
    child.m_Position.Set(1, 2, 3);
    TVector3 p(1, 1, 1);
    for (auto _ : state) {
        COrientation world;
        parent.Compose(world, child);
        // Going to world space and back returns the same point but for rounding, and feeding it
        // into the next pass makes each pass depend on the last.
        p = world.WorldToLocal(world.LocalToWorld(p));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_FrameComposeAndMapping);

void BM_InterpolateFrames(benchmark::State& state)
{
    COrientation a, b, out;
    b.RotateAboutZ(1.0f);
    b.RotateAboutY(0.5f);
    float t = 0.0f;
    for (auto _ : state) {
        out.Interpolate(a, b, t);
        // Sweeps the blend from 0 to just past 1 and starts again.
        t = t > 1.0f ? 0.0f : t + 0.001f;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InterpolateFrames);

void BM_ApproxLength(benchmark::State& state)
{
    TVector3 v(3, -4, 5);
    float sum = 0.0f;
    for (auto _ : state) {
        sum += ApproxLength(v);
        // Changes the input a little each pass, so the length cannot be worked out once and
        // reused.
        v.x += 0.001f;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ApproxLength);

} // namespace
