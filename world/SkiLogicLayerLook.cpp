// The terrain look of the logic layer: its texture table and the cells' overlay and path textures.
#include "world/SkiLogicLayer.h"

#include "render/RasterizerInterface.h"
#include "scene/MeshRenderer.h"
#include "world/SkiWorld.h"

void CSkiLogicLayer::BuildTerrainTextures(const std::string& folder)
{
    if (!m_TerrainTextures)
        m_TerrainTextures = std::make_unique<CTerrainTextures>();
    m_TerrainTextures->Build(folder);
}

void CSkiLogicLayer::FreeTerrainTextures()
{
    if (!m_TerrainTextures)
        return;
    // The cells must not keep pointers to freed textures.
    for (CQuadBucket& cell : m_Cells) {
        cell.m_Overlay = nullptr;
        cell.m_PathTexture = nullptr;
        cell.m_SnowyPathTexture = nullptr;
    }
    CMeshRenderer* context = m_World ? m_World->GetRenderContext() : nullptr;
    if (context && context->m_Rasterizer)
        context->m_Rasterizer->ReleaseAllTextures();
    m_TerrainTextures.reset();
}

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
