// The terrain look of the logic layer: its texture table and the cells' overlay and path textures.
#include "world/SkiLogicLayer.h"

#include "render/RasterizerInterface.h"
#include "scene/Mesh.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/SkiWorld.h"

#include <algorithm>

namespace {

// The tree mesh table by tree kind; kinds 9 to 18 are the forest that planting produces.
constexpr const char* TREE_MESH_FOLDER = "data/scenery/Trees/";
// The tree kind is the index, so entry 0 stays null. Every kind from 1 to MAX_TREE_KIND needs a
// name here: LoadTreeMeshes appends the entry to a std::string unchecked, and a null there is
// undefined behaviour.
constexpr const char* TREE_MESH_FILES[MAX_TREE_KIND + 1] = {
    nullptr,
    "planters/aspen.mesh",
    "planters/alpine_fir.mesh",
    "planters/blue_spruce.mesh",
    "planters/cypress.mesh",
    "planters/grand_fir.mesh",
    "planters/lodgepole.mesh",
    "planters/noble.mesh",
    "planters/spruce.mesh",
    "shrubA.mesh",
    "pineA.mesh",
    "pineB.mesh",
    "pineC.mesh",
    "pineD.mesh",
    "pineE.mesh",
    "pineF.mesh",
    "pineG.mesh",
    "pineH.mesh",
    "pineI.mesh",
    "planters/hedge_A.MESH",
    "planters/hedge_B.MESH",
    "planters/hedge_C.MESH",
    "planters/hedge_E.MESH",
    "planters/pottedA.MESH",
    "planters/pottedB.MESH",
    "planters/pottedC.MESH",
    "planters/pottedD.MESH",
    "planters/shrub_a.MESH",
    "planters/shrub_b.MESH",
    "planters/shrub_c.MESH",
    "planters/sm_treea.MESH",
};
// Trees stand the same from every side: one baked direction, drawn facing +x.
constexpr int32_t TREE_SPRITE_MODE = 0;

} // namespace

const char* TreeMeshFile(int32_t kind) { return kind > 0 && kind <= MAX_TREE_KIND ? TREE_MESH_FILES[kind] : nullptr; }

// Can run again: the registry outlives the call, so a path already added is found there and only
// the two tables are filled anew.
void CSkiLogicLayer::LoadTreeMeshes()
{
    // Entry 0 is not filled below, and a kind whose mesh or source object is missing keeps a
    // height of 0.
    m_TreeMeshes.fill(nullptr);
    m_TreeMeshHeights.fill(0.0f);
    if (!m_SpriteMeshes)
        m_SpriteMeshes = std::make_unique<CSpriteMeshRegistry>();
    for (int32_t kind = 1; kind <= MAX_TREE_KIND; ++kind) {
        const std::string path = std::string(TREE_MESH_FOLDER) + TREE_MESH_FILES[kind];
        CSpriteCachedMesh* mesh = m_SpriteMeshes->FindMesh(path.c_str());
        if (!mesh)
            mesh =
                m_SpriteMeshes->AddMesh(path.c_str(), nullptr, false, TREE_SPRITE_MODE, 1.0f, false, false, false, 0);
        m_TreeMeshes[static_cast<size_t>(kind)] = mesh;
        if (CMesh* source = mesh ? mesh->GetSourceMeshObject() : nullptr) {
            const TBox box = source->ComputeBounds();
            // The height is the vertical extent of the source mesh: bounds from z -0.5 to 7.5 give
            // 8. Inverted bounds, with max below min, give 0 instead of a negative height.
            m_TreeMeshHeights[static_cast<size_t>(kind)] = std::max(0.0f, box.max.z - box.min.z);
        }
    }
}

CSpriteCachedMesh* CResortModel::TreeMesh(int32_t kind) const
{
    // Negative kinds must be caught before the cast to size_t, which would turn them into huge
    // indices.
    return kind > 0 && kind <= MAX_TREE_KIND ? m_TreeMeshes[static_cast<size_t>(kind)] : nullptr;
}

float CResortModel::TreeMeshHeight(int32_t kind) const
{
    return kind > 0 && kind <= MAX_TREE_KIND ? m_TreeMeshHeights[static_cast<size_t>(kind)] : 0.0f;
}

void CSkiLogicLayer::BuildTerrainTextures(const std::string& folder)
{
    // The table is created once and then kept, so a later call runs Build again on the same object
    // until FreeTerrainTextures drops it.
    if (!m_TerrainTextures)
        m_TerrainTextures = std::make_unique<CTerrainTextures>();
    m_TerrainTextures->Build(folder);
}

void CSkiLogicLayer::FreeTerrainTextures()
{
    if (!m_TerrainTextures)
        return;
    // The cells must not keep pointers to freed textures.
    for (CQuadBucket& cell : m_Terrain.m_Cells) {
        cell.m_Overlay = nullptr;
        cell.m_PathTexture = nullptr;
        cell.m_SnowyPathTexture = nullptr;
    }
    // The rasterizer releases its textures while the table still exists; the table goes last, even
    // when there is no world, renderer or rasterizer to tell.
    CMeshRenderer* context = m_World ? m_World->GetRenderContext() : nullptr;
    if (context && context->m_Rasterizer)
        context->m_Rasterizer->ReleaseAllTextures();
    m_TerrainTextures.reset();
}

// Does nothing without a texture table, as do the three refreshes below, so GenerateRandomTrees
// can call it for each cell before the textures are built or after they are freed.
void CSkiLogicLayer::RefreshTreeCover(CQuadBucket& cell)
{
    if (m_TerrainTextures)
        m_TerrainTextures->UpdateTreeTexture(cell);
}

void CSkiLogicLayer::RefreshMogulOverlay(CQuadBucket& cell)
{
    if (m_TerrainTextures)
        m_TerrainTextures->UpdateMogulTexture(cell, *this);
}

void CSkiLogicLayer::RefreshWearOverlay(CQuadBucket& cell)
{
    if (m_TerrainTextures)
        m_TerrainTextures->UpdateWearTexture(cell);
}

void CSkiLogicLayer::RefreshPathTextures(CQuadBucket& cell)
{
    if (m_TerrainTextures)
        m_TerrainTextures->UpdatePathTexture(cell, *this);
}
