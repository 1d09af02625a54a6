// One grid point of the terrain: its position, lazily averaged normal and its projection for the overhead view.
#pragma once

#include "core/Matrix4.h"
#include "core/Vector3.h"

#include <cmath>
#include <cstdint>

class CQuadBucket;

// What the projection needs of the render context: the screen centre and the scales of both camera kinds.
struct TVertexProjection
{
    bool orthographic = true;
    float centreX = 320.0f;
    float centreY = 240.0f;
    float focal = 1.0f;
    float orthographicScale = 1.0f;
    float depthScale = 1.0f;
};

class CTerrainVertex
{
public:
    void Init(const TVector3& position, int32_t column, int32_t row);
    // Cells (c - 1, r - 1), (c, r - 1), (c - 1, r), (c, r), each coordinate clamped into the cell grid.
    void FindAdjacentCells(int32_t rowCount, int32_t columnCount);
    // Adjacent cell k = 0..3 in FindAdjacentCells' order: the first one, one column on, one row on, both.
    int32_t GetAdjacentCell(int32_t k) const
    {
        return m_FirstAdjacentCell + ((k & 1) != 0 ? m_AdjacentStepX : 0) + ((k & 2) != 0 ? m_AdjacentStepY : 0);
    }
    const TVector3& GetNormal(const CQuadBucket* cells);
    void ComputeNormal(const CQuadBucket* cells);
    // The mean of the six triangle normals around a vertex, in ComputeNormal's order (inline for whole-grid loops).
    static TVector3 MeanNormal(const TVector3& a, const TVector3& b, const TVector3& c, const TVector3& d,
                               const TVector3& e, const TVector3& f)
    {
        TVector3 sum = a;
        sum += b;
        sum += c;
        sum += d;
        sum += e;
        sum += f;
        return sum * (1.0f / 6.0f);
    }
    // The four adjacent cells' geometry, then the normal, then the cells' lighting.
    void UpdateAfterHeightChange(CQuadBucket* cells);

    // Inline, because the projection of the whole grid is a loop over these two.
    void Project(const TMatrix4& view)
    {
        const float* m = view.m;
        const TVector3& p = m_Position;
        m_ViewPoint.x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        m_ViewPoint.y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        m_ViewPoint.z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        const float depth = m_ViewPoint.x == 0.0f ? 0.001f : m_ViewPoint.x;
        m_InvDepth = 1.0f / depth;
    }
    void ComputeScreenPosition(const TVertexProjection& projection)
    {
        if (projection.orthographic) {
            m_ScreenX = projection.centreX - m_ViewPoint.y * projection.orthographicScale;
            m_ScreenY = projection.centreY - m_ViewPoint.z * projection.orthographicScale;
        } else {
            const float k = m_InvDepth * projection.focal;
            m_ScreenX = projection.centreX - m_ViewPoint.y * k;
            m_ScreenY = projection.centreY - m_ViewPoint.z * k;
        }
        m_ScreenDepth = m_ViewPoint.x * projection.depthScale;
        m_ScreenInvDepth = m_InvDepth;
        m_PixelX = RoundToPixel(m_ScreenX - 0.5f);
        m_PixelY = RoundToPixel(m_ScreenY - 0.5f);
    }
    // Project and ComputeScreenPosition of count vertices side by side, four at a time (the same operations per lane).
    static void ProjectRow(CTerrainVertex* vertices, int32_t count, const TMatrix4& view,
                           const TVertexProjection& projection);
    // The same for vertices whose positions the caller also holds by axis (x[i], y[i], z[i] for vertex i).
    static void ProjectRow(CTerrainVertex* vertices, int32_t count, const float* x, const float* y, const float* z,
                           const TMatrix4& view, const TVertexProjection& projection);
    // std::lround (halves away from zero) without the library call for every on-screen value; the rest, far
    // off-screen or not finite, still goes through the library.
    static int32_t RoundToPixel(float f)
    {
        if (!(std::fabs(f) < 1073741824.0f))
            return static_cast<int32_t>(std::lround(f));
        int32_t i = static_cast<int32_t>(f);
        // Exact: f and its truncation are within a factor of two of each other (or the truncation is 0).
        const float fraction = f - static_cast<float>(i);
        if (fraction >= 0.5f)
            ++i;
        else if (fraction <= -0.5f)
            --i;
        return i;
    }

    // What the normal and light passes read comes first; the projection after it. Small, because the whole-grid
    // push streams every vertex through the cache: the adjacent cells are kept as the first one and the steps to
    // the next column and row (0 where the border clamps them).
    TVector3 m_Position;
    TVector3 m_Normal;
    bool m_NormalDirty = true;
    uint8_t m_AdjacentStepX = 0;
    int16_t m_Column = 0;
    int16_t m_Row = 0;
    int16_t m_AdjacentStepY = 0;
    int32_t m_FirstAdjacentCell = 0;
    TVector3 m_ViewPoint;
    float m_InvDepth = 0.0f;
    float m_ScreenX = 0.0f;
    float m_ScreenY = 0.0f;
    float m_ScreenDepth = 0.0f;
    float m_ScreenInvDepth = 0.0f;
    int32_t m_PixelX = 0;
    int32_t m_PixelY = 0;
};
