// The whole-grid height push and the whole-terrain relight of the logic layer: heights, projection, cell geometry, the
// tree's boxes, vertex normals, lighting and the prone cells, row by row behind each other so that every row a step
// reads is still in cache from the step before. Each step computes what the one-vertex and one-cell operations compute,
// with the same operations in the same order (four lanes at a time), so the results are the same to the bit.
#include "world/SkiLogicLayer.h"

#include "core/Float4.h"
#include "core/Float8.h"
#include "core/LaneClones.h"
#include "core/ScratchVector.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"
#include "world/AvalancheManager.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <vector>

namespace {

// PackCornerColour of four lights, one per lane (the same operations per channel).
VALMORA_LANES_INLINE TInt4 PackColour4(TFloat4 r, TFloat4 g, TFloat4 b)
{
    const TFloat4 one = TFloat4::Splat(1.0f);
    const TFloat4 scale = TFloat4::Splat(255.0f);
    auto channel = [&](TFloat4 c) VALMORA_LANE_BODY {
        const TFloat4 v = Select(Less(one, c), one, AndNot(Less(c, TFloat4::Zero()), c));
        return TruncateToInt(v * scale);
    };
    const TInt4 packed = Or(channel(r) << 16, channel(g) << 8);
    return Or(Or(packed, channel(b)), TInt4::Splat(static_cast<int32_t>(0xFF000000u)));
}

// CSkiLogicLayer::LightAt of four vertex normals given by axis, one per lane: the ambient colour, plus the sun's
// times the facing where that is above zero. Light stores the lights by channel and their packed colours.
class CSunLight4
{
public:
    VALMORA_LANES_INLINE explicit CSunLight4(const CSkiLogicLayer& layer) : m_Sun(layer.HasSunLight())
    {
        Splat(layer.GetAmbientColour(), m_Ambient);
        Splat(layer.GetSunColour(), m_Colour);
        Splat(layer.GetSunDirection(), m_Direction);
    }

    VALMORA_LANES_INLINE void Light(const TFloat4 n[3], float* lx, float* ly, float* lz, uint32_t* colours) const
    {
        TFloat4 light[3] = {m_Ambient[0], m_Ambient[1], m_Ambient[2]};
        if (m_Sun) {
            const TFloat4 dot = n[0] * m_Direction[0] + n[1] * m_Direction[1] + n[2] * m_Direction[2];
            const TFloat4 facing = Negate(dot);
            const TFloat4 lit = Less(TFloat4::Zero(), facing);
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a)
                light[a] = Select(lit, m_Ambient[a] + m_Colour[a] * facing, m_Ambient[a]);
        }
        light[0].Store(lx);
        light[1].Store(ly);
        light[2].Store(lz);
        PackColour4(light[0], light[1], light[2]).Store(colours);
    }

private:
    static void Splat(const TVector3& v, TFloat4 out[3])
    {
        out[0] = TFloat4::Splat(v.x);
        out[1] = TFloat4::Splat(v.y);
        out[2] = TFloat4::Splat(v.z);
    }

    bool m_Sun;
    TFloat4 m_Ambient[3];
    TFloat4 m_Colour[3];
    TFloat4 m_Direction[3];
};

#if VALMORA_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

// PackColour4 and CSunLight4 in eight lanes (the same operations per lane).
VALMORA_LANES_INLINE TInt8 PackColour8(TFloat8 r, TFloat8 g, TFloat8 b)
{
    const TFloat8 one = TFloat8::Splat(1.0f);
    const TFloat8 scale = TFloat8::Splat(255.0f);
    auto channel = [&](TFloat8 c) VALMORA_LANE_BODY {
        const TFloat8 v = Select(Less(one, c), one, AndNot(Less(c, TFloat8::Zero()), c));
        return TruncateToInt(v * scale);
    };
    const TInt8 packed = Or(channel(r) << 16, channel(g) << 8);
    return Or(Or(packed, channel(b)), TInt8::Splat(static_cast<int32_t>(0xFF000000u)));
}

class CSunLight8
{
public:
    VALMORA_LANES_INLINE CSunLight8(bool sun, const TVector3& ambient, const TVector3& colour,
                                    const TVector3& direction)
        : m_Sun(sun)
    {
        Splat(ambient, m_Ambient);
        Splat(colour, m_Colour);
        Splat(direction, m_Direction);
    }

    VALMORA_LANES_INLINE void Light(const TFloat8 n[3], float* lx, float* ly, float* lz, uint32_t* colours) const
    {
        TFloat8 light[3] = {m_Ambient[0], m_Ambient[1], m_Ambient[2]};
        if (m_Sun) {
            const TFloat8 dot = n[0] * m_Direction[0] + n[1] * m_Direction[1] + n[2] * m_Direction[2];
            const TFloat8 facing = Negate(dot);
            const TFloat8 lit = Less(TFloat8::Zero(), facing);
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a)
                light[a] = Select(lit, m_Ambient[a] + m_Colour[a] * facing, m_Ambient[a]);
        }
        light[0].Store(lx);
        light[1].Store(ly);
        light[2].Store(lz);
        PackColour8(light[0], light[1], light[2]).Store(colours);
    }

private:
    static VALMORA_LANES_INLINE void Splat(const TVector3& v, TFloat8 out[3])
    {
        out[0] = TFloat8::Splat(v.x);
        out[1] = TFloat8::Splat(v.y);
        out[2] = TFloat8::Splat(v.z);
    }

    bool m_Sun;
    TFloat8 m_Ambient[3];
    TFloat8 m_Colour[3];
    TFloat8 m_Direction[3];
};

// The four-lane step of LightGridVertexRow in eight lanes, over a row of eight vertices or more; a remainder as one
// more step that ends at the row's end.
void LightGridVertexRowEight(CTerrainVertex* v, int32_t count, const float* const top[6], const float* const bottom[6],
                             float* lx, float* ly, float* lz, uint32_t* colours, bool sun, const TVector3& ambient,
                             const TVector3& sunColour, const TVector3& sunDirection)
{
    const CSunLight8 sunLight(sun, ambient, sunColour, sunDirection);
    const TFloat8 sixth = TFloat8::Splat(1.0f / 6.0f);
    const float *tux = top[0], *tuy = top[1], *tuz = top[2], *tlx = top[3], *tly = top[4], *tlz = top[5];
    const float *bux = bottom[0], *buy = bottom[1], *buz = bottom[2];
    const float *blx = bottom[3], *bly = bottom[4], *blz = bottom[5];
    for (int32_t step = 0; step < count; step += 8) {
        const int32_t c = std::min(step, count - 8);
        auto mean = [&](const float* tu, const float* tl, const float* bu, const float* bl) VALMORA_LANE_BODY {
            TFloat8 sum = TFloat8::Load(tu + c);
            sum = sum + TFloat8::Load(tu + c + 1);
            sum = sum + TFloat8::Load(tl + c + 1);
            sum = sum + TFloat8::Load(bu + c);
            sum = sum + TFloat8::Load(bl + c);
            sum = sum + TFloat8::Load(bl + c + 1);
            return sum * sixth;
        };
        const TFloat8 n[3] = {mean(tux, tlx, bux, blx), mean(tuy, tly, buy, bly), mean(tuz, tlz, buz, blz)};
        TFloat8 t0 = n[0], t1 = n[1], t2 = n[2], t3 = TFloat8::Zero();
        TransposeHalves(t0, t1, t2, t3);
        const TFloat8 normal8[4] = {t0, t1, t2, t3};
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k) {
            CTerrainVertex& low = v[c + k];
            CTerrainVertex& high = v[c + k + 4];
            normal8[k].Low().Store3(&low.m_Normal.x);
            normal8[k].High().Store3(&high.m_Normal.x);
            low.m_NormalDirty = false;
            high.m_NormalDirty = false;
        }
        sunLight.Light(n, lx + c, ly + c, lz + c, colours + c);
    }
}

// The four-lane step of LightGridCellRow in eight lanes (the shade levels; the corner colours four cells at a time),
// over a row of eight cells or more; a remainder as one more step that ends at the row's end.
void LightGridCellRowEight(CQuadBucket* cells, int32_t count, size_t stride, float nightBrightness,
                           const float* topLights, const float* bottomLights, const uint32_t* topColours,
                           const uint32_t* bottomColours)
{
    const TFloat8 one1 = TFloat8::Splat(1.0f);
    const TFloat8 quarter = TFloat8::Splat(0.25f);
    const TFloat8 night = TFloat8::Splat(nightBrightness);
    const TFloat8 sixteen = TFloat8::Splat(16.0f);
    const TInt4 white = TInt4::Splat(-1);
    for (int32_t step = 0; step < count; step += 8) {
        const int32_t c = std::min(step, count - 8);
        TFloat8 channel[3];
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a) {
            const float* t = topLights + static_cast<size_t>(a) * stride + c;
            const float* b = bottomLights + static_cast<size_t>(a) * stride + c;
            TFloat8 total = TFloat8::Zero() + TFloat8::Load(t);
            total = total + TFloat8::Load(t + 1);
            total = total + TFloat8::Load(b);
            total = total + TFloat8::Load(b + 1);
            total = total * quarter;
            channel[a] = Abs(Min(one1, total));
        }
        const TFloat8 largest = Max(channel[2], Max(channel[1], channel[0]));
        const TFloat8 sum = (channel[0] + channel[1]) + channel[2];
        const TFloat8 brightness = largest + (sum - largest) * quarter;
        TInt8 shade = TruncateToInt((one1 - (brightness - night)) * sixteen);
        shade = AndNot(Greater(TInt8::Zero(), shade), shade);
        shade = Select(Greater(shade, TInt8::Splat(DARKEST_SHADE_LEVEL)), TInt8::Splat(DARKEST_SHADE_LEVEL), shade);
        int32_t shades[8];
        shade.Store(shades);
#pragma GCC unroll 8
        for (int32_t k = 0; k < 8; ++k) {
            CQuadBucket& q = cells[c + k];
            InterleaveLow(TInt4::LoadLow2(topColours + c + k), white).Store(&q.m_Corners[0]);
            InterleaveLow(TInt4::LoadLow2(bottomColours + c + k), white).Store(&q.m_Corners[2]);
            q.m_ShadeLevel = shades[k];
        }
    }
}

#pragma GCC pop_options
#endif

// Runs over count items four at a time; a remainder is done as one more step that ends at the last item (every
// step here writes only what it computes from its own inputs, so an item done twice comes out the same). Fewer than
// four items go one at a time. One call site each, so that both inline.
template <typename Four, typename One>
__attribute__((always_inline)) inline void ForEachFour(int32_t count, Four&& four, One&& one)
{
    if (count >= 4) {
        for (int32_t step = 0; step < count; step += 4)
            four(std::min(step, count - 4));
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        one(i);
}

// Both cache lines a node can lie across (nodes are smaller than two lines; the heap aligns them to 16 bytes).
inline void PrefetchNode(const CQuadBucketNode* node)
{
    static_assert(sizeof(CQuadBucketNode) <= 64 + 16);
    const char* at = reinterpret_cast<const char*>(node);
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
}

// After node's box was merged this generation: merges each ancestor whose children are all merged by now, while
// their boxes are still in cache (the tree's upper levels would otherwise be walked again, from memory, at the end).
// Row by row, a node's last child is the last of them to be merged, so only a last child looks at its siblings; an
// ancestor left out here is merged by the stale-subtree pass. A node is merged once, after all of its children, so
// the boxes are what a bottom-up pass over the tree gives.
void MergeFinishedAncestors(CQuadBucketNode* node, int32_t generation)
{
    for (CQuadBucketNode* up = node->m_Parent; up && up->m_BoxGeneration != generation; node = up, up = up->m_Parent) {
        if (up->m_Children.empty() || up->m_Children.back() != node)
            return;
        for (const CQuadBucketNode* child : up->m_Children)
            if (child->m_BoxGeneration != generation)
                return;
        up->m_BoxGeneration = generation;
        up->MergeChildBoxes();
    }
}

} // namespace

void CSkiLogicLayer::ApplyVertexRowHeights(int32_t row, float* positions)
{
    CTerrainVertex* first = &GetVertex(0, row);
    const size_t stride = LightRowStride();
    float* x = positions;
    float* y = positions + stride;
    float* z = positions + 2 * stride;
    const double* heights = m_Terrain.m_Heights.data() + row;
    const size_t heightStride = static_cast<size_t>(m_Terrain.m_VertexRows);
    // The vertices' lines are asked for ahead: the first touch of each line of the grid is what this step waits
    // on. (Past the row's end they are the next row's, past the array's end the prefetch is dropped unharmed.)
    constexpr int32_t PREFETCH_VERTICES = 64;
    for (int32_t c = 0; c < m_Terrain.m_VertexColumns; ++c) {
        __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(first + c) +
                                                         PREFETCH_VERTICES * sizeof(CTerrainVertex)),
                           1);
        CTerrainVertex& v = first[c];
        // Through locals: the stores to the rows could alias the vertex, which would be read again after each.
        const float height = static_cast<float>(heights[static_cast<size_t>(c) * heightStride] + GRID_ORIGIN);
        const float px = v.m_Position.x, py = v.m_Position.y;
        v.m_Position.z = height;
        v.m_NormalDirty = true;
        x[c] = px;
        y[c] = py;
        z[c] = height;
    }
    CTerrainVertex::ProjectRow(first, m_Terrain.m_VertexColumns, x, y, z, m_Play.m_ViewMatrix, m_Play.m_Projection);
}

bool CSkiLogicLayer::CellsLaidOutAsBuilt() const
{
    if (m_Terrain.m_Columns <= 0 || m_Terrain.m_Rows <= 0 || m_Terrain.m_VertexColumns != m_Terrain.m_Columns + 1 ||
        m_Terrain.m_VertexRows != m_Terrain.m_Rows + 1 ||
        m_Terrain.m_Cells.size() != static_cast<size_t>(m_Terrain.m_Columns) * static_cast<size_t>(m_Terrain.m_Rows) ||
        m_Terrain.m_Vertices.size() !=
            static_cast<size_t>(m_Terrain.m_VertexColumns) * static_cast<size_t>(m_Terrain.m_VertexRows))
        return false;
    // Cells keep their place from BuildTerrain on; the first and last of every row stand for the row.
    for (int32_t r = 0; r < m_Terrain.m_Rows; ++r)
        for (int32_t c : {0, m_Terrain.m_Columns - 1}) {
            const CQuadBucket& cell =
                m_Terrain.m_Cells[static_cast<size_t>(r) * static_cast<size_t>(m_Terrain.m_Columns) + c];
            if (cell.m_Column != c || cell.m_Row != r || cell.m_VertexIndex != r * m_Terrain.m_VertexColumns + c ||
                cell.m_GridColumns != m_Terrain.m_Columns || cell.m_GridRows != m_Terrain.m_Rows)
                return false;
        }
    return true;
}

void CSkiLogicLayer::RefreshCellByCell(int32_t generation)
{
    for (int32_t r = 0; r < m_Terrain.m_VertexRows; ++r)
        for (int32_t c = 0; c < m_Terrain.m_VertexColumns; ++c) {
            CTerrainVertex& v = GetVertex(c, r);
            v.m_Position.z = static_cast<float>(Height(c, r) + GRID_ORIGIN);
            v.m_NormalDirty = true;
            v.Project(m_Play.m_ViewMatrix);
            v.ComputeScreenPosition(m_Play.m_Projection);
        }
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.UpdateGeometry(false);
    if (m_Terrain.m_QuadRoot)
        m_Terrain.m_QuadRoot->RecomputeSubtreeBoxes(generation);
    for (CTerrainVertex& v : m_Terrain.m_Vertices)
        v.ComputeNormal(m_Terrain.m_Cells.data());
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.ComputeLighting();
}

void CSkiLogicLayer::LightGridVertexRow(int32_t row, const float* const top[6], const float* const bottom[6],
                                        float* lights, uint32_t* colours)
{
#if VALMORA_LANES_AVX2
    if (m_Terrain.m_VertexColumns >= 8 && WideLanesEnabled()) {
        const size_t stride = LightRowStride();
        LightGridVertexRowEight(&GetVertex(0, row), m_Terrain.m_VertexColumns, top, bottom, lights, lights + stride,
                                lights + 2 * stride, colours, m_HasSunLight, m_AmbientColour, m_SunColour,
                                m_SunDirection);
        return;
    }
#endif
    RunLanes([=, this]() VALMORA_LANE_BODY {
        CTerrainVertex* v = &GetVertex(0, row);
        const size_t stride = LightRowStride();
        float* lx = lights;
        float* ly = lights + stride;
        float* lz = lights + 2 * stride;
        // Vertex c takes the cells c - 1 and c of both rows: index c and c + 1 of the arrays, which start at column -1.
        auto one = [&](int32_t c) {
            TVector3 upper[4], lower[4];
            const float* const* rows[2] = {top, bottom};
            for (int32_t k = 0; k < 4; ++k) {
                const float* const* n = rows[k / 2];
                const int32_t at = c + (k % 2);
                upper[k] = {n[0][at], n[1][at], n[2][at]};
                lower[k] = {n[3][at], n[4][at], n[5][at]};
            }
            CTerrainVertex& w = v[c];
            w.m_Normal = CTerrainVertex::MeanNormal(upper[0], upper[1], lower[1], upper[2], lower[2], lower[3]);
            w.m_NormalDirty = false;
            const TVector3 light = LightAt(w.m_Normal, w.m_Position);
            colours[c] = CQuadBucket::PackCornerColour(light);
            lx[c] = light.x;
            ly[c] = light.y;
            lz[c] = light.z;
        };
        const CSunLight4 sunLight(*this);
        const TFloat4 sixth = TFloat4::Splat(1.0f / 6.0f);
        // The runs in locals: the vector stores below may alias anything in memory, the locals stay in registers.
        const float *tux = top[0], *tuy = top[1], *tuz = top[2], *tlx = top[3], *tly = top[4], *tlz = top[5];
        const float *bux = bottom[0], *buy = bottom[1], *buz = bottom[2];
        const float *blx = bottom[3], *bly = bottom[4], *blz = bottom[5];
        auto four = [&](int32_t c) VALMORA_LANE_BODY {
            // MeanNormal: the upper and lower of the cell above-left and above, then below-left and below, in order.
            auto mean = [&](const float* tu, const float* tl, const float* bu, const float* bl) VALMORA_LANE_BODY {
                TFloat4 sum = TFloat4::Load(tu + c);
                sum = sum + TFloat4::Load(tu + c + 1);
                sum = sum + TFloat4::Load(tl + c + 1);
                sum = sum + TFloat4::Load(bu + c);
                sum = sum + TFloat4::Load(bl + c);
                sum = sum + TFloat4::Load(bl + c + 1);
                return sum * sixth;
            };
            const TFloat4 n[3] = {mean(tux, tlx, bux, blx), mean(tuy, tly, buy, bly), mean(tuz, tlz, buz, blz)};
            TFloat4 t0 = n[0], t1 = n[1], t2 = n[2], t3 = TFloat4::Zero();
            Transpose(t0, t1, t2, t3);
            const TFloat4 normal4[4] = {t0, t1, t2, t3};
#pragma GCC unroll 4
            for (int32_t k = 0; k < 4; ++k) {
                CTerrainVertex& w = v[c + k];
                normal4[k].Store3(&w.m_Normal.x);
                w.m_NormalDirty = false;
            }
            sunLight.Light(n, lx + c, ly + c, lz + c, colours + c);
        };
        ForEachFour(m_Terrain.m_VertexColumns, four, one);
    });
}

void CSkiLogicLayer::LightGridCellRow(int32_t row, float nightBrightness, bool dark, const float* topLights,
                                      const float* bottomLights, const uint32_t* topColours,
                                      const uint32_t* bottomColours)
{
#if VALMORA_LANES_AVX2
    if (m_Terrain.m_Columns >= 8 && WideLanesEnabled()) {
        CQuadBucket* cells =
            m_Terrain.m_Cells.data() + static_cast<size_t>(row) * static_cast<size_t>(m_Terrain.m_Columns);
        LightGridCellRowEight(cells, m_Terrain.m_Columns, LightRowStride(), nightBrightness, topLights, bottomLights,
                              topColours, bottomColours);
        // Cells with lights of their own light themselves in the dark (their corner normals are final by now).
        if (dark)
            for (int32_t c = 0; c < m_Terrain.m_Columns; ++c)
                if (cells[c].NeedsOwnLighting(true))
                    cells[c].ComputeLighting();
        return;
    }
#endif
    RunLanes([=, this]() VALMORA_LANE_BODY {
        CQuadBucket* cells =
            m_Terrain.m_Cells.data() + static_cast<size_t>(row) * static_cast<size_t>(m_Terrain.m_Columns);
        const size_t stride = LightRowStride();
        auto one = [&](int32_t c) {
            auto light = [&](const float* l, int32_t at) {
                return TVector3(l[at], l[stride + at], l[2 * stride + at]);
            };
            const TVector3 corners[4] = {light(topLights, c), light(topLights, c + 1), light(bottomLights, c),
                                         light(bottomLights, c + 1)};
            cells[c].ApplyCornerLight(corners, nightBrightness);
        };
        // ApplyCornerLight's shade level for four cells at a time: the sum from zero, the quarter, std::min(t, 1) as
        // Min(1, t), fabs, the largest channel as std::max({a, b, c}) keeps it and the truncation.
        const TFloat4 one1 = TFloat4::Splat(1.0f);
        const TFloat4 quarter = TFloat4::Splat(0.25f);
        const TFloat4 night = TFloat4::Splat(nightBrightness);
        const TFloat4 sixteen = TFloat4::Splat(16.0f);
        const TInt4 white = TInt4::Splat(-1);
        auto four = [&](int32_t c) VALMORA_LANE_BODY {
            TFloat4 channel[3];
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a) {
                const float* t = topLights + static_cast<size_t>(a) * stride + c;
                const float* b = bottomLights + static_cast<size_t>(a) * stride + c;
                TFloat4 total = TFloat4::Zero() + TFloat4::Load(t);
                total = total + TFloat4::Load(t + 1);
                total = total + TFloat4::Load(b);
                total = total + TFloat4::Load(b + 1);
                total = total * quarter;
                channel[a] = Abs(Min(one1, total));
            }
            const TFloat4 largest = Max(channel[2], Max(channel[1], channel[0]));
            const TFloat4 sum = (channel[0] + channel[1]) + channel[2];
            const TFloat4 brightness = largest + (sum - largest) * quarter;
            TInt4 shade = TruncateToInt((one1 - (brightness - night)) * sixteen);
            // std::clamp(shade, 0, DARKEST_SHADE_LEVEL).
            shade = AndNot(Greater(TInt4::Zero(), shade), shade);
            shade = Select(Greater(shade, TInt4::Splat(DARKEST_SHADE_LEVEL)), TInt4::Splat(DARKEST_SHADE_LEVEL), shade);
            int32_t shades[4];
            shade.Store(shades);
#pragma GCC unroll 4
            for (int32_t k = 0; k < 4; ++k) {
                CQuadBucket& q = cells[c + k];
                // Corners 0 and 1 from the row above, 2 and 3 from the row below, each with the white specular colour.
                InterleaveLow(TInt4::LoadLow2(topColours + c + k), white).Store(&q.m_Corners[0]);
                InterleaveLow(TInt4::LoadLow2(bottomColours + c + k), white).Store(&q.m_Corners[2]);
                q.m_ShadeLevel = shades[k];
            }
        };
        static_assert(sizeof(TCornerColour) == 8 && sizeof(CQuadBucket::m_Corners) == 32);
        ForEachFour(m_Terrain.m_Columns, four, one);
        // Cells with lights of their own light themselves in the dark (their corner normals are final by now).
        if (dark)
            for (int32_t c = 0; c < m_Terrain.m_Columns; ++c)
                if (cells[c].NeedsOwnLighting(true))
                    cells[c].ComputeLighting();
    });
}

void CSkiLogicLayer::RelightAllCells(bool recomputeNormals)
{
    if (m_Terrain.m_Cells.empty())
        return;
    if (!CellsLaidOutAsBuilt()) {
        if (recomputeNormals)
            for (CTerrainVertex& v : m_Terrain.m_Vertices)
                v.ComputeNormal(m_Terrain.m_Cells.data());
        for (CQuadBucket& cell : m_Terrain.m_Cells)
            cell.ComputeLighting();
        return;
    }
    const float nightBrightness = NightBrightness();
    // Asked once: cells with lights of their own light themselves only in the dark.
    const bool dark = IsDark();
    // Row by row, so that the lights a cell row takes are still in cache; two vertex rows of lights by channel and
    // of packed colours.
    // The rows are borrowed: the sky relights the terrain from the tick at dawn and dusk.
    const size_t stride = LightRowStride();
    TScratchVector<float> lightBuffer;
    std::vector<float>& lights = *lightBuffer;
    lights.assign(6 * stride, 0.0f);
    float* lightRows[2] = {lights.data(), lights.data() + 3 * stride};
    TScratchVector<uint32_t> colourBuffer;
    std::vector<uint32_t>& colours = *colourBuffer;
    colours.assign(2 * stride, 0u);
    uint32_t* colourRows[2] = {colours.data(), colours.data() + stride};
    RelightVertexRow(0, recomputeNormals, lightRows[0], colourRows[0]);
    for (int32_t r = 0; r < m_Terrain.m_Rows; ++r) {
        RelightVertexRow(r + 1, recomputeNormals, lightRows[(r + 1) & 1], colourRows[(r + 1) & 1]);
        LightGridCellRow(r, nightBrightness, dark, lightRows[r & 1], lightRows[(r + 1) & 1], colourRows[r & 1],
                         colourRows[(r + 1) & 1]);
    }
}

void CSkiLogicLayer::RelightVertexRow(int32_t row, bool recomputeNormals, float* lights, uint32_t* colours)
{
    RunLanes([=, this]() VALMORA_LANE_BODY {
        CTerrainVertex* v = &GetVertex(0, row);
        const size_t stride = LightRowStride();
        float* lx = lights;
        float* ly = lights + stride;
        float* lz = lights + 2 * stride;
        for (int32_t i = 0; i < m_Terrain.m_VertexColumns; ++i)
            if (recomputeNormals || v[i].m_NormalDirty)
                v[i].ComputeNormal(m_Terrain.m_Cells.data());
        auto one = [&](int32_t i) {
            const TVector3 light = LightAt(v[i].m_Normal, v[i].m_Position);
            colours[i] = CQuadBucket::PackCornerColour(light);
            lx[i] = light.x;
            ly[i] = light.y;
            lz[i] = light.z;
        };
        const CSunLight4 sunLight(*this);
        auto four = [&](int32_t i) VALMORA_LANE_BODY {
            const CTerrainVertex* w = v + i;
            const TFloat4 n[3] = {TFloat4::Set(w[0].m_Normal.x, w[1].m_Normal.x, w[2].m_Normal.x, w[3].m_Normal.x),
                                  TFloat4::Set(w[0].m_Normal.y, w[1].m_Normal.y, w[2].m_Normal.y, w[3].m_Normal.y),
                                  TFloat4::Set(w[0].m_Normal.z, w[1].m_Normal.z, w[2].m_Normal.z, w[3].m_Normal.z)};
            sunLight.Light(n, lx + i, ly + i, lz + i, colours + i);
        };
        ForEachFour(m_Terrain.m_VertexColumns, four, one);
    });
}

bool CSkiLogicLayer::RefreshWholeGrid()
{
    const int32_t generation = AdvanceBoxGeneration();
    if (!CellsLaidOutAsBuilt()) {
        if (!m_Terrain.m_Cells.empty())
            RefreshCellByCell(generation);
        if (!m_Terrain.m_Vertices.empty())
            SetScreenOrigin();
        return false;
    }
    const CTerrainVertex* vertexArray = m_Terrain.m_Vertices.data();
    CQuadBucket* cells = m_Terrain.m_Cells.data();
    const int32_t columns = m_Terrain.m_Columns;
    // The cells' parents are the lowest internal nodes of the tree (the layer builds the tree over its own cells);
    // without a tree, or with a single cell for a root, the cells have none.
    const bool mergeParents = m_Terrain.m_QuadRoot && !m_Terrain.m_QuadRoot->IsLeaf();
    const float nightBrightness = NightBrightness();
    // Asked once: cells with lights of their own light themselves only in the dark.
    const bool dark = IsDark();
    // Two rows of each: vertex positions and lights by axis, packed colours, cell triangle normals by axis (these
    // from column -1 to column `columns`, the ends repeating the first and last cell as the vertex normals clamp).
    const size_t stride = LightRowStride();
    std::vector<float> positions(6 * stride, 0.0f);
    float* positionRows[2] = {positions.data(), positions.data() + 3 * stride};
    std::vector<float> lights(6 * stride, 0.0f);
    float* lightRows[2] = {lights.data(), lights.data() + 3 * stride};
    std::vector<uint32_t> colours(2 * stride, 0u);
    uint32_t* colourRows[2] = {colours.data(), colours.data() + stride};
    const size_t normalStride = static_cast<size_t>(columns) + 6;
    std::vector<float> normals(12 * normalStride, 0.0f);
    float* normalRows[2][6];
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t a = 0; a < 6; ++a)
            normalRows[k][a] = normals.data() + (static_cast<size_t>(k) * 6 + static_cast<size_t>(a)) * normalStride;
    // A run-out starts at its cell's centre and climbs by at most PRONE_MAX_FALL of a cell a step for at most three
    // steps, so it never leaves its own row or column upwards: it reads only rows that are final by the time its
    // own row is, and a row's prone search follows right behind the row (while the row is still in cache).
    static_assert(3.0f * PRONE_MAX_FALL < 0.5f);
    CAvalancheManager* prone = m_Registries.m_PlacedElements.empty() ? m_AvalancheManager.get() : nullptr;
    if (prone)
        prone->Clear();
    auto vertexRowLight = [&](int32_t v, int32_t topRow, int32_t bottomRow) {
        LightGridVertexRow(v, normalRows[topRow & 1], normalRows[bottomRow & 1], lightRows[v & 1], colourRows[v & 1]);
    };
    ApplyVertexRowHeights(0, positionRows[0]);
    for (int32_t r = 0; r < m_Terrain.m_Rows; ++r) {
        // Cell row r takes its corners from vertex rows r and r + 1.
        ApplyVertexRowHeights(r + 1, positionRows[(r + 1) & 1]);
        const float* top = positionRows[r & 1];
        const float* bottom = positionRows[(r + 1) & 1];
        const float* const axes[3][2] = {
            {top, bottom}, {top + stride, bottom + stride}, {top + 2 * stride, bottom + 2 * stride}};
        float* const* n = normalRows[r & 1];
        float* const out[6] = {n[0] + 1, n[1] + 1, n[2] + 1, n[3] + 1, n[4] + 1, n[5] + 1};
        CQuadBucket* row = cells + static_cast<size_t>(r) * static_cast<size_t>(columns);
        CQuadBucket::UpdateGridRow(row, columns, vertexArray, axes, r == 0 || r == m_Terrain.m_Rows - 1, out);
        // The tree's nodes are scattered over the heap, and each merge below waits on its node, the node's child
        // list and its parent: asked for a row ahead, the nodes first (from the cells, in cache by now), their child
        // lists and parents a row later (from the nodes, arrived by then).
        if (mergeParents && r % 2 == 0 && r + 1 < m_Terrain.m_Rows)
            for (int32_t c = 0; c < columns; c += 2)
                if (const CQuadBucketNode* parent = row[c].m_Parent)
                    PrefetchNode(parent);
        if (mergeParents && (r % 2 == 1 || r == m_Terrain.m_Rows - 1)) {
            const CQuadBucket* pairRow = cells + static_cast<size_t>(r & ~1) * static_cast<size_t>(columns);
            for (int32_t c = 0; c < columns; c += 2)
                if (const CQuadBucketNode* parent = pairRow[c].m_Parent) {
                    __builtin_prefetch(parent->m_Children.data());
                    if (const CQuadBucketNode* up = parent->m_Parent)
                        PrefetchNode(up);
                }
        }
        for (int32_t a = 0; a < 6; ++a) {
            n[a][0] = n[a][1];
            n[a][columns + 1] = n[a][columns];
        }
        if (prone)
            prone->FindProneRows(cells, columns, m_Terrain.m_Rows, vertexArray, r, r + 1);
        // A lowest internal node holds the cells of a pair of rows, from an even row on.
        if (mergeParents && (r % 2 == 1 || r == m_Terrain.m_Rows - 1)) {
            CQuadBucket* pairRow = cells + static_cast<size_t>(r & ~1) * static_cast<size_t>(columns);
            for (int32_t c = 0; c < columns; c += 2) {
                CQuadBucketNode* parent = pairRow[c].m_Parent;
                if (parent && parent->m_BoxGeneration != generation) {
                    parent->m_BoxGeneration = generation;
                    parent->MergeChildBoxes();
                    MergeFinishedAncestors(parent, generation);
                }
            }
        }
        // Vertex row r takes the normals of cell rows r - 1 and r (clamped into the grid), cell row r - 1 the
        // lights of vertex rows r - 1 and r.
        vertexRowLight(r, std::max(r - 1, 0), r);
        if (r > 0)
            LightGridCellRow(r - 1, nightBrightness, dark, lightRows[(r - 1) & 1], lightRows[r & 1],
                             colourRows[(r - 1) & 1], colourRows[r & 1]);
    }
    vertexRowLight(m_Terrain.m_Rows, m_Terrain.m_Rows - 1, m_Terrain.m_Rows - 1);
    LightGridCellRow(m_Terrain.m_Rows - 1, nightBrightness, dark, lightRows[(m_Terrain.m_Rows - 1) & 1],
                     lightRows[m_Terrain.m_Rows & 1], colourRows[(m_Terrain.m_Rows - 1) & 1],
                     colourRows[m_Terrain.m_Rows & 1]);
    if (m_Terrain.m_QuadRoot)
        m_Terrain.m_QuadRoot->RecomputeStaleSubtreeBoxes(generation);
    SetScreenOrigin();
    return prone != nullptr;
}
