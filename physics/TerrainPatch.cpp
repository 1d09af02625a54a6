/*
 * Makes one patch of a mesh instance a collision surface. Init takes the texture and transparency
 * from the patch's material and hands them to the flag rules inherited from the polygon surface.
 * Queries then go to the triangles that the shared cache holds for the pair of patch instance and
 * patch index.
 */
#include "physics/TerrainPatch.h"

#include "physics/PatchCollisionCache.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"

CTerrainPatch::~CTerrainPatch()
{
    // The mesh instance must still be alive here. The base destructor clears m_MeshInstance only
    // after this body has run.
    if (CPatchInstance* patches = GetPatchInstance())
        PatchCollisionCache::Get().Forget(patches);
}

CPatchInstance* CTerrainPatch::GetPatchInstance() const
{
    return m_MeshInstance ? m_MeshInstance->m_PatchInstance.get() : nullptr;
}

void CTerrainPatch::Init(CMeshInstance* instance, int32_t patch, CCollisionObject* notify)
{
    m_Info.owner = this;
    m_FaceIndex = patch;
    m_MeshInstance = instance;
    CPatchInstance* patches = GetPatchInstance();
    const CMesh* mesh = instance ? instance->m_Mesh : nullptr;
    CTexture* texture = nullptr;
    bool transparent = false;
    // The cast turns a negative index into a huge one, so this single comparison rejects both ends
    // of the range.
    if (patches && patches->m_Mesh && mesh && uint32_t(patch) < patches->m_Mesh->GetPatchCount()) {
        const uint32_t material = patches->m_Mesh->m_Patches[size_t(patch)].m_Material;
        if (material < patches->m_Mesh->m_Materials.size())
            texture = mesh->m_Root->GetTexture(patches->m_Mesh->m_Materials[material].m_Slots[0]);
        transparent = patches->HasTransparentTexture(material);
    }
    // Works from the notify object passed in. A collider looked up further down receives contacts
    // but has no part in these flags.
    ApplySurfaceFlags(texture, transparent, notify, true);
    m_Flags |= COLLISION_FLAG_PATCH;
    if (patches)
        m_Box = patches->GetPatchWorldBounds(uint32_t(patch));
    if (notify == nullptr && instance != nullptr)
        notify = dynamic_cast<CCollisionObject*>(instance->FindPatchColliderForFace(uint32_t(patch)));
    m_Info.notify = notify;
    PublishFlags();
}

bool CTerrainPatch::TestIntersection(GenericIntersection* query)
{
    CPatchInstance* patches = GetPatchInstance();
    if (patches == nullptr || patches->m_Mesh == nullptr || uint32_t(m_FaceIndex) >= patches->m_Mesh->GetPatchCount())
        return false;
    return PatchCollisionCache::Get().Lookup(patches, uint32_t(m_FaceIndex)).Query(*query);
}
