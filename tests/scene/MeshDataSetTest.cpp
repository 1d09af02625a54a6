// The default data set's meshes: every file loads, and the names the game looks up resolve.
#include "bench/BenchMeshScene.h"
#include "scene/AnimSequence.h"
#include "scene/DirectionalLight.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonNodeInstance.h"
#include "tests/scene/QueuedFrame.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

namespace {

// Loads the shipped meshes through the real loader, from the game folder given at build time, and
// checks what the engine takes from them. The first tests look at the loaded meshes and at one
// instance's animation. The later ones draw posed skiers through the mesh renderer: once into a
// recording rasterizer, to see when lighting is redone, and once into two software rasterizers
// whose queues must agree. The last test hashes whole benchmark frames. In each, a mesh must load
// before an instance is initialised with it, and the pose is set before drawing.
std::string MeshPath(const char* name) { return std::string(VALMORA_MESH_TEST_GAME_DIR) + "/data/meshes/" + name; }

TEST(MeshDataSetTest, EveryMeshLoadsWithItsNodes)
{
    struct TCase
    {
        const char* file;
        // Each name must resolve through FindNamedNode, so renaming a node in the data breaks this
        // list.
        std::vector<const char*> attachPoints;
    } cases[] = {
        {"tree.mesh", {"top"}},
        {"lodge.mesh", {"door", "queue", "smoke"}},
        {"lifttower.mesh", {"cableleft", "cableright", "top"}},
        {"skier.mesh", {"head", "hand"}},
    };
    for (const auto& c : cases) {
        CMesh mesh;
        ASSERT_TRUE(mesh.Load(MeshPath(c.file), nullptr, 0, false, false)) << c.file;
        EXPECT_GT(mesh.m_FaceCount, 0u) << c.file;
        // The loader sets this flag when it had to rebuild data, for example for a file of another
        // version or one without normal groups. A shipped mesh that carries it should be compiled
        // again.
        EXPECT_FALSE(mesh.m_Flags & MESH_FLAG_DERIVED) << c.file << " should hold everything the loader needs";
        for (const char* name : c.attachPoints)
            EXPECT_NE(mesh.FindNamedNode(name), nullptr) << c.file << " " << name;
        CMeshInstance instance;
        instance.Init(&mesh);
        EXPECT_FALSE(instance.GetWorldBounds().IsEmpty()) << c.file;
    }
}

TEST(MeshDataSetTest, TreeHasAFarLevelAndTheSkierIdlesAndSkis)
{
    CMesh tree;
    ASSERT_TRUE(tree.Load(MeshPath("tree.mesh"), nullptr, 0, false, false));
    // This has to be an ASSERT, since the next lines index sub-mesh 0 and would read past an empty
    // list.
    ASSERT_EQ(tree.m_SubMeshes.size(), 1u);
    EXPECT_TRUE(tree.m_SubMeshes[0]->m_Flags & MESH_FLAG_LOD);
    EXPECT_LT(tree.m_SubMeshes[0]->m_FaceCount, tree.m_FaceCount);

    CMesh skier;
    ASSERT_TRUE(skier.Load(MeshPath("skier.mesh"), nullptr, 0, false, false));
    ASSERT_NE(skier.GetSequenceList(), nullptr);
    EXPECT_NE(skier.GetSequenceList()->FindByName("idle"), nullptr);
    EXPECT_NE(skier.GetSequenceList()->FindByName("skiing"), nullptr);
    ASSERT_TRUE(skier.m_Skeleton);
    CMeshInstance instance;
    instance.Init(&skier);
    // No animation has been set yet, so Init itself must have picked "idle" from the mesh's
    // sequence list.
    ASSERT_NE(instance.m_Anim.m_Sequence, nullptr);
    EXPECT_EQ(instance.m_Anim.m_Sequence->m_Name, "idle");
    // Every bone with keys is driven, and skiing moves the pelvis where idle does not.
    const int32_t pelvis = skier.m_Skeleton->FindBone("pelvis");
    ASSERT_GE(pelvis, 0);
    // Setting the sequence comes first and Animate second, because the node pose read below is the
    // result of Animate. The pelvis must then sit more than 0.1 below zero in z.
    instance.SetAnimation(skier.GetSequenceList()->FindByName("skiing"), 0.25f, 0.0f, true, nullptr);
    instance.Animate();
    EXPECT_LT(instance.m_SkeletonNodes[size_t(pelvis)]->m_Pose.m_Position.z, -0.1f);
}

// Draws one instance twice in the same pose, then in a new pose, and compares the recorded corners
// and the count of lit groups. A second instance, put straight into the new pose, shows that
// nothing of the old pose lingers.
TEST(MeshDataSetTest, ASkierLightsAgainWhenItsPoseChangesAndOnlyThen)
{
    CMesh skier;
    ASSERT_TRUE(skier.Load(MeshPath("skier.mesh"), nullptr, 0, false, false));
    scenetest::TContextFixture f;
    CDirectionalLight sun;
    const float color[3] = {0.8f, 0.7f, 0.6f};
    TVector3 direction(0.5f, 0.5f, -0.7f);
    direction.Normalize();
    // The light's position is 1000 units back along its direction: with the normalised direction
    // of about (0.503, 0.503, -0.704) that is about (-503, -503, 704).
    sun.Set(color, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
    f.lights.m_BaseColor[0] = f.lights.m_BaseColor[1] = f.lights.m_BaseColor[2] = 0.2f;
    f.lights.Add(&sun);
    auto place = [&](CMeshInstance& i) {
        i.Init(&skier);
        COrientation frame;
        frame.RotateAboutZ(1.2f);
        frame.m_Position = {4.0f, 0.0f, -0.8f};
        i.SetLocalTransform(frame, true);
        i.SetRelightInterval(0, true);
    };
    auto draw = [&](CMeshInstance& i) {
        // The rasterizer keeps its recorded draws, so without this the second result would also
        // hold the first frame's corners and never compare equal.
        f.rasterizer.m_Draws.clear();
        f.Begin();
        f.context.DrawMesh(&i);
        f.context.EndFrame();
        // Colours and screen positions of every corner drawn.
        std::vector<uint32_t> colors;
        for (const auto& d : f.rasterizer.m_Draws)
            for (uint16_t index : d.indices) {
                const TScreenVertex& v = d.vertices[index];
                colors.push_back(v.diffuse);
                // The floats are stored as their bit patterns, so the vectors compare exactly,
                // with no tolerance. Each corner adds five entries: its colour and four
                // coordinates.
                for (float x : {v.x, v.y, v.z, v.rhw})
                    colors.push_back(std::bit_cast<uint32_t>(x));
            }
        return colors;
    };
    CMeshInstance instance;
    place(instance);
    const std::vector<uint32_t> idle = draw(instance);
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(draw(instance), idle);
    EXPECT_EQ(f.context.m_LitGroups, 0) << "an unchanged pose keeps its colours";
    // Skiing bends the bones: the blended positions and normals change, and so do the picture and the colours.
    const CAnimSequence* skiing = skier.GetSequenceList()->FindByName("skiing");
    ASSERT_NE(skiing, nullptr);
    instance.SetAnimation(skiing, 0.25f, 0.0f, true, nullptr);
    const std::vector<uint32_t> posed = draw(instance);
    EXPECT_GT(f.context.m_LitGroups, 0);
    EXPECT_NE(posed, idle);
    // This instance never draws idle, so equality with the first one means that a pose change
    // replaces every cached colour and position.
    CMeshInstance fresh;
    place(fresh);
    fresh.SetAnimation(skiing, 0.25f, 0.0f, true, nullptr);
    EXPECT_EQ(draw(fresh), posed);
}

TEST(MeshDataSetTest, TheSoftwareBackEndQueuesPosedSkiersAsTheirBatchesWould)
{
    // Skinned figures take their own path to the software queue (faces turned away by their blended view
    // positions, fog from the blended heights): it must queue exactly what whole batches would, with and without
    // fog, for figures across the near plane, at the frame's edge and far away.
    CMesh skier;
    ASSERT_TRUE(skier.Load(MeshPath("skier.mesh"), nullptr, 0, false, false));
    const TFogSettings distance = scenetest::DistanceFog(9.0f);
    const TFogSettings height = scenetest::HeightFog(-1.0f, 0.5f, 15.0f);
    const struct
    {
        const char* name;
        const TFogSettings* fog;
    } cases[] = {{"no fog", nullptr}, {"fog by distance", &distance}, {"fog by distance and height", &height}};
    // Builds the whole scene anew for the given rasterizer and returns what was queued. Only the
    // skier mesh is shared between calls, so a difference between two results comes from the
    // rasterizer. Failures use EXPECT because a gtest ASSERT cannot stand in a function that
    // returns a value.
    auto queue = [&](CSoftwareRasterizer& rasterizer, const TFogSettings* fogSettings) {
        TDisplayDescription display;
        display.width = 120;
        display.height = 90;
        EXPECT_TRUE(rasterizer.CreateForWindow(nullptr, display));
        CCamera camera;
        camera.SetFieldOfView(scenetest::RIGHT_ANGLE);
        camera.m_Near = scenetest::NEAR;
        camera.m_Far = scenetest::FAR;
        CFogParams fog;
        // Null settings leave the fog parameters as constructed, which the check on fogged corners
        // below expects to mean no fog.
        if (fogSettings)
            fog.Set(*fogSettings);
        CLightSet lights;
        CDirectionalLight sun;
        const float color[3] = {0.8f, 0.7f, 0.6f};
        TVector3 direction(0.5f, 0.5f, -0.7f);
        direction.Normalize();
        sun.Set(color, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        lights.m_BaseColor[0] = lights.m_BaseColor[1] = lights.m_BaseColor[2] = 0.2f;
        lights.Add(&sun);
        CMeshRenderer context;
        context.Setup(&rasterizer, &camera, &fog, &lights, 0);
        const TVector3 positions[] = {
            {1.2f, 0.2f, -0.6f}, {3.0f, -0.5f, -0.8f}, {4.0f, 3.2f, 0.0f}, {12.0f, 1.0f, -1.5f}};
        std::vector<std::unique_ptr<CMeshInstance>> instances;
        // Each figure gets its own pose and turn: figure 2, for example, has 0.25 x 2 = 0.5 as its
        // animation argument and is turned by 0.9 x 2 + 0.3 = 2.1 radians.
        for (size_t i = 0; i < std::size(positions); ++i) {
            auto instance = std::make_unique<CMeshInstance>();
            instance->Init(&skier);
            instance->SetAnimation(skier.GetSequenceList()->FindByName("skiing"), 0.25f * float(i), 0.0f, true,
                                   nullptr);
            COrientation frame;
            frame.RotateAboutZ(0.9f * float(i) + 0.3f);
            frame.m_Position = positions[i];
            instance->SetLocalTransform(frame, true);
            instances.push_back(std::move(instance));
        }
        EXPECT_TRUE(context.BeginFrame());
        for (auto& instance : instances)
            EXPECT_EQ(context.DrawMesh(instance.get()), 1);
        // The queue is taken while the frame is still open, before EndFrame.
        scenetest::TQueuedFrame out = scenetest::TakeQueued(rasterizer);
        context.EndFrame();
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSoftwareRasterizer direct;
        scenetest::CBatchedSoftwareRasterizer batched;
        const scenetest::TQueuedFrame a = queue(direct, c.fog);
        const scenetest::TQueuedFrame b = queue(batched, c.fog);
        // A comparison of two nearly empty queues would pass too easily.
        ASSERT_GT(a.queued.size(), 100u);
        int32_t onNearPlane = 0, fogged = 0;
        for (const TSoftTriangle& t : a.queued)
            for (int k = 0; k < 3; ++k) {
                // A corner cut by the near plane lies at depth NEAR, so its rhw is exactly 1 /
                // NEAR and can be compared without a tolerance.
                onNearPlane += t.v[k].rhw == 1.0f / scenetest::NEAR;
                // A fog value of 255 counts as unfogged. Without fog every corner must have it;
                // with fog at least one must differ.
                fogged += t.fog[k] != 255;
            }
        EXPECT_GT(onNearPlane, 0) << "the nearest figure is cut by the near plane";
        EXPECT_EQ(fogged > 0, c.fog != nullptr);
        scenetest::ExpectSameQueued(a, b);
    }
}

} // namespace

// The scene benchmark's pictures on the software back end at 640 x 480, as checksums of their pixels: the
// pipeline's shortcuts (culling, visibility tests, set-up order) leave every pixel as it was.
TEST(MeshDataSetTest, TheBenchmarkScenesKeepTheirPictures)
{
    // The hashes belong to this exact set-up of scene, instance count and display size. An
    // intended change to any of these, or to the data set, needs new values.
    struct TCase
    {
        EBenchScene scene;
        uint32_t hash;
    } cases[] = {
        {SCENE_DATA_SET_200, 399822122u},
        {SCENE_RESORT, 3992892625u},
        {SCENE_SPHERES, 4072693428u},
    };
    for (const TCase& c : cases) {
        CSoftwareRasterizer rasterizer;
        TDisplayDescription display;
        display.width = 640;
        display.height = 480;
        display.depth = 16;
        display.renderer = 1;
        rasterizer.CreateForWindow(nullptr, display);
        TBenchMeshScene scene(&rasterizer, BENCH_INSTANCES, c.scene, VALMORA_MESH_TEST_GAME_DIR);
        ASSERT_TRUE(scene.loaded);
        // As the benchmark draws them: a first frame, then a frame after a present.
        scene.Frame(true);
        rasterizer.Present();
        scene.Frame(true);
        // Checked beside the hash, so a mismatch caused by dropped work can be told from a change
        // in drawing.
        EXPECT_EQ(rasterizer.GetDroppedCount(), 0) << c.scene;
        EXPECT_EQ(BenchFrameHash(rasterizer.GetFrameBufferInfo()), c.hash) << c.scene;
    }
}
