// Move-and-collide with its sub-moves, cut-backs, pushes and notifications; sphere bounces; terrain polygons from
// mesh faces and their texture flags; the patch triangle cache.
#include "core/BeamInfo.h"
#include "core/Octree.h"
#include "core/SphereTreeNode.h"
#include "physics/ActiveCollisionObject.h"
#include "physics/CollisionInfo.h"
#include "physics/PatchCollisionCache.h"
#include "physics/PhysicsMaterial.h"
#include "physics/SphereCollisionObject.h"
#include "physics/StaticObstacle.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"
#include "physics/TerrainPolygons.h"
#include "scene/HalfEdgeMesh.h"
#include "scene/MeshInstance.h"
#include "scene/OccluderObjectInterface.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"
#include "tests/DebugCapture.h"
#include "tests/scene/MeshTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// A wall across x = m_X facing -x, or (m_Fixed >= 0) an object every sweep hits at that fraction.
class CTestWall : public CCollisionObject
{
public:
    float m_X = 0.0f;
    float m_Fixed = -1.0f;
    bool m_Blocking = true;
    int m_Contacts = 0;
    CCollisionInfo m_Info;

    CTestWall()
    {
        m_Box = TBox({-1000, -1000, -1000}, {1000, 1000, 1000});
        m_Info.owner = this;
        m_Info.material = GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
    }
    bool TestIntersection(GenericIntersection* query) override
    {
        auto* beam = static_cast<BeamInfo*>(query);
        float t = m_Fixed;
        if (t < 0.0f) {
            const float dx = beam->m_End.x - beam->m_Start.x;
            if (dx <= 0.0f)
                return false;
            t = (m_X - beam->m_Start.x) / dx;
            if (t < 0.0f || t > 1.0f)
                return false;
        }
        if (!(t < query->m_Hit.t))
            return false;
        query->m_Hit.t = t;
        query->m_Hit.normal = {-1, 0, 0};
        query->m_Hit.point = beam->m_Start + (beam->m_End - beam->m_Start) * t;
        return true;
    }
    CCollisionInfo* GetCollisionInfo(CCollisionObject*) override { return m_Blocking ? &m_Info : nullptr; }
    bool HandleContact(CCollisionInfo*, IntersectionHit*) override
    {
        ++m_Contacts;
        return true;
    }
};

// A point mover along +x that stops dead at a contact (unless told to keep going).
class CTestMover : public CActiveCollisionObject
{
public:
    TVector3 m_Position;
    TVector3 m_Velocity{10, 0, 0};
    std::vector<float> m_BeginDts;
    int m_EndMoves = 0;
    int m_Exhausted = 0;
    int m_Contacts = 0;
    bool m_StopAtContact = true;
    CCollisionInfo m_Info;

    CTestMover()
    {
        m_Box = TBox({-1000, -1000, -1000}, {1000, 1000, 1000});
        m_Info.kind = COLLISION_INFO_BODY;
        m_Info.owner = this;
        SetCollisionFlags(true, false, false, false, true, false);
    }
    bool TestIntersection(GenericIntersection* query) override { return query->TestSphere(m_Position, 0.5f); }
    CCollisionInfo* GetCollisionInfo(CCollisionObject*) override { return &m_Info; }
    GenericIntersection* BeginMove(float dt) override
    {
        m_BeginDts.push_back(dt);
        return new BeamInfo(m_Position, m_Position + m_Velocity * dt, 0.01f);
    }
    void EndMove(COctree*, GenericIntersection* motion) override
    {
        ++m_EndMoves;
        m_Position = static_cast<BeamInfo*>(motion)->m_End;
    }
    void OnMoveExhausted() override { ++m_Exhausted; }
    bool HandleContact(CCollisionInfo*, IntersectionHit*) override
    {
        ++m_Contacts;
        if (m_StopAtContact)
            m_Velocity = {};
        return true;
    }
};

struct TScene
{
    COctree octree;
    TScene() { octree.Init(TBox({-100, -100, -100}, {100, 100, 100})); }
    ~TScene() { octree.RemoveAll(); }
    void Add(CBoundedObject* object) { octree.InsertObject(object); }
};

} // namespace

TEST(MoveAndCollideTest, SweepsSubMovesAndExhaustion)
{
    // Nothing in the way: one sweep, committed; a new move forgets the last contact.
    {
        TScene scene;
        CTestMover mover;
        CTestWall old;
        mover.m_ContactObject = &old;
        EXPECT_TRUE(mover.MoveAndCollide(&scene.octree, 1.0f));
        EXPECT_EQ(mover.m_EndMoves, 1);
        EXPECT_EQ(mover.m_ContactObject, nullptr);
        EXPECT_EQ(mover.m_Position, TVector3(10, 0, 0));
    }
    // Without sub-stepping a wall half way stops the sweep where it started; the rest of the step is swept again,
    // and the wall (already notified) still blocks it: a mover that keeps pushing never crosses it.
    {
        TScene scene;
        CTestWall wall;
        wall.m_X = 5;
        scene.Add(&wall);
        CTestMover mover;
        mover.m_StopAtContact = false;
        EXPECT_TRUE(mover.MoveAndCollide(&scene.octree, 1.0f));
        ASSERT_EQ(mover.m_BeginDts.size(), 3u);
        EXPECT_FLOAT_EQ(mover.m_BeginDts[1], 0.5f);
        EXPECT_FLOAT_EQ(mover.m_BeginDts[2], 0.0f);
        EXPECT_EQ(mover.m_Contacts, 2);
        EXPECT_EQ(mover.m_ContactObject, &wall);
        EXPECT_FLOAT_EQ(mover.m_Contact.t, 1.0f);
        EXPECT_FLOAT_EQ(mover.m_Position.x, 0.0f);
        ASSERT_EQ(mover.m_MoveContacts.size(), 2u);
        EXPECT_EQ(mover.m_MoveNormals[0], TVector3(-1, 0, 0));
        EXPECT_EQ(wall.m_Contacts, 0);
    }
    // With sub-stepping a move of length 10 stops 0.05 short of the wall: at 0.495 of the step.
    {
        TScene scene;
        CTestWall wall;
        wall.m_X = 5;
        scene.Add(&wall);
        CTestMover mover;
        mover.SetCollisionFlags(true, false, false, true, true, false);
        mover.MoveAndCollide(&scene.octree, 1.0f);
        ASSERT_GE(mover.m_BeginDts.size(), 2u);
        EXPECT_FLOAT_EQ(mover.m_BeginDts[1], 0.495f);
        EXPECT_FLOAT_EQ(mover.m_Position.x, 4.95f);
    }
    // Five blocking contacts in a row use up the move.
    {
        TScene scene;
        CTestWall walls[5];
        for (CTestWall& w : walls) {
            w.m_Fixed = 0.0f;
            scene.Add(&w);
        }
        CTestMover mover;
        mover.m_StopAtContact = false;
        EXPECT_FALSE(mover.MoveAndCollide(&scene.octree, 1.0f));
        EXPECT_EQ(mover.m_Exhausted, 1);
        EXPECT_EQ(mover.m_Contacts, 5);
        EXPECT_EQ(mover.m_EndMoves, 0);
        EXPECT_EQ(mover.m_BeginDts.size(), 5u);
    }
}

TEST(MoveAndCollideTest, MotionsThatAreNotFiniteOrFarTooLongAreRefused)
{
    TScene scene;
    const TVector3 velocities[] = {{1e30f, 0, 0}, {std::nanf(""), 0, 0}, {0, 0, -INFINITY}};
    for (const TVector3& v : velocities) {
        CTestMover mover;
        mover.m_Velocity = v;
        CDebugCapture capture;
        EXPECT_FALSE(mover.MoveAndCollide(&scene.octree, 1.0f));
        EXPECT_EQ(capture.Count("MoveAndCollide: a motion of length"), 1);
        EXPECT_EQ(mover.m_EndMoves, 0);
        EXPECT_EQ(mover.m_Position, TVector3());
    }
    CTestMover fast;
    fast.m_Velocity = {900, 0, 0};
    EXPECT_TRUE(fast.MoveAndCollide(&scene.octree, 1.0f));
}

TEST(MoveAndCollideTest, NotifiesOncePerMoveAndPushesARepeatedPushableContact)
{
    // A receiver met before the wall in the first sweep, and again in the second: notified once.
    {
        TScene scene;
        CTestWall wall, receiver;
        wall.m_X = 5;
        receiver.m_X = 2;
        receiver.m_Blocking = false;
        receiver.m_Flags |= COLLIDE_RECEIVES_INFO;
        scene.Add(&wall);
        scene.Add(&receiver);
        CTestMover mover;
        mover.m_StopAtContact = false;
        mover.MoveAndCollide(&scene.octree, 1.0f);
        // Three sweeps (the wall blocks the second one too), each passing the receiver.
        EXPECT_EQ(mover.m_BeginDts.size(), 3u);
        EXPECT_EQ(receiver.m_Contacts, 1);
    }
    // Both pushable and the same contact found again: the contact object moves first (pushed, one level deep).
    {
        TScene scene;
        CTestMover blocker;
        blocker.m_Position = {3, 0, 0};
        blocker.m_Velocity = {20, 0, 0};
        blocker.SetCollisionFlags(true, false, true, false, true, false);
        scene.Add(&blocker);
        CTestMover mover;
        mover.SetCollisionFlags(true, false, true, false, true, false);
        mover.m_StopAtContact = false;
        mover.MoveAndCollide(&scene.octree, 1.0f);
        EXPECT_NEAR(blocker.m_PushedTime, 1.0f - 2.5f / 10.0f, 0.01f);
        ASSERT_FALSE(blocker.m_BeginDts.empty());
        EXPECT_GT(blocker.m_Position.x, 3.0f);
    }
}

TEST(SphereCollisionTest, BouncesAsTheTableSays)
{
    struct TCase
    {
        float restitution, friction;
        TVector3 velocity, expected;
    } cases[] = {
        {0.5f, 0.0f, {0, 0, -10}, {0, 0, 5}},
        {0.0f, 1.0f, {3, 0, -4}, {0, 0, 0}},
        {1.0f, 0.5f, {2, 0, -1}, {1, 0, 1}},
        {-1.0f, 0.0f, {0, 0, -10}, {0, 0, -10}},
    };
    for (const TCase& c : cases) {
        CSphereCollisionObject sphere;
        EXPECT_FALSE(sphere.HasRadius());
        sphere.Init(COrientation(), c.velocity, 0.5f, nullptr, c.restitution, c.friction);
        EXPECT_TRUE(sphere.HasRadius());
        EXPECT_EQ((sphere.m_Flags & COLLIDE_BLOCKING) != 0, c.restitution >= 0.0f);
        sphere.m_Contact.normal = {0, 0, 1};
        CCollisionInfo floor;
        EXPECT_TRUE(sphere.HandleContact(&floor, &sphere.m_Contact));
        EXPECT_NEAR(sphere.m_Velocity.x, c.expected.x, 1e-6f) << c.restitution;
        EXPECT_NEAR(sphere.m_Velocity.z, c.expected.z, 1e-6f) << c.restitution;
    }
}

TEST(StaticObstacleTest, SphereTreesInTheWorldStopSpheresAndBodies)
{
    CSphereTreeNode tree;
    tree.SetChildCount(2);
    tree.m_Children[0].m_Centre = {-1, 0, 0};
    tree.m_Children[0].m_Radius = 0.5f;
    tree.m_Children[1].m_Centre = {1, 0, 0};
    tree.m_Children[1].m_Radius = 0.5f;
    tree.FitToChildren();
    COrientation frame;
    frame.m_Position = {0, 0, 5};
    CStaticObstacle obstacle;
    obstacle.Init(tree, frame, nullptr, nullptr);
    EXPECT_NEAR(obstacle.m_Box.min.x, -1.5f, 1e-5f);
    EXPECT_NEAR(obstacle.m_Box.max.z, 5.5f, 1e-5f);
    EXPECT_EQ(obstacle.m_Info.material, GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE));
    TScene scene;
    scene.Add(&obstacle);
    // Dropped onto the right-hand sphere: stopped short of it and sent back up.
    COrientation start;
    start.m_Position = {1, 0, 8};
    CSphereCollisionObject sphere;
    sphere.Init(start, {0, 0, -20}, 0.25f, nullptr, 0.5f, 0.0f);
    sphere.MoveAndCollide(&scene.octree, 0.2f);
    EXPECT_GT(sphere.m_Velocity.z, 0.0f);
    EXPECT_GE(sphere.m_Frame.m_Position.z, 5.75f - 1e-3f);
    // Between the two spheres it falls straight through.
    start.m_Position = {0, 0.8f, 8};
    CSphereCollisionObject past;
    past.Init(start, {0, 0, -20}, 0.25f, nullptr, 0.5f, 0.0f);
    EXPECT_TRUE(past.MoveAndCollide(&scene.octree, 0.2f));
    EXPECT_FLOAT_EQ(past.m_Frame.m_Position.z, 4.0f);
    scene.octree.RemoveObject(&obstacle);
}

namespace {

// A 20 x 20 floor at z = 0 of two triangles facing up, plus (faces 2.. ) anything added.
std::unique_ptr<CMesh> FloorMesh(std::vector<TVector3> extra = {}, std::vector<std::vector<uint16_t>> tris = {})
{
    std::vector<TVector3> p = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    std::vector<std::vector<uint16_t>> t = {{0, 2, 1}, {0, 3, 2}};
    for (auto& e : extra)
        p.push_back(e);
    for (auto& x : tris)
        t.push_back(x);
    return meshtest::MakeMesh(p, t);
}

} // namespace

TEST(TerrainPolygonTest, SpheresBounceOnPolygonsAndPassThroughWithoutRestitution)
{
    auto mesh = FloorMesh();
    COctree octree;
    {
        CMeshInstance instance;
        instance.Init(mesh.get());
        std::vector<CCollisionObject*> list;
        BuildTerrainPolygons(&octree, &instance, &list, 4, nullptr, true, false);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->m_Flags & (COLLIDE_COLLIDABLE | COLLIDE_BLOCKING | COLLIDE_ONE_SIDED | COLLIDE_FACE),
                  COLLIDE_COLLIDABLE | COLLIDE_BLOCKING | COLLIDE_ONE_SIDED | COLLIDE_FACE);
        COrientation frame;
        frame.m_Position = {0.3f, 0.2f, 3};
        CSphereCollisionObject sphere;
        sphere.Init(frame, {0, 0, -10}, 0.5f, nullptr, 0.5f, 0.0f);
        sphere.MoveAndCollide(&octree, 0.3f);
        // It meets the floor with its bottom and leaves upwards at half the speed.
        EXPECT_FLOAT_EQ(sphere.m_Velocity.z, 5.0f);
        EXPECT_GE(sphere.m_Frame.m_Position.z, 0.5f);
        CSphereCollisionObject ghost;
        ghost.Init(frame, {0, 0, -10}, 0.5f, nullptr, -1.0f, 0.0f);
        EXPECT_TRUE(ghost.MoveAndCollide(&octree, 0.5f));
        EXPECT_FLOAT_EQ(ghost.m_Frame.m_Position.z, -2.0f);
        EXPECT_EQ(ghost.m_Velocity, TVector3(0, 0, -10));
        // Opaque faces are one-sided: from below a bouncing sphere goes through (away from the edges, which the
        // beam meets from either side).
        frame.m_Position = {5, -4, -3};
        CSphereCollisionObject under;
        under.Init(frame, {0, 0, 10}, 0.5f, nullptr, 0.5f, 0.0f);
        EXPECT_TRUE(under.MoveAndCollide(&octree, 0.5f));
        EXPECT_FLOAT_EQ(under.m_Frame.m_Position.z, 2.0f);
    }
    // The instance took its surfaces out of the octree.
    std::vector<CBoundedObject*> left;
    EXPECT_TRUE(octree.QueryAll(&left, 0).empty());
}

TEST(TerrainPolygonTest, PolygonsAreOccludersOfTheirInstanceAndTheMeshGainsItsAdjacency)
{
    auto mesh = FloorMesh();
    ASSERT_FALSE(mesh->HasEdgeAdjacency());
    COctree octree;
    CMeshInstance instance;
    instance.Init(mesh.get());
    std::vector<CCollisionObject*> list;
    BuildTerrainPolygons(&octree, &instance, &list, 4, nullptr, true, false);
    ASSERT_EQ(list.size(), 2u);
    // The two halves of the floor meet along their diagonal.
    ASSERT_TRUE(mesh->HasEdgeAdjacency());
    EXPECT_EQ(mesh->GetNeighbourFace(0, 0), 1);
    EXPECT_EQ(mesh->m_VertexCount, 4u);
    // What the octree files are occluders: the face each stands for, in one shared adjacency of the instance.
    std::vector<CBoundedObject*> found;
    octree.QueryAll(&found, 0);
    ASSERT_EQ(found.size(), 2u);
    CHalfEdgeMesh* shared = nullptr;
    std::vector<int32_t> faces;
    for (CBoundedObject* object : found) {
        auto* occluder = dynamic_cast<COccluderObjectInterface*>(object);
        ASSERT_NE(occluder, nullptr);
        faces.push_back(occluder->GetFaceIndex());
        CHalfEdgeMesh* half = occluder->GetOccluderMesh();
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->m_TriangleCount, 2u);
        if (shared == nullptr)
            shared = half;
        EXPECT_EQ(half, shared);
    }
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(faces, (std::vector<int32_t>{0, 1}));
    instance.m_CollisionSurfaces.clear();
    octree.RemoveAll();

    // A third face along the diagonal the same way round cannot pair: splitting it would move the vertices the
    // placed instance points at, so the mesh stays as it is, without adjacency, and still collides.
    auto fan = FloorMesh({{0, 0, 5}}, {{0, 2, 4}});
    CMeshInstance fanInstance;
    fanInstance.Init(fan.get());
    CDebugCapture capture;
    BuildTerrainPolygons(&octree, &fanInstance, &list, 4, nullptr, true, false);
    EXPECT_EQ(capture.Count("BuildTerrainPolygons: shared edges need splitting"), 1);
    EXPECT_FALSE(fan->HasEdgeAdjacency());
    EXPECT_EQ(fan->m_VertexCount, 5u);
    EXPECT_EQ(fanInstance.m_CollisionSurfaces.size(), 3u);
    fanInstance.m_CollisionSurfaces.clear();
    octree.RemoveAll();
}

namespace {

std::map<const CTexture*, uint32_t>& FakeFlags()
{
    static std::map<const CTexture*, uint32_t> flags;
    return flags;
}

} // namespace

TEST(TerrainPolygonTest, FaceFlagsDegenerateFacesAndOctreeGrowth)
{
    TMeshTextureServices services;
    services.m_Flags = [](const CTexture* t) { return FakeFlags()[t]; };
    meshtest::TTextureServiceGuard guard(services);
    // Faces 2, 3, 4: a degenerate one and two more up in the air, each with its own texture.
    auto mesh = FloorMesh({{0, 0, 50}, {1, 0, 50}, {0, 1, 50}}, {{4, 4, 4}, {4, 6, 5}, {4, 6, 5}});
    CTexture* ice = reinterpret_cast<CTexture*>(uintptr_t(0x1000));
    CTexture* ghost = reinterpret_cast<CTexture*>(uintptr_t(0x2000));
    CTexture* glass = reinterpret_cast<CTexture*>(uintptr_t(0x3000));
    FakeFlags() = {{ice, PHYSICS_MATERIAL_ICE << 24}, {ghost, 0x1000}, {glass, 0x4 | (PHYSICS_MATERIAL_SNOW << 24)}};
    mesh->m_SlotCount = 3;
    mesh->m_TexturesLoaded = true;
    mesh->m_SlotTextures = {ice, ghost, glass};
    mesh->m_FaceRecords[0].m_Slot = 0;
    mesh->m_FaceRecords[3].m_Slot = 1;
    mesh->m_FaceRecords[4].m_Slot = 2;

    COctree octree;
    octree.Init(TBox({-1, -1, -1}, {1, 1, 1}));
    CMeshInstance instance;
    instance.Init(mesh.get());
    std::vector<CCollisionObject*> list;
    CDebugCapture capture;
    BuildTerrainPolygons(&octree, &instance, &list, 4, nullptr, true, true);
    EXPECT_EQ(capture.Count("Degenerate Polygon at Face 2\n"), 1);
    EXPECT_EQ(capture.Count("Degenerate Polygon"), 1);
    ASSERT_EQ(list.size(), 4u);
    // The root grew around the instance before anything was filed.
    EXPECT_TRUE(octree.GetRootBox().Contains(instance.GetWorldBounds()));
    auto* ground = static_cast<CTerrainPolygon*>(list[0]);
    EXPECT_EQ(ground->m_Info.material, GetPhysicsMaterial(PHYSICS_MATERIAL_ICE));
    EXPECT_NE(ground->m_Flags & BOUNDED_QUERY_C, 0u);
    auto* notCollidable = static_cast<CTerrainPolygon*>(list[2]);
    EXPECT_EQ(notCollidable->m_FaceIndex, 3);
    EXPECT_EQ(notCollidable->m_Flags & (COLLIDE_COLLIDABLE | COLLIDE_FACE), 0u);
    auto* transparent = static_cast<CTerrainPolygon*>(list[3]);
    EXPECT_EQ(transparent->m_Flags & COLLIDE_ONE_SIDED, 0u);
    EXPECT_EQ(transparent->m_Info.material, GetPhysicsMaterial(PHYSICS_MATERIAL_SNOW));
    // Movers ask for collidable objects: the flagged face is never a candidate.
    std::vector<CBoundedObject*> found;
    octree.QueryBox(TBox({-2, -2, 49}, {2, 2, 51}), &found, COLLIDE_COLLIDABLE);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], transparent);
    // A transparent face is hit from both sides.
    BeamInfo up({0.2f, 0.2f, 48}, {0.2f, 0.2f, 52}, 0.1f), down({0.2f, 0.2f, 52}, {0.2f, 0.2f, 48}, 0.1f);
    EXPECT_TRUE(transparent->TestIntersection(&up));
    EXPECT_TRUE(transparent->TestIntersection(&down));
    instance.m_CollisionSurfaces.clear();
    octree.RemoveAll();
}

namespace {

// A flat 1 x 1 patch at z = 0 (control points on a grid), placed at offset.
struct TPatchScene
{
    std::unique_ptr<CMesh> mesh = std::make_unique<CMesh>();
    CMeshInstance instance;

    explicit TPatchScene(uint32_t patches)
    {
        mesh->m_Patches = std::make_unique<CPatchMesh>();
        CPatchMesh& pm = *mesh->m_Patches;
        for (uint32_t p = 0; p < patches; ++p) {
            TPatch patch;
            patch.m_FirstPoint = uint32_t(pm.m_Points.size());
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    TPatchControlPoint cp;
                    cp.m_Position = {float(p) * 2 + float(j) / 3.0f, float(i) / 3.0f, 0};
                    pm.m_Points.push_back(cp);
                }
            pm.m_Patches.push_back(patch);
        }
        pm.m_Materials.emplace_back();
        instance.Init(mesh.get());
        instance.m_PatchInstance = std::make_unique<CPatchInstance>();
        instance.m_PatchInstance->Init(&pm, &instance, 0.0f, false);
        for (TPatchRecord& r : instance.m_PatchInstance->m_Records)
            r.m_Steps[0] = r.m_Steps[1] = r.m_Steps[2] = r.m_Steps[3] = 4;
    }
};

} // namespace

TEST(PatchCollisionTest, LeastRecentlyUsedPatchesAreRebuiltAndQueriesGiveThePatchParameters)
{
    TPatchScene scene(PATCH_CACHE_ENTRIES + 1);
    CPatchInstance* patches = scene.instance.m_PatchInstance.get();
    PatchCollisionCache& cache = PatchCollisionCache::Get();
    const uint32_t builds = cache.GetBuildCount();
    for (uint32_t p = 0; p < PATCH_CACHE_ENTRIES; ++p)
        cache.Lookup(patches, p);
    EXPECT_EQ(cache.GetBuildCount(), builds + PATCH_CACHE_ENTRIES);
    cache.Lookup(patches, 0);
    EXPECT_EQ(cache.GetBuildCount(), builds + PATCH_CACHE_ENTRIES);
    // The 65th patch takes the entry of patch 1, now the least recently used.
    cache.Lookup(patches, PATCH_CACHE_ENTRIES);
    EXPECT_EQ(cache.GetBuildCount(), builds + PATCH_CACHE_ENTRIES + 1);
    cache.Lookup(patches, 0);
    EXPECT_EQ(cache.GetBuildCount(), builds + PATCH_CACHE_ENTRIES + 1);
    PatchCollisionEntry& again = cache.Lookup(patches, 1);
    EXPECT_EQ(cache.GetBuildCount(), builds + PATCH_CACHE_ENTRIES + 2);
    EXPECT_EQ(again.m_PatchIndex, 1);
    // A 4-step tessellation splits into a tree; a beam straight down hits at the patch's own (u, v).
    EXPECT_GT(again.m_Nodes.size(), 1u);
    BeamInfo beam({2.25f, 0.75f, 1}, {2.25f, 0.75f, -1}, 0.01f);
    ASSERT_TRUE(again.Query(beam));
    EXPECT_NEAR(beam.m_Hit.u, 0.25f, 1e-3f);
    EXPECT_NEAR(beam.m_Hit.v, 0.75f, 1e-3f);
    BeamInfo miss({5.5f, 5.5f, 1}, {5.5f, 5.5f, -1}, 0.01f);
    EXPECT_FALSE(again.Query(miss));
    EXPECT_FALSE(miss.m_Hit.IsHit());
}

TEST(PatchCollisionTest, TwoInstancesNeverReadEachOthersTriangles)
{
    TPatchScene a(1), b(1);
    b.instance.SetLocalTransform(
        [] {
            COrientation f;
            f.m_Position = {0, 0, 5};
            return f;
        }(),
        true);
    PatchCollisionCache& cache = PatchCollisionCache::Get();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.Lookup(a.instance.m_PatchInstance.get(), 0).m_Owner, a.instance.m_PatchInstance.get());
        const PatchCollisionEntry& eb = cache.Lookup(b.instance.m_PatchInstance.get(), 0);
        EXPECT_EQ(eb.m_Owner, b.instance.m_PatchInstance.get());
        EXPECT_FLOAT_EQ(eb.m_Vertices[0].position.z, 5.0f);
    }
    // Patch surfaces built for an instance are filed and tested through the cache.
    COctree octree;
    std::vector<CCollisionObject*> list;
    BuildTerrainPolygons(&octree, &b.instance, &list, 4, nullptr, true, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0]->m_Flags & COLLISION_FLAG_PATCH, 0u);
    BeamInfo beam({0.5f, 0.5f, 6}, {0.5f, 0.5f, 4}, 0.01f);
    EXPECT_TRUE(list[0]->TestIntersection(&beam));
    b.instance.m_CollisionSurfaces.clear();
    octree.RemoveAll();
}
