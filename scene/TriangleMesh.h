// The triangle record every mesh starts with: counts, vertex indices, adjacency and the bounds of its positions.
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

// One triangle's vertex indices, three uint16 on disk.
struct TMeshTriangle
{
    uint16_t v[3] = {0, 0, 0};
};

// One record per face corner (index face x 3 + corner): the edge that leaves the corner.
struct TEdgeRecord
{
    int32_t m_From = -1;
    int32_t m_To = -1;
    int32_t m_Face = -1;
    int32_t m_Next = -1;
    int32_t m_Previous = -1;
    // The same edge in the adjacent face, -1 at a border.
    int32_t m_Neighbour = -1;
    // Exactly one record of each edge keeps 1.
    uint8_t m_FirstOfPair = 1;
};

class CTriangleMesh
{
public:
    int32_t m_Version = 52;
    uint32_t m_FaceCount = 0;
    uint32_t m_VertexCount = 0;
    std::vector<TMeshTriangle> m_Faces;
    // Built on demand (BuildEdgeAdjacency), else empty.
    std::vector<TEdgeRecord> m_Edges;
    std::vector<int32_t> m_VertexEdge;
    TVector3 m_Centre;
    TBox m_Bounds;
    float m_Radius = 0.0f;
    float m_CentreRadius = 0.0f;
};
