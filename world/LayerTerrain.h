// The terrain record of the resort model: the grid a level load replaces or restores as a whole (CLayerBackup).
#pragma once

#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"

#include <cstdint>
#include <vector>

// The height grid H[column][row], the vertex and cell arrays, the quad tree over the cells, the grid's sizes and the
// selection (indices into these cells).
struct TLayerTerrain
{
    std::vector<double> m_Heights;
    std::vector<CTerrainVertex> m_Vertices;
    std::vector<CQuadBucket> m_Cells;
    CQuadBucketNode* m_QuadRoot = nullptr;
    int32_t m_VertexColumns = 0, m_VertexRows = 0, m_Columns = 0, m_Rows = 0;
    std::vector<int32_t> m_SelQuads;
};
