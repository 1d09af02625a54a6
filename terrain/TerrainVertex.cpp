// Terrain vertices: adjacency, normals and projection.
#include "terrain/TerrainVertex.h"

#include "terrain/QuadBucket.h"

#include <algorithm>
#include <cmath>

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
    TVector3 sum = a.m_UpperNormal;
    sum += b.m_UpperNormal;
    sum += b.m_LowerNormal;
    sum += c.m_UpperNormal;
    sum += c.m_LowerNormal;
    sum += d.m_LowerNormal;
    m_Normal = sum * (1.0f / 6.0f);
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

void CTerrainVertex::Project(const TMatrix4& view)
{
    const float* m = view.m;
    const TVector3& p = m_Position;
    m_ViewPoint.x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    m_ViewPoint.y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    m_ViewPoint.z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const float depth = m_ViewPoint.x == 0.0f ? 0.001f : m_ViewPoint.x;
    m_InvDepth = 1.0f / depth;
}

void CTerrainVertex::ComputeScreenPosition(const TVertexProjection& projection)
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
    m_PixelX = static_cast<int32_t>(std::lround(m_ScreenX - 0.5f));
    m_PixelY = static_cast<int32_t>(std::lround(m_ScreenY - 0.5f));
}
