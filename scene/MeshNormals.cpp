// Mesh normals: face normals, vertex normals and the crease-limited smooth normal groups.
#include "core/MathUtil.h"
#include "scene/Mesh.h"
#include "scene/NormalTable.h"

#include <vector>

namespace {

TVector3 FaceNormal(const TVector3& p0, const TVector3& p1, const TVector3& p2)
{
    // The later corner's edge comes first in the product, so corners (0,0,0), (1,0,0), (0,1,0)
    // give (0,0,-1). The renderer's culling and ungrouped lighting use the same operand order;
    // swapping it here alone would reverse which faces are culled.
    TVector3 n = Cross(p2 - p0, p1 - p0);
    n.Normalize();
    return n;
}

} // namespace

void CMesh::RebuildFaceNormals()
{
    // Normals lie frame after frame: with 10 faces, face 3 of frame 2 is entry 23. Widening to
    // size_t first keeps the product from wrapping at 32 bits.
    m_AllFaceNormals.assign(size_t(m_FaceCount) * m_FrameCount, TVector3());
    for (uint32_t frame = 0; frame < m_FrameCount; ++frame) {
        const TVector3* p = m_AllPositions.data() + size_t(frame) * m_VertexCount;
        for (uint32_t f = 0; f < m_FaceCount; ++f) {
            const auto& t = m_Faces[f];
            m_AllFaceNormals[size_t(frame) * m_FaceCount + f] = FaceNormal(p[t.v[0]], p[t.v[1]], p[t.v[2]]);
        }
    }
    // The builders below read this flag to decide whether to reuse the stored normals or make and
    // drop their own.
    m_HasFaceNormals = true;
}

float CMesh::CornerAngle(uint32_t face, int k, uint32_t frame) const
{
    const TVector3* p = m_AllPositions.data() + size_t(frame) * m_VertexCount;
    const auto& t = m_Faces[face];
    const TVector3& a = p[t.v[k]];
    // The modulo wraps to the other two corners: for k = 2 they are 0 and 1.
    return AngleBetween(p[t.v[(k + 1) % 3]] - a, p[t.v[(k + 2) % 3]] - a);
}

// Sums the face normals around each vertex, weighted by the face's angle there, so a flat side cut
// into two 45-degree corners counts the same as one 90-degree corner.
void CMesh::BuildVertexNormals()
{
    if (m_FaceCount == 0)
        return;
    // Normals that already exist are used as they stand and kept, so after positions change they
    // must be rebuilt before this call.
    const bool temporary = !m_HasFaceNormals;
    if (temporary)
        RebuildFaceNormals();
    m_AllVertexNormals.assign(size_t(m_VertexCount) * m_FrameCount, 0);
    std::vector<TVector3> sums(m_VertexCount);
    for (uint32_t frame = 0; frame < m_FrameCount; ++frame) {
        // The sums are shared by all frames and must start from zero in each.
        std::fill(sums.begin(), sums.end(), TVector3());
        const TVector3* normals = m_AllFaceNormals.data() + size_t(frame) * m_FaceCount;
        for (uint32_t f = 0; f < m_FaceCount; ++f)
            for (int k = 0; k < 3; ++k)
                sums[m_Faces[f].v[k]] += normals[f] * CornerAngle(f, k, frame);
        for (uint32_t v = 0; v < m_VertexCount; ++v) {
            sums[v].Normalize();
            m_AllVertexNormals[size_t(frame) * m_VertexCount + v] = NearestNormalIndex(sums[v]);
        }
    }
    if (temporary) {
        m_AllFaceNormals.clear();
        m_HasFaceNormals = false;
    }
    m_Flags |= MESH_FLAG_VERTEX_NORMALS;
}

const TVector3& CMesh::GetVertexNormal(uint32_t vertex) const
{
    const uint16_t* n = GetVertexNormals();
    // Missing normals or a vertex out of range fall back to table entry 0, so the reference always
    // names an entry.
    return NormalTableEntry(n != nullptr && vertex < m_VertexCount ? n[vertex] : 0);
}

void CMesh::BuildSmoothNormals(float crease)
{
    m_Flags |= MESH_FLAG_GROUP_NORMALS;
    if (!BuildEdgeAdjacency())
        return;
    const bool temporary = !m_HasFaceNormals;
    if (temporary)
        RebuildFaceNormals();
    SetFrame(0);
    // Frame 0's normals come first in the array, so they alone decide the grouping that every
    // frame then shares.
    const TVector3* normals = m_AllFaceNormals.data();
    m_NormalGroups.clear();
    // Corners and edge records share the number face * 3 + corner: face 4, corner 2 is 14. A value
    // of -1 marks a corner not yet claimed.
    std::vector<int32_t> cornerGroup(size_t(m_FaceCount) * 3, -1);
    m_CornerList.clear();
    m_CornerList.reserve(size_t(m_FaceCount) * 3);
    // An angle equal to the crease already splits the faces.
    auto creased = [&](int32_t faceA, int32_t faceB) { return AngleBetween(normals[faceA], normals[faceB]) >= crease; };
    for (uint32_t f = 0; f < m_FaceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int32_t e0 = int32_t(f * 3 + uint32_t(k));
            if (cornerGroup[size_t(e0)] >= 0)
                continue;
            const int32_t g = int32_t(m_NormalGroups.size());
            TNormalGroup group;
            group.m_Vertex = m_Faces[f].v[k];
            group.m_First = uint32_t(m_CornerList.size());
            auto claim = [&](int32_t record) {
                // The backward walk starts at e0 again, and this test keeps that corner from being
                // listed twice.
                if (cornerGroup[size_t(record)] < 0) {
                    cornerGroup[size_t(record)] = g;
                    m_CornerList.push_back(uint32_t(record));
                }
            };
            // Forward around the vertex, then (unless the fan closed) backward from the start.
            int32_t e = e0;
            bool closed = false;
            for (;;) {
                claim(e);
                const TEdgeRecord& rec = m_Edges[size_t(e)];
                if (rec.m_Neighbour < 0 || creased(rec.m_Face, m_Edges[size_t(rec.m_Neighbour)].m_Face))
                    break;
                // The neighbour's record runs along the shared edge towards the vertex, so its
                // next record is the one that leaves the vertex in the adjoining face.
                e = m_Edges[size_t(rec.m_Neighbour)].m_Next;
                if (e == e0) {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                e = e0;
                for (;;) {
                    claim(e);
                    const TEdgeRecord& entering = m_Edges[size_t(m_Edges[size_t(e)].m_Previous)];
                    if (entering.m_Neighbour < 0 ||
                        creased(m_Edges[size_t(e)].m_Face, m_Edges[size_t(entering.m_Neighbour)].m_Face))
                        break;
                    e = entering.m_Neighbour;
                    if (e == e0)
                        break;
                }
            }
            // Taken after both walks, so the group's corners are the contiguous range from m_First
            // up to, but not including, m_End.
            group.m_End = uint32_t(m_CornerList.size());
            m_NormalGroups.push_back(group);
        }
    }
    m_NormalGroupCount = uint32_t(m_NormalGroups.size());
    for (uint32_t f = 0; f < m_FaceCount; ++f)
        for (int k = 0; k < 3; ++k)
            m_FaceRecords[f].m_Corners[k].m_NormalGroup = cornerGroup[f * 3 + uint32_t(k)];
    // Must run before the temporary face normals are dropped: it finds the flag set and reuses
    // them instead of computing them again.
    QuantizeGroupNormals();
    if (temporary) {
        m_AllFaceNormals.clear();
        m_HasFaceNormals = false;
    }
}

// Gives each group one normal per frame, the angle-weighted sum over its corners, stored as a
// normal table index. The groups and corner list must already be built.
void CMesh::QuantizeGroupNormals()
{
    if (m_FaceCount == 0 || m_NormalGroupCount == 0)
        return;
    const bool temporary = !m_HasFaceNormals;
    if (temporary)
        RebuildFaceNormals();
    m_AllGroupNormals.assign(size_t(m_NormalGroupCount) * m_FrameCount, 0);
    for (uint32_t frame = 0; frame < m_FrameCount; ++frame) {
        const TVector3* normals = m_AllFaceNormals.data() + size_t(frame) * m_FaceCount;
        for (uint32_t g = 0; g < m_NormalGroupCount; ++g) {
            TVector3 sum;
            const TNormalGroup& group = m_NormalGroups[g];
            for (uint32_t i = group.m_First; i < group.m_End; ++i) {
                const uint32_t corner = m_CornerList[i];
                // Undoes the corner numbering: 14 / 3 is face 4 and 14 % 3 is corner 2.
                sum += normals[corner / 3] * CornerAngle(corner / 3, int(corner % 3), frame);
            }
            sum.Normalize();
            m_AllGroupNormals[size_t(frame) * m_NormalGroupCount + g] = NearestNormalIndex(sum);
        }
    }
    if (temporary) {
        m_AllFaceNormals.clear();
        m_HasFaceNormals = false;
    }
}
