// A pointer-linked half-edge structure over a triangle list, built on demand for occlusion queries.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <vector>

struct THalfEdge;

struct THalfEdgeVertex
{
    TVector3 m_Position;
    uint32_t m_Unset[2] = {0, 0};
};

struct THalfEdgeFace
{
    THalfEdge* m_First = nullptr;
    uint32_t m_Unset = 0;
};

struct THalfEdge
{
    THalfEdgeVertex* m_Origin = nullptr;
    THalfEdgeVertex* m_Destination = nullptr;
    THalfEdgeFace* m_Face = nullptr;
    THalfEdge* m_Next = nullptr;
    THalfEdge* m_Previous = nullptr;
    // Null at a border.
    THalfEdge* m_Twin = nullptr;
    uint32_t m_Unset = 0;
};

class CHalfEdgeMesh
{
public:
    uint32_t m_VertexCount = 0;
    uint32_t m_HalfEdgeCount = 0;
    uint32_t m_TriangleCount = 0;
    std::vector<THalfEdgeVertex> m_Vertices;
    std::vector<THalfEdgeFace> m_Faces;
    std::vector<THalfEdge> m_HalfEdges;

    // Triangles with a vertex index at or past vertexCount are left out.
    CHalfEdgeMesh* Build(const TVector3* positions, uint32_t vertexCount, const uint32_t* triangles,
                         uint32_t triangleCount);
};
