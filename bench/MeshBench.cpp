// Mesh hot paths: the nearest normal-table entry, loading a large animated mesh, and updating animated instances.
#include "core/Random.h"
#include "core/TickLength.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/NormalTable.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/VertexFetchInterface.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times three mesh paths: finding the nearest entry of the normal table, parsing a large animated
// mesh, and moving a thousand animated instances. The two normal searches draw the same seeded
// directions, so the quick search can be compared with the full scan. Both meshes are made in
// memory: one is written to bytes by CMesh and parsed back, the other is compiled from a text
// recipe and shared by all the instances.
std::vector<TVector3> RandomDirections(size_t n)
{
    GameSeedRand(99);
    std::vector<TVector3> out;
    while (out.size() < n) {
        TVector3 v(float(GameRand() - 16384), float(GameRand() - 16384), float(GameRand() - 16384));
        // A vector that cannot be normalized is thrown away and drawn again, so exactly n come
        // back.
        if (v.Normalize())
            out.push_back(v);
    }
    return out;
}

void BM_NearestNormalIndex(benchmark::State& state)
{
    const auto dirs = RandomDirections(4096);
    // 4096 is a power of two, so the mask below runs through the directions and starts over: 4096
    // & 4095 is 0.
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(NearestNormalIndex(dirs[i++ & 4095]));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NearestNormalIndex);

void BM_NearestNormalIndexFullScan(benchmark::State& state)
{
    const auto dirs = RandomDirections(4096);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(NearestNormalIndexBruteForce(dirs[i++ & 4095]));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NearestNormalIndexFullScan);

// A 5,000-vertex grid of 30 frames (a rippling sheet) without stored normals, so loading derives them all.
std::vector<uint8_t> LargeAnimatedMesh()
{
    constexpr int SIDE = 71; // 5041 vertices
    constexpr uint32_t FRAMES = 30;
    CMesh m;
    m.m_VertexCount = SIDE * SIDE;
    m.m_FrameCount = FRAMES;
    // Positions are stored frame after frame, 30 x 5041 = 151,230 of them; vertex v of frame f is
    // at f * 5041 + v.
    for (uint32_t f = 0; f < FRAMES; ++f)
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x)
                m.m_AllPositions.push_back(
                    {float(x), float(y), std::sin(float(x) * 0.3f + float(f) * 0.2f) * std::cos(float(y) * 0.2f)});
    for (int y = 0; y + 1 < SIDE; ++y)
        for (int x = 0; x + 1 < SIDE; ++x) {
            // Each square is split along b to c: the first has corners 0, 1, 71 and 72 and gives
            // the triangles 0-71-1 and 1-71-72. The highest index, 5040, fits the 16 bits.
            const uint16_t a = uint16_t(y * SIDE + x), b = uint16_t(a + 1), c = uint16_t(a + SIDE),
                           d = uint16_t(a + SIDE + 1);
            m.m_Faces.push_back({{a, c, b}});
            m.m_Faces.push_back({{b, c, d}});
        }
    m.m_FaceCount = uint32_t(m.m_Faces.size());
    m.m_FaceRecords.resize(m.m_FaceCount);
    m.m_Flags = MESH_FLAG_COVERAGE;
    return m.Write();
}

void BM_LoadLargeAnimatedMesh(benchmark::State& state)
{
    const auto bytes = LargeAnimatedMesh();
    for (auto _ : state) {
        // A fresh mesh each round, so making and destroying it is part of the time.
        CMesh m;
        benchmark::DoNotOptimize(m.Parse(bytes.data(), bytes.size()));
    }
}
BENCHMARK(BM_LoadLargeAnimatedMesh)->Unit(benchmark::kMillisecond);

// Each bone names its parent, with - for the root. The idle sequence has keys only for the torso
// and the two legs, the legs with opposite signs; pelvis and head have none of their own.
const char* SKIER = R"(mesh benchskier
material a ff808080
bone pelvis - 0 0 1
bone torso pelvis 0 0 0.2
bone head torso 0 0 0.5
bone leftleg pelvis 0 0.1 0
bone rightleg pelvis 0 -0.1 0
part pelvis
box a -0.1 -0.2 0.8 0.1 0.2 1.1
part torso
box a -0.1 -0.2 1.1 0.1 0.2 1.6
part head
box a -0.1 -0.1 1.6 0.1 0.1 1.9
part leftleg
box a -0.05 0 0 0.05 0.15 0.9
part rightleg
box a -0.05 -0.15 0 0.05 0 0.9
sequence idle 0 1 0 30 30
key torso 0 0 0 0 0 1 0 0
key torso 15 0 0 0 0 1 0 10
key torso 30 0 0 0 0 1 0 0
key leftleg 0 0 0 0 0 1 0 -20
key leftleg 30 0 0 0 0 1 0 20
key rightleg 0 0 0 0 0 1 0 20
key rightleg 30 0 0 0 0 1 0 -20
)";

void BM_UpdateAnimatedInstances(benchmark::State& state)
{
    std::string error;
    auto mesh = CompileMeshRecipe(SKIER, "bench", error);
    std::vector<std::unique_ptr<CMeshInstance>> instances;
    for (int i = 0; i < 1000; ++i) {
        TMatrix4 placement;
        placement.SetTranslation(TVector3(float(i % 40), float(i / 40), 0));
        instances.push_back(std::make_unique<CMeshInstance>());
        instances.back()->Init(mesh.get(), false, false, false, 0, 0, &placement);
    }
    std::vector<CXFormNode*> bones;
    for (auto& inst : instances)
        for (auto* bone : inst->m_SkeletonNodes)
            bones.push_back(bone);
    TVector3 p;
    for (auto _ : state) {
        for (auto& inst : instances) {
            inst->AdvanceTime(TICK_SECONDS);
            inst->Animate();
            inst->UpdateWorldTransform();
        }
        for (auto* bone : bones) {
            bone->AdvanceTime(TICK_SECONDS);
            bone->UpdateWorldTransform();
        }
        // Reading one vertex per instance brings the vertex fetch into the time; p keeps only the
        // last, which DoNotOptimize holds on to.
        for (auto& inst : instances)
            inst->m_VertexFetch->GetPosition(0, p);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_UpdateAnimatedInstances)->Unit(benchmark::kMillisecond);

} // namespace
