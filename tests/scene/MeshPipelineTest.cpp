// The mesh drawing pipeline through a recording rasterizer: near clipping, level of detail, sub-steps, deferral,
// second textures, decals, lighting of corners and static lighting.
#include "platform/DebugOutput.h"
#include "render/SoftwareRasterizer.h"
#include "render/Texture.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/MaterialGroups.h"
#include "scene/MeshDecal.h"
#include "scene/MeshInstance.h"
#include "tests/scene/MeshTestUtil.h"
#include "tests/scene/QueuedFrame.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

// One triangle facing the camera at depth x (vertices may be moved behind the near plane).
std::unique_ptr<CMesh> Triangle(float x0, float x1, float x2)
{
    auto mesh = meshtest::MakeMesh({{x0, 1, -1}, {x1, -1, -1}, {x2, 0, 1}}, {{0, 1, 2}});
    mesh->m_CentreRadius = mesh->m_Radius = 2.0f;
    return mesh;
}

std::unique_ptr<CMesh> LitCube() { return scenetest::PreparedCube(1.0f); }

void Place(CMeshInstance& instance, const TVector3& position)
{
    COrientation frame;
    frame.m_Position = position;
    instance.SetLocalTransform(frame, true);
}

struct TLogCapture
{
    std::string log;
    TLogCapture()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { log += text; });
    }
    ~TLogCapture()
    {
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
};

TEST(MeshPipelineTest, InvalidParametersAreReported)
{
    TLogCapture capture;
    TContextFixture f;
    f.Begin();
    EXPECT_EQ(f.context.DrawMesh(nullptr), 0);
    CMeshInstance empty;
    EXPECT_EQ(f.context.DrawMesh(&empty), 0);
    EXPECT_NE(capture.log.find("Invalid Parameters passed to DrawMesh.\n"), std::string::npos);
}

TEST(MeshPipelineTest, NearClippingByVerticesBehind)
{
    struct TCase
    {
        float x[3];
        int triangles;
        int nearVertices;
    } cases[] = {
        {{5, 5, 5}, 1, 0},       {{0.5f, 5, 5}, 2, 2},    {{5, 0.2f, 5}, 2, 2},
        {{0.5f, 0.5f, 5}, 1, 2}, {{5, 0.5f, 0.0f}, 1, 2}, {{0.5f, 0.5f, 0.5f}, 0, 0},
    };
    for (const auto& c : cases) {
        TContextFixture f;
        auto mesh = Triangle(c.x[0], c.x[1], c.x[2]);
        CMeshInstance instance;
        instance.Init(mesh.get());
        f.Begin();
        EXPECT_EQ(f.context.DrawMesh(&instance), 1);
        EXPECT_EQ(f.rasterizer.TotalTriangles(), c.triangles) << c.x[0] << c.x[1] << c.x[2];
        if (c.triangles == 0) {
            EXPECT_EQ(f.Count("DrawTriangles"), 0);
            continue;
        }
        ASSERT_EQ(f.rasterizer.m_Draws.size(), 1u);
        const auto& d = f.rasterizer.m_Draws[0];
        int onNearPlane = 0;
        for (int t = 0; t < d.triangles; ++t) {
            // Every piece keeps the winding of the whole triangle (counter-clockwise on screen here).
            EXPECT_LT(Winding(d.At(t, 0), d.At(t, 1), d.At(t, 2)), 0.0f) << t;
            for (int i = 0; i < 3; ++i)
                EXPECT_NE(d.At(t, i).rhw, CLIPPED_RHW) << "no clipped vertex reaches the rasterizer";
        }
        for (uint16_t i : d.indices)
            onNearPlane += d.vertices[i].z == 0.0f && d.vertices[i].rhw == 1.0f / NEAR;
        EXPECT_GE(onNearPlane, c.nearVertices);
    }
}

TEST(MeshPipelineTest, TinyInstancesAndTheirChildrenAreSkipped)
{
    for (float distance : {20.0f, 500.0f}) {
        TContextFixture f;
        auto mesh = Triangle(0, 0, 0);
        auto childMesh = Triangle(0, 0, 0);
        childMesh->m_Flags |= MESH_FLAG_DRAW_WITH_PARENT;
        CMeshInstance instance;
        instance.Init(mesh.get());
        Place(instance, {distance, 0, 0});
        auto* child = new CMeshInstance();
        child->Init(childMesh.get());
        Place(*child, {8, 0, 0});
        instance.m_SubInstances.push_back({child, 0});
        f.Begin();
        f.context.DrawMesh(&instance);
        // 2 x radius 2 x 320 / distance: 2.56 pixels at 500, so the child is never looked at; at 20 the child
        // (at 8) was sized last.
        EXPECT_NEAR(f.context.m_ProjectedSize, 4.0f * 320 / (distance == 20.0f ? 8.0f : distance), 1e-3f);
        EXPECT_EQ(f.Count("DrawTriangles"), distance == 20.0f ? 2 : 0) << distance;
    }
}

TEST(MeshPipelineTest, InstancesWhollyOutsideTheViewAreRejectedBeforeTheirVertices)
{
    // 640 x 480, 90 degrees: a view point (x, y, z) lands at sx = 320 - 320 y / x, sy = 240 - 320 z / x. A cube of
    // half side 1 has a bounding radius of 1.73.
    auto mesh = LitCube();
    struct TCase
    {
        TVector3 at;
        bool rejected;
    } cases[] = {
        {{10, 0, 0}, false},     {{-10, 0, 0}, true}, // behind the eye
        {{2.2f, 0, 0}, false},                        // close in front of the near plane
        {{-0.8f, 0, 0}, true},                        // wholly behind the near plane (1)
        {{10, 30, 0}, true},                          // far left
        {{10, 11.5f, 0}, false},                      // over the left edge: a corner is on screen
        {{10, 13.5f, 0}, true},                       // just beyond the left edge
        {{10, -13.5f, 0}, true},                      // just beyond the right edge
        {{10, 0, 9.2f}, false},                       // over the top edge
        {{10, 0, 10.5f}, true},                       // above
        {{10, 0, -10.5f}, true},                      // below
    };
    for (const TCase& c : cases) {
        TContextFixture f;
        CMeshInstance instance;
        instance.Init(mesh.get());
        Place(instance, c.at);
        f.Begin();
        f.context.DrawMesh(&instance);
        EXPECT_EQ(f.context.m_RejectedInstances, c.rejected ? 1 : 0) << c.at.x << " " << c.at.y << " " << c.at.z;
        if (c.rejected) {
            // Nothing was transformed, lit or handed on.
            EXPECT_EQ(f.context.m_ViewCount, 0);
            EXPECT_EQ(f.Count("DrawTriangles"), 0);
            for (uint32_t stamp : instance.m_GroupStamps)
                EXPECT_EQ(stamp, 0u);
        } else {
            EXPECT_GT(f.Count("DrawTriangles"), 0) << c.at.x << " " << c.at.y << " " << c.at.z;
        }
    }
}

TEST(MeshPipelineTest, ARejectedInstanceWouldHaveDrawnNothingOnScreen)
{
    // A sweep of positions all around the view volume's edges: wherever an instance is rejected, the same
    // instance in a projection-only frame (which keeps every vertex) has all its projected vertices behind the
    // near plane or beyond one common edge of the screen, so the rasterizer would have thrown every triangle away.
    auto mesh = LitCube();
    int rejected = 0, kept = 0;
    for (float x : {-3.0f, 0.2f, 1.5f, 4.0f, 9.0f, 25.0f})
        for (float y = -32.0f; y <= 32.0f; y += 1.75f)
            for (float z = -24.0f; z <= 24.0f; z += 2.5f) {
                TContextFixture f;
                CMeshInstance instance;
                instance.Init(mesh.get());
                Place(instance, {x, y, z});
                f.Begin();
                f.context.DrawMesh(&instance);
                if (f.context.m_RejectedInstances == 0) {
                    ++kept;
                    continue;
                }
                ++rejected;
                const TBox screen({0, 0, 0}, {640, 480, 0});
                f.context.BeginFrame(&screen, nullptr, false);
                f.context.DrawMesh(&instance);
                ASSERT_EQ(f.context.m_RejectedInstances, 0);
                bool left = true, right = true, top = true, bottom = true;
                for (int32_t i = 0; i < f.context.m_ViewCount; ++i) {
                    const TViewVertex& v = f.context.m_ViewVertices[size_t(i)];
                    if (CMeshRenderer::IsClipped(v))
                        continue;
                    left = left && v.sx < 0.0f;
                    right = right && v.sx > 640.0f;
                    top = top && v.sy < 0.0f;
                    bottom = bottom && v.sy > 480.0f;
                }
                EXPECT_TRUE(left || right || top || bottom) << x << " " << y << " " << z;
            }
    // The sweep covers both outcomes.
    EXPECT_GT(rejected, 100);
    EXPECT_GT(kept, 100);
}

TEST(MeshPipelineTest, ARejectedParentStillDrawsItsChildrenInView)
{
    TContextFixture f;
    auto mesh = LitCube();
    auto childMesh = LitCube();
    childMesh->m_Flags |= MESH_FLAG_DRAW_WITH_PARENT;
    CMeshInstance instance;
    instance.Init(mesh.get());
    Place(instance, {10, 40, 0});
    auto* child = new CMeshInstance();
    child->Init(childMesh.get());
    Place(*child, {10, 0, 0});
    instance.m_SubInstances.push_back({child, 0});
    f.Begin();
    f.context.DrawMesh(&instance);
    EXPECT_EQ(f.context.m_RejectedInstances, 1);
    EXPECT_GT(f.Count("DrawTriangles"), 0);
}

TEST(MeshPipelineTest, VerticesTransformedFourAtATimeMatchTheOneAtATimePathBitForBit)
{
    // Rigid meshes go through the four-lane transform; every view vertex must carry exactly the bits
    // TransformByMatrix4 and ProjectVertex give for its mesh vertex, including vertices behind the near plane and
    // the padding of a vertex count that is not a multiple of four.
    auto cube = LitCube();
    auto triangle = Triangle(0.2f, 5, 7);
    struct TCase
    {
        CMesh* mesh;
        TVector3 at;
        float turn, scale;
    };
    std::vector<TCase> cases = {
        {cube.get(), {6, 0.3f, -0.2f}, 0.0f, 1.0f},
        {cube.get(), {1.4f, 0.5f, 0.1f}, 0.7f, 1.0f}, // partly behind the near plane
        {cube.get(), {9, -3, 2}, 2.1f, 2.5f},
        {cube.get(), {30, 12.7f, -9.1f}, -1.3f, 0.37f},
        {triangle.get(), {0, 0, 0}, 0.0f, 1.0f},
        {triangle.get(), {0.5f, 0.25f, 0}, 0.2f, 1.0f},
    };
    // And a spread of poses with awkward fractions.
    for (int i = 0; i < 48; ++i)
        cases.push_back({i % 2 ? cube.get() : triangle.get(),
                         {0.3f + float(i) * 0.71f, std::sin(float(i)) * 3.1f, std::cos(float(i) * 1.3f) * 2.3f},
                         float(i) * 0.37f,
                         0.3f + float(i % 5) * 0.61f});
    int compared = 0, clipped = 0;
    for (const TCase& c : cases) {
        TContextFixture f;
        CMeshInstance instance;
        instance.Init(c.mesh);
        COrientation frame;
        frame.RotateAboutZ(c.turn);
        frame.RotateAboutY(c.turn * 0.5f);
        frame.m_Position = c.at;
        frame.m_XAxis = frame.m_XAxis * c.scale;
        frame.m_YAxis = frame.m_YAxis * c.scale;
        frame.m_ZAxis = frame.m_ZAxis * c.scale;
        instance.SetLocalTransform(frame, true);
        f.Begin();
        f.context.DrawMesh(&instance);
        // Off the screen or too small: nothing was transformed.
        if (instance.m_VertexCache.empty())
            continue;
        ASSERT_EQ(instance.m_VertexCache.size(), c.mesh->m_VertexCount);
        for (uint32_t v = 0; v < c.mesh->m_VertexCount; ++v) {
            // Vertices of back faces only are never looked up.
            const int32_t index = instance.m_VertexCache[v].m_ViewIndex;
            if (index < 0)
                continue;
            ASSERT_LT(index, f.context.m_ViewCount);
            const TViewVertex& got = f.context.m_ViewVertices[size_t(index)];
            TViewVertex want;
            const TVector3 view = TransformByMatrix4(c.mesh->GetPositions()[v], f.context.m_ObjectToView);
            want.x = view.x, want.y = view.y, want.z = view.z;
            f.context.ProjectVertex(want);
            const float g[7] = {got.x, got.y, got.z, got.sx, got.sy, got.sz, got.rhw};
            const float w[7] = {want.x, want.y, want.z, want.sx, want.sy, want.sz, want.rhw};
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(g[k]), std::bit_cast<uint32_t>(w[k]))
                    << "vertex " << v << " component " << k << " at " << c.at.x;
            ++compared;
            clipped += CMeshRenderer::IsClipped(want) ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(clipped, 0);
}

TEST(MeshPipelineTest, SubStepsDrawAlongThePreviousToCurrentPath)
{
    TContextFixture f;
    auto mesh = Triangle(0, 0, 0);
    CMeshInstance instance;
    instance.Init(mesh.get());
    Place(instance, {10, 4, 0});
    instance.GetWorldTransform();
    Place(instance, {10, 0, 0});
    instance.GetWorldTransform(); // the previous world transform is now at y = 4
    instance.m_SubSteps = 2;
    instance.m_Alpha = 1.0f;
    f.Begin();
    f.context.DrawMesh(&instance);
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 3u);
    // Vertex 0 sits at y = 1 of the placement: screen x = 320 - (y + 1) x 32 at depth 10.
    const float expectY[] = {4, 2, 0};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f.rasterizer.m_Draws[size_t(k)].At(0, 0).x, 320 - (expectY[k] + 1) * 32, 1e-3f) << k;
}

TEST(MeshPipelineTest, DeferralRules)
{
    CTexture twoSided;
    twoSided.SetFlags(MESH_TEXTURE_TRANSPARENT_A);
    struct TCase
    {
        float alpha;
        bool twoSidedTexture;
        bool sort;
        bool deferred;
    } cases[] = {
        {1.0f, false, true, false}, {0.5f, false, false, true}, {0.5f, false, true, true},
        {1.0f, true, false, false}, {1.0f, true, true, true},
    };
    for (const auto& c : cases) {
        TContextFixture f(c.sort ? RENDER_SORT_TRANSPARENT : 0);
        auto mesh = LitCube();
        if (c.twoSidedTexture) {
            for (auto& r : mesh->m_FaceRecords)
                r.m_Slot = 0;
            mesh->m_SlotCount = 1;
            mesh->m_SlotTextures = {&twoSided};
            mesh->m_TexturesLoaded = true;
        }
        CMeshInstance instance;
        instance.Init(mesh.get());
        Place(instance, {10, 0, 0});
        instance.SetAlpha(c.alpha, true);
        f.Begin();
        f.context.DrawMesh(&instance);
        EXPECT_EQ(f.Count("DrawTriangles") == 0, c.deferred) << c.alpha << c.twoSidedTexture << c.sort;
        const int before = f.rasterizer.TotalTriangles();
        f.context.FlushDeferred(false);
        if (c.deferred) {
            // One call per triangle; an opaque two-sided cube is drawn with every face, a culled one only the
            // six facing the camera... the cube shows one side to a camera on its axis.
            EXPECT_GT(f.rasterizer.TotalTriangles(), 0);
            for (const auto& d : f.rasterizer.m_Draws)
                EXPECT_EQ(d.triangles, 1);
            // Far to near by one third of the harmonic mean depth.
            float last = 1e30f;
            for (const auto& d : f.rasterizer.m_Draws) {
                const float key = 1 / (d.vertices[0].rhw + d.vertices[1].rhw + d.vertices[2].rhw);
                EXPECT_LE(key, last + 1e-6f);
                last = key;
            }
            if (c.alpha < 1.0f) {
                for (const auto& d : f.rasterizer.m_Draws)
                    EXPECT_EQ(d.vertices[0].diffuse >> 24, uint32_t(c.alpha * 255));
            }
        } else {
            EXPECT_EQ(f.rasterizer.TotalTriangles(), before);
        }
    }
}

TEST(MeshPipelineTest, ConsecutiveGroupsOfOneTextureAndCoverageShareOneCall)
{
    // One-face groups in a chosen order: a run of groups goes on while the texture and the coverage stay the same
    // (slots 0 and 1 share a texture; slot 3's coverage is not a number, so it never equals itself), and a group
    // whose first face is not valid ends the run. Two-sided textures keep every face, so each run is one call with
    // as many triangles as it has groups.
    CTexture a, b;
    a.SetFlags(MESH_TEXTURE_TRANSPARENT_A);
    b.SetFlags(MESH_TEXTURE_TRANSPARENT_A);
    constexpr int32_t INVALID = 1000;
    // A group without faces: passed over, in a run or not.
    constexpr int32_t EMPTY = -1;
    struct TCase
    {
        std::vector<int32_t> faces;
        // The slot of every face of the cube.
        std::vector<int32_t> slots;
        std::vector<std::pair<CTexture*, int32_t>> calls;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {0, 0, 1, 1, 2, 0, 0, 3, 3, 3, 1, 1},
         {{&a, 4}, {&b, 1}, {&a, 2}, {&a, 1}, {&a, 1}, {&a, 1}, {&a, 2}}},
        {{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{&a, 12}}},
        {{0, 1, INVALID, 2, 3, 4, INVALID, INVALID, 5, 6, 7, 8, 9, 10, 11},
         {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1},
         {{&a, 2}, {&a, 2}, {&b, 1}, {&b, 3}, {&a, 4}}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {3, 3, 0, 3, 2, 2, 3, 2, 2, 0, 0, 3},
         {{&a, 1}, {&a, 1}, {&a, 1}, {&a, 1}, {&b, 2}, {&a, 1}, {&b, 2}, {&a, 2}, {&a, 1}}},
        // Empty groups inside a run, between runs and at the end; the last group ends a run.
        {{EMPTY, 0, EMPTY, 1, 2, EMPTY, 3, EMPTY}, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {{&a, 3}, {&b, 1}}},
        {{0, 1, 2, 3}, {0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {{&a, 3}, {&b, 1}}},
        {{0, 1, 2, INVALID}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{&a, 3}}},
    };
    // Counts the cursor's updates: one a group that has faces.
    struct TCountingCursor : ICursorRedraw
    {
        int32_t updates = 0;
        void Update() override { ++updates; }
    };
    for (const TCase& c : cases) {
        TContextFixture f;
        auto mesh = LitCube();
        ASSERT_EQ(mesh->m_FaceCount, c.slots.size());
        for (size_t i = 0; i < c.slots.size(); ++i)
            mesh->m_FaceRecords[i].m_Slot = c.slots[i];
        mesh->m_SlotCount = 4;
        mesh->m_SlotTextures = {&a, &a, &b, &a};
        mesh->m_TexturesLoaded = true;
        mesh->m_Coverage = {1.0f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
        auto groups = std::make_unique<CMaterialGroups>();
        groups->m_FaceCount = mesh->m_FaceCount;
        int32_t filled = 0;
        for (int32_t face : c.faces) {
            groups->m_GroupFaces.push_back(face == EMPTY ? std::vector<uint32_t>{} : std::vector{uint32_t(face)});
            filled += face == EMPTY ? 0 : 1;
        }
        groups->m_GroupCount = uint32_t(groups->m_GroupFaces.size());
        mesh->m_MaterialGroups = std::move(groups);
        CMeshInstance instance;
        instance.Init(mesh.get());
        Place(instance, {10, 0, 0});
        TCountingCursor cursor;
        f.Begin();
        f.context.m_MouseCursor = &cursor;
        f.context.DrawMesh(&instance);
        f.context.m_MouseCursor = nullptr;
        std::vector<std::pair<CTexture*, int32_t>> calls;
        for (const auto& d : f.rasterizer.m_Draws)
            calls.push_back({d.texture, d.triangles});
        EXPECT_EQ(calls, c.calls) << "case starting with slots " << c.slots[0] << c.slots[1] << c.slots[2];
        EXPECT_EQ(cursor.updates, filled);
    }
}

TEST(MeshPipelineTest, EveryFaceWithASecondTextureIsItsOwnCall)
{
    CTexture second1, second2;
    for (bool deferred : {false, true}) {
        TContextFixture f;
        auto mesh = LitCube();
        CMeshInstance instance;
        instance.Init(mesh.get());
        // Inside the cube every face faces the camera... stand outside on a diagonal to see three sides.
        Place(instance, {6, 3, 2});
        TSecondTextureRecord a, b;
        a.m_Texture = &second1;
        b.m_Texture = &second2;
        instance.m_SecondTextures.assign(mesh->m_FaceCount, nullptr);
        for (uint32_t i = 0; i < mesh->m_FaceCount; ++i)
            instance.m_SecondTextures[i] = (i % 4 < 2) ? &a : &b;
        if (deferred)
            instance.SetAlpha(0.5f, true);
        f.Begin();
        f.context.DrawMesh(&instance);
        if (!deferred) {
            ASSERT_GT(f.rasterizer.m_Draws.size(), 0u);
            for (const auto& d : f.rasterizer.m_Draws) {
                EXPECT_EQ(d.triangles, 1);
                EXPECT_TRUE(d.texture2 == &second1 || d.texture2 == &second2);
            }
        } else {
            // Runs ended by a change of second texture are drawn at once with it; the rest is deferred without.
            for (const auto& d : f.rasterizer.m_Draws)
                EXPECT_NE(d.texture2, nullptr);
            const size_t atOnce = f.rasterizer.m_Draws.size();
            f.context.FlushDeferred(false);
            EXPECT_GT(f.rasterizer.m_Draws.size(), atOnce);
            for (size_t i = atOnce; i < f.rasterizer.m_Draws.size(); ++i)
                EXPECT_EQ(f.rasterizer.m_Draws[i].texture2, nullptr);
        }
    }
}

TEST(MeshPipelineTest, CornersAreLitByTheLightsAndTheOpacity)
{
    TContextFixture f;
    f.lights.m_BaseColor[0] = f.lights.m_BaseColor[1] = f.lights.m_BaseColor[2] = 0.0f;
    const float half[3] = {0.5f, 0.25f, 1.0f};
    CAmbientLight ambient(half, TBox({-100, -100, -100}, {100, 100, 100}));
    f.lights.Add(&ambient);
    auto mesh = LitCube();
    for (auto& r : mesh->m_FaceRecords)
        for (auto& c : r.m_Corners)
            c.m_Color = 0xFFC8C8C8;
    CMeshInstance instance;
    instance.Init(mesh.get());
    Place(instance, {10, 0, 0});
    instance.SetAlpha(0.5f, true);
    f.Begin();
    f.context.DrawMesh(&instance);
    f.context.FlushDeferred(false);
    ASSERT_GT(f.rasterizer.m_Draws.size(), 0u);
    for (const auto& d : f.rasterizer.m_Draws)
        for (const auto& v : d.vertices)
            EXPECT_EQ(v.diffuse, 0x7F6432C8u) << std::hex << v.diffuse;
}

TEST(MeshPipelineTest, ABogusUVIndexIsReportedAndGetsZero)
{
    TLogCapture capture;
    TContextFixture f;
    auto mesh = Triangle(5, 5, 5);
    mesh->m_UVCount = 1;
    mesh->m_UVs = {{0.25f, 0.75f}};
    mesh->m_FaceRecords[0].m_Corners[0].m_UVIndex = 0;
    mesh->m_FaceRecords[0].m_Corners[1].m_UVIndex = 7;
    mesh->m_FaceRecords[0].m_Corners[2].m_UVIndex = -3;
    CMeshInstance instance;
    instance.Init(mesh.get());
    f.Begin();
    f.context.DrawMesh(&instance);
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 1u);
    const auto& d = f.rasterizer.m_Draws[0];
    EXPECT_FLOAT_EQ(d.At(0, 0).u, 0.25f);
    EXPECT_FLOAT_EQ(d.At(0, 1).u, 0.0f);
    EXPECT_FLOAT_EQ(d.At(0, 2).v, 0.0f);
    size_t count = 0;
    for (size_t at = capture.log.find("Bogus UV Index\n"); at != std::string::npos;
         at = capture.log.find("Bogus UV Index\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST(MeshPipelineTest, DecalBlendChoosesBetweenFaceAndPointColours)
{
    struct TCase
    {
        float blend;
        uint32_t want;
    } cases[] = {
        // Face colour 0xFF808080 with the decal's alpha 255, every channel times point / 256.
        {0.0f, 0xFE402010},
        {1.0f, 0xFF804020},
        {0.5f, 0xFE603018},
    };
    for (const auto& c : cases) {
        TContextFixture f;
        auto mesh = Triangle(5, 5, 5);
        for (auto& corner : mesh->m_FaceRecords[0].m_Corners)
            corner.m_Color = 0xFF808080;
        CMeshInstance instance;
        instance.Init(mesh.get());
        CMeshDecal decal;
        decal.Attach(&instance, false);
        decal.m_Blend = c.blend;
        decal.m_Points = {{0.1f, 0.1f, 0, 0, 0xFF804020},
                          {0.5f, 0.1f, 1, 0, 0xFF804020},
                          {0.1f, 0.5f, 0, 1, 0xFF804020},
                          {0.4f, 0.4f, 1, 1, 0xFF804020}};
        decal.m_Strips = {{0, 0, 4}};
        f.Begin();
        f.context.DrawMesh(&instance);
        ASSERT_EQ(f.rasterizer.m_Draws.size(), 2u);
        const auto& d = f.rasterizer.m_Draws[1];
        EXPECT_EQ(d.triangles, 2) << "a fan of four points";
        EXPECT_FALSE(d.zWrite);
        EXPECT_TRUE(f.rasterizer.m_ZWrite);
        for (const auto& v : d.vertices)
            EXPECT_EQ(v.diffuse, c.want) << c.blend << std::hex << " " << v.diffuse;
        // Pulled toward the camera: in front of the face at the same point.
        TViewVertex face;
        face.x = 5;
        f.context.ProjectVertex(face);
        EXPECT_LT(d.vertices[0].z, face.sz);
    }
}

TEST(MeshPipelineTest, ADeletedInstanceDetachesItsDecals)
{
    auto mesh = Triangle(5, 5, 5);
    CMeshDecal kept;
    {
        CMeshInstance instance;
        instance.Init(mesh.get());
        kept.Attach(&instance, false);
        auto* owned = new CMeshDecal();
        owned->Attach(&instance, true);
        EXPECT_EQ(instance.m_Decals.size(), 2u);
    }
    EXPECT_EQ(kept.m_Instance, nullptr);
    EXPECT_EQ(kept.m_FrameIndex, -1);
}

TEST(MeshPipelineTest, DecalFadeAlpha)
{
    auto mesh = Triangle(5, 5, 5);
    CMeshInstance instance;
    instance.Init(mesh.get());
    CMeshDecal decal;
    decal.Attach(&instance, false);
    EXPECT_EQ(decal.GetFadeAlpha(), 255);
    DecalReferenceCounter() = 50;
    decal.m_StartFrame = 30; // 20 frames old
    EXPECT_EQ(decal.GetFadeAlpha(), int(255 * 0.8f));
    decal.m_StartFrame = 60;
    EXPECT_EQ(decal.GetFadeAlpha(), int(255 * 0.1f));
    DecalReferenceCounter() = 0;
}

TEST(StaticLightingTest, FullBrightFacesKeepTheirFileColours)
{
    CTexture bright;
    bright.SetFlags(MESH_TEXTURE_FULL_BRIGHT);
    auto mesh = LitCube();
    mesh->m_SlotCount = 1;
    mesh->m_SlotTextures = {&bright};
    mesh->m_TexturesLoaded = true;
    for (uint32_t i = 0; i < mesh->m_FaceCount; ++i) {
        mesh->m_FaceRecords[i].m_Slot = i < 6 ? 0 : -1;
        for (auto& c : mesh->m_FaceRecords[i].m_Corners)
            c.m_Color = 0xFF8040C0;
    }
    CMeshInstance instance;
    instance.Init(mesh.get());
    CLightSet lights;
    const float dim[3] = {0.5f, 0.5f, 0.5f};
    CAmbientLight ambient(dim, TBox({-10, -10, -10}, {10, 10, 10}));
    lights.Add(&ambient);
    CMeshRenderer context;
    instance.SetAlpha(0.5f, false);
    instance.ApplyStaticLights(&lights, &context, 40);
    for (uint32_t i = 0; i < mesh->m_FaceCount; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(instance.m_CornerColors[i * CORNER_COLOR_STRIDE + uint32_t(c)], i < 6 ? 0xFF8040C0u : 0x7F402060u)
                << i;
    for (uint32_t stamp : instance.m_GroupStamps)
        EXPECT_EQ(stamp, 1040u);
}

TEST(StaticLightingTest, DirectionalLightFromAboveLightsOnlyTheTop)
{
    auto mesh = LitCube();
    CMeshInstance instance;
    instance.Init(mesh.get());
    Place(instance, {3, 3, 3});
    CLightSet lights;
    CDirectionalLight sun(std::array<float, 3>{1, 1, 1}.data(), {3, 3, 50}, {0, 0, -1}, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
    lights.Add(&sun);
    CMeshRenderer context;
    instance.ApplyStaticLights(&lights, &context, 0);
    const TVector3* normals = mesh->GetFaceNormals();
    ASSERT_NE(normals, nullptr);
    for (uint32_t i = 0; i < mesh->m_FaceCount; ++i) {
        const uint32_t rgb = instance.m_CornerColors[i * CORNER_COLOR_STRIDE] & 0xFFFFFF;
        if (normals[i].z < -0.5f) {
            EXPECT_EQ(rgb, 0u) << i;
        } else if (normals[i].z > 0.5f) {
            EXPECT_NE(rgb, 0u) << i;
        }
    }
}

} // namespace

TEST(MeshPipelineTest, AnInstanceDrawnAfterOthersReachesTheRasterizerAsWhenDrawnAlone)
{
    // View vertices are written over from one object to the next: what each instance hands on must not depend
    // on what was drawn before it in the frame, and the view array stays the size of one object.
    auto mesh = LitCube();
    const TVector3 last(8.0f, 1.5f, -0.5f);
    auto drawn = [&](const std::vector<TVector3>& before) {
        TContextFixture f;
        std::vector<std::unique_ptr<CMeshInstance>> instances;
        for (const TVector3& at : before) {
            instances.push_back(std::make_unique<CMeshInstance>());
            instances.back()->Init(mesh.get());
            Place(*instances.back(), at);
        }
        CMeshInstance target;
        target.Init(mesh.get());
        Place(target, last);
        f.Begin();
        for (auto& instance : instances)
            f.context.DrawMesh(instance.get());
        const size_t first = f.rasterizer.m_Draws.size();
        f.context.DrawMesh(&target);
        EXPECT_LE(f.context.m_ViewCount, int32_t(mesh->m_VertexCount));
        return std::vector<TRecordedDraw>(f.rasterizer.m_Draws.begin() + ptrdiff_t(first), f.rasterizer.m_Draws.end());
    };
    const auto alone = drawn({});
    const auto after = drawn({{5.0f, -2.0f, 0.0f}, {12.0f, 3.0f, 1.0f}, {6.0f, 0.5f, -1.5f}});
    ASSERT_FALSE(alone.empty());
    ASSERT_EQ(alone.size(), after.size());
    for (size_t d = 0; d < alone.size(); ++d) {
        ASSERT_EQ(alone[d].indices, after[d].indices) << "draw " << d;
        ASSERT_EQ(alone[d].vertices.size(), after[d].vertices.size()) << "draw " << d;
        for (size_t i = 0; i < alone[d].vertices.size(); ++i) {
            const TScreenVertex &a = alone[d].vertices[i], &b = after[d].vertices[i];
            EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(b.x)) << "draw " << d << " vertex " << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(a.y), std::bit_cast<uint32_t>(b.y)) << "draw " << d << " vertex " << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(a.rhw), std::bit_cast<uint32_t>(b.rhw))
                << "draw " << d << " vertex " << i;
            EXPECT_EQ(a.diffuse, b.diffuse) << "draw " << d << " vertex " << i;
            EXPECT_EQ(a.specular, b.specular) << "draw " << d << " vertex " << i;
        }
    }
}

namespace {

// A software back end of 96 x 64 pixels, and a camera with a right-angled view between the tests' near and far
// planes.
void SetUpSoftwareView(CSoftwareRasterizer& rasterizer, CCamera& camera)
{
    TDisplayDescription display;
    display.width = 96;
    display.height = 64;
    EXPECT_TRUE(rasterizer.CreateForWindow(nullptr, display));
    camera.SetFieldOfView(RIGHT_ANGLE);
    camera.m_Near = NEAR;
    camera.m_Far = FAR;
}

// The queued triangles of one frame of cubes (one across the near plane, one partly off the frame, some turned,
// corners of many colours) drawn through the given software back end in the given fog, taken before the frame
// ends. With an untransformed cube (whose fog follows each vertex's own height) the eye steps back to see it.
TQueuedFrame QueueCubes(CSoftwareRasterizer& rasterizer, const TFogSettings* fogSettings, bool untransformed)
{
    CCamera camera;
    SetUpSoftwareView(rasterizer, camera);
    if (untransformed)
        camera.m_Frame.m_Position = {-5.0f, 0.3f, 0.4f};
    CFogParams fog;
    if (fogSettings)
        fog.Set(*fogSettings);
    CLightSet lights;
    lights.m_BaseColor[0] = 0.9f;
    lights.m_BaseColor[1] = 0.6f;
    lights.m_BaseColor[2] = 0.3f;
    CMeshRenderer context;
    context.Setup(&rasterizer, &camera, &fog, &lights, 0);
    auto source = meshtest::MakeCube(1.0f);
    for (size_t f = 0; f < source->m_FaceRecords.size(); ++f)
        for (int c = 0; c < 3; ++c)
            source->m_FaceRecords[f].m_Corners[c].m_Color = 0xFF000000u | uint32_t(f * 0x151F3D + size_t(c) * 0x2A0B17);
    auto cube = meshtest::Reload(*source);
    cube->ComputeDerivedBounds();
    cube->RebuildFaceNormals();
    cube->BuildMaterialGroups();
    const TVector3 positions[] = {{1.9f, 1.5f, 0.2f}, {6.0f, 0.0f, 0.0f}, {5.0f, 4.5f, 1.0f}, {9.0f, -2.0f, -1.5f}};
    std::vector<std::unique_ptr<CMeshInstance>> instances;
    for (size_t i = 0; i < std::size(positions); ++i) {
        auto instance = std::make_unique<CMeshInstance>();
        instance->Init(cube.get());
        COrientation frame;
        frame.RotateAboutZ(0.4f * float(i));
        frame.m_Position = positions[i];
        instance->SetLocalTransform(frame, true);
        instances.push_back(std::move(instance));
    }
    if (untransformed) {
        instances.push_back(std::make_unique<CMeshInstance>());
        instances.back()->Init(cube.get());
        EXPECT_TRUE(instances.back()->IsTranslationOnly());
    }
    EXPECT_TRUE(context.BeginFrame());
    for (auto& instance : instances)
        EXPECT_EQ(context.DrawMesh(instance.get()), 1);
    TQueuedFrame out = TakeQueued(rasterizer);
    context.EndFrame();
    return out;
}

} // namespace

TEST(MeshPipelineTest, TheSoftwareBackEndQueuesWhatItsBatchesWouldQueue)
{
    const TFogSettings distance = scenetest::DistanceFog(12.0f);
    const TFogSettings height = scenetest::HeightFog(-1.0f, 1.5f, 20.0f);
    const struct
    {
        const char* name;
        const TFogSettings* fog;
        bool untransformed;
    } cases[] = {
        {"no fog", nullptr, false},
        {"fog by distance", &distance, false},
        {"fog by distance and height", &height, false},
        {"fog by distance and height, untransformed cube", &height, true},
        {"no fog, untransformed cube", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSoftwareRasterizer direct;
        CBatchedSoftwareRasterizer batched;
        const TQueuedFrame a = QueueCubes(direct, c.fog, c.untransformed);
        const TQueuedFrame b = QueueCubes(batched, c.fog, c.untransformed);
        int32_t onNearPlane = 0, fogged = 0;
        for (const TSoftTriangle& t : a.queued)
            for (int k = 0; k < 3; ++k) {
                onNearPlane += t.v[k].rhw == 1.0f / NEAR;
                fogged += t.fog[k] != 255;
            }
        // Seen from the origin, the near cube is cut by the near plane: corners on it are queued.
        if (!c.untransformed) {
            EXPECT_GT(onNearPlane, 2);
        }
        EXPECT_EQ(fogged > 0, c.fog != nullptr);
        EXPECT_GT(a.queued.size(), size_t(a.large));
        ExpectSameQueued(a, b);
    }
}

TEST(MeshPipelineTest, BatchIdsStartAgainBeforeTheyOverflowAndLeaveNoStaleVertices)
{
    // Batch ids grow by one a batch, tens of thousands a frame in a full scene; near their limit the next frame
    // starts them again from 0. The vertex stamps and screen slots of the frames before must then read as stale,
    // also those of an earlier count whose ids the new count meets again: the last frame of each sequence queues
    // what a fresh renderer queues for it, through the software queue's own loop and through whole batches.
    auto cube = LitCube();
    auto triangle = Triangle(4.0f, 4.0f, 4.0f);
    struct TFrame
    {
        int32_t batchId; // where the frame's ids start (-1: where the last frame left them)
        const CMesh* mesh;
        std::vector<TVector3> at;
    };
    const std::vector<TVector3> before = {{5.0f, -2.0f, 0.0f}, {12.0f, 3.0f, 1.0f}, {6.0f, 0.5f, -1.5f}};
    const std::vector<TVector3> after = {{6.0f, 0.5f, -1.5f}, {5.0f, -2.0f, 0.0f}, {8.0f, 1.5f, -0.5f}};
    const TFrame last{-1, cube.get(), after};
    const auto lastFrame = [&](CSoftwareRasterizer& rasterizer, const std::vector<TFrame>& frames) {
        CCamera camera;
        SetUpSoftwareView(rasterizer, camera);
        CFogParams fog;
        CLightSet lights;
        lights.m_BaseColor[0] = lights.m_BaseColor[1] = lights.m_BaseColor[2] = 1.0f;
        CMeshRenderer context;
        context.Setup(&rasterizer, &camera, &fog, &lights, 0);
        std::vector<std::unique_ptr<CMeshInstance>> cubes, triangles;
        for (size_t i = 0; i < after.size(); ++i) {
            cubes.push_back(std::make_unique<CMeshInstance>());
            cubes.back()->Init(cube.get());
            triangles.push_back(std::make_unique<CMeshInstance>());
            triangles.back()->Init(triangle.get());
        }
        TQueuedFrame out;
        for (const TFrame& frame : frames) {
            if (frame.batchId >= 0)
                context.m_BatchId = frame.batchId;
            const bool passedRestart = context.m_BatchId >= CMeshRenderer::BATCH_ID_RESTART;
            // The back end counts submitted and culled triangles until it presents.
            const int32_t submitted = rasterizer.GetSubmittedCount(), culled = rasterizer.GetCulledCount();
            auto& instances = frame.mesh == cube.get() ? cubes : triangles;
            for (size_t i = 0; i < instances.size(); ++i)
                Place(*instances[i], frame.at[i]);
            EXPECT_TRUE(context.BeginFrame());
            if (passedRestart) {
                EXPECT_LT(context.m_BatchId, 1000);
            }
            for (auto& instance : instances)
                EXPECT_EQ(context.DrawMesh(instance.get()), 1);
            out = TakeQueued(rasterizer);
            out.submitted -= submitted;
            out.culled -= culled;
            context.EndFrame();
        }
        return out;
    };
    const int32_t nearRestart = CMeshRenderer::BATCH_ID_RESTART - 2;
    const struct
    {
        const char* name;
        std::vector<TFrame> frames;
    } cases[] = {
        {"ids far from the restart", {{0, cube.get(), before}, last}},
        {"ids passing the restart in the frame before", {{nearRestart, cube.get(), before}, last}},
        // The cubes' frame after the restart takes the first frame's ids again; the triangles in between wrote
        // the slots of their three vertices only.
        {"a count that meets the ids of an earlier one",
         {{0, cube.get(), after}, {nearRestart, triangle.get(), before}, last}},
    };
    for (const bool direct : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(direct ? "the software queue's loop, " : "whole batches, ") + c.name);
            std::unique_ptr<CSoftwareRasterizer> fresh, drawn;
            if (direct) {
                fresh = std::make_unique<CSoftwareRasterizer>();
                drawn = std::make_unique<CSoftwareRasterizer>();
            } else {
                fresh = std::make_unique<CBatchedSoftwareRasterizer>();
                drawn = std::make_unique<CBatchedSoftwareRasterizer>();
            }
            const TQueuedFrame expected = lastFrame(*fresh, {TFrame{0, cube.get(), after}});
            ASSERT_FALSE(expected.queued.empty());
            ExpectSameQueued(expected, lastFrame(*drawn, c.frames));
        }
}
