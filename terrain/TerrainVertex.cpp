// Terrain vertices: adjacency, normals and projection.
#include "terrain/TerrainVertex.h"

#include "terrain/QuadBucket.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void CTerrainVertex::Init(const TVector3& position, int32_t column, int32_t row, int32_t vertexColumns)
{
    m_Position = position;
    m_Column = static_cast<int16_t>(column);
    m_Row = static_cast<int16_t>(row);
    m_Index = row * vertexColumns + column;
    m_NormalDirty = true;
}

void CTerrainVertex::FindAdjacentCells(int32_t rowCount, int32_t columnCount)
{
    auto index = [&](int32_t c, int32_t r) {
        c = std::clamp(c, 0, columnCount - 1);
        r = std::clamp(r, 0, rowCount - 1);
        return r * columnCount + c;
    };
    m_AdjacentCells[0] = index(m_Column - 1, m_Row - 1);
    m_AdjacentCells[1] = index(m_Column, m_Row - 1);
    m_AdjacentCells[2] = index(m_Column - 1, m_Row);
    m_AdjacentCells[3] = index(m_Column, m_Row);
}

const TVector3& CTerrainVertex::GetNormal(const CQuadBucket* cells)
{
    if (m_NormalDirty)
        ComputeNormal(cells);
    return m_Normal;
}

void CTerrainVertex::ComputeNormal(const CQuadBucket* cells)
{
    // The six triangles that contain the vertex; at the border the clamped cells stand in for missing ones.
    const CQuadBucket& a = cells[m_AdjacentCells[0]];
    const CQuadBucket& b = cells[m_AdjacentCells[1]];
    const CQuadBucket& c = cells[m_AdjacentCells[2]];
    const CQuadBucket& d = cells[m_AdjacentCells[3]];
    m_Normal = MeanNormal(a.m_UpperNormal, b.m_UpperNormal, b.m_LowerNormal, c.m_UpperNormal, c.m_LowerNormal,
                          d.m_LowerNormal);
    m_NormalDirty = false;
}

void CTerrainVertex::UpdateAfterHeightChange(CQuadBucket* cells)
{
    for (int32_t cell : m_AdjacentCells)
        cells[cell].UpdateGeometry();
    ComputeNormal(cells);
    for (int32_t cell : m_AdjacentCells)
        cells[cell].ComputeLighting();
}

#if defined(__SSE2__)
namespace {

// Project and ComputeScreenPosition of four vertices, one per lane, from their positions by axis.
class CProjector4
{
public:
    CProjector4(const TMatrix4& view, const TVertexProjection& projection)
        : m_Orthographic(projection.orthographic)
    {
        const float* m = view.m;
        for (int i = 0; i < 16; ++i)
            m_M[i] = _mm_set1_ps(m[i]);
        m_CentreX = _mm_set1_ps(projection.centreX);
        m_CentreY = _mm_set1_ps(projection.centreY);
        m_OrthographicScale = _mm_set1_ps(projection.orthographicScale);
        m_Focal = _mm_set1_ps(projection.focal);
        m_DepthScale = _mm_set1_ps(projection.depthScale);
    }

    void Project(CTerrainVertex* v, __m128 px, __m128 py, __m128 pz) const
    {
        // The view point and its inverse depth, then the four screen values, are neighbours: one store each.
        static_assert(offsetof(CTerrainVertex, m_InvDepth) == offsetof(CTerrainVertex, m_ViewPoint) + 12);
        static_assert(offsetof(CTerrainVertex, m_ScreenInvDepth) == offsetof(CTerrainVertex, m_ScreenX) + 12);
        static_assert(offsetof(CTerrainVertex, m_PixelY) == offsetof(CTerrainVertex, m_PixelX) + 4);
        const __m128* m = m_M;
        __m128 vx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m[0]), _mm_mul_ps(py, m[4])), _mm_mul_ps(pz, m[8])),
                               m[12]);
        __m128 vy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m[1]), _mm_mul_ps(py, m[5])), _mm_mul_ps(pz, m[9])),
                               m[13]);
        __m128 vz = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m[2]), _mm_mul_ps(py, m[6])), _mm_mul_ps(pz, m[10])), m[14]);
        const __m128 atEye = _mm_cmpeq_ps(vx, _mm_setzero_ps());
        const __m128 depth = _mm_or_ps(_mm_and_ps(atEye, _mm_set1_ps(0.001f)), _mm_andnot_ps(atEye, vx));
        __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), depth);
        __m128 sx, sy;
        if (m_Orthographic) {
            sx = _mm_sub_ps(m_CentreX, _mm_mul_ps(vy, m_OrthographicScale));
            sy = _mm_sub_ps(m_CentreY, _mm_mul_ps(vz, m_OrthographicScale));
        } else {
            const __m128 k = _mm_mul_ps(inv, m_Focal);
            sx = _mm_sub_ps(m_CentreX, _mm_mul_ps(vy, k));
            sy = _mm_sub_ps(m_CentreY, _mm_mul_ps(vz, k));
        }
        __m128 sd = _mm_mul_ps(vx, m_DepthScale);
        __m128 sinv = inv;
        const __m128 half = _mm_set1_ps(0.5f);
        __m128i pixelX, pixelY;
        const bool rounded = Round4(_mm_sub_ps(sx, half), pixelX) && Round4(_mm_sub_ps(sy, half), pixelY);
        __m128 ax = sx, ay = sy;
        _MM_TRANSPOSE4_PS(vx, vy, vz, inv);
        _MM_TRANSPOSE4_PS(sx, sy, sd, sinv);
        const __m128 view4[4] = {vx, vy, vz, inv};
        const __m128 screen4[4] = {sx, sy, sd, sinv};
        for (int32_t k = 0; k < 4; ++k) {
            char* base = reinterpret_cast<char*>(v + k);
            _mm_storeu_ps(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ViewPoint)), view4[k]);
            _mm_storeu_ps(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ScreenX)), screen4[k]);
        }
        if (rounded) {
            // Pixel x and y of each vertex side by side.
            const __m128i lo = _mm_unpacklo_epi32(pixelX, pixelY);
            const __m128i hi = _mm_unpackhi_epi32(pixelX, pixelY);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[0].m_PixelX), lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[1].m_PixelX), _mm_srli_si128(lo, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[2].m_PixelX), hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[3].m_PixelX), _mm_srli_si128(hi, 8));
        } else {
            alignas(16) float xs[4], ys[4];
            _mm_store_ps(xs, ax);
            _mm_store_ps(ys, ay);
            for (int32_t k = 0; k < 4; ++k) {
                v[k].m_PixelX = CTerrainVertex::RoundToPixel(xs[k] - 0.5f);
                v[k].m_PixelY = CTerrainVertex::RoundToPixel(ys[k] - 0.5f);
            }
        }
    }

private:
    // RoundToPixel per lane; false when a lane needs the library (far off-screen or not finite).
    static bool Round4(__m128 f, __m128i& out)
    {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(f, absMask), _mm_set1_ps(1073741824.0f))) != 0xF)
            return false;
        const __m128i t = _mm_cvttps_epi32(f);
        const __m128 fraction = _mm_sub_ps(f, _mm_cvtepi32_ps(t));
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f)));
        // The masks are -1 where they hold.
        out = _mm_add_epi32(_mm_sub_epi32(t, up), down);
        return true;
    }

    bool m_Orthographic;
    __m128 m_M[16];
    __m128 m_CentreX, m_CentreY, m_OrthographicScale, m_Focal, m_DepthScale;
};

} // namespace
#endif

void CTerrainVertex::ProjectRow(CTerrainVertex* vertices, int32_t count, const TMatrix4& view,
                                const TVertexProjection& projection)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const CProjector4 projector(view, projection);
    for (; i + 4 <= count; i += 4) {
        CTerrainVertex* v = vertices + i;
        const __m128 px = _mm_setr_ps(v[0].m_Position.x, v[1].m_Position.x, v[2].m_Position.x, v[3].m_Position.x);
        const __m128 py = _mm_setr_ps(v[0].m_Position.y, v[1].m_Position.y, v[2].m_Position.y, v[3].m_Position.y);
        const __m128 pz = _mm_setr_ps(v[0].m_Position.z, v[1].m_Position.z, v[2].m_Position.z, v[3].m_Position.z);
        projector.Project(v, px, py, pz);
    }
#endif
    for (; i < count; ++i) {
        vertices[i].Project(view);
        vertices[i].ComputeScreenPosition(projection);
    }
}

void CTerrainVertex::ProjectRow(CTerrainVertex* vertices, int32_t count, const float* x, const float* y,
                                const float* z, const TMatrix4& view, const TVertexProjection& projection)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const CProjector4 projector(view, projection);
    for (; i + 4 <= count; i += 4)
        projector.Project(vertices + i, _mm_loadu_ps(x + i), _mm_loadu_ps(y + i), _mm_loadu_ps(z + i));
    // The last few again as a whole step that ends at the row's end (projecting a vertex twice gives the same).
    if (i < count && count >= 4) {
        i = count - 4;
        projector.Project(vertices + i, _mm_loadu_ps(x + i), _mm_loadu_ps(y + i), _mm_loadu_ps(z + i));
        i = count;
    }
#endif
    for (; i < count; ++i) {
        vertices[i].Project(view);
        vertices[i].ComputeScreenPosition(projection);
    }
}
