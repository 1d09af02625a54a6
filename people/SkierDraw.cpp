// The guest drawn: its people mesh posed at the animation's frame in the perspective view, and the pre-rendered
// sprite of that frame and facing in the overhead view (with the rescue sled a patrol companion pulls).
#include "people/Skier.h"

#include "core/Camera.h"
#include "core/TickLength.h"
#include "people/GuestHooks.h"
#include "render/Image.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/kit/SpriteAnim.h"
#include "world/ResortModel.h"

#include <algorithm>

namespace {

// The sled trails its puller by this many units along the facing; the mesh sits this much higher.
constexpr float SLED_TRAIL = 3.0f;
constexpr float SLED_RAISE = 1.8f;
constexpr uint32_t HELD_OUTLINE = 0xff00ff00u;
// A thought icon floats this many units above its guest.
constexpr float THOUGHT_ICON_RAISE = 5.0f;

} // namespace

CSpriteCachedMesh* CSkier::GetMesh() { return GetPeopleMesh(m_Layer, m_MeshSlot); }

bool CSkier::Draw(CMeshRenderer* renderContext)
{
    CSpriteCachedMesh* mesh = GetMesh();
    if (m_Animation.m_AnimationIndex < 0 || !mesh || !renderContext)
        return false;
    mesh->SetAnimationFrame(m_ColourVariant);
    const TVector3 facing = GetFacing();
    // The player's own skier leans with the ground and its turns: its frame places the mesh.
    const bool player = m_StateMachine.m_TopState == TOP_LEVEL_SKIER_UNDER_USER_CONTROL;
    mesh->RenderMesh(renderContext, m_Position, m_Animation.GetFramePosition(), facing, player ? &m_Frame : nullptr);
    if (m_HasSled)
        if (CSpriteCachedMesh* sled = GetPeopleMesh(m_Layer, PEOPLE_MESH_SLED)) {
            TVector3 at = m_Position - facing * SLED_TRAIL;
            at.z += SLED_RAISE;
            sled->RenderMesh(renderContext, at, 0.0f, facing);
        }
    return true;
}

bool CSkier::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    CSpriteCachedMesh* mesh = GetMesh();
    if (!mesh || m_Animation.m_AnimationIndex < 0)
        return false;
    if (!renderContext || !target)
        return true;
    const TVector3 facing = GetFacing();
    mesh->SetAnimationFrame(m_ColourVariant);
    // The sprite file may hold only every few frames of the mesh's timeline.
    const int32_t frame = mesh->SpriteFrameFor(m_Animation.GetFramePosition());
    const bool held = m_Layer && m_Layer->GetHeldElement() == this;
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD && m_Layer) {
        mesh->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                             frame, facing, false);
        return true;
    }
    DrawThoughtIcon(renderContext, *target);
    mesh->RenderSprite(renderContext, m_ScreenPosition, *target, frame, facing, shadeLevel, held, HELD_OUTLINE);
    if (m_HasSled && renderContext->m_Camera)
        if (CSpriteCachedMesh* sled = GetPeopleMesh(m_Layer, PEOPLE_MESH_SLED))
            sled->RenderSprite(renderContext, renderContext->m_Camera->WorldToView(m_Position - facing * SLED_TRAIL),
                               *target, 0, facing, shadeLevel, held, HELD_OUTLINE);
    return true;
}

void CSkier::DrawThoughtIcon(CMeshRenderer* renderContext, const SurfaceInfo& target) const
{
    // Companions never show one.
    if (m_Stats.m_Icon < 0 || m_Kind == SKIER_KIND_SKI_PATROL || m_Kind == SKIER_KIND_SKI_INSTRUCTOR ||
        m_Kind == SKIER_KIND_BOARD_INSTRUCTOR || !renderContext->m_Camera || !target.pixels)
        return;
    const TThoughtIconSource source = GetThoughtIconSource();
    CSpriteAnim* icon = source ? source(m_Stats.m_Icon) : nullptr;
    if (!icon)
        return;
    // Five units above the guest, projected as the overhead view projects, raised by the icon's own height.
    const TVector3 view = renderContext->m_Camera->WorldToView(m_Position + TVector3(0.0f, 0.0f, THOUGHT_ICON_RAISE));
    const int32_t x = static_cast<int32_t>(renderContext->m_CentreX - view.y * renderContext->m_OrthoScale);
    const int32_t y = static_cast<int32_t>(renderContext->m_CentreY - view.z * renderContext->m_OrthoScale);
    TSurfaceView surface;
    surface.bits = static_cast<uint8_t*>(target.pixels);
    surface.width = static_cast<int32_t>(target.width);
    surface.height = static_cast<int32_t>(target.height);
    surface.pitch = target.pitch;
    surface.bitsPerPixel = target.bytesPerPixel == 2 ? (target.greenMask == 0x3E0 ? 15 : 16)
                                                     : static_cast<int32_t>(target.bytesPerPixel * 8);
    icon->m_X = 0.0f;
    icon->m_Y = 0.0f;
    icon->Draw(surface, x, y - icon->GetHeight(), false);
}

namespace {
// World units per tick: below the first no snow flies, from the second on the spray is full.
constexpr float SPRAY_START_SPEED = 0.08f;
constexpr float SPRAY_FULL_SPEED = 0.4f;
} // namespace

void CSkier::UpdateSpray()
{
    // The player's own skier drives its spray itself.
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_UNDER_USER_CONTROL)
        return;
    const bool skiing = m_StateMachine.m_TopState == TOP_LEVEL_SKIER_SKIING;
    if (!m_SprayTried && skiing) {
        m_SprayTried = true;
        m_SprayMayBeBound = true;
        m_Spray.CreateIfKnown(SKIER_SPRAY_PSYS, nullptr, CParticleSystem::FrameAlong(m_Position, m_Heading), 0.0f);
    }
    if (!m_SprayMayBeBound || !m_Spray.IsBound())
        return;
    m_Spray.m_EmitterFrame = CParticleSystem::FrameAlong(m_Position, m_Heading);
    const float share = (m_Speed - SPRAY_START_SPEED) / (SPRAY_FULL_SPEED - SPRAY_START_SPEED);
    m_Spray.m_RateScalar = skiing ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
    m_Spray.Update(TICK_SECONDS);
}

void CSkier::DrawEffects(CMeshRenderer* renderContext) { m_Spray.Render(renderContext); }
