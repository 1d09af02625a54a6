// Edge records, edge splitting, walks around a vertex and the half-edge structure.
#include "scene/HalfEdgeMesh.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"
#include "tests/scene/MeshTestUtil.h"

#include <gtest/gtest.h>

namespace {

using meshtest::MakeMesh;

// Checks how BuildEdgeAdjacency turns triangles into directed edge records and how the faces
// around a vertex are walked through them. Face f owns records 3f to 3f + 2, one for the edge
// leaving each corner. Two records pair when they run in opposite directions between the same
// vertices; a face whose edge direction is already taken gets copied vertices instead, which
// changes m_VertexCount and its indices. Adjacency has to be built before neighbours or fans are
// read. The last test checks the same links as pointers in a half-edge structure.
const std::vector<TVector3> QUAD = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};

TEST(AdjacencyTest, OppositeDirectionsPairTheEarlierRecordLosesFirstOfPair)
{
    auto m = MakeMesh(QUAD, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    EXPECT_EQ(m->m_VertexCount, 5u);
    // The shared edge is 2->0 in face 0 (record 2) and 0->2 in face 1 (record 3).
    EXPECT_EQ(m->m_Edges[2].m_Neighbour, 3);
    EXPECT_EQ(m->m_Edges[3].m_Neighbour, 2);
    EXPECT_EQ(m->m_Edges[2].m_FirstOfPair, 0);
    EXPECT_EQ(m->m_Edges[3].m_FirstOfPair, 1);
    EXPECT_EQ(m->GetNeighbourFace(0, 2), 1);
    EXPECT_EQ(m->GetNeighbourFace(1, 0), 0);
    EXPECT_EQ(m->GetNeighbourFace(0, 0), -1);
}

// Both faces run 0->1, so these records cannot be opposite halves of one edge. The second face
// goes from {0, 1, 3} to {4, 5, 3}, which gives 4 + 2 vertices. With no shared edge left, all six
// records are borders.
TEST(AdjacencyTest, SameDirectionSplitsTheSecondFaceIntoBorders)
{
    auto m = MakeMesh({QUAD[0], QUAD[1], QUAD[2], QUAD[3]}, {{0, 1, 2}, {0, 1, 3}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    ASSERT_EQ(m->m_VertexCount, 6u);
    EXPECT_EQ(m->m_Faces[1].v[0], 4);
    EXPECT_EQ(m->m_Faces[1].v[1], 5);
    EXPECT_EQ(m->m_AllPositions[4], QUAD[0]);
    EXPECT_EQ(m->m_AllPositions[5], QUAD[1]);
    for (const auto& e : m->m_Edges)
        EXPECT_EQ(e.m_Neighbour, -1);
}

// Records 0 (0->1) and 3 (1->0) pair first, which leaves record 6, a second 1->0, without a free
// partner. Its two corners are copied, so the count goes from 5 to 7.
TEST(AdjacencyTest, AThirdFaceOnAPairedEdgeIsSplit)
{
    auto m = MakeMesh(QUAD, {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    EXPECT_EQ(m->m_VertexCount, 7u);
    EXPECT_EQ(m->m_Edges[0].m_Neighbour, 3);
    EXPECT_EQ(m->m_Edges[6].m_Neighbour, -1);
}

TEST(AdjacencyTest, SplittingExtendsEveryFrameAndTheSkeleton)
{
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}}, 2);
    // Frames lie one after another, 4 vertices each before the split, so this fills frame 1 with
    // frame 0 raised by 5 in z. After the split frame 1 starts at 6.
    for (uint32_t i = 4; i < 8; ++i)
        m->m_AllPositions[i] = m->m_AllPositions[i - 4] + TVector3(0, 0, 5);
    m->m_AllVertexNormals = {1, 2, 3, 4, 5, 6, 7, 8};
    m->m_Skeleton = std::make_unique<CSkeleton>();
    m->m_Skeleton->m_Bones.resize(2);
    m->m_Skeleton->m_VertexCount = 4;
    // Vertex v owns the influences from entry v up to entry v + 1, hence five entries for four
    // vertices. Vertices 0 and 1 have one each; 2 and 3 have empty ranges.
    m->m_Skeleton->m_FirstInfluence = {0, 1, 2, 2, 2};
    m->m_Skeleton->m_Influences.resize(2);
    m->m_Skeleton->m_Influences[0].m_Bone = 0;
    m->m_Skeleton->m_Influences[1].m_Bone = 1;
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    ASSERT_EQ(m->m_VertexCount, 6u);
    ASSERT_EQ(m->m_AllPositions.size(), 12u);
    // Frame 1's copies come from frame 1.
    EXPECT_EQ(m->m_AllPositions[6 + 4], m->m_AllPositions[6 + 0]);
    EXPECT_EQ(m->m_AllPositions[6 + 5], m->m_AllPositions[6 + 1]);
    EXPECT_EQ(m->m_AllVertexNormals, (std::vector<uint16_t>{1, 2, 3, 4, 1, 2, 5, 6, 7, 8, 5, 6}));
    const CSkeleton& s = *m->m_Skeleton;
    ASSERT_EQ(s.m_VertexCount, 6u);
    uint32_t first, end;
    // Vertices 4 and 5 are copies of 0 and 1 and must bring bones 0 and 1 along, or the split
    // corners would come loose when the skeleton moves.
    s.GetInfluenceRange(4, first, end);
    ASSERT_EQ(end - first, 1u);
    EXPECT_EQ(s.m_Influences[first].m_Bone, 0);
    s.GetInfluenceRange(5, first, end);
    ASSERT_EQ(end - first, 1u);
    EXPECT_EQ(s.m_Influences[first].m_Bone, 1);
}

TEST(AdjacencyTest, SingleTriangleHasThreeBordersAndAVertexEdgeEach)
{
    auto m = MakeMesh(QUAD, {{0, 1, 2}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    ASSERT_EQ(m->m_Edges.size(), 3u);
    for (const auto& e : m->m_Edges) {
        EXPECT_EQ(e.m_Neighbour, -1);
        EXPECT_EQ(e.m_FirstOfPair, 1);
    }
    EXPECT_EQ(m->m_VertexEdge[0], 0);
    EXPECT_EQ(m->m_VertexEdge[1], 1);
    EXPECT_EQ(m->m_VertexEdge[2], 2);
    // No face uses vertex 3, so it has no leaving record and holds -1.
    EXPECT_EQ(m->m_VertexEdge[3], -1);
    EXPECT_EQ(m->NextAroundVertex(m->GetEdge(0)), nullptr);
    EXPECT_EQ(m->PreviousAroundVertex(m->GetEdge(0)), nullptr);
}

TEST(AdjacencyTest, ClosedTetrahedronPairsEveryRecordAndFansClose)
{
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    ASSERT_EQ(m->m_Edges.size(), 12u);
    int firsts = 0;
    for (size_t i = 0; i < 12; ++i) {
        const auto& e = m->m_Edges[i];
        ASSERT_GE(e.m_Neighbour, 0);
        EXPECT_EQ(m->m_Edges[size_t(e.m_Neighbour)].m_Neighbour, int32_t(i));
        EXPECT_EQ(m->m_Edges[size_t(e.m_Neighbour)].m_From, e.m_To);
        firsts += e.m_FirstOfPair;
    }
    EXPECT_EQ(firsts, 6);
    // Three faces meet at every vertex; the fan from any record leaving it finds all three, once each.
    for (size_t i = 0; i < 12; ++i) {
        std::vector<const TEdgeRecord*> fan;
        m->CollectVertexFan(m->GetEdge(int32_t(i)), fan);
        ASSERT_EQ(fan.size(), 3u) << i;
        for (const auto* r : fan)
            EXPECT_EQ(r->m_From, m->m_Edges[i].m_From);
        EXPECT_NE(fan[0]->m_Face, fan[1]->m_Face);
        EXPECT_NE(fan[1]->m_Face, fan[2]->m_Face);
    }
}

TEST(AdjacencyTest, OpenFanCollectsBothDirectionsToTheBorders)
{
    // Three triangles around vertex 0, open between the first and the last.
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}});
    ASSERT_TRUE(m->BuildEdgeAdjacency());
    std::vector<const TEdgeRecord*> fan;
    // Starts at the middle face. A walk in one direction meets a border after two faces, so the
    // fan needs both directions to hold three; the starting record stays first.
    m->CollectVertexFan(m->GetFaceEdge(1, 0), fan);
    ASSERT_EQ(fan.size(), 3u);
    EXPECT_EQ(fan[0]->m_Face, 1);
}

TEST(AdjacencyTest, SplittingStopsBeforeTheVertexLimit)
{
    // Every face repeats the same directed edge, so every face after the first needs two new vertices.
    std::vector<std::vector<uint16_t>> tris;
    for (int i = 0; i < 40000; ++i)
        tris.push_back({0, 1, 2});
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, tris);
    // 39999 splits would need 79998 extra vertices, more than 16-bit indices can address. The
    // failed build leaves the vertex count and the face indices as they were.
    EXPECT_FALSE(m->BuildEdgeAdjacency());
    EXPECT_EQ(m->m_VertexCount, 3u);
    for (const auto& t : m->m_Faces)
        ASSERT_EQ(t.v[1], 1);
}

TEST(HalfEdgeMeshTest, TwinsLinkBothWaysAndBordersStayNull)
{
    const TVector3 p[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint32_t tris[] = {0, 1, 2, 0, 2, 3};
    CHalfEdgeMesh h;
    h.Build(p, 4, tris, 2);
    ASSERT_EQ(h.m_HalfEdgeCount, 6u);
    // Half-edges are stored three per face, so face 1 starts at 3. Faces and twins point into
    // m_HalfEdges, so the links hold only while that storage stays put.
    EXPECT_EQ(h.m_Faces[1].m_First, &h.m_HalfEdges[3]);
    EXPECT_EQ(h.m_HalfEdges[2].m_Twin, &h.m_HalfEdges[3]);
    EXPECT_EQ(h.m_HalfEdges[3].m_Twin, &h.m_HalfEdges[2]);
    int borders = 0;
    for (const auto& e : h.m_HalfEdges) {
        borders += e.m_Twin == nullptr;
        EXPECT_EQ(e.m_Next->m_Previous, &e);
        EXPECT_EQ(e.m_Next->m_Origin, e.m_Destination);
    }
    EXPECT_EQ(borders, 4);
}

} // namespace
