// Bezier patches: evaluation, edge steps between neighbours, tessellation counts and output, the block's reader.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Patches side by side along u, each a flat 4 x 4 grid of control points with its own points.
CPatchMesh FlatPatches(int count)
{
    // Control point i, j sits at x = 3p + j, y = i, so u runs along x and v along y. Each patch
    // appends its own 16 points, and the last column of patch p lies where the first column of
    // patch p + 1 does: both are at x = 3 for p = 0. The seam is shared by position and by
    // neighbour links, not by point index.
    CPatchMesh m;
    m.m_Materials.resize(1);
    for (int p = 0; p < count; ++p) {
        TPatch patch;
        patch.m_FirstPoint = uint32_t(m.m_Points.size());
        patch.m_Stride = 4;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                TPatchControlPoint c;
                c.m_Position = TVector3(float(3 * p + j), float(i), 0.0f);
                c.m_U = float(j) / 3.0f;
                c.m_V = float(i) / 3.0f;
                m.m_Points.push_back(c);
            }
        m.m_Patches.push_back(patch);
    }
    // Links are written in pairs, since the reader rejects a neighbour that does not point back.
    // m_NeighbourEdges packs two bits per edge: the touching edge number 3 for edge 1 goes in bits
    // 2 and 3, and 1 for edge 3 in bits 6 and 7.
    for (int p = 0; p + 1 < count; ++p) {
        // Edge 1 (u = 1) of patch p touches edge 3 (u = 0) of patch p + 1.
        m.m_Patches[size_t(p)].m_Neighbours[1] = uint16_t(p + 1);
        m.m_Patches[size_t(p)].m_NeighbourEdges |= uint8_t(3 << 2);
        m.m_Patches[size_t(p + 1)].m_Neighbours[3] = uint16_t(p);
        m.m_Patches[size_t(p + 1)].m_NeighbourEdges |= uint8_t(1 << 6);
    }
    return m;
}

TEST(PatchTest, EvaluateFlatGridAndHiddenPatches)
{
    CPatchMesh m = FlatPatches(1);
    // Evenly spaced control points make the cubic linear, so u = 0.5 gives x = 0.5 * 3 = 1.5.
    const TVector3 centre = m.Evaluate(0, 0.5f, 0.5f);
    EXPECT_NEAR(centre.x, 1.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 1.5f, 1e-5f);
    EXPECT_EQ(m.Evaluate(0, 1.0f, 0.0f), TVector3(3, 0, 0));
    EXPECT_EQ(m.Evaluate(0, 0.0f, 1.0f), TVector3(0, 3, 0));
    m.m_Patches[0].m_Flags = PATCH_FLAG_HIDDEN;
    for (float u : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(m.Evaluate(0, u, 0.7f), TVector3());
}

TEST(PatchTest, TessellationCounts)
{
    struct TCase
    {
        uint8_t steps[4];
        uint16_t vertices, triangles;
    } cases[] = {
        {{1, 1, 1, 1}, 4, 2},   {{4, 4, 4, 4}, 25, 32},  {{2, 2, 2, 2}, 9, 8},
        {{1, 8, 2, 8}, 19, 17}, {{8, 8, 8, 8}, 81, 128}, {{4, 2, 4, 2}, 15, 16},
    };
    CPatchInstance instance;
    for (const auto& c : cases) {
        TPatchRecord r;
        std::copy(c.steps, c.steps + 4, r.m_Steps);
        // Null outputs make this a counting pass: only the two counts in the record are wanted.
        instance.Tessellate(r, nullptr, 0, nullptr, 0);
        EXPECT_EQ(r.m_VertexCount, c.vertices) << int(c.steps[0]) << int(c.steps[1]);
        EXPECT_EQ(r.m_TriangleCount, c.triangles) << int(c.steps[0]) << int(c.steps[1]);
    }
}

TEST(PatchTest, TessellationOutputCoversThePatchOnce)
{
    const uint8_t shapes[][4] = {{1, 1, 1, 1}, {4, 4, 4, 4},     {2, 8, 4, 16}, {1, 8, 2, 8},
                                 {8, 1, 8, 2}, {16, 16, 16, 16}, {2, 1, 1, 1},  {1, 2, 1, 4}};
    CPatchInstance instance;
    for (const auto& shape : shapes) {
        TPatchRecord r;
        std::copy(shape, shape + 4, r.m_Steps);
        // The first pass finds the counts that size the arrays, the second fills them. The stride
        // of 6 bytes is one triangle of three 16-bit indices. Entries left unwritten keep 0xFFFF
        // or -1 and fail the range checks below.
        instance.Tessellate(r, nullptr, 0, nullptr, 0);
        std::vector<uint16_t> indices(size_t(r.m_TriangleCount) * 3, 0xFFFF);
        std::vector<TPatchParam> params(r.m_VertexCount, TPatchParam{-1, -1});
        instance.Tessellate(r, indices.data(), 6, params.data(), sizeof(TPatchParam));
        const std::string name = std::to_string(shape[0]) + "," + std::to_string(shape[1]) + "," +
                                 std::to_string(shape[2]) + "," + std::to_string(shape[3]);
        // Every point inside the unit square, every point used, every triangle proper, total area 1.
        std::set<uint16_t> used;
        double area = 0.0;
        for (size_t t = 0; t < r.m_TriangleCount; ++t) {
            // The bounds are asserted, not just expected, because the indices are used to read
            // params straight afterwards.
            const uint16_t a = indices[t * 3], b = indices[t * 3 + 1], c = indices[t * 3 + 2];
            ASSERT_LT(a, r.m_VertexCount) << name;
            ASSERT_LT(b, r.m_VertexCount) << name;
            ASSERT_LT(c, r.m_VertexCount) << name;
            used.insert({a, b, c});
            const TPatchParam &p = params[a], &q = params[b], &s = params[c];
            // Twice the signed area of the triangle in u, v space. Its absolute value is taken, so
            // winding is not tested; a sliver with no area fails, and a hole or an overlap moves
            // the sum away from 1.
            const double cross = double(q.u - p.u) * double(s.v - p.v) - double(q.v - p.v) * double(s.u - p.u);
            EXPECT_GT(std::abs(cross), 1e-9) << name << " triangle " << t;
            area += std::abs(cross) * 0.5;
        }
        for (const auto& p : params) {
            EXPECT_GE(p.u, 0.0f);
            EXPECT_LE(p.u, 1.0f);
            EXPECT_GE(p.v, 0.0f);
            EXPECT_LE(p.v, 1.0f);
        }
        EXPECT_EQ(used.size(), r.m_VertexCount) << name;
        EXPECT_NEAR(area, 1.0, 1e-4) << name;
    }
}

TEST(PatchTest, NeighboursMeetWithoutCracks)
{
    CPatchMesh m = FlatPatches(2);
    CPatchInstance instance;
    instance.Init(&m, nullptr, 0.02f, true);
    EXPECT_EQ(instance.m_Records[0].m_Level, 3);
    EXPECT_EQ(instance.m_CacheSlots, (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    // Levels 2 and 4 give 2^2 = 4 and 2^4 = 16 steps on the free edges. The shared edge must get
    // one number on both sides, here 8 = 2^3, or vertices on one side would have no partner on the
    // other.
    instance.m_Records[0].m_Level = 2;
    instance.m_Records[1].m_Level = 4;
    instance.ComputeEdgeSteps();
    EXPECT_EQ(instance.m_Records[0].m_Steps[1], 8);
    EXPECT_EQ(instance.m_Records[1].m_Steps[3], 8);
    EXPECT_EQ(instance.m_Records[0].m_Steps[0], 4);
    EXPECT_EQ(instance.m_Records[1].m_Steps[0], 16);
    // Level 0 without neighbours: one quad.
    CPatchMesh lone = FlatPatches(1);
    CPatchInstance single;
    single.Init(&lone, nullptr, 0.02f, false);
    single.m_Records[0].m_Level = 0;
    // This also refreshes the vertex and triangle counts, which are read below without a call to
    // Tessellate.
    single.ComputeEdgeSteps();
    EXPECT_EQ(single.m_Records[0].m_VertexCount, 4);
    EXPECT_EQ(single.m_Records[0].m_TriangleCount, 2);
}

TEST(PatchTest, LevelOffsetsFromTheFileStayWithinSixteenSteps)
{
    CPatchMesh m = FlatPatches(2);
    // The offsets are far outside the useful range on purpose: 255 on a special border must stop
    // at 16 steps, and 200 on the shared edge must not fall below 1.
    m.m_Patches[0].m_LevelOffsets[1] = 200;
    m.m_Patches[0].m_Neighbours[0] = PATCH_SPECIAL_BORDER;
    m.m_Patches[0].m_LevelOffsets[0] = 255;
    m.m_Patches[1].m_LevelOffsets[3] = 9;
    CPatchInstance instance;
    instance.Init(&m, nullptr, 0.02f, false);
    for (const auto& r : instance.m_Records)
        for (uint8_t s : r.m_Steps) {
            EXPECT_GE(s, 1);
            EXPECT_LE(s, PATCH_MAX_EDGE_STEPS);
        }
    EXPECT_EQ(instance.m_Records[0].m_Steps[0], 16);
    // 2^(max(3, 9) - 200) has a negative exponent: one step.
    EXPECT_EQ(instance.m_Records[0].m_Steps[1], 1);
}

TEST(PatchTest, BlockRoundTripAndBrokenBlocks)
{
    CPatchMesh m = FlatPatches(2);
    m.m_Groups.resize(1);
    m.m_Groups[0].m_FirstFace = 2;
    m.m_Groups[0].m_EndFace = 5;
    m.m_Groups[0].m_Items.resize(2);
    m.m_Groups[0].m_Items[1].m_Box = TBox(TVector3(1, 2, 3), TVector3(4, 5, 6));
    CByteWriter w;
    m.Write(w);
    EXPECT_EQ(w.Size(), m.Length());
    const std::vector<uint8_t> good = w.Bytes();
    {
        CByteReader r(good);
        CPatchMesh back;
        ASSERT_TRUE(back.Parse(r));
        // Nothing may be left over, so the reader consumes exactly what the writer produced.
        EXPECT_EQ(r.Remaining(), 0u);
        EXPECT_EQ(back.m_Groups[0].m_Items[1].m_Box, m.m_Groups[0].m_Items[1].m_Box);
        EXPECT_EQ(back.m_Patches[1].m_Neighbours[3], 0);
    }
    // The block starts with 44 bytes, then 32 control points of 20 bytes, so the patches begin at
    // 684. Two patches of 28 bytes and 8 more bytes put the group at 748. A change of the block's
    // layout must be followed here and in the offsets below.
    const size_t patchesAt = 44 + 20 * 32;
    const size_t groupAt = patchesAt + 28 * 2 + 8;
    struct TCase
    {
        const char* name;
        size_t offset;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"control points past the array", patchesAt, 20, 4},
        {"stride past the array", patchesAt + 4, 10, 2},
        {"neighbour past the patches", patchesAt + 8, 7, 2},
        {"neighbour that does not point back", patchesAt + 28 + 14, 0xFFFF, 2},
        {"material past the materials", patchesAt + 20, 1, 2},
        {"item words not a whole item", groupAt + 40 + 4, 37, 4},
        {"item span reversed", groupAt + 40, 108, 4},
        {"face range reversed", groupAt + 24, 9, 4},
        {"huge point count", 28, 0x7FFFFFFF, 4},
    };
    // Each case damages a fresh copy in one place, low byte first. A first point of 20 with stride
    // 4 would reach point 20 + 3 * 4 + 3 = 35, and a stride of 10 would reach point 33, while the
    // last point is 31.
    for (const auto& c : cases) {
        auto bytes = good;
        for (int i = 0; i < c.bytes; ++i)
            bytes[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
        CByteReader r(bytes);
        CPatchMesh back;
        EXPECT_FALSE(back.Parse(r)) << c.name;
    }
    // Every length tried is shorter than the block, starting with an empty one, so each must be
    // refused.
    for (size_t n = 0; n < good.size(); n += 11) {
        CByteReader r(good.data(), n);
        CPatchMesh back;
        EXPECT_FALSE(back.Parse(r)) << "cut at " << n;
    }
}

} // namespace
