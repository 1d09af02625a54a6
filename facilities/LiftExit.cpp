/*
 * Draws the top station as meshes in Draw and as sprites in DrawOverlay, taking the definition,
 * running ticks, facing, looks and outline from the owning lift. The position and cell are its
 * own, so its snow look can differ from the bottom station's. Both methods also ask the lift for
 * its cable, and the lift's frame stamps decide whether this piece is the one that draws it.
 */
#include "facilities/LiftExit.h"

#include "core/Camera.h"
#include "facilities/Lift.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"

#include <algorithm>

bool CLiftExit::Draw(CMeshRenderer* renderContext)
{
    if (!renderContext || !m_Owner || !m_Owner->m_Definition)
        return false;
    // Negative ticks would give a negative remainder, and so a negative frame.
    const int32_t ticks = std::max(m_Owner->m_RunningTicks, 0);
    // Sets the frame count for every look of the station, so they share one phase; the mesh drawn
    // comes from GetPieceMesh.
    CSpriteCachedMesh* end = m_Owner->m_Definition->m_MeshObjects[LIFT_MESH_END];
    const TVector3& facing = m_Owner->m_Direction;
    if (CSpriteCachedMesh* mesh = m_Owner->GetPieceMesh(LIFT_MESH_END, m_Cell))
        mesh->RenderMesh(renderContext, m_Position, static_cast<float>(ticks % LiftMeshFrames(end)), facing);
    m_Owner->DrawCable(renderContext);
    if (CSpriteCachedMesh* roof = m_Owner->GetRoofMesh(LIFT_MESH_END_ROOF, m_Cell))
        roof->RenderMesh(renderContext, m_Position, static_cast<float>(ticks % LiftMeshFrames(roof)), facing);
    return true;
}

bool CLiftExit::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!renderContext || !target || !renderContext->m_Camera || !m_Owner || !m_Owner->m_Definition)
        return false;
    // The cable first, as the sprites of the stations and chairs hang on it.
    m_Owner->DrawCableOverlay(renderContext, *target);
    const int32_t frame =
        std::max(m_Owner->m_RunningTicks, 0) % LiftMeshFrames(m_Owner->m_Definition->m_MeshObjects[LIFT_MESH_END]);
    const TVector3 at = renderContext->m_Camera->WorldToView(m_Position);
    const TVector3& facing = m_Owner->m_Direction;
    const bool outline = m_Owner->IsOutlined();
    const uint32_t colour = m_Owner->GetOutlineColour();
    if (CSpriteCachedMesh* mesh = m_Owner->GetPieceMesh(LIFT_MESH_END, m_Cell))
        mesh->RenderSprite(renderContext, at, *target, frame, facing, shadeLevel, outline, colour);
    if (CSpriteCachedMesh* roof = m_Owner->GetRoofMesh(LIFT_MESH_END_ROOF, m_Cell))
        roof->RenderSprite(renderContext, at, *target, frame, facing, shadeLevel, outline, colour);
    return true;
}
