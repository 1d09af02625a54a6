// Terrain vertices: adjacency, normals and projection.
#include "terrain/TerrainVertex.h"

#include "core/Float4.h"
#include "core/Float8.h"
#include "core/LaneClones.h"
#include "terrain/QuadBucket.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// Sets neither the adjacent cells nor the normal. FindAdjacentCells has to follow, as it reads the
// column and row stored here, and the dirty flag makes the first GetNormal compute the normal.
void CTerrainVertex::Init(const TVector3& position, int32_t column, int32_t row)
{
    m_Position = position;
    m_Column = static_cast<int16_t>(column);
    m_Row = static_cast<int16_t>(row);
    m_NormalDirty = true;
}

// A vertex touches the cells at columns c-1 and c and rows r-1 and r. Only the first index and two
// steps are stored. With 10 columns, vertex (3, 2) gets first 12, step x 1 and step y 10; the
// corner vertex (0, 0) gets 0 for all three.
void CTerrainVertex::FindAdjacentCells(int32_t rowCount, int32_t columnCount)
{
    auto index = [&](int32_t c, int32_t r) {
        c = std::clamp(c, 0, columnCount - 1);
        r = std::clamp(r, 0, rowCount - 1);
        return r * columnCount + c;
    };
    // The clamping is per coordinate, so the last cell is the first one plus both steps.
    const int32_t first = index(m_Column - 1, m_Row - 1);
    m_FirstAdjacentCell = first;
    // The step is 1 inside the grid and 0 where both columns clamp to the same cell, so it fits a
    // byte. The row step is 0 or a full row of cells.
    m_AdjacentStepX = static_cast<uint8_t>(index(m_Column, m_Row - 1) - first);
    m_AdjacentStepY = static_cast<int16_t>(index(m_Column - 1, m_Row) - first);
}

// Computes only when dirty, from the cells' triangle normals, which must be current by then. The
// reference is to the member itself, so a later recomputation shows through it.
const TVector3& CTerrainVertex::GetNormal(const CQuadBucket* cells)
{
    if (m_NormalDirty)
        ComputeNormal(cells);
    return m_Normal;
}

void CTerrainVertex::ComputeNormal(const CQuadBucket* cells)
{
    // The six triangles that contain the vertex; at the border the clamped cells stand in for missing ones.
    const CQuadBucket* first = cells + m_FirstAdjacentCell;
    // In column and row, a is (c-1, r-1), b is (c, r-1), c is (c-1, r) and d is (c, r). The vertex
    // lies on the diagonal of b and c, which give both their triangles; a and d touch it with one
    // each.
    const CQuadBucket& a = first[0];
    const CQuadBucket& b = first[m_AdjacentStepX];
    const CQuadBucket& c = first[m_AdjacentStepY];
    // The column step is the same in both rows, so it can be reused from c.
    const CQuadBucket& d = (&c)[m_AdjacentStepX];
    m_Normal = MeanNormal(a.m_UpperNormal, b.m_UpperNormal, b.m_LowerNormal, c.m_UpperNormal, c.m_LowerNormal,
                          d.m_LowerNormal);
    m_NormalDirty = false;
}

void CTerrainVertex::UpdateAfterHeightChange(CQuadBucket* cells)
{
    // The order matters: all four cells must have fresh triangle normals before the vertex
    // averages them, and lighting comes last so that it works from the finished geometry and
    // normal. At the border the same cell can come up more than once, which only repeats work.
    for (int32_t k = 0; k < 4; ++k)
        cells[GetAdjacentCell(k)].UpdateGeometry();
    ComputeNormal(cells);
    for (int32_t k = 0; k < 4; ++k)
        cells[GetAdjacentCell(k)].ComputeLighting();
}

namespace {

// Project and ComputeScreenPosition of four vertices, one per lane, from their positions by axis.
class CProjector4
{
public:
    VALMORA_LANES_INLINE CProjector4(const TMatrix4& view, const TVertexProjection& projection)
        : m_Orthographic(projection.orthographic)
    {
        const float* m = view.m;
#pragma GCC unroll 16
        // Every constant is spread over all lanes once here, so a whole row of vertices can reuse
        // them.
        for (int i = 0; i < 16; ++i)
            m_M[i] = TFloat4::Splat(m[i]);
        m_CentreX = TFloat4::Splat(projection.centreX);
        m_CentreY = TFloat4::Splat(projection.centreY);
        m_OrthographicScale = TFloat4::Splat(projection.orthographicScale);
        m_Focal = TFloat4::Splat(projection.focal);
        m_DepthScale = TFloat4::Splat(projection.depthScale);
    }

    // v must point to four vertices in a row in memory; all four are written. The positions come
    // in as arguments and m_Position is left alone, so a vertex can be projected again with the
    // same result.
    VALMORA_LANES_INLINE void Project(CTerrainVertex* v, TFloat4 px, TFloat4 py, TFloat4 pz) const
    {
        // The view point and its inverse depth, then the four screen values, are neighbours: one store each.
        static_assert(offsetof(CTerrainVertex, m_InvDepth) == offsetof(CTerrainVertex, m_ViewPoint) + 12);
        static_assert(offsetof(CTerrainVertex, m_ScreenInvDepth) == offsetof(CTerrainVertex, m_ScreenX) + 12);
        // The pixel pair is written as two integers starting at m_PixelX.
        static_assert(offsetof(CTerrainVertex, m_PixelY) == offsetof(CTerrainVertex, m_PixelX) + 4);
        const TFloat4* m = m_M;
        // The point is a row vector, with the translation in m[12] to m[14]. View x is the depth,
        // while y and z span the screen; the matrix's fourth column is not needed.
        TFloat4 vx = px * m[0] + py * m[4] + pz * m[8] + m[12];
        TFloat4 vy = px * m[1] + py * m[5] + pz * m[9] + m[13];
        TFloat4 vz = px * m[2] + py * m[6] + pz * m[10] + m[14];
        // A depth of exactly 0 is replaced by 0.001, so the inverse is 1000 instead of infinite.
        // The stored view x stays 0, and negative depths pass through unchanged.
        const TFloat4 depth = Select(Equal(vx, TFloat4::Zero()), TFloat4::Splat(0.001f), vx);
        TFloat4 inv = TFloat4::Splat(1.0f) / depth;
        TFloat4 sx, sy;
        if (m_Orthographic) {
            // Without perspective the scale is the same at every depth. Both axes are subtracted,
            // since the screen runs against view y and view z.
            sx = m_CentreX - vy * m_OrthographicScale;
            sy = m_CentreY - vz * m_OrthographicScale;
        } else {
            // With focal 500 and depth 1000 the factor is 0.5, so a view y of 100 moves the point
            // 50 to the left of the centre.
            const TFloat4 k = inv * m_Focal;
            sx = m_CentreX - vy * k;
            sy = m_CentreY - vz * k;
        }
        TFloat4 sd = vx * m_DepthScale;
        // A copy, because the inverse depth goes into both groups of four and each Transpose
        // overwrites its arguments.
        TFloat4 sinv = inv;
        const TFloat4 half = TFloat4::Splat(0.5f);
        TInt4 pixelX, pixelY;
        // If x fails, y is not rounded and pixelY holds nothing usable; neither result is read
        // unless both succeed.
        const bool rounded = Round4(sx - half, pixelX) && Round4(sy - half, pixelY);
        // Kept for the fallback below, as the transpose replaces sx and sy.
        const TFloat4 ax = sx, ay = sy;
        // Turns one value per axis into one per vertex: afterwards vx holds vertex 0's x, y, z and
        // inverse depth, vy those of vertex 1, and so on.
        Transpose(vx, vy, vz, inv);
        Transpose(sx, sy, sd, sinv);
        const TFloat4 view4[4] = {vx, vy, vz, inv};
        const TFloat4 screen4[4] = {sx, sy, sd, sinv};
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k) {
            char* base = reinterpret_cast<char*>(v + k);
            view4[k].Store(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ViewPoint)));
            screen4[k].Store(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ScreenX)));
        }
        if (rounded) {
            // Pixel x and y of each vertex side by side.
            const TInt4 lo = InterleaveLow(pixelX, pixelY);
            // The low half holds x0 y0 x1 y1, the high half x2 y2 x3 y3, so each pair goes to one
            // vertex.
            const TInt4 hi = InterleaveHigh(pixelX, pixelY);
            lo.StoreLow2(&v[0].m_PixelX);
            lo.StoreHigh2(&v[1].m_PixelX);
            hi.StoreLow2(&v[2].m_PixelX);
            hi.StoreHigh2(&v[3].m_PixelX);
        } else {
            float xs[4], ys[4];
            ax.Store(xs);
            ay.Store(ys);
            // One lane out of range sends all four through the scalar rounding.
            for (int32_t k = 0; k < 4; ++k) {
                v[k].m_PixelX = CTerrainVertex::RoundToPixel(xs[k] - 0.5f);
                v[k].m_PixelY = CTerrainVertex::RoundToPixel(ys[k] - 0.5f);
            }
        }
    }

private:
    // RoundToPixel per lane; false when a lane needs the library (far off-screen or not finite).
    static VALMORA_LANES_INLINE bool Round4(TFloat4 f, TInt4& out)
    {
        // The bound is 2^30, which keeps the truncation and the step of one after it inside 32
        // bits. A NaN compares false, so it fails here too.
        if (SignBits(Less(Abs(f), TFloat4::Splat(1073741824.0f))) != 0xF)
            return false;
        // Rounds halves away from zero: 2.5 truncates to 2 with fraction 0.5, and subtracting the
        // -1 mask gives 3; -2.5 truncates to -2, and adding the -1 mask gives -3.
        const TInt4 t = TruncateToInt(f);
        const TFloat4 fraction = f - ToFloat(t);
        const TInt4 up = AsInt(GreaterOrEqual(fraction, TFloat4::Splat(0.5f)));
        const TInt4 down = AsInt(LessOrEqual(fraction, TFloat4::Splat(-0.5f)));
        // The masks are -1 where they hold.
        out = (t - up) + down;
        return true;
    }

    bool m_Orthographic;
    TFloat4 m_M[16];
    TFloat4 m_CentreX, m_CentreY, m_OrthographicScale, m_Focal, m_DepthScale;
};

#if VALMORA_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

// CProjector4 in eight lanes (the same operations per lane): vertex k of a step takes lane k.
class CProjector8
{
public:
    VALMORA_LANES_INLINE CProjector8(const TMatrix4& view, const TVertexProjection& projection)
        : m_Orthographic(projection.orthographic)
    {
        const float* m = view.m;
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            m_M[i] = TFloat8::Splat(m[i]);
        m_CentreX = TFloat8::Splat(projection.centreX);
        m_CentreY = TFloat8::Splat(projection.centreY);
        m_OrthographicScale = TFloat8::Splat(projection.orthographicScale);
        m_Focal = TFloat8::Splat(projection.focal);
        m_DepthScale = TFloat8::Splat(projection.depthScale);
    }

    // Needs eight consecutive vertices. The arithmetic must stay in step with CProjector4, or a
    // vertex would land differently depending on which width handled it.
    VALMORA_LANES_INLINE void Project(CTerrainVertex* v, TFloat8 px, TFloat8 py, TFloat8 pz) const
    {
        const TFloat8* m = m_M;
        TFloat8 vx = px * m[0] + py * m[4] + pz * m[8] + m[12];
        TFloat8 vy = px * m[1] + py * m[5] + pz * m[9] + m[13];
        TFloat8 vz = px * m[2] + py * m[6] + pz * m[10] + m[14];
        const TFloat8 depth = Select(Equal(vx, TFloat8::Zero()), TFloat8::Splat(0.001f), vx);
        TFloat8 inv = TFloat8::Splat(1.0f) / depth;
        TFloat8 sx, sy;
        if (m_Orthographic) {
            sx = m_CentreX - vy * m_OrthographicScale;
            sy = m_CentreY - vz * m_OrthographicScale;
        } else {
            const TFloat8 k = inv * m_Focal;
            sx = m_CentreX - vy * k;
            sy = m_CentreY - vz * k;
        }
        TFloat8 sd = vx * m_DepthScale;
        TFloat8 sinv = inv;
        const TFloat8 half = TFloat8::Splat(0.5f);
        TInt8 pixelX, pixelY;
        // As in four lanes, a single lane out of range puts all eight on the scalar path.
        const bool rounded = Round8(sx - half, pixelX) && Round8(sy - half, pixelY);
        const TFloat8 ax = sx, ay = sy;
        // Vertex k's four values in half k / 4, place k % 4 of the transposed values.
        TransposeHalves(vx, vy, vz, inv);
        TransposeHalves(sx, sy, sd, sinv);
        const TFloat8 view8[4] = {vx, vy, vz, inv};
        const TFloat8 screen8[4] = {sx, sy, sd, sinv};
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k) {
            // Each transposed value carries two vertices, k in its low half and k + 4 in its high
            // half.
            char* low = reinterpret_cast<char*>(v + k);
            char* high = reinterpret_cast<char*>(v + k + 4);
            view8[k].Low().Store(reinterpret_cast<float*>(low + offsetof(CTerrainVertex, m_ViewPoint)));
            view8[k].High().Store(reinterpret_cast<float*>(high + offsetof(CTerrainVertex, m_ViewPoint)));
            screen8[k].Low().Store(reinterpret_cast<float*>(low + offsetof(CTerrainVertex, m_ScreenX)));
            screen8[k].High().Store(reinterpret_cast<float*>(high + offsetof(CTerrainVertex, m_ScreenX)));
        }
        if (rounded) {
            // Interleaving works within each half, so lo holds vertices 0, 1, 4 and 5 and hi holds
            // 2, 3, 6 and 7. That is why the stores below alternate between them.
            const TInt8 lo = InterleaveLowHalves(pixelX, pixelY);
            const TInt8 hi = InterleaveHighHalves(pixelX, pixelY);
            lo.Low().StoreLow2(&v[0].m_PixelX);
            lo.Low().StoreHigh2(&v[1].m_PixelX);
            hi.Low().StoreLow2(&v[2].m_PixelX);
            hi.Low().StoreHigh2(&v[3].m_PixelX);
            lo.High().StoreLow2(&v[4].m_PixelX);
            lo.High().StoreHigh2(&v[5].m_PixelX);
            hi.High().StoreLow2(&v[6].m_PixelX);
            hi.High().StoreHigh2(&v[7].m_PixelX);
        } else {
            float xs[8], ys[8];
            ax.Store(xs);
            ay.Store(ys);
            for (int32_t k = 0; k < 8; ++k) {
                v[k].m_PixelX = CTerrainVertex::RoundToPixel(xs[k] - 0.5f);
                v[k].m_PixelY = CTerrainVertex::RoundToPixel(ys[k] - 0.5f);
            }
        }
    }

private:
    // CProjector4::Round4 in eight lanes.
    static VALMORA_LANES_INLINE bool Round8(TFloat8 f, TInt8& out)
    {
        // Eight lanes give eight sign bits, hence 0xFF.
        if (SignBits(Less(Abs(f), TFloat8::Splat(1073741824.0f))) != 0xFF)
            return false;
        const TInt8 t = TruncateToInt(f);
        const TFloat8 fraction = f - ToFloat(t);
        const TInt8 up = AsInt(GreaterOrEqual(fraction, TFloat8::Splat(0.5f)));
        const TInt8 down = AsInt(LessOrEqual(fraction, TFloat8::Splat(-0.5f)));
        out = (t - up) + down;
        return true;
    }

    bool m_Orthographic;
    TFloat8 m_M[16];
    TFloat8 m_CentreX, m_CentreY, m_OrthographicScale, m_Focal, m_DepthScale;
};

// ProjectRow from positions by axis for a row of eight vertices or more, eight at a time; a remainder as one more
// step that ends at the row's end.
void ProjectRowEight(CTerrainVertex* vertices, int32_t count, const float* x, const float* y, const float* z,
                     const TMatrix4& view, const TVertexProjection& projection)
{
    const CProjector8 projector(view, projection);
    for (int32_t step = 0; step < count; step += 8) {
        // Needs count to be at least 8, or the start would be negative. For 19 vertices the steps
        // start at 0, 8 and 11, so 11 to 15 are simply projected twice.
        const int32_t i = std::min(step, count - 8);
        projector.Project(vertices + i, TFloat8::Load(x + i), TFloat8::Load(y + i), TFloat8::Load(z + i));
    }
}

// The same from the vertices' own positions.
void ProjectRowEight(CTerrainVertex* vertices, int32_t count, const TMatrix4& view, const TVertexProjection& projection)
{
    const CProjector8 projector(view, projection);
    for (int32_t step = 0; step < count; step += 8) {
        CTerrainVertex* v = vertices + std::min(step, count - 8);
        // The positions lie inside the vertex objects, not side by side, so each axis is gathered
        // one vertex at a time.
        auto axis = [v](float TVector3::*a) VALMORA_LANE_BODY {
            return TFloat8::Set(v[0].m_Position.*a, v[1].m_Position.*a, v[2].m_Position.*a, v[3].m_Position.*a,
                                v[4].m_Position.*a, v[5].m_Position.*a, v[6].m_Position.*a, v[7].m_Position.*a);
        };
        projector.Project(v, axis(&TVector3::x), axis(&TVector3::y), axis(&TVector3::z));
    }
}

#pragma GCC pop_options
#endif

} // namespace

void CTerrainVertex::ProjectRow(CTerrainVertex* vertices, int32_t count, const TMatrix4& view,
                                const TVertexProjection& projection)
{
#if VALMORA_LANES_AVX2
    // The eight-lane code can't handle shorter rows, and even when it is built in,
    // WideLanesEnabled decides at run time whether it is used.
    if (count >= 8 && WideLanesEnabled()) {
        ProjectRowEight(vertices, count, view, projection);
        return;
    }
#endif
    RunLanes([=]() VALMORA_LANE_BODY {
        int32_t i = 0;
        const CProjector4 projector(view, projection);
        for (; i + 4 <= count; i += 4) {
            CTerrainVertex* v = vertices + i;
            const TFloat4 px = TFloat4::Set(v[0].m_Position.x, v[1].m_Position.x, v[2].m_Position.x, v[3].m_Position.x);
            const TFloat4 py = TFloat4::Set(v[0].m_Position.y, v[1].m_Position.y, v[2].m_Position.y, v[3].m_Position.y);
            const TFloat4 pz = TFloat4::Set(v[0].m_Position.z, v[1].m_Position.z, v[2].m_Position.z, v[3].m_Position.z);
            projector.Project(v, px, py, pz);
        }
        // Up to three vertices remain: a row of 7 takes one step of four and three single ones.
        // Project comes first, since the screen position is derived from the view point.
        for (; i < count; ++i) {
            vertices[i].Project(view);
            vertices[i].ComputeScreenPosition(projection);
        }
    });
}

// The arrays need at least count values each and must match the vertices' own positions: very
// short rows fall back to Project, which is given no coordinates from them.
void CTerrainVertex::ProjectRow(CTerrainVertex* vertices, int32_t count, const float* x, const float* y, const float* z,
                                const TMatrix4& view, const TVertexProjection& projection)
{
#if VALMORA_LANES_AVX2
    if (count >= 8 && WideLanesEnabled()) {
        ProjectRowEight(vertices, count, x, y, z, view, projection);
        return;
    }
#endif
    RunLanes([=]() VALMORA_LANE_BODY {
        int32_t i = 0;
        const CProjector4 projector(view, projection);
        for (; i + 4 <= count; i += 4)
            projector.Project(vertices + i, TFloat4::Load(x + i), TFloat4::Load(y + i), TFloat4::Load(z + i));
        // The last few again as a whole step that ends at the row's end (projecting a vertex twice gives the same).
        if (i < count && count >= 4) {
            // For 6 vertices the first step covers 0 to 3 and this one 2 to 5.
            i = count - 4;
            projector.Project(vertices + i, TFloat4::Load(x + i), TFloat4::Load(y + i), TFloat4::Load(z + i));
            i = count;
        }
        // Reached with work left only when the row has fewer than four vertices.
        for (; i < count; ++i) {
            vertices[i].Project(view);
            vertices[i].ComputeScreenPosition(projection);
        }
    });
}
