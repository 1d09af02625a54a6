/*
 * Draws a pole in either view with the mesh its lift picks for the snow on the pole's own cell and
 * the light. Init must give the pole its lift first, as a pole without an owner draws nothing.
 * Each draw also offers to draw the lift's shared cable.
 */
#include "facilities/LiftPoleInstance.h"

#include "core/Camera.h"
#include "facilities/Lift.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"

#include <algorithm>

void CLiftPoleInstance::Init(CLift* owner, CSpriteCachedMesh* mesh)
{
    m_Owner = owner;
    m_Mesh = mesh;
    if (owner)
        SetName(owner->m_Name);
}

bool CLiftPoleInstance::Draw(CMeshRenderer* renderContext)
{
    if (!renderContext || !m_Owner)
        return false;
    // Poles stay at frame 0 in this view. A lift without a definition yields no mesh, so only the
    // cable is asked for.
    if (CSpriteCachedMesh* mesh = m_Owner->GetPieceMesh(LIFT_MESH_MIDDLE, m_Cell))
        mesh->RenderMesh(renderContext, m_Position, 0.0f, m_Owner->m_Direction);
    m_Owner->DrawCable(renderContext);
    return true;
}

bool CLiftPoleInstance::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!renderContext || !target || !renderContext->m_Camera || !m_Owner)
        return false;
    // The cable first, as the sprites of the stations and chairs hang on it.
    m_Owner->DrawCableOverlay(renderContext, *target);
    // The frame wraps at the count of the very look being drawn.
    if (CSpriteCachedMesh* mesh = m_Owner->GetPieceMesh(LIFT_MESH_MIDDLE, m_Cell))
        mesh->RenderSprite(renderContext, renderContext->m_Camera->WorldToView(m_Position), *target,
                           std::max(m_Owner->m_RunningTicks, 0) % LiftMeshFrames(mesh), m_Owner->m_Direction,
                           shadeLevel, m_Owner->IsOutlined(), m_Owner->GetOutlineColour());
    return true;
}
