// Feeds arbitrary bytes as a mesh file whose faces become terrain polygons: spheres and a rigid body fall onto
// them for a few ticks, and the hull of the mesh's corners is measured against a cube by closest features. Every
// move must end (no hang, no crash) whatever the corners hold: degenerate faces, NaN or huge coordinates.
#include "core/Octree.h"
#include "physics/PolyhedronInfo.h"
#include "physics/RigidBodyModel.h"
#include "physics/RigidBodyNodes.h"
#include "physics/RigidCollisionBody.h"
#include "physics/SphereCollisionObject.h"
#include "physics/TerrainPolygons.h"
#include "physics/convex/PolyhedronNode.h"
#include "physics/convex/VClip.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Parses the input as a mesh and uses it twice. First its faces go into an octree as collision
// surfaces, where a sphere and a rigid body move for 20 ticks; then its finite corners form a
// convex hull that is queried against a cube. The mesh must outlive the instance made from it, so
// the first part has its own scope. The one seed is a small bumpy grid.
constexpr size_t MAX_HULL_POINTS = 300;

// Builds 5 x 5 corners with heights 0, 0.2 or 0.4 and splits each of the 16 cells into two
// triangles, 32 faces in all.
std::unique_ptr<CMesh> Ground()
{
    auto m = std::make_unique<CMesh>();
    const int n = 4;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m->m_AllPositions.push_back({float(i) - 2.0f, float(j) - 2.0f, 0.2f * float((i * j) % 3)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            // Both triangles wind the same way, clockwise seen from above. Cell 0 gives 0, 5, 1
            // and 1, 5, 6.
            for (const auto& t : {std::array<uint16_t, 3>{a, c, b}, std::array<uint16_t, 3>{b, c, d}}) {
                TMeshTriangle tri;
                tri.v[0] = t[0], tri.v[1] = t[1], tri.v[2] = t[2];
                m->m_Faces.push_back(tri);
                // Each face gets its own record, which keeps the two arrays the same length.
                m->m_FaceRecords.emplace_back();
            }
        }
    m->m_VertexCount = uint32_t((n + 1) * (n + 1));
    m->m_FaceCount = uint32_t(m->m_Faces.size());
    m->ComputeDerivedBounds();
    m->RebuildFaceNormals();
    return m;
}

// A 1 kg body of one sphere, built once.
const CRigidBodyModel& BallModel()
{
    // The model is kept for the life of the process, so bodies in every run can point to it.
    static CRigidBodyModel* model = [] {
        auto mesh = std::make_unique<CMesh>();
        CMeshNode mass;
        mass.m_Type = MESH_NODE_POINT_MASSES;
        const auto massData = WritePointMassNode({1, 0.3f});
        mass.SetData(massData.data(), uint32_t(massData.size()));
        mesh->AddNode(mass, false);
        CMeshNode sphere;
        sphere.m_Type = MESH_NODE_BOUNDING_SPHERES;
        const auto sphereData = WriteSphereNode({0.3f});
        sphere.SetData(sphereData.data(), uint32_t(sphereData.size()));
        mesh->AddNode(sphere, false);
        auto* m = new CRigidBodyModel();
        m->BuildFromMesh(std::move(mesh));
        return m;
    }();
    return *model;
}

CPolyhedronNode* Leaf(CConvexPolyhedron* poly)
{
    auto* node = new CPolyhedronNode();
    node->m_Polyhedron.Assign(poly);
    return node;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds) { seeds.push_back(Ground()->Write()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        SetVClipDumpPath("/dev/null");
        return true;
    }();
    (void)quiet;
    auto mesh = std::make_unique<CMesh>();
    if (!mesh->Parse(data, size))
        return 0;
    {
        COctree octree;
        octree.Init(TBox({-50, -50, -50}, {50, 50, 50}));
        CMeshInstance instance;
        instance.Init(mesh.get());
        std::vector<CCollisionObject*> surfaces;
        BuildTerrainPolygons(&octree, &instance, &surfaces, 4, nullptr, true, false);
        TBox bounds = mesh->m_Bounds;
        const TVector3 centre = bounds.Center();
        // A centre with NaN or infinity would spoil the start positions, so the drop then begins
        // at height 3 over the origin.
        const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
        const TVector3 drop = finite ? centre + TVector3(0, 0, 3) : TVector3(0, 0, 3);
        CSphereCollisionObject sphere;
        COrientation frame;
        frame.m_Position = drop;
        sphere.Init(frame, {0.3f, 0.1f, -5}, 0.25f, nullptr, 0.5f, 0.2f);
        CRigidCollisionBody body;
        frame.m_Position = drop + TVector3(0.5f, 0, 0);
        if (body.Init(&BallModel(), frame, {0, 0, -2}, {0, 1, 0}))
            octree.InsertObject(&body);
        for (int t = 0; t < 20; ++t) {
            // Gravity adds about 0.32 to the downward speed each tick. Starting at 5, an
            // unhindered sphere falls about 5.5 units in 20 ticks, more than the 3 it starts above
            // the centre.
            sphere.m_Velocity.z -= 9.8f * 0.033f;
            sphere.MoveAndCollide(&octree, 0.033f);
            body.Step(&octree, 0.033f);
        }
        // The body is not in the tree if Init refused it. Otherwise it must come out here, since
        // it is destroyed before the octree.
        if (body.IsInOctree())
            octree.RemoveObject(&body);
        instance.m_CollisionSurfaces.clear();
    }
    // The mesh's corners as a hull, measured against a unit cube beside it.
    auto* hull = new CConvexPolyhedron();
    const TVector3* positions = mesh->GetPositions();
    // The limit counts corners looked at, not corners kept: non-finite ones among the first 300
    // are dropped without replacement.
    for (uint32_t i = 0; i < mesh->m_VertexCount && i < MAX_HULL_POINTS; ++i)
        if (std::isfinite(positions[i].x) && std::isfinite(positions[i].y) && std::isfinite(positions[i].z))
            hull->AddVertex(positions[i], "p");
    // A solid hull needs at least four points, and BuildHull returns 0 on success.
    if (hull->m_Vertices.size() >= 4 && hull->BuildHull() == 0) {
        auto* cube = new CConvexPolyhedron();
        // The three low bits of i choose the signs of x, y and z: i = 5 gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            cube->AddVertex({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f}, "c");
        cube->BuildHull();
        CPolyhedronNode* a = Leaf(hull);
        CPolyhedronNode* b = Leaf(cube);
        TRigidTransform t;
        t.translation = {3, 0.5f, 0.25f};
        TVector3 p1, p2;
        VClipQuery(a, b, t, p1, p2);
        // The same pair is queried again, with the nodes as the first query left them.
        VClipQuery(a, b, t, p1, p2);
        DestroyPolyhedronTree(a);
        DestroyPolyhedronTree(b);
    } else {
        // Without a node to release it, the hull has to be deleted directly.
        delete hull;
    }
    return 0;
}
