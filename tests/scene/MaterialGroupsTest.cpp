// Material groups: building, their order by slot and the block's reader.
#include "scene/MaterialGroups.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "scene/Mesh.h"
#include "tests/scene/MeshTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Gives both triangles of each cube side one UV set of their own, so sides differ only by what a test sets.
void GiveSidesOwnUVs(CMesh& cube)
{
    cube.m_UVs.clear();
    // Side s owns the indices 4s to 4s + 3. The coordinates repeat from side to side; only the
    // indices differ.
    for (uint32_t side = 0; side < 6; ++side)
        for (int k = 0; k < 4; ++k)
            cube.m_UVs.push_back({float(k & 1), float(k >> 1)});
    // The count is stored apart from the vector and has to be brought in step by hand.
    cube.m_UVCount = uint32_t(cube.m_UVs.size());
    for (uint32_t f = 0; f < 12; ++f) {
        // Faces lie in pairs, so 2s and 2s + 1 are the triangles of side s. Face 7, for example,
        // is the second of side 3 and gets the UV indices 12, 15 and 14.
        const uint32_t side = f / 2;
        // The quad's corners (0, 2, 1) and (0, 3, 2) in stored order.
        const int corners[2][3] = {{0, 2, 1}, {0, 3, 2}};
        for (int k = 0; k < 3; ++k)
            cube.m_FaceRecords[f].m_Corners[k].m_UVIndex = int32_t(side * 4 + uint32_t(corners[f % 2][k]));
    }
}

TEST(MaterialGroupsTest, SixSlotsGiveSixGroupsOfTwoInSlotOrder)
{
    auto cube = meshtest::MakeCube();
    GiveSidesOwnUVs(*cube);
    const int32_t slots[6] = {4, 2, 5, 0, 3, 1};
    for (uint32_t f = 0; f < 12; ++f)
        cube->m_FaceRecords[f].m_Slot = slots[f / 2];
    cube->BuildMaterialGroups();
    const CMaterialGroups& g = *cube->m_MaterialGroups;
    ASSERT_EQ(g.m_GroupCount, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(g.GetGroupSize(i), 2u);
        // The slots are exactly 0 to 5, so group i must hold slot i: group 0 is side 3, with faces
        // 6 and 7.
        EXPECT_EQ(cube->m_FaceRecords[g.m_GroupFaces[i][0]].m_Slot, int32_t(i));
        EXPECT_EQ(g.m_GroupFaces[i][0] / 2, g.m_GroupFaces[i][1] / 2);
        // The two tables must agree: each face in a group's list names that group in m_FaceGroup.
        for (uint32_t f : g.m_GroupFaces[i])
            EXPECT_EQ(g.m_FaceGroup[f], i);
    }
    std::vector<uint32_t> faces;
    cube->CollectSlotFaces(5, faces);
    // Slot 5 was given to side 2, whose faces are 4 and 5.
    EXPECT_EQ(faces, (std::vector<uint32_t>{4, 5}));
}

TEST(MaterialGroupsTest, UntexturedGroupsSortAfterEverySlot)
{
    auto cube = meshtest::MakeCube();
    GiveSidesOwnUVs(*cube);
    const int32_t slots[6] = {-1, 7, -1, 0, 7, 3};
    for (uint32_t f = 0; f < 12; ++f)
        cube->m_FaceRecords[f].m_Slot = slots[f / 2];
    cube->BuildMaterialGroups();
    const CMaterialGroups& g = *cube->m_MaterialGroups;
    std::vector<int32_t> order;
    for (const auto& list : g.m_GroupFaces)
        order.push_back(cube->m_FaceRecords[list[0]].m_Slot);
    // Four different slots occur, so there are at least four groups; sides sharing a slot may
    // still form separate ones.
    ASSERT_GE(order.size(), 4u);
    // Compared as unsigned, -1 becomes the largest value, which is why untextured groups come
    // last.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(uint32_t(order[i - 1]), uint32_t(order[i]));
    EXPECT_EQ(order.back(), -1);
}

TEST(MaterialGroupsTest, ADifferingSharedCornerColourSplitsTheGroup)
{
    auto quad = meshtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 2, 1}, {0, 3, 2}});
    quad->BuildMaterialGroups();
    EXPECT_EQ(quad->m_MaterialGroups->m_GroupCount, 1u);
    // Corner 0 of face 1 is vertex 0, which face 0 also uses.
    quad->m_FaceRecords[1].m_Corners[0].m_Color = 0xFF00FF00u;
    // The groups are built a second time on the same mesh, and the result must replace the earlier
    // single group.
    quad->BuildMaterialGroups();
    EXPECT_EQ(quad->m_MaterialGroups->m_GroupCount, 2u);
    EXPECT_FALSE(quad->FacesMatchAcrossEdge(quad->GetFaceEdge(0, 0)));
}

TEST(MaterialGroupsTest, OneGroupPerConnectedPiece)
{
    // The first triangle shares no vertex with the others, while the second and third meet at
    // vertices 4 and 5.
    auto m = meshtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}},
                                {{0, 2, 1}, {3, 5, 4}, {4, 5, 6}});
    m->BuildMaterialGroups();
    EXPECT_EQ(m->m_MaterialGroups->m_GroupCount, 2u);
    EXPECT_EQ(m->m_MaterialGroups->m_FaceGroup[1], m->m_MaterialGroups->m_FaceGroup[2]);
}

// Packs words into a block: face count, group count, one group index per face, then group sizes
// and listed faces. The valid case reads as 2 faces in 1 group, both in group 0, size 2, faces 0
// and 1.
std::vector<uint8_t> Block(std::initializer_list<uint32_t> words)
{
    CByteWriter w;
    for (uint32_t v : words)
        w.WriteU32(v);
    return w.Bytes();
}

TEST(MaterialGroupsTest, BrokenBlocksFail)
{
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"valid", Block({2, 1, 0, 0, 2, 0, 1})},
        {"short", Block({2, 1, 0, 0, 2, 0})},
        {"face count differs from the mesh", Block({3, 1, 0, 0, 0, 3, 0, 1, 2})},
        {"group index past the count", Block({2, 1, 0, 1, 2, 0, 1})},
        {"sizes do not sum to F", Block({2, 1, 0, 0, 1, 0})},
        {"face listed twice", Block({2, 1, 0, 0, 2, 0, 0})},
        {"face in another group's list", Block({2, 2, 0, 1, 1, 1, 1, 0})},
        {"huge group count", Block({2, 0xFFFFFFFF, 0, 0})},
    };
    for (const auto& c : cases) {
        CByteReader r(c.bytes);
        // A new object for each case, so nothing parsed earlier can affect the result.
        CMaterialGroups g;
        // The 2 is the mesh's face count, which the block's own count must equal. Only the row
        // named valid may parse.
        EXPECT_EQ(g.Parse(r, 2), std::string(c.name) == "valid") << c.name;
    }
}

} // namespace
