/*
 * Gives a placed mesh its static collision surfaces. The mesh's adjacency, the instance's world
 * geometry and the octree's root are made ready first, because creating and filing the surfaces
 * depends on them. Then each face with area and each patch gets a surface, which the instance owns
 * while the octree and the list receive plain pointers. Surfaces are appended without clearing
 * earlier ones, so a second call for the same instance adds a second set.
 */
#include "physics/TerrainPolygons.h"

#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"

#include <memory>

namespace {

// Terrain surfaces keep their back-references, so deleting an instance takes them out of their octree.
constexpr uint32_t FLAG_TERRAIN_SURFACE = 0x80000;

// Faces with a vertex index out of range count as having no area. Stored normals decide where the
// mesh has them; otherwise the cross product of two edges does, which is zero for corners on one
// line.
bool FaceHasArea(const CMesh& mesh, uint32_t face)
{
    const TMeshTriangle& t = mesh.m_Faces[face];
    if (t.v[0] >= mesh.m_VertexCount || t.v[1] >= mesh.m_VertexCount || t.v[2] >= mesh.m_VertexCount)
        return false;
    if (const TVector3* normals = mesh.GetFaceNormals())
        return normals[face].LengthSquared() > 0.0f;
    const TVector3* p = mesh.GetPositions();
    return Cross(p[t.v[2]] - p[t.v[0]], p[t.v[1]] - p[t.v[0]]).LengthSquared() > 0.0f;
}

} // namespace

void BuildTerrainPolygons(COctree* octree, CMeshInstance* instance, std::vector<CCollisionObject*>* list,
                          unsigned depth, CCollisionObject* notify, bool growOctree, bool occluderBit)
{
    if (instance == nullptr || instance->m_Mesh == nullptr)
        return;
    CMesh& mesh = *instance->m_Mesh;
    // Loaded meshes have their adjacency already; a mesh made in code gets it here unless its edges would have to
    // be split, which would move the vertices the placed instance already points at.
    if (!mesh.HasEdgeAdjacency() && mesh.m_FaceCount > 0) {
        if (mesh.EdgesPairWithoutSplitting())
            mesh.BuildEdgeAdjacency();
        else
            DebugPrintf("BuildTerrainPolygons: shared edges need splitting; the placed mesh keeps no adjacency\n");
    }
    // Has to come before the surfaces are made, since their Init reads world positions and bounds
    // to compute their boxes.
    instance->UpdateWorldTransform();
    if (!instance->IsTranslationOnly())
        instance->BuildWorldGeometry();
    if (octree != nullptr && growOctree) {
        const TBox bounds = instance->GetWorldBounds();
        if (!octree->HasRoot()) {
            octree->Init(bounds);
        } else if (!octree->GetRootBox().Contains(bounds)) {
            TBox grown = octree->GetRootBox();
            grown.Merge(bounds);
            // The new root is the union of both boxes: a root from 0 to 10 on an axis and bounds
            // from 8 to 14 give 0 to 14.
            octree->Rebuild(grown);
        }
    }
    auto file = [&](CTerrainPolygon* surface) {
        if (octree != nullptr)
            octree->InsertObjectToDepth(surface, int(depth));
        if (list != nullptr)
            list->push_back(surface);
    };
    // The smaller of the two counts keeps every index inside m_Faces.
    const uint32_t faces = std::min<uint32_t>(mesh.m_FaceCount, uint32_t(mesh.m_Faces.size()));
    for (uint32_t i = 0; i < faces; ++i) {
        if (!FaceHasArea(mesh, i)) {
            DebugPrintf("Degenerate Polygon at Face %i\n", int(i));
            continue;
        }
        auto polygon = std::make_unique<CTerrainPolygon>();
        polygon->Init(instance, int32_t(i), notify);
        polygon->m_Flags |= FLAG_TERRAIN_SURFACE;
        // Overrides what Init derived from the notify object, in both directions. Patches below
        // keep the value from their own Init.
        if (occluderBit)
            polygon->m_Flags |= BOUNDED_QUERY_C;
        else
            polygon->m_Flags &= ~BOUNDED_QUERY_C;
        // Init has already published the flags once, so the changes made since need publishing
        // again.
        polygon->PublishFlags();
        // Taken before the move empties the unique_ptr; the pointer stays good for as long as the
        // instance keeps the surface.
        CTerrainPolygon* raw = polygon.get();
        instance->m_CollisionSurfaces.push_back(std::move(polygon));
        file(raw);
    }
    if (instance->m_PatchInstance && mesh.m_Patches) {
        const uint32_t patches = mesh.m_Patches->GetPatchCount();
        for (uint32_t i = 0; i < patches; ++i) {
            auto patch = std::make_unique<CTerrainPatch>();
            patch->Init(instance, int32_t(i), notify);
            patch->m_Flags |= FLAG_TERRAIN_SURFACE;
            patch->PublishFlags();
            CTerrainPatch* raw = patch.get();
            instance->m_CollisionSurfaces.push_back(std::move(patch));
            file(raw);
        }
    }
}
