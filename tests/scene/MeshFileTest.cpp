// The mesh file: loading cases, sub-mesh siblings, derived data, node queries and a table of broken files.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "core/RayInfo.h"
#include "platform/Files.h"
#include "scene/AnimSequence.h"
#include "scene/KeyframeController.h"
#include "scene/Light.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/MeshNode.h"
#include "scene/Skeleton.h"
#include "tests/GoldenFile.h"
#include "tests/TestScratchDir.h"
#include "tests/scene/MeshTestUtil.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Builds small meshes in memory, writes them out and reads them back, and checks what the loader
// accepts, derives and refuses. Many tests damage a good mesh, either by patching bytes of its
// written image at the header offsets below or by changing the object before Write, and then
// expect Parse to fail. The folder tests put files in a scratch directory to exercise sub-meshes,
// textures and the resource loader. The last ones run recipes through the mesh compiler and check
// the meshes it makes. The offsets are byte positions of 32-bit fields in the 240-byte header, so
// a change to the format must be repeated here.
constexpr size_t OFFSET_VERSION = 0;
constexpr size_t OFFSET_FACES = 4;
constexpr size_t OFFSET_VERTICES = 8;
constexpr size_t OFFSET_FLAGS = 76;
constexpr size_t OFFSET_UV_COUNT = 116;
constexpr size_t OFFSET_GROUP_COUNT = 124;
constexpr size_t OFFSET_NODE_COUNT = 148;
constexpr size_t OFFSET_SUBMESHES = 176;
constexpr size_t OFFSET_FRAMES = 196;
constexpr size_t OFFSET_TEXTURES = 220;
constexpr size_t OFFSET_SLOTS = 232;

// Stores the lowest byte first, as the file does: 51 becomes 33 00 00 00 in hex. The caller must
// make sure that four bytes exist at the offset, as nothing is checked here.
void PutU32(std::vector<uint8_t>& b, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

// The inverse of PutU32, used to change one flag bit and keep the others. The cast to 32 bits
// comes before the shift, because a plain byte would be promoted to a signed int and could shift
// into its sign bit.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(b[offset + size_t(i)]) << (8 * i);
    return v;
}

// Takes raw bytes and a length instead of a typed value, so that tests can also build nodes whose
// contents are too short.
CMeshNode Node(int32_t type, const void* data, uint32_t length)
{
    CMeshNode n;
    n.m_Type = type;
    n.SetData(data, length);
    return n;
}

// The terminating zero is part of the node's data: "DOOR" gives 5 bytes.
CMeshNode NamedNode(int32_t type, const char* name) { return Node(type, name, uint32_t(std::strlen(name) + 1)); }

// A cube with everything the loader derives, two textures, a named node and a skeleton.
std::unique_ptr<CMesh> RichCube()
{
    auto cube = meshtest::MakeCube();
    cube->m_Name = "cube";
    cube->m_UVs = {{0, 0}, {1, 0}, {1, 1}};
    cube->m_UVCount = 3;
    for (auto& f : cube->m_FaceRecords) {
        // Every face uses slot 1 and the same three UVs, so the highest slot and the highest UV
        // index are both in use.
        f.m_Slot = 1;
        for (int k = 0; k < 3; ++k)
            f.m_Corners[k].m_UVIndex = k;
    }
    cube->m_TextureNames = {"snow.bin", "wood.bin"};
    cube->m_TextureCount = 2;
    cube->m_SlotCount = 2;
    cube->AddNode(NamedNode(MESH_NODE_ATTACH_POINT, "DOOR"), true);
    auto skeleton = std::make_unique<CSkeleton>();
    skeleton->m_Bones.resize(2);
    skeleton->m_Bones[0].m_Name = "root";
    skeleton->m_Bones[1].m_Name = "arm";
    // A parent must come before its child in the list; the broken skeleton cases below reverse
    // this.
    skeleton->m_Bones[1].m_Parent = 0;
    skeleton->m_VertexCount = 8;
    // Vertex v owns the influences from entry v up to, but not including, entry v + 1, so 8
    // vertices need 9 entries. Here vertex 0 has influence 0, vertex 1 has influence 1, and the
    // other six have none, as their ranges run from 2 to 2.
    skeleton->m_FirstInfluence = {0, 1, 2, 2, 2, 2, 2, 2, 2};
    skeleton->m_Influences.resize(2);
    skeleton->m_Influences[1].m_Bone = 1;
    cube->m_Skeleton = std::move(skeleton);
    // The trip through the file is what fills in the derived data, such as the normal groups. The
    // result is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    auto reloaded = meshtest::Reload(*cube);
    EXPECT_NE(reloaded, nullptr);
    return reloaded;
}

TEST(MeshFileTest, WriteParseWriteIsStable)
{
    auto mesh = RichCube();
    ASSERT_NE(mesh, nullptr);
    // The cube's faces meet at 90 degrees, too sharp to be smoothed, so each of its 6 sides keeps
    // 4 corner normals of its own: 24 groups. The vertex normals below are still one per vertex.
    EXPECT_EQ(mesh->m_NormalGroupCount, 24u);
    EXPECT_EQ(mesh->m_AllVertexNormals.size(), 8u);
    const auto once = mesh->Write();
    CMesh again;
    ASSERT_TRUE(again.Parse(once.data(), once.size()));
    EXPECT_EQ(again.Write(), once);
    EXPECT_EQ(again.m_TextureNames, (std::vector<std::string>{"snow.bin", "wood.bin"}));
    EXPECT_EQ(again.m_Nodes.size(), 1u);
    // A node has one frame for each mesh frame, and this mesh has a single one.
    EXPECT_EQ(again.m_NodeFrames[0].size(), 1u);
    ASSERT_TRUE(again.m_Skeleton);
    EXPECT_EQ(again.m_Skeleton->m_Bones[1].m_Parent, 0);
}

TEST(MeshFileTest, OtherVersionsLoadAsFiftyTwoMarkedDerived)
{
    auto bytes = RichCube()->Write();
    // The untouched bytes are parsed first, so the flag seen later can only come from the changed
    // version number.
    CMesh plain;
    ASSERT_TRUE(plain.Parse(bytes.data(), bytes.size()));
    EXPECT_FALSE(plain.m_Flags & MESH_FLAG_DERIVED);
    PutU32(bytes, OFFSET_VERSION, 51);
    CMesh old;
    ASSERT_TRUE(old.Parse(bytes.data(), bytes.size()));
    // The mesh reports the version it would be written as, not the one it was read from.
    EXPECT_EQ(old.m_Version, 52);
    EXPECT_TRUE(old.m_Flags & MESH_FLAG_DERIVED);
}

TEST(MeshFileTest, OldNormalLayoutIsSkippedAndRebuiltWithSixtyDegrees)
{
    auto cube = meshtest::MakeCube();
    auto bytes = cube->Write();
    // Insert the old layout's (F + N x (frames + 1)) x 12 bytes where the normal groups go, and declare N = 5.
    const uint32_t n = 5;
    // The normal groups follow the header, 12 faces of 6 bytes, 8 positions of 12 bytes and 12
    // face records of 40 bytes: 240 + 72 + 96 + 480 = 888.
    const size_t at = 240 + 12 * 6 + 8 * 12 + 12 * 40;
    // With 12 faces, 5 normals and one frame this is (12 + 5 x 2) x 12 = 264 bytes. The filler is
    // no sensible normal, and a loader that skipped the wrong length would read the following
    // blocks out of step.
    bytes.insert(bytes.begin() + long(at), (12 + n * 2) * 12, 0xAB);
    PutU32(bytes, OFFSET_GROUP_COUNT, n);
    // The cleared bit is what tells the loader that the old layout follows; the other flags must
    // stay as they were.
    PutU32(bytes, OFFSET_FLAGS, GetU32(bytes, OFFSET_FLAGS) & ~MESH_FLAG_GROUP_NORMALS);
    CMesh m;
    ASSERT_TRUE(m.Parse(bytes.data(), bytes.size()));
    // The declared 5 is replaced by a fresh count: 90 degree edges stay sharp under the 60 degree
    // limit, which gives 6 x 4 = 24.
    EXPECT_EQ(m.m_NormalGroupCount, 24u);
    EXPECT_EQ(m.m_Flags & (MESH_FLAG_GROUP_NORMALS | MESH_FLAG_DERIVED), MESH_FLAG_GROUP_NORMALS | MESH_FLAG_DERIVED);
}

TEST(MeshFileTest, AnimatedMeshesSmoothAcrossEveryEdge)
{
    auto cube = meshtest::MakeCube();
    cube->m_FrameCount = 3;
    // Positions are stored frame after frame, 3 x 8 = 24 in all. Resizing keeps the first 8, and
    // frames 1 and 2 become copies of them at twice the size.
    cube->m_AllPositions.resize(24);
    for (size_t i = 8; i < 24; ++i)
        cube->m_AllPositions[i] = cube->m_AllPositions[i % 8] * 2.0f;
    auto m = meshtest::Reload(*cube);
    ASSERT_NE(m, nullptr);
    // A static cube has 24 groups, but with several frames all corners at a vertex share one, so 8
    // remain. Each group has a normal per frame, hence 8 x 3 = 24 normals.
    EXPECT_EQ(m->m_NormalGroupCount, 8u);
    EXPECT_EQ(m->m_AllGroupNormals.size(), 24u);
}

TEST(MeshFileTest, SetFrameOutsideTheFramesChangesNothing)
{
    auto cube = meshtest::MakeCube();
    cube->m_FrameCount = 2;
    cube->m_AllPositions.resize(16);
    // Frame 1 is frame 0 raised by 10, so vertex 0 moves from z = -1 to z = 9 and the current
    // frame can be read off its height.
    for (size_t i = 8; i < 16; ++i)
        cube->m_AllPositions[i] = cube->m_AllPositions[i - 8] + TVector3(0, 0, 10);
    auto m = meshtest::Reload(*cube);
    m->SetFrame(1);
    EXPECT_EQ(m->GetPositions()[0].z, 9.0f);
    // Frame 2 is one past the last. Both the frame number and the positions in use must stay those
    // of frame 1.
    m->SetFrame(2);
    EXPECT_EQ(m->m_CurrentFrame, 1u);
    EXPECT_EQ(m->GetPositions()[0].z, 9.0f);
}

TEST(MeshFileTest, BoundsNodeOverridesTheComputedBoxExactly)
{
    auto cube = meshtest::MakeCube();
    // The minimum corner comes first, then the maximum. All six values are exact in binary, so the
    // box can be compared for equality. It does not enclose the cube, which tells an override from
    // a union of the two boxes.
    const float box[6] = {-0.25f, -7.5f, 0.125f, 3.75f, 2.0f, 9.0f};
    cube->AddNode(Node(MESH_NODE_BOUNDS, box, sizeof box), false);
    auto m = meshtest::Reload(*cube);
    const TBox b = m->ComputeBounds();
    EXPECT_EQ(b, TBox(TVector3(-0.25f, -7.5f, 0.125f), TVector3(3.75f, 2.0f, 9.0f)));
    // With the node gone the box comes from the positions again.
    m->m_Nodes.clear();
    EXPECT_EQ(m->ComputeBounds(), TBox(TVector3(-1, -1, -1), TVector3(1, 1, 1)));
}

// Node 0 has the right name but the wrong type, node 1 matches but for its case, and node 2 only
// begins with the name. A search for "Door" must therefore give node 1.
TEST(MeshFileTest, NamedNodesMatchWithoutCaseAndOnlyAttachPoints)
{
    auto cube = meshtest::MakeCube();
    cube->AddNode(NamedNode(MESH_NODE_ATTACH_OBJECTS, "Door"), false);
    cube->AddNode(NamedNode(MESH_NODE_ATTACH_POINT, "DOOR"), false);
    cube->AddNode(NamedNode(MESH_NODE_ATTACH_POINT, "Doorway"), false);
    auto m = meshtest::Reload(*cube);
    const CMeshNode* door = m->FindNamedNode("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door, &m->m_Nodes[1]);
    EXPECT_EQ(m->FindNamedNode("Window"), nullptr);
    EXPECT_EQ(m->FindNodeIndex(MESH_NODE_ATTACH_POINT), 1);
    EXPECT_EQ(m->FindNodeIndex(MESH_NODE_BOUNDS), -1);
    std::vector<int32_t> all;
    // The indices come in node order, and node 0 is left out for its type.
    m->CollectNodesByType(MESH_NODE_ATTACH_POINT, all);
    EXPECT_EQ(all, (std::vector<int32_t>{1, 2}));
}

TEST(MeshFileTest, CoverageIgnoresEdgesBetweenCornersOfOneUV)
{
    auto tri = meshtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}}, {{0, 2, 1}});
    tri->m_UVs = {{0, 0}, {1, 0}};
    tri->m_UVCount = 2;
    tri->m_SlotCount = tri->m_TextureCount = 1;
    tri->m_TextureNames = {""};
    // Corners 0 and 1 share UV 0: their edge would divide by a UV distance of 0. The longest of the other two
    // (from (0, 2) to (4, 0), UV distance 1) sets the coverage.
    tri->m_FaceRecords[0].m_Slot = 0;
    tri->m_FaceRecords[0].m_Corners[0].m_UVIndex = 0;
    tri->m_FaceRecords[0].m_Corners[1].m_UVIndex = 0;
    tri->m_FaceRecords[0].m_Corners[2].m_UVIndex = 1;
    tri->ComputeTextureCoverage();
    ASSERT_EQ(tri->m_Coverage.size(), 1u);
    // The face lists vertices 0, 2, 1, so corner 2 is at (4, 0). The edge from corner 0 gives 4 /
    // 1 = 4, and the one from corner 1 gives sqrt(4 x 4 + 2 x 2) / 1 = about 4.47, which is
    // larger.
    EXPECT_FLOAT_EQ(tri->m_Coverage[0], std::sqrt(20.0f));
}

TEST(MeshFileTest, RayPicksTheNearestFaceOfTheCube)
{
    auto m = RichCube();
    // The segment passes through the sides at x = 1 and x = -1. Starting from x = 5 it meets x = 1
    // first, and the normal there must point back along +x.
    RayInfo ray(TVector3(5, 0.2f, 0.3f), TVector3(-5, 0.2f, 0.3f));
    int32_t face = -1;
    ASSERT_TRUE(m->IntersectRay(ray, true, face));
    ASSERT_GE(face, 0);
    EXPECT_NEAR(ray.m_Hit.point.x, 1.0f, 1e-5f);
    EXPECT_GT(ray.m_Hit.normal.x, 0.99f);
    // The mesh has no stored face normals here, so the hit above had to get its normal without
    // them.
    EXPECT_EQ(m->GetFaceNormals(), nullptr);
    RayInfo miss(TVector3(5, 3, 0), TVector3(-5, 3, 0));
    EXPECT_FALSE(m->IntersectRay(miss, true, face));
    // A miss must reset the index, which still held the face of the earlier hit.
    EXPECT_EQ(face, -1);
}

// Sub-mesh i has its root's name with a dash and the i-th lowercase letter before the extension.
// That allows indices 0 to 25, so 26 gives an empty path. The dot in "data.dir/tree" belongs to
// the folder, so that name has no extension to insert before and is refused too.
TEST(MeshFileTest, SubMeshNamesAndDirectLoads)
{
    EXPECT_EQ(CMesh::SubMeshPath("data/tree.mesh", 0), "data/tree-a.mesh");
    EXPECT_EQ(CMesh::SubMeshPath("data/tree.mesh", 1), "data/tree-b.mesh");
    EXPECT_EQ(CMesh::SubMeshPath("data.dir/tree", 0), "");
    EXPECT_EQ(CMesh::SubMeshPath("tree.mesh", 26), "");
    EXPECT_TRUE(CMesh::IsSubMeshPath("tree-b.mesh"));
    EXPECT_FALSE(CMesh::IsSubMeshPath("tree-B.mesh"));
    EXPECT_FALSE(CMesh::IsSubMeshPath("tree.mesh"));
}

class MeshFolderTest : public ::testing::Test
{
protected:
    // An ASSERT in a helper leaves only the helper: the test goes on after a failed write,
    // although it is marked as failed.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteFileAtomic(m_Folder / name, bytes.data(), bytes.size()));
    }
    // gtest builds a new fixture for each test, so this member is created and destroyed once per
    // test.
    CScratchDir m_Folder{"meshfile"};
};

TEST_F(MeshFolderTest, SiblingLoadsAsSubMeshButNotDirectly)
{
    auto root = RichCube();
    root->AddNode(NamedNode(MESH_NODE_ATTACH_POINT, "a"), false);
    root->AddNode(NamedNode(MESH_NODE_ATTACH_POINT, "b"), false);
    // RichCube already has node 0, so the two nodes just added are 1 and 2. Each entry here asks
    // for one sub-mesh, loaded from the "-a" and "-b" files in that order.
    root->m_AttachNodes = {1, 2};
    Write("tree.mesh", root->Write());
    auto a = meshtest::MakeCube(0.5f);
    // The links are set before Write, as the sub-mesh's file depends on its root's texture names.
    // They are plain pointers: the root stays owned by the variable above.
    a->m_Parent = a->m_Root = root.get();
    Write("tree-a.mesh", a->Write());
    auto b = meshtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}});
    b->m_Parent = b->m_Root = root.get();
    auto bBytes = b->Write();
    // The sub-mesh's own header claims five textures; the loader skips the root's two names regardless.
    PutU32(bBytes, OFFSET_TEXTURES, 5);
    Write("tree-b.mesh", bBytes);

    CMesh direct;
    // The file exists and is good, but its name marks it as a sub-mesh, which may only be loaded
    // by way of its root.
    EXPECT_FALSE(direct.Load(m_Folder / "tree-b.mesh"));
    CMesh tree;
    ASSERT_TRUE(tree.Load(m_Folder / "tree.mesh", nullptr, 0, false, false));
    ASSERT_EQ(tree.m_SubMeshes.size(), 2u);
    EXPECT_EQ(tree.m_SubMeshes[0]->m_FaceCount, 12u);
    EXPECT_EQ(tree.m_SubMeshes[1]->m_FaceCount, 1u);
    EXPECT_EQ(tree.m_SubMeshes[1]->m_Parent, &tree);
    EXPECT_EQ(tree.m_SubMeshes[1]->m_Root, &tree);
    EXPECT_EQ(tree.m_SubMeshes[1]->GetLodIndex(), 1);
    // A root has no place in a list of levels and reports -1, while a sub-mesh reports its index
    // in the root's list.
    EXPECT_EQ(tree.GetLodIndex(), -1);
    // Texture names are kept on the root alone.
    EXPECT_TRUE(tree.m_SubMeshes[1]->m_TextureNames.empty());
}

TEST_F(MeshFolderTest, MissingSubMeshStaysEmptyAndMissingFileFails)
{
    auto root = RichCube();
    // Entry 0 asks for a sub-mesh file that this test never writes.
    root->m_AttachNodes = {0};
    Write("lodge.mesh", root->Write());
    CMesh lodge;
    ASSERT_TRUE(lodge.Load(m_Folder / "lodge.mesh", nullptr, 0, false, false));
    ASSERT_EQ(lodge.m_SubMeshes.size(), 1u);
    // The failed sub-mesh keeps its place as an empty mesh, so the list still matches the attach
    // nodes. Only a missing root file makes Load fail.
    EXPECT_EQ(lodge.m_SubMeshes[0]->m_FaceCount, 0u);
    CMesh missing;
    EXPECT_FALSE(missing.Load(m_Folder / "nothing.mesh"));
}

// Texture loading goes through the registered services; names that leave the mesh's folder are refused.
std::vector<std::string> g_LoadedPaths;
// Its address serves as a texture pointer that is not null. This test only compares that pointer
// with null and never reads a texture through it.
int g_TextureToken = 0;

TEST_F(MeshFolderTest, TextureNamesStayInsideTheMeshFolder)
{
    auto root = RichCube();
    root->m_TextureNames = {"snow.bin", "../../etc/passwd", "/abs.bin"};
    root->m_TextureCount = root->m_SlotCount = 3;
    // One coverage value for each of the three slots.
    root->m_Coverage.assign(3, 1.0f);
    Write("tex.mesh", root->Write());
    TMeshTextureServices services;
    services.m_Load = [](const std::string& path, int, bool, bool) {
        g_LoadedPaths.push_back(path);
        return reinterpret_cast<CTexture*>(&g_TextureToken);
    };
    // Declared before the mesh, so by the order of destruction the mesh goes away first, while the
    // guard still exists.
    meshtest::TTextureServiceGuard guard(services);
    g_LoadedPaths.clear();
    CMesh m;
    ASSERT_TRUE(m.Load(m_Folder / "tex.mesh"));
    // Exactly one path may reach the service: the name that climbs out of the folder and the
    // absolute one are refused before the load call. The mesh itself still loads, with null
    // textures in those slots.
    ASSERT_EQ(g_LoadedPaths.size(), 1u);
    EXPECT_EQ(g_LoadedPaths[0], m_Folder / "snow.bin");
    EXPECT_NE(m.GetTexture(0), nullptr);
    EXPECT_EQ(m.GetTexture(1), nullptr);
    EXPECT_EQ(m.GetTexture(2), nullptr);
    // Slot 3 is past the last one and must give null, not a read outside the list.
    EXPECT_EQ(m.GetTexture(3), nullptr);
}

// Broken files: each must fail to parse (and leave an empty mesh) without reading outside the image.
struct TBrokenCase
{
    const char* name;
    // Changes a good image in place, and may also shorten it.
    std::function<void(std::vector<uint8_t>&)> breakIt;
};

TEST(MeshFileTest, BrokenFilesFailCleanly)
{
    auto rich = RichCube();
    const auto good = rich->Write();
    const size_t facesAt = 240;
    // The face records start at 240 + 72 + 96 = 408. In a record, the first corner's UV index is
    // at byte 4 and its normal group at byte 8, which the cases below overwrite.
    const size_t recordsAt = facesAt + 12 * 6 + 8 * 12;
    // Many values lie just past a limit, so a check that is off by one is caught: UV index 3 with
    // 3 UVs, normal group 24 with 24 groups, 37 groups for 12 x 3 = 36 corners, 3 slots with 2
    // textures, and 27 sub-meshes for 26 letters. The huge counts are there for size sums that
    // could overflow or ask for far too much memory.
    const TBrokenCase cases[] = {
        {"header only", [](auto& b) { b.assign(b.begin(), b.begin() + 240); }},
        {"shorter than the header", [](auto& b) { b.assign(b.begin(), b.begin() + 100); }},
        {"cut in the last block", [](auto& b) { b.assign(b.begin(), b.end() - 3); }},
        {"huge face count", [](auto& b) { PutU32(b, OFFSET_FACES, 0x7FFFFFFF); }},
        {"face count past the data", [](auto& b) { PutU32(b, OFFSET_FACES, 5000); }},
        {"vertex count over the limit", [](auto& b) { PutU32(b, OFFSET_VERTICES, 70000); }},
        {"zero frames", [](auto& b) { PutU32(b, OFFSET_FRAMES, 0); }},
        {"huge frame count", [](auto& b) { PutU32(b, OFFSET_FRAMES, 0xFFFFFFFF); }},
        {"face index past the vertices", [=](auto& b) { b[facesAt] = 0x09; }},
        {"UV index past the UVs", [=](auto& b) { PutU32(b, recordsAt + 4, 3); }},
        {"UV index below -1", [=](auto& b) { PutU32(b, recordsAt + 4, 0xFFFFFFF0); }},
        {"normal group past the groups", [=](auto& b) { PutU32(b, recordsAt + 8, 24); }},
        {"huge UV count", [](auto& b) { PutU32(b, OFFSET_UV_COUNT, 0x40000000); }},
        {"huge node count", [](auto& b) { PutU32(b, OFFSET_NODE_COUNT, 0x10000000); }},
        {"27 sub-meshes", [](auto& b) { PutU32(b, OFFSET_SUBMESHES, 27); }},
        {"more slots than textures", [](auto& b) { PutU32(b, OFFSET_SLOTS, 3); }},
        {"huge texture count", [](auto& b) { PutU32(b, OFFSET_TEXTURES, 100000); }},
        {"groups more than corners", [](auto& b) { PutU32(b, OFFSET_GROUP_COUNT, 37); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up.
        auto bytes = good;
        c.breakIt(bytes);
        CMesh m;
        EXPECT_FALSE(m.Parse(bytes.data(), bytes.size())) << c.name;
        // A failed parse must not leave half a mesh behind, even when the faces were good and the
        // fault came later in the file.
        EXPECT_EQ(m.m_FaceCount, 0u) << c.name;
        EXPECT_TRUE(m.m_Nodes.empty()) << c.name;
    }
    // Every cut of the file fails too.
    for (size_t n = 0; n < good.size(); n += 13) {
        // Steps of 13 bytes shift the cut by one within a 4-byte field each time, so cuts fall
        // both between fields and inside them. The first cut is an empty image.
        CMesh m;
        EXPECT_FALSE(m.Parse(good.data(), n)) << "cut at " << n;
    }
}

TEST(MeshFileTest, BrokenNodeContentsFail)
{
    struct TCase
    {
        const char* name;
        CMeshNode node;
        // When set, the node itself is good and the mesh's attach list is broken instead.
        bool attach;
    };
    // A bounds node needs six floats, or 24 bytes; this has half of them.
    const float shortBox[3] = {1, 2, 3};
    uint8_t textureAnimation[80] = {};
    textureAnimation[64] = 2; // two frames declared, room for one
    CByteWriter sequences;
    sequences.WriteU32(3); // three records declared, none present
    const TCase cases[] = {
        {"bounds node of 12 bytes", Node(MESH_NODE_BOUNDS, shortBox, sizeof shortBox), false},
        {"texture animation with too few indices", Node(MESH_NODE_TEXTURE_ANIMATION, textureAnimation, 80), false},
        {"sequence list shorter than its count",
         Node(MESH_NODE_SEQUENCES, sequences.Bytes().data(), uint32_t(sequences.Size())), false},
        {"attach node index past the nodes", NamedNode(MESH_NODE_ATTACH_POINT, "x"), true},
    };
    for (const auto& c : cases) {
        // The cube starts without nodes, so the node under test is number 0, and the attach index
        // 7 used below points past the list.
        auto cube = meshtest::MakeCube();
        cube->AddNode(c.node, false);
        if (c.attach)
            cube->m_AttachNodes = {7};
        const auto bytes = cube->Write();
        CMesh m;
        EXPECT_FALSE(m.Parse(bytes.data(), bytes.size())) << c.name;
    }
}

TEST(MeshFileTest, BrokenSkeletonsAndKeyframesFail)
{
    struct TCase
    {
        const char* name;
        // Works on the mesh object, not on its bytes. Write puts the wrong values into the file as
        // they are, so it is Parse that has to find them.
        std::function<void(CMesh&)> breakIt;
    };
    // The rules tested are: a parent's index is lower than its child's, an influence names an
    // existing bone and normal, the ranges never fall and end within the influences, and key times
    // do not go backwards. Setting entry 3 to 0, for example, gives 0, 1, 2, 0, which falls.
    const TCase cases[] = {
        {"bone parent after the bone", [](CMesh& m) { m.m_Skeleton->m_Bones[0].m_Parent = 1; }},
        {"influence on a missing bone", [](CMesh& m) { m.m_Skeleton->m_Influences[0].m_Bone = 9; }},
        {"influence ranges falling", [](CMesh& m) { m.m_Skeleton->m_FirstInfluence[3] = 0; }},
        {"influence range past the influences", [](CMesh& m) { m.m_Skeleton->m_FirstInfluence[8] = 5; }},
        {"normal index past the table", [](CMesh& m) { m.m_Skeleton->m_Influences[1].m_Normal = 6000; }},
        {"keys out of order",
         [](CMesh& m) {
             m.m_Keyframes = std::make_unique<CKeyframeSet>();
             auto c = std::make_unique<CKeyframeController>();
             c->m_PositionKeys.resize(2);
             // Only the first key's time is set, to 1, and the second keeps its default, which
             // puts the two out of order.
             c->m_PositionKeys[0].m_Time = 1.0f;
             m.m_Keyframes->m_Controllers.push_back(std::move(c));
         }},
    };
    for (const auto& c : cases) {
        // A new mesh for each case, since breakIt changes it for good.
        auto m = RichCube();
        c.breakIt(*m);
        const auto bytes = m->Write();
        CMesh out;
        EXPECT_FALSE(out.Parse(bytes.data(), bytes.size())) << c.name;
    }
}

} // namespace

namespace {

TEST(MeshFileTest, TransformReexpressesPositionsNodesAndBounds)
{
    auto cube = meshtest::MakeCube();
    const float box[6] = {-1, -1, -1, 1, 1, 3};
    cube->AddNode(Node(MESH_NODE_BOUNDS, box, sizeof box), false);
    CMeshNode door = NamedNode(MESH_NODE_ATTACH_POINT, "door");
    // The node is placed off the origin, so that both the shift and the turn of the frame show in
    // its new position.
    door.m_Transform.m_Position = TVector3(1, 0, 0);
    cube->AddNode(door, true);
    auto m = meshtest::Reload(*cube);
    ASSERT_NE(m, nullptr);
    COrientation frame;
    frame.m_Position = TVector3(10, 0, 0);
    frame.RotateAboutZ(3.14159265f / 2.0f);
    // The expected value is worked out before Transform, which overwrites the positions.
    const TVector3 expected = frame.WorldToLocal(m->m_AllPositions[3]);
    const uint16_t normalBefore = m->m_AllVertexNormals[3];
    m->Transform(frame);
    EXPECT_EQ(m->m_AllPositions[3], expected);
    // Normals are stored as 16-bit values, so a quarter turn has to give vertex 3 a different one.
    EXPECT_NE(m->m_AllVertexNormals[3], normalBefore);
    EXPECT_EQ(m->m_Nodes[1].m_Transform.m_Position, frame.WorldToLocal(TVector3(1, 0, 0)));
    // The node's position is kept twice, in the node and in its frame list, and the two must move
    // together.
    EXPECT_EQ(m->m_NodeFrames[1][0].m_Position, m->m_Nodes[1].m_Transform.m_Position);
    // The bounds box only moves by minus the frame's position.
    EXPECT_EQ(m->m_Bounds, TBox(TVector3(-11, -1, -1), TVector3(-9, 1, 3)));
    EXPECT_NEAR(m->m_Radius, m->ComputeRadius(TVector3()), 1e-6f);
    const TBox local = m->GetTransformedBounds(COrientation(), true);
    // The stored box spans x from -11 to -9, while the turned vertices have x from about -1 to 1.
    // A result that takes in x = 0 therefore cannot be the stored box alone.
    EXPECT_EQ(local.min.x <= 0.0f && local.max.x >= 0.0f, true);
}

} // namespace

#include "render/Texture.h"

namespace {

TEST_F(MeshFolderTest, TexturesLoadThroughTheImageLibraryAndTintFaceColours)
{
    // A 2 x 2 texture: opaque grey on the left column, fully transparent on the right.
    const uint32_t texels[4] = {0xFF808080u, 0x00FFFFFFu, 0xFF808080u, 0x00FFFFFFu};
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(texels, 4, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "grey"));
    std::vector<uint8_t> bin;
    ASSERT_TRUE(t.Write(bin, 0));
    Write("grey.bin", bin);
    auto quad = meshtest::MakeMesh({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{0, 2, 1}, {0, 3, 2}});
    quad->m_UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad->m_UVCount = 4;
    // The same index order as the faces, so vertex i gets UV i. Along the quad u then follows y
    // and v follows z, which the rays below rely on.
    const int uv[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int f = 0; f < 2; ++f) {
        quad->m_FaceRecords[size_t(f)].m_Slot = 0;
        for (int k = 0; k < 3; ++k) {
            quad->m_FaceRecords[size_t(f)].m_Corners[k].m_UVIndex = uv[f][k];
            // Opaque blue, so the texture's grey can only show up in the blue channel.
            quad->m_FaceRecords[size_t(f)].m_Corners[k].m_Color = 0xFF0000FFu;
        }
    }
    quad->m_TextureNames = {"grey.bin"};
    quad->m_TextureCount = quad->m_SlotCount = 1;
    quad->m_Coverage = {1.0f};
    Write("quad.mesh", quad->Write());
    CMesh m;
    ASSERT_TRUE(m.Load(m_Folder / "quad.mesh"));
    CTexture* texture = m.GetTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetBytesPerPixel(), 4u);
    EXPECT_TRUE(CMesh::TextureFlags(texture) & MESH_TEXTURE_TRANSPARENT_A);
    // Corner 0 of face 0 sits at UV (0, 0): grey x blue / 256 in each channel.
    const uint32_t c = m.GetFaceColor(0, 0.0f, 0.0f, true);
    // 255 x 128 / 256 = 127.5, which integer division cuts to 127. The alpha works out as 255 x
    // 255 / 256 = 254, so even two opaque values lose one step.
    EXPECT_EQ(c & 0xFF, 0xFFu * 0x80 / 256);
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_EQ(c >> 24, 0xFFu * 0xFF / 256);
    // Rays skipping transparent faces miss the quad; with the alpha test they hit only its opaque half.
    RayInfo skip(TVector3(5, 0.2f, 0.5f), TVector3(-5, 0.2f, 0.5f));
    int32_t face = -1;
    EXPECT_FALSE(m.IntersectRay(skip, true, face));
    RayInfo opaque(TVector3(5, 0.2f, 0.5f), TVector3(-5, 0.2f, 0.5f));
    opaque.m_Flags |= INTERSECT_ALPHA_TEST;
    EXPECT_TRUE(m.IntersectRay(opaque, false, face));
    // At y = 0.8 the ray meets u = 0.8, in the clear right column, so the alpha test lets it
    // through.
    RayInfo clear(TVector3(5, 0.8f, 0.5f), TVector3(-5, 0.8f, 0.5f));
    clear.m_Flags |= INTERSECT_ALPHA_TEST;
    EXPECT_FALSE(m.IntersectRay(clear, false, face));
    // The opaque ray had set a face, so this also shows that a miss resets it.
    EXPECT_EQ(face, -1);
}

} // namespace

#include "physics/MeshResourceLoader.h"
#include "physics/RigidBodyModel.h"
#include "physics/VehicleModel.h"

namespace {

TEST_F(MeshFolderTest, ResourceLoaderTurnsBodyMeshesIntoModels)
{
    auto plain = meshtest::MakeCube();
    Write("rock.mesh", plain->Write());
    auto body = meshtest::MakeCube();
    const uint8_t params[4] = {1, 2, 3, 4};
    body->AddNode(Node(MESH_NODE_PHYSICAL_PARAMETERS, params, 4), false);
    Write("crate.mesh", body->Write());
    // The node is added to the mesh that already has the physical parameters. The sled thus
    // carries both kinds, and the vehicle must win over the rigid body.
    body->AddNode(Node(MESH_NODE_VEHICLE_PARAMETERS, params, 4), false);
    Write("sled.mesh", body->Write());
    struct TCase
    {
        const char* file;
        int32_t type;
    } cases[] = {{"rock.mesh", RESOURCE_MESH}, {"crate.mesh", RESOURCE_RIGID_BODY}, {"sled.mesh", RESOURCE_VEHICLE}};
    CMeshResourceLoader loader;
    TResourceLoadContext context;
    for (const auto& c : cases) {
        // The type goes in as a plain mesh and comes back as what the loader made of the file.
        int32_t type = RESOURCE_MESH;
        void* object = loader.Load((m_Folder / c.file).c_str(), type, context);
        ASSERT_NE(object, nullptr) << c.file;
        EXPECT_EQ(type, c.type) << c.file;
        if (type == RESOURCE_RIGID_BODY) {
            // Load returns an untyped pointer, so the cast must follow the type it reported. A
            // cast to another class would be undefined behaviour.
            EXPECT_EQ(static_cast<CRigidBodyModel*>(object)->m_Mesh->m_FaceCount, 12u);
        } else if (type == RESOURCE_VEHICLE) {
            EXPECT_EQ(static_cast<CVehicleModel*>(object)->m_Body.m_Mesh->m_FaceCount, 12u);
        } else {
            EXPECT_EQ(static_cast<CMesh*>(object)->m_FaceCount, 12u);
        }
        // The object is handed back with the type that Load reported, not the one that was asked
        // for.
        loader.Unload(object, type);
    }
    int32_t type = RESOURCE_MESH;
    EXPECT_EQ(loader.Load((m_Folder / "none.mesh").c_str(), type, context), nullptr);
}

} // namespace

// The mesh compiler's output held to checked-in bytes (data/golden.mesh): a small skinned recipe with two
// materials, an attach point, two bones and a keyframed sequence.
namespace {

// Each line of the raw string is one statement of the recipe. Any edit that changes the compiled
// mesh also changes its bytes, and the checked-in golden file must then be replaced with it.
const char* const GOLDEN_RECIPE = R"(mesh golden
material paint ff3060c0
material steel ff5e6670
box paint -0.5 -0.25 0 0.5 0.25 1
cylinder steel 0 0 1 0.125 0.75 6
attach top 0 0 1.75
bone hips - 0 0 0.5
bone mast hips 0 0 1
part mast
box steel -0.1 -0.1 1.75 0.1 0.1 2
part -
sequence sway 0 1 0 30 30
key mast 0 0 0 0 1 0 0 0
key mast 15 0 0 0.25 1 0 0 30
key mast 30 0 0 0 1 0 0 0
)";

} // namespace

TEST(MeshFileTest, GoldenBytesOfACompiledRecipe)
{
    const std::string path = std::string(VALMORA_SCENE_TEST_DATA) + "/golden.mesh";
    std::string error;
    auto compiled = CompileMeshRecipe(GOLDEN_RECIPE, "golden.recipe", error);
    ASSERT_NE(compiled, nullptr) << error;
    const auto files = WriteCompiledMesh(*compiled, "golden.mesh");
    // A recipe without sub-meshes gives one file.
    ASSERT_EQ(files.size(), 1u);
    golden::ExpectSame(files[0].m_Bytes, path);

    // From here on the checked-in file is examined, not the fresh output, so the stored bytes are
    // shown to load on their own.
    const std::vector<uint8_t> file = golden::Load(path);
    CMesh mesh;
    ASSERT_TRUE(mesh.Parse(file.data(), file.size()));
    EXPECT_EQ(mesh.m_Version, 52);
    // A box of 12 triangles, a six-sided cylinder with its caps, a second box.
    EXPECT_EQ(mesh.m_FaceCount, 12u + 6u * 4u + 12u);
    // The materials colour the corners of their faces, untextured.
    ASSERT_EQ(mesh.m_FaceRecords.size(), mesh.m_FaceCount);
    EXPECT_EQ(mesh.m_FaceRecords[0].m_Slot, -1);
    EXPECT_EQ(mesh.m_FaceRecords[0].m_Corners[0].m_Color, 0xff3060c0u);
    // The first box takes faces 0 to 11, so face 12 is the cylinder's first and has the steel
    // colour.
    EXPECT_EQ(mesh.m_FaceRecords[12].m_Corners[2].m_Color, 0xff5e6670u);
    const CMeshNode* top = mesh.FindNamedNode("TOP");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_Type, MESH_NODE_ATTACH_POINT);
    ASSERT_TRUE(mesh.m_Skeleton);
    ASSERT_EQ(mesh.m_Skeleton->m_Bones.size(), 2u);
    EXPECT_EQ(mesh.m_Skeleton->m_Bones[1].m_Name, "mast");
    // The mast names the hips as its parent, and the hips are bone 0.
    EXPECT_EQ(mesh.m_Skeleton->m_Bones[1].m_Parent, 0);
    EXPECT_EQ(mesh.m_Skeleton->m_VertexCount, mesh.m_VertexCount);
    CAnimSequenceList* sequences = mesh.GetSequenceList();
    ASSERT_NE(sequences, nullptr);
    ASSERT_EQ(sequences->GetCount(), 1u);
    EXPECT_NE(sequences->FindByName("sway"), nullptr);
    // What was read writes the same bytes again.
    EXPECT_EQ(mesh.Write(), file);
}

TEST(MeshFileTest, PrimitivesFromALaterFrameAreShrunkToTheirCentreBefore)
{
    // "from 2" holds for the boxes after it until "from 0" ends it, so only the snow box appears
    // late.
    const char* recipe = "mesh snowy\n"
                         "material bark ff5a3d24\n"
                         "material snow ffeef3f8\n"
                         "frames 3\n"
                         "box bark 0 0 0 1 1 4\n"
                         "from 2\n"
                         "box snow 0 0 4 1 1 5\n"
                         "from 0\n"
                         "box bark 2 2 0 3 3 1\n";
    std::string error;
    auto mesh = CompileMeshRecipe(recipe, "snowy.recipe", error);
    ASSERT_NE(mesh, nullptr) << error;
    ASSERT_EQ(mesh->m_FrameCount, 3u);
    const uint32_t n = mesh->m_VertexCount;
    // Three boxes of 8 corners. All frames have the same vertices, so a box that is not there yet
    // must still have positions, and 3 x 24 = 72 are stored.
    ASSERT_EQ(n, 24u);
    ASSERT_EQ(mesh->m_AllPositions.size(), 3u * n);
    // The three boxes' corners come in order: the snow box is the second eight.
    for (uint32_t frame = 0; frame < 3; ++frame)
        for (uint32_t i = 0; i < n; ++i) {
            const TVector3& p = mesh->m_AllPositions[frame * n + i];
            // Every box has its full size in the last frame, which makes that frame the reference
            // for the others.
            const TVector3& full = mesh->m_AllPositions[2 * n + i];
            // The bark boxes, vertices 0 to 7 and 16 to 23, are whole in every frame, and the snow
            // box only in frame 2.
            if (i < 8 || i >= 16 || frame == 2) {
                EXPECT_FLOAT_EQ(p.x, full.x) << frame << " " << i;
                EXPECT_FLOAT_EQ(p.z, full.z) << frame << " " << i;
            } else {
                // A thousandth of its size around its centre (0.5, 0.5, 4.5).
                EXPECT_NEAR(p.x, 0.5f, 0.001f) << frame << " " << i;
                EXPECT_NEAR(p.z, 4.5f, 0.001f) << frame << " " << i;
            }
        }
    // A primitive from a frame the mesh does not have would never show.
    EXPECT_EQ(
        CompileMeshRecipe("mesh bad\nmaterial m ffffffff\nframes 2\nfrom 2\nbox m 0 0 0 1 1 1\n", "bad.recipe", error),
        nullptr);
    // The message is checked as well, so that a refusal for some other reason does not pass. With
    // two frames the last is frame 1, and "from 2" lies past it.
    EXPECT_NE(error.find("never shows"), std::string::npos) << error;
}

TEST(MeshFileTest, CompiledFrameShapesAndLightMarkersSurviveTheFile)
{
    // Two frames; a box in frame 0 only and one in frame 1 only; a point light marker.
    const char* recipe = "mesh framed\nmaterial a ff808080\nframes 2\nbox a 0 0 0 1 1 1\n"
                         "inframe 0\nbox a 4 0 0 6 2 2\ninframe 1\nbox a 0 4 0 2 6 2\ninframe -\n"
                         "light 3 1 2 3 1 0.5 0.25 40\n";
    std::string error;
    auto compiled = CompileMeshRecipe(recipe, "framed.recipe", error);
    ASSERT_NE(compiled, nullptr) << error;
    const std::vector<uint8_t> bytes = compiled->Write();
    CMesh mesh;
    ASSERT_TRUE(mesh.Parse(bytes.data(), bytes.size()));
    ASSERT_EQ(mesh.m_FrameCount, 2u);
    const size_t n = mesh.m_VertexCount;
    // The three boxes have the same number of vertices, so a third of the total is one box's
    // share, and box k starts at k x per.
    ASSERT_EQ(n % 3, 0u);
    const size_t per = n / 3;
    // The first box is whole in both frames; each framed box is whole in its frame and a speck in the other.
    auto extent = [&](uint32_t frame, size_t first) {
        // The width in x is enough to tell a whole box from a speck. The start values lie far
        // outside the mesh, so the first vertex replaces both.
        float lo = 1e9f, hi = -1e9f;
        for (size_t v = first; v < first + per; ++v) {
            lo = std::min(lo, mesh.m_AllPositions[frame * n + v].x);
            hi = std::max(hi, mesh.m_AllPositions[frame * n + v].x);
        }
        return hi - lo;
    };
    EXPECT_FLOAT_EQ(extent(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(extent(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(extent(0, per), 2.0f);
    // The box is 2 wide, and shrunk to a thousandth it measures 0.002, well under the limit.
    EXPECT_LT(extent(1, per), 0.01f);
    EXPECT_LT(extent(0, 2 * per), 0.01f);
    EXPECT_FLOAT_EQ(extent(1, 2 * per), 2.0f);
    // The light marker: a node of type 10000 at its point holding the light record.
    const CMeshNode* light = nullptr;
    for (const CMeshNode& node : mesh.m_Nodes)
        if (node.m_Type == MESH_NODE_LIGHT)
            light = &node;
    ASSERT_NE(light, nullptr);
    // The recipe's light line gives the kind, then the position, the colour and the range: "3", "1
    // 2 3", "1 0.5 0.25" and "40". The position goes into the node's transform, and the record
    // read below holds the rest.
    EXPECT_EQ(light->m_Transform.m_Position, TVector3(1.0f, 2.0f, 3.0f));
    CLightDef def;
    // The record is read with the light's own reader, which shows that the compiler writes the
    // layout the engine expects.
    CByteReader reader(light->GetData(), light->GetDataLength());
    ASSERT_TRUE(def.Read(reader));
    EXPECT_EQ(def.m_Kind, LIGHT_POINT);
    EXPECT_FLOAT_EQ(def.m_Range, 40.0f);
    EXPECT_FLOAT_EQ(def.m_Color[1], 0.5f);
    // A kind the engine has no light for is refused.
    EXPECT_EQ(CompileMeshRecipe("mesh bad\nlight 9 0 0 0 1 1 1 10\n", "bad.recipe", error), nullptr);
}
