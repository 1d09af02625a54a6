// The physics foundations' hot paths: hulls of point clouds through both builders, building a rigid-body model
// from a large mesh, and integrating many bodies.
#include "physics/ForceAccumulator.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidBodyNodes.h"
#include "physics/RigidBodyState.h"
#include "physics/convex/ConvexHull3D.h"
#include "physics/convex/ConvexPolyhedron.h"
#include "scene/Mesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times building convex hulls, building a rigid-body model from a mesh, and integrating a hundred
// bodies. PointsInSphere feeds both hull builders and the convex pieces of BodyMesh; its seed is
// local, so equal counts give equal points and the two hull figures are for the same cloud.
// CGravity is the one force in the integration and holds the bodies by reference, so they have to
// outlive it.
std::vector<TVector3> PointsInSphere(size_t n)
{
    uint32_t seed = 4242;
    auto next = [&] {
        // The unsigned product wraps modulo 2^32, which the generator relies on. Bits 16 to 30
        // give 0 to 32767, mapped to -1 to 1.
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f * 2.0f - 1.0f;
    };
    std::vector<TVector3> points;
    while (points.size() < n) {
        const TVector3 p(next(), next(), next());
        if (p.LengthSquared() <= 1.0f)
            points.push_back(p);
    }
    return points;
}

void BM_ConvexHull3D(benchmark::State& state)
{
    const auto points = PointsInSphere(size_t(state.range(0)));
    std::vector<THullTriangle> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(ConvexHull3D(points.data(), uint32_t(points.size()), triangles));
    }
    state.counters["triangles"] = double(triangles.size());
}
BENCHMARK(BM_ConvexHull3D)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QhullBuildHull(benchmark::State& state)
{
    const auto points = PointsInSphere(size_t(state.range(0)));
    size_t faces = 0;
    for (auto _ : state) {
        // The polyhedron is new each round, so adding its 10,000 vertices is timed along with the
        // hull, unlike in BM_ConvexHull3D.
        CConvexPolyhedron poly;
        for (const auto& p : points)
            poly.AddVertex(p, "");
        benchmark::DoNotOptimize(poly.BuildHull());
        faces = poly.m_Faces.size();
    }
    state.counters["faces"] = double(faces);
}
BENCHMARK(BM_QhullBuildHull)->Arg(10000)->Unit(benchmark::kMillisecond);

// A sphere of latitude and longitude bands, about 5,000 faces, with point masses, spheres and two convex pieces.
std::unique_ptr<CMesh> BodyMesh()
{
    auto m = std::make_unique<CMesh>();
    const int rings = 50, segments = 50;
    // There are 51 rows of 50 vertices, 2550 in all. The 50 of the first row all lie on the pole
    // at z = 2, and the sphere reaches down to z = 0.
    for (int r = 0; r <= rings; ++r) {
        const float phi = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float theta = 6.2831853f * float(s) / float(segments);
            m->m_AllPositions.push_back(
                {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi) + 1.0f});
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // The remainder closes the band: in row 0, s = 49 gives a = 49, b = 0, c = 99 and d =
            // 50, so no column is stored twice.
            const auto a = uint16_t(r * segments + s), b = uint16_t(r * segments + (s + 1) % segments);
            const auto c = uint16_t(a + segments), d = uint16_t(b + segments);
            for (const TMeshTriangle& t : {TMeshTriangle{{a, b, c}}, TMeshTriangle{{b, d, c}}}) {
                m->m_Faces.push_back(t);
                m->m_FaceRecords.emplace_back();
            }
        }
    }
    m->m_VertexCount = uint32_t(m->m_AllPositions.size());
    m->m_FaceCount = uint32_t(m->m_Faces.size());
    m->ComputeDerivedBounds();
    auto add = [&](int32_t type, TVector3 at, const std::vector<uint8_t>& data) {
        CMeshNode node;
        node.m_Type = type;
        node.m_Transform.m_Position = at;
        node.SetData(data.data(), uint32_t(data.size()));
        m->AddNode(node, false);
    };
    TRigidBodyParameters parameters;
    parameters.mass = 80;
    add(MESH_NODE_PHYSICAL_PARAMETERS, {}, WriteRigidBodyParameters(parameters));
    for (int i = 0; i < 8; ++i) {
        add(MESH_NODE_POINT_MASSES, {0, 0, 0.25f * float(i)}, WritePointMassNode({1, 0.5f}));
        add(MESH_NODE_BOUNDING_SPHERES, {0, 0, 0.25f * float(i)}, WriteSphereNode({0.5f}));
    }
    // Two balls of radius 0.5 centred at z = 0.5 and 1.5, one above the other inside the sphere.
    // Both use the same 200 points.
    for (float z : {0.0f, 1.0f}) {
        TConvexPieceNode piece;
        for (const TVector3& p : PointsInSphere(200))
            piece.points.push_back(p * 0.5f + TVector3(0, 0, z + 0.5f));
        add(MESH_NODE_CONVEX_PIECES, {}, WriteConvexPieceNode(piece));
    }
    return m;
}

void BM_BuildRigidBodyModel(benchmark::State& state)
{
    for (auto _ : state) {
        // The mesh is moved into the model, so each round needs a new one, made off the clock.
        state.PauseTiming();
        auto mesh = BodyMesh();
        state.ResumeTiming();
        CRigidBodyModel model;
        model.BuildFromMesh(std::move(mesh));
        benchmark::DoNotOptimize(model.m_Polyhedra);
    }
}
BENCHMARK(BM_BuildRigidBodyModel)->Unit(benchmark::kMillisecond);

class CGravity : public CForceAccumulator
{
public:
    explicit CGravity(std::vector<CRigidBodyState>& bodies) : m_Bodies(bodies) {}
    void Accumulate() override
    {
        // The mass is read through the body's pointer, so Init must have set it first. A mass of 4
        // gives a force of -39.2 along z.
        for (auto& b : m_Bodies)
            b.AddForce({0, 0, -9.8f * b.m_MassProperties->mass});
    }

private:
    std::vector<CRigidBodyState>& m_Bodies;
};

void BM_IntegrateBodiesRK4(benchmark::State& state)
{
    MassProperties props;
    const TPointMass points[2] = {{{0, 0, 0}, 0.5f, 3}, {{1, 0, 0}, 0.3f, 1}};
    TVector3 centre;
    PointMassProperties(props, centre, 2, points);
    // Sized once and never grown, since list holds the addresses of its elements.
    std::vector<CRigidBodyState> bodies(100);
    std::vector<CRigidBodyState*> list;
    for (size_t i = 0; i < bodies.size(); ++i) {
        COrientation frame;
        frame.m_Position = {float(i), 0, 10};
        bodies[i].Init(frame, {1, 0, 0}, {0.1f, 0.2f, 0.3f * float(i % 7)}, &props, nullptr, false);
        list.push_back(&bodies[i]);
    }
    CGravity gravity(bodies);
    CForceAccumulator* accumulators[] = {&gravity};
    for (auto _ : state) {
        // One round is 1000 steps of 0.033 s, 33 s of motion for 100 bodies. Nothing is reset, so
        // the next round goes on from where this one stopped.
        for (int step = 0; step < 1000; ++step)
            IntegrateBodiesRK4(list, accumulators, 0.033f);
        benchmark::DoNotOptimize(bodies[0].m_Velocity);
    }
}
BENCHMARK(BM_IntegrateBodiesRK4)->Unit(benchmark::kMillisecond);

} // namespace
