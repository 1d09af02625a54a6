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
