// Half-edge construction with twins found through the unordered vertex pair.
#include "scene/HalfEdgeMesh.h"

#include "core/DebugPrintf.h"

#include <unordered_map>

// Rebuilds the whole mesh from an indexed triangle list, giving each kept triangle one face and
// three consecutive half-edges. Twins are paired in the same pass through a map keyed by the
// edge's two vertices. The links are raw pointers into the mesh's own vectors, so resizing those
// vectors afterwards would break them.
CHalfEdgeMesh* CHalfEdgeMesh::Build(const TVector3* positions, uint32_t vertexCount, const uint32_t* triangles,
                                    uint32_t triangleCount)
{
    m_VertexCount = vertexCount;
    m_Vertices.assign(vertexCount, THalfEdgeVertex());
    for (uint32_t i = 0; i < vertexCount; ++i)
        m_Vertices[i].m_Position = positions[i];
    // Maps each new face index to its source triangle, since faces are numbered without gaps.
    std::vector<uint32_t> kept;
    for (uint32_t t = 0; t < triangleCount; ++t)
        if (triangles[t * 3] < vertexCount && triangles[t * 3 + 1] < vertexCount && triangles[t * 3 + 2] < vertexCount)
            kept.push_back(t);
    m_TriangleCount = uint32_t(kept.size());
    m_HalfEdgeCount = m_TriangleCount * 3;
    m_Faces.assign(m_TriangleCount, THalfEdgeFace());
    m_HalfEdges.assign(m_HalfEdgeCount, THalfEdge());
    std::unordered_map<uint64_t, THalfEdge*> open;
    for (uint32_t i = 0; i < m_TriangleCount; ++i) {
        const uint32_t* tri = triangles + size_t(kept[i]) * 3;
        m_Faces[i].m_First = &m_HalfEdges[i * 3];
        for (uint32_t k = 0; k < 3; ++k) {
            THalfEdge& h = m_HalfEdges[i * 3 + k];
            const uint32_t a = tri[k], b = tri[(k + 1) % 3];
            h.m_Origin = &m_Vertices[a];
            h.m_Destination = &m_Vertices[b];
            h.m_Face = &m_Faces[i];
            h.m_Next = &m_HalfEdges[i * 3 + (k + 1) % 3];
            h.m_Previous = &m_HalfEdges[i * 3 + (k + 2) % 3];
            // Smaller index plus vertexCount times the larger gives both directions one key: with
            // 10 vertices, 3-7 and 7-3 both give 73. Indices below vertexCount keep keys unique.
            const uint64_t key =
                a < b ? uint64_t(a) + uint64_t(vertexCount) * b : uint64_t(b) + uint64_t(vertexCount) * a;
            auto it = open.find(key);
            if (it == open.end()) {
                open.emplace(key, &h);
                continue;
            }
            // The first half-edge stays in the map, so a third one on the same edge is reported
            // here and then becomes the first one's twin.
            if (it->second->m_Twin != nullptr || h.m_Twin != nullptr)
                DebugPrintf("Malformed Mesh around face number %d!\n", int(i));
            it->second->m_Twin = &h;
            h.m_Twin = it->second;
        }
    }
    return this;
}
