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

void CTerrainVertex::ProjectRow(CTerrainVertex* vertices, int32_t count, const TMatrix4& view,
                                const TVertexProjection& projection)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // The view point and its inverse depth, then the four screen values, are neighbours: one store each per vertex.
    static_assert(offsetof(CTerrainVertex, m_InvDepth) == offsetof(CTerrainVertex, m_ViewPoint) + 12);
    static_assert(offsetof(CTerrainVertex, m_ScreenInvDepth) == offsetof(CTerrainVertex, m_ScreenX) + 12);
    static_assert(offsetof(CTerrainVertex, m_PixelY) == offsetof(CTerrainVertex, m_PixelX) + 4);
    const float* m = view.m;
    const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
    const __m128 m4 = _mm_set1_ps(m[4]), m5 = _mm_set1_ps(m[5]), m6 = _mm_set1_ps(m[6]);
    const __m128 m8 = _mm_set1_ps(m[8]), m9 = _mm_set1_ps(m[9]), m10 = _mm_set1_ps(m[10]);
    const __m128 m12 = _mm_set1_ps(m[12]), m13 = _mm_set1_ps(m[13]), m14 = _mm_set1_ps(m[14]);
    const __m128 zero = _mm_setzero_ps();
    const __m128 nearDepth = _mm_set1_ps(0.001f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 centreX = _mm_set1_ps(projection.centreX);
    const __m128 centreY = _mm_set1_ps(projection.centreY);
    const __m128 orthographicScale = _mm_set1_ps(projection.orthographicScale);
    const __m128 focal = _mm_set1_ps(projection.focal);
    const __m128 depthScale = _mm_set1_ps(projection.depthScale);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 minusHalf = _mm_set1_ps(-0.5f);
    const __m128 roundLimit = _mm_set1_ps(1073741824.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // RoundToPixel per lane; false when a lane needs the library (far off-screen or not finite).
    auto round4 = [&](__m128 f, __m128i& out) {
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(f, absMask), roundLimit)) != 0xF)
            return false;
        const __m128i t = _mm_cvttps_epi32(f);
        const __m128 fraction = _mm_sub_ps(f, _mm_cvtepi32_ps(t));
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, half));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, minusHalf));
        // The masks are -1 where they hold.
        out = _mm_add_epi32(_mm_sub_epi32(t, up), down);
        return true;
    };
    for (; i + 4 <= count; i += 4) {
        CTerrainVertex* v = vertices + i;
        const __m128 px = _mm_setr_ps(v[0].m_Position.x, v[1].m_Position.x, v[2].m_Position.x, v[3].m_Position.x);
        const __m128 py = _mm_setr_ps(v[0].m_Position.y, v[1].m_Position.y, v[2].m_Position.y, v[3].m_Position.y);
        const __m128 pz = _mm_setr_ps(v[0].m_Position.z, v[1].m_Position.z, v[2].m_Position.z, v[3].m_Position.z);
        __m128 vx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m0), _mm_mul_ps(py, m4)), _mm_mul_ps(pz, m8)), m12);
        __m128 vy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m1), _mm_mul_ps(py, m5)), _mm_mul_ps(pz, m9)), m13);
        __m128 vz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m2), _mm_mul_ps(py, m6)), _mm_mul_ps(pz, m10)), m14);
        const __m128 atEye = _mm_cmpeq_ps(vx, zero);
        const __m128 depth = _mm_or_ps(_mm_and_ps(atEye, nearDepth), _mm_andnot_ps(atEye, vx));
        __m128 inv = _mm_div_ps(one, depth);
        __m128 sx, sy;
        if (projection.orthographic) {
            sx = _mm_sub_ps(centreX, _mm_mul_ps(vy, orthographicScale));
            sy = _mm_sub_ps(centreY, _mm_mul_ps(vz, orthographicScale));
        } else {
            const __m128 k = _mm_mul_ps(inv, focal);
            sx = _mm_sub_ps(centreX, _mm_mul_ps(vy, k));
            sy = _mm_sub_ps(centreY, _mm_mul_ps(vz, k));
        }
        __m128 sd = _mm_mul_ps(vx, depthScale);
        __m128 sinv = inv;
        __m128i pixelX, pixelY;
        const bool rounded = round4(_mm_sub_ps(sx, half), pixelX) && round4(_mm_sub_ps(sy, half), pixelY);
        _MM_TRANSPOSE4_PS(vx, vy, vz, inv);
        _MM_TRANSPOSE4_PS(sx, sy, sd, sinv);
        const __m128 view4[4] = {vx, vy, vz, inv};
        const __m128 screen4[4] = {sx, sy, sd, sinv};
        alignas(16) int32_t pxs[4], pys[4];
        if (rounded) {
            _mm_store_si128(reinterpret_cast<__m128i*>(pxs), pixelX);
            _mm_store_si128(reinterpret_cast<__m128i*>(pys), pixelY);
        }
        for (int32_t k = 0; k < 4; ++k) {
            char* base = reinterpret_cast<char*>(v + k);
            _mm_storeu_ps(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ViewPoint)), view4[k]);
            _mm_storeu_ps(reinterpret_cast<float*>(base + offsetof(CTerrainVertex, m_ScreenX)), screen4[k]);
            if (rounded) {
                v[k].m_PixelX = pxs[k];
                v[k].m_PixelY = pys[k];
            } else {
                v[k].m_PixelX = RoundToPixel(v[k].m_ScreenX - 0.5f);
                v[k].m_PixelY = RoundToPixel(v[k].m_ScreenY - 0.5f);
            }
        }
    }
#endif
    for (; i < count; ++i) {
        vertices[i].Project(view);
        vertices[i].ComputeScreenPosition(projection);
    }
}
