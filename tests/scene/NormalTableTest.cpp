// The normal table's fixed entries, its unit vectors and the fast nearest-entry lookup.
#include "scene/NormalTable.h"
#include "core/Random.h"
#include "scene/Mesh.h"
#include "tests/scene/MeshTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TEntryCase
{
    uint32_t index;
    float x, y, z;
};

// The listed entries, to six decimals (one unit of the last place for single-precision rounding).
const TEntryCase ENTRY_CASES[] = {
    {0, 0.034581f, -0.999086f, 0.025125f},    {1, 0.103576f, -0.994305f, 0.025102f},
    {2, 0.056108f, -0.997592f, 0.040765f},    {3, 0.055880f, -0.994305f, 0.090750f},
    {225, 0.878144f, -0.477736f, 0.025124f},  {255, 0.295256f, -0.477735f, 0.827401f},
    {5119, 0.725202f, 0.477735f, -0.495834f},
};

TEST(NormalTableTest, ListedEntriesToSixDecimals)
{
    for (const auto& c : ENTRY_CASES) {
        const TVector3& e = NormalTableEntry(c.index);
        EXPECT_NEAR(e.x, c.x, 1.5e-6) << "entry " << c.index;
        EXPECT_NEAR(e.y, c.y, 1.5e-6) << "entry " << c.index;
        EXPECT_NEAR(e.z, c.z, 1.5e-6) << "entry " << c.index;
    }
}

TEST(NormalTableTest, EveryEntryIsAUnitVectorAndDistinct)
{
    for (uint32_t i = 0; i < NORMAL_TABLE_SIZE; ++i) {
        EXPECT_NEAR(NormalTableEntry(i).Length(), 1.0f, 1e-6f) << i;
        // Each entry is its own nearest entry: no two entries coincide.
        EXPECT_EQ(NearestNormalIndexBruteForce(NormalTableEntry(i)), i);
    }
}

TEST(NormalTableTest, MinusYPicksACornerEntryOfTheFirstFiveFaces)
{
    const uint16_t i = NearestNormalIndex(TVector3(0, -1, 0));
    EXPECT_EQ(i % 256, 0) << i;
    EXPECT_LT(i, 5 * 256);
    // The five corner entries are the same distance from the axis up to rounding; the lowest index of the nearest
    // wins, and the fast lookup must agree with the full scan.
    EXPECT_EQ(i, NearestNormalIndexBruteForce(TVector3(0, -1, 0)));
}

TEST(NormalTableTest, FastLookupMatchesTheFullScan)
{
    GameSeedRand(1234);
    int checked = 0;
    auto check = [&](const TVector3& v) {
        ASSERT_EQ(NearestNormalIndex(v), NearestNormalIndexBruteForce(v)) << v.x << " " << v.y << " " << v.z;
        ++checked;
    };
    // Random directions at several lengths, the axes and diagonals, and near-ties between neighbouring entries.
    for (int i = 0; i < 4000; ++i) {
        TVector3 v(float(GameRand() - 16384), float(GameRand() - 16384), float(GameRand() - 16384));
        if (!v.Normalize())
            continue;
        for (float length : {1.0f, 0.3f, 7.0f})
            check(v * length);
    }
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c)
                check(TVector3(float(a), float(b), float(c)));
    for (uint32_t i = 0; i + 1 < NORMAL_TABLE_SIZE; i += 7)
        check((NormalTableEntry(i) + NormalTableEntry(i + 1)) * 0.5f);
    check(TVector3());
    check(TVector3(1e-4f, 0, 0));
    EXPECT_GT(checked, 12000);
}

TEST(NormalTableTest, RandomUnitVectorFollowsTheGenerator)
{
    GameSeedRand(77);
    const int r = GameRand();
    GameSeedRand(77);
    EXPECT_EQ(&RandomUnitVector(), &NormalTableEntry(uint32_t(r) % NORMAL_TABLE_SIZE));
}

TEST(MeshNormalsTest, CubeCreaseGivesThreeGroupsPerCornerAtSixtyDegreesAndOneAtPi)
{
    struct TCase
    {
        float crease;
        uint32_t groups;
    } cases[] = {{MESH_CREASE_ONE_FRAME, 24}, {MESH_CREASE_ANIMATED, 8}};
    for (const auto& c : cases) {
        auto cube = meshtest::MakeCube();
        cube->BuildSmoothNormals(c.crease);
        EXPECT_EQ(cube->m_NormalGroupCount, c.groups);
        EXPECT_TRUE(cube->m_Flags & MESH_FLAG_GROUP_NORMALS);
        // Every corner is in exactly one group, and the group's vertex is the corner's.
        std::vector<int> seen(36, 0);
        for (const auto& g : cube->m_NormalGroups)
            for (uint32_t i = g.m_First; i < g.m_End; ++i) {
                const uint32_t corner = cube->m_CornerList[i];
                ++seen[corner];
                EXPECT_EQ(cube->m_Faces[corner / 3].v[corner % 3], g.m_Vertex);
            }
        for (int s : seen)
            EXPECT_EQ(s, 1);
    }
}

TEST(MeshNormalsTest, SharpCubeGroupsCarryTheirSideNormal)
{
    auto cube = meshtest::MakeCube();
    cube->RebuildFaceNormals();
    cube->BuildSmoothNormals(MESH_CREASE_ONE_FRAME);
    for (uint32_t f = 0; f < cube->m_FaceCount; ++f)
        for (const auto& corner : cube->m_FaceRecords[f].m_Corners) {
            ASSERT_GE(corner.m_NormalGroup, 0);
            const TVector3& n = NormalTableEntry(cube->GetGroupNormals()[corner.m_NormalGroup]);
            EXPECT_GT(n.Dot(cube->GetFaceNormals()[f]), 0.999f);
        }
}

TEST(MeshNormalsTest, FaceNormalsPointOutAndDegenerateFacesStayZero)
{
    auto cube = meshtest::MakeCube();
    cube->RebuildFaceNormals();
    for (uint32_t f = 0; f < cube->m_FaceCount; ++f) {
        const auto& t = cube->m_Faces[f];
        const TVector3 centre =
            (cube->m_AllPositions[t.v[0]] + cube->m_AllPositions[t.v[1]] + cube->m_AllPositions[t.v[2]]) *
            (1.0f / 3.0f);
        EXPECT_GT(cube->GetFaceNormals()[f].Dot(centre), 0.0f);
    }
    // Two identical corners: zero normal, zero corner angles, nothing added to the vertex sums.
    auto flat = meshtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 3, 1}});
    flat->RebuildFaceNormals();
    EXPECT_TRUE(flat->GetFaceNormals()[0].IsZero());
    EXPECT_EQ(flat->CornerAngle(0, 0, 0), 0.0f);
    flat->BuildVertexNormals();
    EXPECT_EQ(flat->GetVertexNormals()[2], NearestNormalIndex(TVector3()));
    EXPECT_EQ(flat->GetVertexNormals()[3], NearestNormalIndex(flat->GetFaceNormals()[1]));
}

TEST(MeshNormalsTest, OpenStripGroupsEndAtTheBorderBothWays)
{
    // Four coplanar triangles in a row: every vertex gets one group, walks stop at the open edges.
    auto strip = meshtest::MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                    {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}});
    strip->BuildSmoothNormals(MESH_CREASE_ONE_FRAME);
    EXPECT_EQ(strip->m_NormalGroupCount, 6u);
    for (const auto& g : strip->m_NormalGroups) {
        uint32_t uses = 0;
        for (const auto& t : strip->m_Faces)
            for (uint16_t v : t.v)
                uses += v == g.m_Vertex;
        EXPECT_EQ(g.m_End - g.m_First, uses) << "vertex " << g.m_Vertex;
    }
}

} // namespace
