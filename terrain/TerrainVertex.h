// One grid point of the terrain: its position, lazily averaged normal and its projection for the overhead view.
#pragma once

#include "core/Matrix4.h"
#include "core/Vector3.h"

#include <cstdint>

class CQuadBucket;

// What the projection needs of the render context: the screen centre and the scales of both camera kinds.
struct TVertexProjection {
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
    void Init(const TVector3& position, int32_t column, int32_t row, int32_t vertexColumns);
    // Cells (c - 1, r - 1), (c, r - 1), (c - 1, r), (c, r), each coordinate clamped into the cell grid.
    void FindAdjacentCells(int32_t rowCount, int32_t columnCount);
    const TVector3& GetNormal(const CQuadBucket* cells);
    void ComputeNormal(const CQuadBucket* cells);
    // The four adjacent cells' geometry, then the normal, then the cells' lighting.
    void UpdateAfterHeightChange(CQuadBucket* cells);

    void Project(const TMatrix4& view);
    void ComputeScreenPosition(const TVertexProjection& projection);

    TVector3 m_Position;
    TVector3 m_Normal;
    TVector3 m_ViewPoint;
    float m_InvDepth = 0.0f;
    float m_ScreenX = 0.0f;
    float m_ScreenY = 0.0f;
    float m_ScreenDepth = 0.0f;
    float m_ScreenInvDepth = 0.0f;
    int32_t m_PixelX = 0;
    int32_t m_PixelY = 0;
    bool m_NormalDirty = true;
    int16_t m_Column = 0;
    int16_t m_Row = 0;
    int32_t m_Index = 0;
    int32_t m_AdjacentCells[4] = {};
};
