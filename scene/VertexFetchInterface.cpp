// Vertex fetch for rigid and skinned instances.
#include "scene/VertexFetchInterface.h"

#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/NormalTable.h"
#include "scene/Skeleton.h"

// Supplies positions and normals to the drawing code in two ways. The rigid version copies what
// the mesh holds; the blended one hands the mesh's arrays and the instance's bone nodes to the
// skeleton on every call, so it needs a mesh with a skeleton.
void CRigidVertexFetchInterface::GetPosition(uint32_t vertex, TVector3& out) const
{
    out = m_Instance->m_Mesh->GetPositions()[vertex];
}

void CRigidVertexFetchInterface::GetGroupNormal(uint32_t group, TVector3& out) const
{
    const uint16_t* n = m_Instance->m_Mesh->GetGroupNormals();
    // A mesh without group normals gets table entry 0 for each group.
    out = NormalTableEntry(n != nullptr ? n[group] : 0);
}

void CRigidVertexFetchInterface::GetVertexNormal(uint32_t vertex, TVector3& out) const
{
    out = m_Instance->m_Mesh->GetVertexNormal(vertex);
}

void CBlendedVertexFetchInterface::GetPosition(uint32_t vertex, TVector3& out) const
{
    const CMesh* mesh = m_Instance->m_Mesh;
    mesh->m_Skeleton->BlendPosition(vertex, m_Instance->GetSkeletonNodes(), mesh->GetPositions(), out);
}

void CBlendedVertexFetchInterface::GetGroupNormal(uint32_t group, TVector3& out) const
{
    const CMesh* mesh = m_Instance->m_Mesh;
    // The group borrows the blended normal of its representative vertex.
    GetVertexNormal(mesh->m_NormalGroups[group].m_Vertex, out);
}

void CBlendedVertexFetchInterface::GetVertexNormal(uint32_t vertex, TVector3& out) const
{
    const CMesh* mesh = m_Instance->m_Mesh;
    mesh->m_Skeleton->BlendNormal(vertex, m_Instance->GetSkeletonNodes(), mesh->GetVertexNormals(), out);
}
