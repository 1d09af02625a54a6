// Mesh instances: creation from compiled recipes, idle start, bone animation, levels of detail, frames, alpha,
// node queries and picking; and the compiler's round trip through the file.
#include "scene/MeshInstance.h"
#include "core/ByteWriter.h"
#include "core/RayInfo.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/PatchMesh.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/StaticCollisionPrimative.h"
#include "scene/VertexFetchInterface.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Both animated sequences play at 30 frames a second over one shared key timeline: idle uses
// frames 0 to 30 and wave frames 30 to 60, so the hips keys at 30 and 60 lie in wave. A key line
// gives bone, frame, position, axis and degrees. The sub-mesh and lod blocks become children 0 and
// 1 of the root, in this order, and the tests index them that way.
const char* SKINNED_RECIPE = R"(
mesh walker
material body ff808080
material arm ff202080 texture armtex.bin
bone hips - 0 0 1
bone arm hips 0 0.5 0.5
part hips
box body -0.2 -0.2 0.5 0.2 0.2 1.5
part arm
box arm -0.1 0.4 1.0 0.1 1.2 1.2
part -
attach hand 0 1.2 1.1
sequence idle 0 1 0 30 30
sequence wave 1 2 30 30 30
key arm 0 0 0 0 1 0 0 0
key arm 15 0 0 0.2 1 0 0 45
key arm 30 0 0 0 1 0 0 0
key hips 30 0 0 0 0 0 1 0
key hips 60 1 0 0 0 0 1 90
submesh arm
  material hat ff00ff00
  box hat -0.1 -0.1 0 0.1 0.1 0.2
end
lod 30
  material body ff808080
  box body -0.2 -0.2 0.5 0.2 0.2 1.5
end
)";

// A failed compile is reported with the compiler's own message but does not stop the test, because
// EXPECT is not fatal. Null is then returned, so a caller that goes on to use the mesh has to
// check it first.
std::unique_ptr<CMesh> Compile(const char* recipe)
{
    std::string error;
    auto mesh = CompileMeshRecipe(recipe, "test.recipe", error);
    EXPECT_NE(mesh, nullptr) << error;
    return mesh;
}

// Loads the compiled files back as the game would (root first, then the siblings as sub-meshes).
std::unique_ptr<CMesh> LoadCompiled(const CMesh& compiled)
{
    const auto files = WriteCompiledMesh(compiled, "walker.mesh");
    auto root = std::make_unique<CMesh>();
    if (!root->Parse(files[0].m_Bytes.data(), files[0].m_Bytes.size()))
        return nullptr;
    // Parsing the root sizes m_SubMeshes, and this loop puts a mesh in each place. The root
    // therefore has to be parsed before any child.
    for (size_t i = 0; i < root->m_SubMeshes.size(); ++i) {
        root->m_SubMeshes[i] = std::make_unique<CMesh>();
        // The back pointers are raw. They stay valid after the return because moving the
        // unique_ptr hands over ownership without moving the root mesh itself.
        root->m_SubMeshes[i]->m_Parent = root.get();
        root->m_SubMeshes[i]->m_Root = root.get();
        // File 0 is the root, so child i is in file i + 1: the hat is files[1] and the level of
        // detail is files[2].
        const auto& bytes = files[i + 1].m_Bytes;
        if (!root->m_SubMeshes[i]->Parse(bytes.data(), bytes.size()))
            return nullptr;
    }
    return root;
}

TEST(MeshCompilerTest, SkinnedAnimatedMeshRoundTripsExactly)
{
    auto compiled = Compile(SKINNED_RECIPE);
    ASSERT_NE(compiled, nullptr);
    const auto files = WriteCompiledMesh(*compiled, "walker.mesh");
    // One file for the root and one for each of the two child blocks. The children take the root's
    // name with -a and -b in recipe order.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].m_FileName, "walker-a.mesh");
    EXPECT_EQ(files[2].m_FileName, "walker-b.mesh");
    auto loaded = LoadCompiled(*compiled);
    ASSERT_NE(loaded, nullptr);
    // Nodes, triangles, face records, keys and influences are what the compiler made.
    ASSERT_EQ(loaded->m_Nodes.size(), compiled->m_Nodes.size());
    // Floats are compared without a tolerance here and below: storing and parsing must give back
    // equal values, not merely close ones.
    for (size_t i = 0; i < loaded->m_Nodes.size(); ++i) {
        EXPECT_EQ(loaded->m_Nodes[i].m_Type, compiled->m_Nodes[i].m_Type);
        EXPECT_EQ(loaded->m_Nodes[i].m_Data, compiled->m_Nodes[i].m_Data);
        EXPECT_EQ(loaded->m_Nodes[i].m_Transform, compiled->m_Nodes[i].m_Transform);
    }
    ASSERT_EQ(loaded->m_FaceCount, compiled->m_FaceCount);
    for (uint32_t f = 0; f < loaded->m_FaceCount; ++f) {
        EXPECT_EQ(std::memcmp(loaded->m_Faces[f].v, compiled->m_Faces[f].v, 6), 0);
        EXPECT_EQ(loaded->m_FaceRecords[f].m_Slot, compiled->m_FaceRecords[f].m_Slot);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(loaded->m_FaceRecords[f].m_Corners[k], compiled->m_FaceRecords[f].m_Corners[k]);
    }
    EXPECT_EQ(loaded->m_AllPositions.size(), compiled->m_AllPositions.size());
    EXPECT_EQ(loaded->m_AllVertexNormals, compiled->m_AllVertexNormals);
    EXPECT_EQ(loaded->m_AllGroupNormals, compiled->m_AllGroupNormals);
    EXPECT_EQ(loaded->m_MaterialGroups->m_FaceGroup, compiled->m_MaterialGroups->m_FaceGroup);
    ASSERT_TRUE(loaded->m_Keyframes);
    // Only bones that have key lines get a controller. Here both do: arm with three keys and hips
    // with two.
    ASSERT_EQ(loaded->m_Keyframes->GetCount(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        const auto& a = *loaded->m_Keyframes->m_Controllers[c];
        const auto& b = *compiled->m_Keyframes->m_Controllers[c];
        EXPECT_EQ(a.m_Name, b.m_Name);
        ASSERT_EQ(a.m_RotationKeys.size(), b.m_RotationKeys.size());
        // One index serves the rotation and the position keys, since each key line of the recipe
        // supplies both and the two arrays run in step.
        for (size_t k = 0; k < a.m_RotationKeys.size(); ++k) {
            EXPECT_EQ(a.m_RotationKeys[k].m_Time, b.m_RotationKeys[k].m_Time);
            EXPECT_EQ(a.m_RotationKeys[k].m_Rotation.w, b.m_RotationKeys[k].m_Rotation.w);
            EXPECT_EQ(a.m_PositionKeys[k].m_Position, b.m_PositionKeys[k].m_Position);
        }
    }
    ASSERT_TRUE(loaded->m_Skeleton);
    EXPECT_EQ(loaded->m_Skeleton->m_FirstInfluence, compiled->m_Skeleton->m_FirstInfluence);
    for (size_t i = 0; i < loaded->m_Skeleton->m_Influences.size(); ++i) {
        EXPECT_EQ(loaded->m_Skeleton->m_Influences[i].m_Position, compiled->m_Skeleton->m_Influences[i].m_Position);
        EXPECT_EQ(loaded->m_Skeleton->m_Influences[i].m_Bone, compiled->m_Skeleton->m_Influences[i].m_Bone);
    }
    EXPECT_EQ(loaded->m_TextureNames, (std::vector<std::string>{"armtex.bin"}));
    EXPECT_TRUE(loaded->m_SubMeshes[1]->m_Flags & MESH_FLAG_LOD);
    // The files are what the compiler wrote, byte for byte, when written again.
    EXPECT_EQ(loaded->Write(), files[0].m_Bytes);
}

// The slope line asks for 10 frames, with frame 3 flat and a step of 2, over x from 0 to 10. The
// lift grows linearly along x, so vertices at x = 0 stay put in every frame while x and y
// positions along the slope are not meant to shift.
TEST(MeshCompilerTest, SlopeFramesTiltTheFarEdgeByFrame)
{
    auto compiled = Compile("mesh tile\nmaterial snow ffffffff\nslope 10 3 2 0 10\nbox snow 0 0 0 10 20 1\n");
    ASSERT_NE(compiled, nullptr);
    ASSERT_EQ(compiled->m_FrameCount, 10u);
    const size_t count = compiled->m_VertexCount;
    ASSERT_EQ(compiled->m_AllPositions.size(), count * 10);
    // Frame 3 is the flat piece; each frame away from it moves the far edge (x = 10) by 2: +6 at 0, -10 at 8.
    for (uint32_t f = 0; f < 10; ++f)
        for (size_t v = 0; v < count; ++v) {
            // Frames are stored one after another, each with all the vertices, so vertex v of
            // frame f is at f * count + v. The flat frame starts at 3 * count and is the base from
            // which the others are predicted.
            const TVector3& flat = compiled->m_AllPositions[3 * count + v];
            const TVector3& p = compiled->m_AllPositions[f * count + v];
            EXPECT_FLOAT_EQ(p.x, flat.x);
            EXPECT_FLOAT_EQ(p.z, flat.z + (3.0f - static_cast<float>(f)) * 2.0f * flat.x / 10.0f)
                << "frame " << f << " vertex " << v;
        }
    std::string error;
    // A span from 5 to 5 has no length to spread the tilt over, so the recipe must be refused with
    // a message that mentions the slope.
    EXPECT_EQ(CompileMeshRecipe("mesh t\nslope 10 3 2 5 5\n", "t.recipe", error), nullptr);
    EXPECT_NE(error.find("slope"), std::string::npos);
}

TEST(MeshCompilerTest, BrokenRecipesNameTheLine)
{
    // Each text breaks one rule, and its message only has to contain the given part. The unknown
    // material sits on the second line, hence "test.recipe:2:". The key times of one bone go back
    // from 10 to 5, and the last texture name has 40 characters against a limit of 31.
    struct TCase
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"box a 0 0 0 1 1 1", "before 'mesh'"},
        {"mesh m\nbox nothing 0 0 0 1 1 1", "test.recipe:2: unknown material"},
        {"mesh m\nmaterial a ff000000\ncylinder a 0 0 0 1 1 2", "bad arguments"},
        {"mesh m\npart ghost", "unknown bone"},
        {"mesh m\nbone b - 0 0 0\nkey b 10 0 0 0 0 0 1 0\nkey b 5 0 0 0 0 0 1 0", "increasing"},
        {"mesh m\nlod 10\nmaterial a ff000000", "missing 'end'"},
        {"mesh m\nend", "'end' without"},
        {"mesh m\nwobble", "unknown command"},
        {"mesh m\nmaterial a zz", "bad number"},
        {"mesh m\nmaterial a ff000000 texture abcdefghijklmnopqrstuvwxyz0123456789.bin", "longer than 31"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that a message left by an earlier recipe cannot satisfy
        // the search.
        std::string error;
        EXPECT_EQ(CompileMeshRecipe(c.text, "test.recipe", error), nullptr) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(MeshInstanceTest, IdleStartsOnInitAndBonesFollowTheirKeys)
{
    // The compiled mesh is a temporary that dies with this statement, and the file bytes die
    // inside LoadCompiled. Everything below therefore works on a mesh that must own its data.
    auto mesh = LoadCompiled(*Compile(SKINNED_RECIPE));
    ASSERT_NE(mesh, nullptr);
    // The instance is declared after the mesh so that it is destroyed first; it works on the mesh
    // through a plain pointer.
    CMeshInstance instance;
    instance.Init(mesh.get());
    ASSERT_NE(instance.m_Anim.m_Sequence, nullptr);
    EXPECT_EQ(instance.m_Anim.m_Sequence->m_Name, "idle");
    ASSERT_EQ(instance.m_SkeletonNodes.size(), 2u);
    CSkeletonNodeInstance* arm = instance.m_SkeletonNodes[1];
    // The bone shares the very sequence object of the instance, not an equal copy, and its
    // controller is the one that carries the bone's own name.
    EXPECT_EQ(arm->m_Anim.m_Sequence, instance.m_Anim.m_Sequence);
    ASSERT_NE(arm->m_Anim.m_Controller, nullptr);
    EXPECT_EQ(static_cast<CKeyframeController*>(arm->m_Anim.m_Controller)->m_Name, "arm");
    EXPECT_EQ(arm->m_Parent, instance.m_SkeletonNodes[0]);
    // Half a second into the loop of 30 frames: frame 15, the arm raised 0.2 and turned 45 degrees.
    instance.AdvanceTime(0.5f);
    // Bones keep their own clocks, so each gets the same step as the instance before Animate works
    // out the poses. If a bone were left out, it would still be posed at the start of the loop.
    for (auto* bone : instance.m_SkeletonNodes)
        bone->AdvanceTime(0.5f);
    instance.Animate();
    EXPECT_NEAR(arm->m_Pose.m_Position.z, 0.2f, 1e-5f);
    // A turn of 45 degrees about the x axis leaves the z axis with a z component of cos 45, about
    // 0.707.
    EXPECT_NEAR(arm->m_Pose.m_ZAxis.z, std::cos(3.14159265f / 4.0f), 1e-4f);
    // The skinned arm vertices move with it; the hips stay.
    TVector3 p;
    const CSkeleton& s = *mesh->m_Skeleton;
    uint32_t armVertex = 0;
    for (uint32_t v = 0; v < mesh->m_VertexCount; ++v) {
        uint32_t first, end;
        // The influences of a vertex are the half-open range from first to end. An empty range has
        // no entry to read, so end > first is tested before the bone is looked at.
        s.GetInfluenceRange(v, first, end);
        if (end > first && s.m_Influences[first].m_Bone == 1)
            armVertex = v;
    }
    instance.m_VertexFetch->GetPosition(armVertex, p);
    // GetPositions gives the mesh's own unposed vertices, which the instances share; the posed
    // ones come from the instance's vertex fetch.
    EXPECT_NE(p, mesh->GetPositions()[armVertex]);
    // The sub-mesh hangs from the bone its attach node names; the level of detail is a level, not a part.
    ASSERT_EQ(instance.m_SubInstances.size(), 2u);
    EXPECT_EQ(instance.m_SubInstances[0].first->m_Parent, arm);
    // The count includes the instance itself as level 0, so one lod block makes two levels. The
    // hat is a sub-instance but adds no level. The threshold 30 comes straight from the recipe's
    // lod line.
    EXPECT_EQ(instance.GetLodCount(), 2);
    EXPECT_EQ(instance.m_Levels[1].second, 30.0f);
}

TEST(MeshInstanceTest, FramesClampIntoTheMesh)
{
    auto cube = meshtest::MakeCube();
    cube->m_FrameCount = 4;
    // Four frames of the cube's eight vertices make 32 positions.
    cube->m_AllPositions.resize(32);
    auto mesh = meshtest::Reload(*cube);
    CMeshInstance instance;
    instance.Init(mesh.get());
    struct TCase
    {
        // Valid frames run from 0 to 3. Requests below go to 0 and requests above go to 3, so 4,
        // one past the end, already gives 3.
        int32_t frame, expected;
    } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
    for (const auto& c : cases) {
        instance.SetFrame(c.frame);
        EXPECT_EQ(instance.m_Frame, c.expected) << c.frame;
    }
}

// A mesh with three level-of-detail sub-meshes at the given thresholds (stored in their attach nodes).
std::unique_ptr<CMesh> LodMesh(const std::vector<float>& thresholds, uint32_t extraFlags = 0)
{
    auto root = meshtest::MakeCube();
    // Each turn adds one attach node and one half-size cube, so entry i of m_AttachNodes always
    // belongs to sub-mesh i. The four bytes of the node's data are the threshold as a float.
    for (size_t i = 0; i < thresholds.size(); ++i) {
        CMeshNode node;
        node.SetData(&thresholds[i], 4);
        root->m_AttachNodes.push_back(uint32_t(root->AddNode(node, false)));
        auto sub = meshtest::MakeCube(0.5f);
        // The extra flags go to the first sub-mesh only; the others are plain levels.
        sub->m_Flags = MESH_FLAG_LOD | (i == 0 ? extraFlags : 0);
        sub->m_Parent = root.get();
        sub->m_Root = root.get();
        root->m_SubMeshes.push_back(std::move(sub));
    }
    return root;
}

TEST(MeshInstanceTest, LevelsSortByThresholdAndSelectionRespectsTheDetailDrop)
{
    // The thresholds are given out of order and one is negative, to show both the sorting and the
    // lower limit: 10, 50, -3 become 50, 10, 1 behind the instance itself.
    auto mesh = LodMesh({10.0f, 50.0f, -3.0f});
    CMeshInstance instance;
    instance.Init(mesh.get());
    ASSERT_EQ(instance.GetLodCount(), 4);
    // Decreasing thresholds; a threshold not above 0 becomes 1.
    EXPECT_EQ(instance.m_Levels[0].first, &instance);
    EXPECT_EQ(instance.m_Levels[1].second, 50.0f);
    EXPECT_EQ(instance.m_Levels[2].second, 10.0f);
    EXPECT_EQ(instance.m_Levels[3].second, 1.0f);
    EXPECT_EQ(instance.GetReferenceLod(), instance.m_Levels[3].first);
    struct TCase
    {
        // A level is taken once the size is at or below its threshold, and the last such level
        // wins. Size 20 is under 50 but not under 10, so it gives level 1; size 10 is equal to the
        // second threshold and already gives level 2.
        float size;
        int level;
    } cases[] = {{500.0f, 0}, {50.0f, 1}, {20.0f, 1}, {10.0f, 2}, {0.5f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(instance.SelectLod(c.size), instance.m_Levels[size_t(c.level)].first) << c.size;
    // This picks the last entry, the one with the lowest threshold, and not the instance at entry
    // 0. Init leaves the reference on the same entry.
    instance.SetReferenceLodToFinest();
    EXPECT_EQ(instance.GetReferenceLod(), instance.m_Levels[3].first);
    instance.SetReferenceLodToSelf();
    EXPECT_EQ(instance.GetReferenceLod(), &instance);

    // The detail setting is static and so shared by all instances. It is put back right after
    // Init, and the check that follows shows that the instance keeps the drop it got while being
    // set up.
    CMeshInstance::SetMeshDetail(0.0f);
    CMeshInstance coarse;
    coarse.Init(mesh.get());
    CMeshInstance::SetMeshDetail(1.0f);
    EXPECT_EQ(coarse.m_DetailDrop, 2);
    // With a drop of 2 the selection starts at the third entry whatever the size.
    EXPECT_EQ(coarse.SelectLod(1000.0f), coarse.m_Levels[2].first);
    EXPECT_EQ(coarse.SelectLod(0.5f), coarse.m_Levels[3].first);
}

TEST(MeshInstanceTest, NoInstanceSubMeshLeavesANullPair)
{
    auto mesh = LodMesh({10.0f}, MESH_FLAG_NO_INSTANCE);
    CMeshInstance instance;
    instance.Init(mesh.get());
    // The pair stays in the list though no instance was made, which keeps the list in step with
    // the mesh's sub-meshes. Code that walks it has to allow for null, as the alpha and ray calls
    // below must.
    ASSERT_EQ(instance.m_SubInstances.size(), 1u);
    EXPECT_EQ(instance.m_SubInstances[0].first, nullptr);
    EXPECT_EQ(instance.m_SubInstances[0].second, 0u);
    EXPECT_EQ(instance.GetLodCount(), 1);
    instance.SetAlpha(0.5f, true);
    RayInfo ray(TVector3(5, 0, 0), TVector3(-5, 0, 0));
    CMeshInstance* hit = nullptr;
    int32_t face = -1;
    EXPECT_TRUE(instance.IntersectRay(ray, hit, face));
}

TEST(MeshInstanceTest, AlphaAndSubSteps)
{
    auto mesh = meshtest::Reload(*meshtest::MakeCube());
    CMeshInstance instance;
    instance.Init(mesh.get());
    struct TCase
    {
        float alpha, stored;
        // Alpha is first limited to 0..1, then scaled by 255 and cut to a whole number: 0.5 x 255
        // = 127.5 is stored as 127.
        uint32_t bits;
    } cases[] = {{1.5f, 1.0f, 255}, {-0.2f, 0.0f, 0}, {0.5f, 0.5f, 127}};
    for (const auto& c : cases) {
        instance.SetAlpha(c.alpha, false);
        EXPECT_FLOAT_EQ(instance.m_Alpha, c.stored);
        for (uint32_t f = 0; f < mesh->m_FaceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                // The top byte of a corner colour is the alpha; the lower three bytes are the
                // colour and must stay white. Faces start CORNER_COLOR_STRIDE entries apart, and
                // the first three entries are the corners.
                EXPECT_EQ(instance.m_CornerColors[f * CORNER_COLOR_STRIDE + uint32_t(k)] >> 24, c.bits);
                EXPECT_EQ(instance.m_CornerColors[f * CORNER_COLOR_STRIDE + uint32_t(k)] & 0xFFFFFF, 0xFFFFFFu);
            }
    }
    // With three sub-steps the object is drawn four times, so each draw gets a quarter of the
    // alpha: 1 / (3 + 1) = 0.25. The corner colours still hold the full 255.
    instance.m_SubSteps = 3;
    instance.SetAlpha(1.0f, false);
    EXPECT_FLOAT_EQ(instance.m_Alpha, 0.25f);
    EXPECT_EQ(instance.m_CornerColors[0] >> 24, 255u);
    // The stamps get a value other than 0 so that their reset by SetSubSteps can be seen.
    instance.m_GroupStamps.assign(instance.m_GroupStamps.size(), 99);
    instance.SetSubSteps(1, true);
    // Going from 3 sub-steps to 1 turns 0.25 into 0.75, which is 0.25 x 3 / 1. A count of 0 then
    // leaves the alpha as it was.
    EXPECT_FLOAT_EQ(instance.m_Alpha, 0.75f);
    EXPECT_EQ(instance.m_GroupStamps[0], 0u);
    instance.SetSubSteps(0, true);
    EXPECT_FLOAT_EQ(instance.m_Alpha, 0.75f);
}

TEST(MeshInstanceTest, PickingMovedAndIdentityInstancesAlike)
{
    auto mesh = meshtest::Reload(*meshtest::MakeCube());
    CMeshInstance still, moved;
    still.Init(mesh.get());
    TMatrix4 placement;
    placement.SetTranslation(TVector3(0, 10, 0));
    moved.Init(mesh.get(), false, false, false, 0, 0, &placement);
    // The second ray is the first one shifted by the placement, so both meet the same face at the
    // same distance along the ray.
    RayInfo a(TVector3(5, 0.2f, 0.1f), TVector3(-5, 0.2f, 0.1f));
    RayInfo b(TVector3(5, 10.2f, 0.1f), TVector3(-5, 10.2f, 0.1f));
    CMeshInstance *hitA = nullptr, *hitB = nullptr;
    int32_t faceA = -1, faceB = -1;
    ASSERT_TRUE(still.IntersectRay(a, hitA, faceA));
    ASSERT_TRUE(moved.IntersectRay(b, hitB, faceB));
    EXPECT_EQ(hitA, &still);
    EXPECT_EQ(hitB, &moved);
    EXPECT_EQ(faceA, faceB);
    EXPECT_NEAR(a.m_Hit.t, b.m_Hit.t, 1e-6f);
    // The hit is reported in world space: y is 10.2 rather than the 0.2 of the mesh's own space,
    // and x = 1 is the cube's side facing the start of the ray.
    EXPECT_NEAR(b.m_Hit.point.y, 10.2f, 1e-5f);
    EXPECT_NEAR(b.m_Hit.point.x, 1.0f, 1e-5f);
    EXPECT_GT(b.m_Hit.normal.x, 0.99f);
    // Face colours: white corners, and white for a hit that is not on a mesh face.
    EXPECT_EQ(moved.GetFaceColorAt(faceB, a.m_Hit.u, a.m_Hit.v, false, true), 0xFFFFFFFFu);
    // One black corner tells the two ways of reading apart. At u = v = 0 that corner counts when
    // the last argument is true, and the result stays white when it is false.
    moved.m_CornerColors[size_t(faceB) * CORNER_COLOR_STRIDE] = 0xFF000000u;
    EXPECT_NE(moved.GetFaceColorAt(faceB, 0.0f, 0.0f, false, true), 0xFFFFFFFFu);
    EXPECT_EQ(moved.GetFaceColorAt(faceB, 0.0f, 0.0f, false, false), 0xFFFFFFFFu);
    EXPECT_EQ(moved.GetFaceColorAt(999, 0.0f, 0.0f, false, true), 0xFFFFFFFFu);
}

TEST(MeshInstanceTest, LevelsOfDetailAreNeverPickedSubMeshesAre)
{
    // A child cube sticking out above the parent: a ray down meets it first unless it is left out.
    struct TCase
    {
        uint32_t flags;
        bool childHit;
        // The child has a half side of 0.5 and is raised by 3, so its top is at 3.5. The parent's
        // top is at 1, which is where the ray lands when the child is passed over as a level.
        float z;
    } cases[] = {{MESH_FLAG_LOD, false, 1.0f}, {0, true, 3.5f}};
    for (const auto& c : cases) {
        auto mesh = LodMesh({10.0f});
        // The flags are replaced before Init, because Init decides from them whether the child
        // becomes a level.
        mesh->m_SubMeshes[0]->m_Flags = c.flags;
        for (auto& p : mesh->m_SubMeshes[0]->m_AllPositions)
            p += TVector3(0, 0, 3);
        CMeshInstance instance;
        instance.Init(mesh.get());
        RayInfo down(TVector3(0.1f, 0.1f, 10), TVector3(0.1f, 0.1f, -10));
        CMeshInstance* hit = nullptr;
        int32_t face = -1;
        ASSERT_TRUE(instance.IntersectRay(down, hit, face));
        EXPECT_EQ(hit, c.childHit ? instance.m_SubInstances[0].first : &instance);
        EXPECT_NEAR(down.m_Hit.point.z, c.z, 1e-5f);
        EXPECT_GE(face, 0);
    }
}

TEST(MeshInstanceTest, NodePositionsAndWorldBoundsFollowThePlacement)
{
    auto mesh = Compile(SKINNED_RECIPE);
    CMeshInstance instance;
    TMatrix4 placement;
    placement.SetTranslation(TVector3(100, 0, 0));
    instance.Init(mesh.get(), false, false, false, 0, 0, &placement);
    // The node is found although the recipe writes its name in lower case. Its index is its
    // distance from the start of the node array.
    const int32_t hand = int32_t(mesh->FindNamedNode("HAND") - mesh->m_Nodes.data());
    TVector3 p;
    instance.GetNodePosition(uint32_t(hand), p);
    EXPECT_NEAR(p.x, 100.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.2f, 1e-5f);
    COrientation frame;
    instance.GetNodeTransform(uint32_t(hand), frame);
    EXPECT_EQ(frame.m_Position, p);
    const TBox b = instance.GetWorldBounds();
    // The body reaches from -0.2 to 0.2 in x, so the placed minimum is 100 - 0.2 = 99.8. The
    // largest y, 1.2, comes from the arm box.
    EXPECT_NEAR(b.min.x, 99.8f, 1e-4f);
    EXPECT_NEAR(b.max.y, 1.2f, 1e-4f);
    instance.BuildWorldGeometry();
    EXPECT_TRUE(instance.m_OwnsWorldCaches);
    // The bounds taken before the world geometry was built must equal those taken after it,
    // without a tolerance.
    EXPECT_EQ(instance.GetWorldBounds(), b);
}

TEST(MeshInstanceTest, PatchCollidersAreFoundByFaceRange)
{
    auto cube = meshtest::MakeCube();
    cube->m_Patches = std::make_unique<CPatchMesh>();
    cube->m_Patches->m_Groups.resize(3);
    // The end of a range is not part of it: face 5 is in 4..6, but 6 and 7 fall in the gap before
    // 8 and have no collider.
    const uint32_t ranges[3][2] = {{0, 4}, {4, 6}, {8, 12}};
    for (int i = 0; i < 3; ++i) {
        cube->m_Patches->m_Groups[size_t(i)].m_FirstFace = ranges[i][0];
        cube->m_Patches->m_Groups[size_t(i)].m_EndFace = ranges[i][1];
    }
    CStaticCollisionPrimative polygon, patches[3];
    for (uint32_t i = 0; i < 3; ++i) {
        patches[i].m_CollisionFlags = COLLISION_FLAG_PATCH;
        patches[i].m_PatchGroup = i;
    }
    CMeshInstance instance;
    // The instance is wired by hand without Init, so the mesh pointer is cleared again at the end,
    // before the instance is destroyed. The colliders are locals and are only pointed to.
    instance.m_Mesh = cube.get();
    instance.m_Colliders = {&polygon, &patches[0], &patches[1], &patches[2]};
    EXPECT_EQ(instance.FindPatchColliderForFace(5), &patches[1]);
    EXPECT_EQ(instance.FindPatchColliderForFace(0), &patches[0]);
    EXPECT_EQ(instance.FindPatchColliderForFace(11), &patches[2]);
    EXPECT_EQ(instance.FindPatchColliderForFace(7), nullptr);
    // The polygon collider is the one without the patch flag; with patches alone in the list the
    // answer is null.
    EXPECT_EQ(instance.FindPolygonCollider(), &polygon);
    instance.m_Colliders = {&patches[0], &patches[1]};
    EXPECT_EQ(instance.FindPolygonCollider(), nullptr);
    instance.m_Mesh = nullptr;
}

} // namespace

namespace {

// Only the addresses matter: they give three distinct texture pointers to compare, and the test
// does not read through them.
int g_Textures[3];

CAnimSequence Record(const char* name, int32_t kind, int32_t length, float fps, int32_t extra = 0)
{
    CAnimSequence s;
    s.Reset();
    s.m_Name = name;
    s.m_Kind = kind;
    s.m_Mode = ANIM_MODE_LOOP;
    s.m_Length = length;
    s.m_FramesPerSecond = fps;
    // Thirty frames at 30 a second last 1 s, as do 4 at 4 and 2 at 2, so these tracks loop
    // together. A length of 0 gives a duration of 0 and an infinite inverse, which playback has to
    // cope with.
    s.m_Duration = float(length) / fps;
    s.m_InverseDuration = fps / float(length);
    s.m_Extra = extra;
    return s;
}

// The service guard is declared first and therefore destroyed last, after the mesh and the
// instance, so it also covers their destructors.
TEST(MeshInstanceTest, AlphaFrameAndTextureTracksDriveTheInstance)
{
    // The textures below are stand-ins: no service may load or delete them.
    meshtest::TTextureServiceGuard guard{TMeshTextureServices()};
    auto cube = meshtest::MakeCube();
    cube->m_FrameCount = 4;
    // Frames 1 to 3 are the cube scaled by 2, 3 and 4, appended behind frame 0 to fill the four
    // frames.
    for (uint32_t f = 1; f < 4; ++f)
        for (uint32_t v = 0; v < 8; ++v)
            cube->m_AllPositions.push_back(cube->m_AllPositions[v] * float(f + 1));
    cube->m_TextureNames = {"a.bin", "b.bin", "c.bin"};
    cube->m_TextureCount = 3;
    cube->m_SlotCount = 1;
    cube->m_Coverage = {1.0f};
    // Texture animation node "flicker": two frames on slot 0, showing textures 2 then 1.
    CByteWriter anim;
    // The node data is a name of 64 bytes followed by five 32-bit numbers. The first is the number
    // of frames and the last two are the textures in playing order.
    anim.WriteFixedString("flicker", 64);
    anim.WriteU32(2);
    anim.WriteU32(0);
    anim.WriteU32(0);
    anim.WriteU32(2);
    anim.WriteU32(1);
    CMeshNode textureNode;
    textureNode.m_Type = MESH_NODE_TEXTURE_ANIMATION;
    textureNode.SetData(anim.Bytes().data(), uint32_t(anim.Size()));
    cube->AddNode(textureNode, false);
    CAnimSequenceList list;
    // The 4 is the number of records after this one that play as part of the group, so starting
    // idle starts them all. Their order in the list matters.
    list.Add(Record("idle", ANIM_KIND_GROUP, 30, 30, 4));
    list.Add(Record("move", ANIM_KIND_TRANSFORM, 30, 30));
    list.Add(Record("frames", ANIM_KIND_VERTEX_FRAMES, 4, 4));
    // The upper case name must still find the node called "flicker".
    list.Add(Record("FLICKER", ANIM_KIND_TEXTURE, 2, 2));
    list.Add(Record("flicker", ANIM_KIND_TEXTURE, 0, 2));
    const auto bytes = list.Write();
    CMeshNode sequenceNode;
    sequenceNode.m_Type = MESH_NODE_SEQUENCES;
    sequenceNode.SetData(bytes.data(), uint32_t(bytes.size()));
    cube->AddNode(sequenceNode, false);
    // One controller fading the alpha from 1 to 0 over a second.
    cube->m_Keyframes = std::make_unique<CKeyframeSet>();
    auto c = std::make_unique<CKeyframeController>();
    c->m_ScalarKeys.resize(2);
    c->m_ScalarKeys[0].m_Value = 1.0f;
    c->m_ScalarKeys[0].m_EndValue = 0.0f;
    c->m_ScalarKeys[1].m_Time = 1.0f;
    // The inverse spans are worked out from the key times, so this has to come after the times are
    // set.
    c->ComputeInverseSpans();
    cube->m_Keyframes->m_Controllers.push_back(std::move(c));
    auto mesh = meshtest::Reload(*cube);
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 3; ++i)
        mesh->m_Textures[size_t(i)] = reinterpret_cast<CTexture*>(&g_Textures[i]);

    CMeshInstance instance;
    instance.Init(mesh.get());
    ASSERT_NE(instance.m_Anim.m_Sequence, nullptr);
    EXPECT_EQ(instance.m_Anim.m_Controller, mesh->m_Keyframes->m_Controllers[0].get());
    instance.AdvanceTime(0.6f);
    instance.Animate();
    EXPECT_NEAR(instance.m_Alpha, 0.4f, 1e-5f);
    // The expected byte uses the instance's own alpha, because 0.4 x 255 lies so near 102 that a
    // tiny rounding error could cut it to 101.
    EXPECT_EQ(instance.m_CornerColors[0] >> 24, uint32_t(instance.m_Alpha * 255.0f));
    // 0.6 s at 4 frames a second is 2.4, cut to frame 2.
    EXPECT_EQ(instance.m_Frame, 2);
    // 0.6 s into a 1 s track of two frames: the second frame, texture 1. The empty track changes nothing.
    EXPECT_EQ(instance.GetSlotTexture(0), reinterpret_cast<CTexture*>(&g_Textures[1]));
    // The total of 1.1 s wraps to 0.1 s in the looping tracks: 0.1 x 4 gives vertex frame 0, and
    // 0.1 x 2 gives the first texture frame, which shows texture 2.
    instance.AdvanceTime(0.5f);
    instance.Animate();
    EXPECT_EQ(instance.GetSlotTexture(0), reinterpret_cast<CTexture*>(&g_Textures[2]));
    EXPECT_EQ(instance.m_Frame, 0);
}

} // namespace
