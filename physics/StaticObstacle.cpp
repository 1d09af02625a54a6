/*
 * Places a copy of a sphere tree in the world and answers intersection queries with it, or with
 * the mesh instance for exact rays. Init has to run before queries can hit the tree, and it can
 * run again, since it frees the previous tree first.
 */
#include "physics/StaticObstacle.h"

#include "core/SphereTreeNode.h"
#include "physics/PhysicsMaterial.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

CStaticObstacle::~CStaticObstacle() { delete m_WorldTree; }

void CStaticObstacle::Init(const CSphereTreeNode& tree, const COrientation& frame, CMeshInstance* instance,
                           CCollisionObject* notify)
{
    m_Info.material = GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
    if (instance && instance->m_Mesh && instance->m_Mesh->m_TextureCount > 0)
        if (CTexture* texture = instance->m_Mesh->GetTexture(0))
            m_Info.material = GetPhysicsMaterial(CMesh::TextureFlags(texture) >> 24);
    m_Info.notify = notify;
    delete m_WorldTree;
    m_WorldTree = tree.CloneTransformed(&frame);
    m_Box = m_WorldTree->GetBox();
    m_MeshInstance = instance;
    // The box covers both shapes, because a query may be answered by the tree or by the mesh, and
    // either can reach beyond the other.
    if (instance)
        m_Box.Merge(instance->GetWorldBounds());
    SetCollisionFlags(true, false, false, false, true, false);
    SetQueryFlags(true, true, true, true, false);
    m_Flags |= COLLIDE_SOLID;
    // Has to follow the last change to m_Flags, since it copies the word as it stands.
    PublishFlags();
}

bool CStaticObstacle::TestIntersection(GenericIntersection* query)
{
    // An exact ray without a mesh instance falls through to the sphere tree.
    if (query->m_Kind == INTERSECTION_KIND_RAY && (query->m_Flags & INTERSECT_EXACT_MESH) != 0 && m_MeshInstance) {
        CMeshInstance* hit = nullptr;
        int32_t face = -1;
        return m_MeshInstance->IntersectRay(*query, hit, face);
    }
    if (m_WorldTree == nullptr)
        return false;
    TSphereTreeQuery trees;
    trees.m_Tree = m_WorldTree;
    return query->TestSphereTree(trees);
}
