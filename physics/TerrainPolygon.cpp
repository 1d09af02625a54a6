/*
 * Makes one mesh face a collision surface and an occluder. Init turns the face's texture flags
 * into collision and query flags, stores the triangle's box and settles who is told of contacts.
 * TestIntersection fetches the corners anew for each query and may then sample the texture's
 * alpha, while Render files the face index in a per-group list on the mesh instance. These steps
 * all rely on m_MeshInstance and m_FaceIndex, which Init sets before it calls the helpers.
 */
#include "physics/TerrainPolygon.h"

#include "core/DebugPrintf.h"
#include "physics/PhysicsMaterial.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

namespace {

constexpr uint32_t FLAG_TRANSPARENT_SURFACE = 0x40000;
constexpr uint32_t FLAG_MARKED_SURFACE = 0x8000000;

} // namespace

CTexture* CTerrainPolygon::FaceTexture() const
{
    CMesh* mesh = m_MeshInstance ? m_MeshInstance->m_Mesh : nullptr;
    if (mesh == nullptr || m_FaceIndex < 0 || size_t(m_FaceIndex) >= mesh->m_FaceRecords.size())
        return nullptr;
    const int32_t slot = mesh->m_FaceRecords[size_t(m_FaceIndex)].m_Slot;
    return slot >= 0 ? mesh->GetTexture(uint32_t(slot)) : nullptr;
}

// Builds the flags in layers: transparency, then the general collision and query flags, then the
// notify object's bits, then the texture's own bits, which can take back what earlier layers set.
// For a polygon, texture flags 0x05001800 pick material row 5, clear the one-sided bit and clear
// COLLIDE_COLLIDABLE, so the last step adds neither COLLIDE_FACE nor COLLIDE_SOLID.
void CTerrainPolygon::ApplySurfaceFlags(CTexture* texture, bool transparent, CCollisionObject* notify, bool patch)
{
    const uint32_t textureFlags = texture ? CMesh::TextureFlags(texture) : 0;
    if (texture)
        m_Info.material = GetPhysicsMaterial(textureFlags >> 24);
    // Despite its name, FLAG_TRANSPARENT_SURFACE is set on opaque surfaces and cleared on
    // transparent ones, together with the one-sided bit.
    if (transparent)
        m_Flags &= ~(COLLIDE_ONE_SIDED | FLAG_TRANSPARENT_SURFACE);
    else
        m_Flags |= COLLIDE_ONE_SIDED | FLAG_TRANSPARENT_SURFACE;
    SetCollisionFlags(true, false, false, false, true, false);
    // Non-empty group flags are also what Render requires before it files a face.
    const bool partial = m_MeshInstance && !m_MeshInstance->m_GroupFlags.empty();
    const uint32_t notifyFlags = notify ? notify->m_Flags : 0;
    SetQueryFlags(partial, true, (notifyFlags & BOUNDED_QUERY_C) == 0, patch ? !transparent : true, false);
    // For a polygon, either bit of the notify object hides the surface from this query; for a
    // patch, only BOUNDED_QUERY_E_TRUE does.
    const uint32_t hideMask = patch ? BOUNDED_QUERY_E_TRUE : (BOUNDED_QUERY_C | BOUNDED_QUERY_E_TRUE);
    if ((notifyFlags & hideMask) != 0)
        m_Flags &= ~BOUNDED_QUERY_E_FALSE;
    if (texture) {
        if ((textureFlags & TEXTURE_FLAG_NO_QUERY_A) != 0 || (!patch && (textureFlags & TEXTURE_FLAG_NO_QUERY_A2) != 0))
            m_Flags &= ~BOUNDED_QUERY_A;
        if ((textureFlags & TEXTURE_FLAG_TWO_SIDED) != 0)
            m_Flags &= ~COLLIDE_ONE_SIDED;
        if ((textureFlags & TEXTURE_FLAG_NOT_COLLIDABLE) != 0)
            m_Flags &= ~COLLIDE_COLLIDABLE;
        if ((textureFlags & TEXTURE_FLAG_MARKED) != 0)
            m_Flags |= FLAG_MARKED_SURFACE;
    }
    if ((m_Flags & COLLIDE_COLLIDABLE) != 0)
        m_Flags |= COLLIDE_FACE | COLLIDE_SOLID;
}

void CTerrainPolygon::Init(CMeshInstance* instance, int32_t face, CCollisionObject* notify)
{
    m_Info.material = GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
    m_Info.owner = this;
    m_FaceIndex = face;
    m_MeshInstance = instance;
    // Needs the instance and face index stored just above, as does GetTriangle below.
    CTexture* texture = FaceTexture();
    const uint32_t textureFlags = texture ? CMesh::TextureFlags(texture) : 0;
    const bool transparent = (textureFlags & (TEXTURE_FLAG_TRANSPARENT_A | TEXTURE_FLAG_TRANSPARENT_B)) != 0;
    ApplySurfaceFlags(texture, transparent, notify, false);
    TVector3 q0, q1, q2, n;
    GetTriangle(q0, q1, q2, n);
    m_Box.FromTriangle(q0, q1, q2);
    if (notify == nullptr && instance != nullptr)
        notify = dynamic_cast<CCollisionObject*>(instance->FindPolygonCollider());
    m_Info.notify = notify;
    PublishFlags();
}

// Returns false and leaves the outputs untouched when there is no mesh, or when the face or one of
// its vertex indices is out of range.
bool CTerrainPolygon::GetTriangle(TVector3& q0, TVector3& q1, TVector3& q2, TVector3& normal) const
{
    const CMeshInstance* instance = m_MeshInstance;
    const CMesh* mesh = instance ? instance->m_Mesh : nullptr;
    if (mesh == nullptr || m_FaceIndex < 0 || uint32_t(m_FaceIndex) >= mesh->m_FaceCount)
        return false;
    const TMeshTriangle& t = mesh->m_Faces[size_t(m_FaceIndex)];
    if (t.v[0] >= mesh->m_VertexCount || t.v[1] >= mesh->m_VertexCount || t.v[2] >= mesh->m_VertexCount)
        return false;
    const TVector3* positions = instance->m_WorldPositions ? instance->m_WorldPositions : mesh->GetPositions();
    q0 = positions[t.v[0]];
    q1 = positions[t.v[1]];
    q2 = positions[t.v[2]];
    // Chosen by the same test as the positions, so that corners and normal are in the same space.
    const TVector3* normals = instance->m_WorldPositions ? instance->m_WorldFaceNormals : mesh->GetFaceNormals();
    if (normals != nullptr) {
        normal = normals[m_FaceIndex];
    } else {
        // The order of the factors sets the facing: corners (0,0,0), (1,0,0) and (0,1,0) give
        // (0,0,-1). Swapping them would turn one-sided surfaces around.
        normal = Cross(q2 - q0, q1 - q0);
        normal.Normalize();
    }
    return true;
}

bool CTerrainPolygon::TestIntersection(GenericIntersection* query)
{
    TVector3 q0, q1, q2, n;
    if (!GetTriangle(q0, q1, q2, n))
        return false;
    const bool hit = (m_Flags & COLLIDE_ONE_SIDED) != 0 ? query->TestTriangle(q0, q1, q2, n, false, &m_Box)
                                                        : query->TestTriangle2Sided(q0, q1, q2, n, false, &m_Box);
    if (!hit || (query->m_Flags & INTERSECT_ALPHA_TEST) == 0)
        return hit;
    CTexture* texture = FaceTexture();
    if (texture == nullptr)
        return true;
    // The sampling is skipped only when the texture and the query both ask for it; either bit
    // alone still leads to the alpha test.
    if ((CMesh::TextureFlags(texture) & TEXTURE_FLAG_NO_ALPHA_TEST) != 0 &&
        (query->m_Flags & INTERSECT_SKIP_ALPHA_FLAGGED) != 0)
        return true;
    const uint32_t colour = m_MeshInstance->GetFaceColorAt(m_FaceIndex, query->m_Hit.u, query->m_Hit.v, true, false);
    // Alpha is the top byte: 0x41FFFFFF (65) counts as a hit, while 0x40FFFFFF (64) lets the query
    // through.
    return (colour >> 24) > 64;
}

void CTerrainPolygon::Render(CMeshRenderer* context)
{
    CMeshInstance* instance = m_MeshInstance;
    const CMesh* mesh = instance ? instance->m_Mesh : nullptr;
    if (instance == nullptr || instance->m_GroupFlags.empty() || mesh == nullptr || !mesh->m_MaterialGroups) {
        DebugPrintf("Error! Trying to partial render a non-partial render mesh!\n");
    } else {
        const CMaterialGroups& groups = *mesh->m_MaterialGroups;
        // UINT32_MAX stands for a face without a group. It fails the bounds test below, so such a
        // face is never filed.
        const uint32_t g =
            size_t(m_FaceIndex) < groups.m_FaceGroup.size() ? groups.m_FaceGroup[size_t(m_FaceIndex)] : UINT32_MAX;
        if (g < instance->m_GroupFlags.size() && g < instance->m_GroupFaceBuffers.size() &&
            instance->m_GroupFlags[g] < instance->m_GroupFaceBuffers[g].size()) {
            // m_GroupFlags[g] serves as the count of faces filed for the group: with 2 filed, this
            // one goes into slot 2 and the count becomes 3. A full buffer takes no more.
            instance->m_GroupFaceBuffers[g][instance->m_GroupFlags[g]++] = m_FaceIndex;
        } else {
            DebugPrintf("Error - Adding active face twice in partial render!\n");
        }
    }
    if (context != nullptr)
        SetFrameStamp(int32_t(context->m_FrameCounter));
}

CHalfEdgeMesh* CTerrainPolygon::GetOccluderMesh()
{
    // The polyhedron is built from the whole instance, not from this one face.
    return m_MeshInstance ? m_MeshInstance->BuildVClipPolyhedron() : nullptr;
}
