// Previews of sprite-cached meshes and the carousel rules.
#include "ui/screens/SpritePreview.h"

#include "hub/GameWorld.h"
#include "render/Image.h"
#include "render/SpriteCopy.h"
#include "render/SurfaceInfo.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/kit/UIManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws sprite-cached meshes into preview wells and holds the arithmetic of the menus' carousels.
// DrawInRect is DrawInRectWithOverlay without an overlay; the latter describes the target surface
// through ToSurfaceInfo, limits the options and hands the drawing to the mesh with the world's
// render context. CarouselIndex and CarouselPosition convert between a scroll position and an
// item, and agree only when both are given the same count.
SurfaceInfo ToSurfaceInfo(const TSurfaceView& view)
{
    SurfaceInfo info;
    info.pixels = view.bits;
    info.width = static_cast<uint32_t>(std::max(view.width, 0));
    info.height = static_cast<uint32_t>(std::max(view.height, 0));
    info.pitch = view.pitch;
    info.bytesPerPixel = 2;
    if (view.bitsPerPixel == 15) {
        info.colorBits = 15;
        info.redMask = 0x7C00;
        info.greenMask = 0x3E0;
    } else {
        info.colorBits = 16;
        info.redMask = 0xF800;
        info.greenMask = 0x7E0;
    }
    info.blueMask = 0x1F;
    return info;
}

CMeshRenderer* RenderContext()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetRenderContext() : nullptr;
}

} // namespace

// Never below 1, even without a mesh, so a caller may divide or wrap by the result.
int32_t CSpritePreview::GetFrameCount() const { return m_Mesh ? std::max(m_Mesh->GetFramesPerDirection(), 1) : 1; }

void CSpritePreview::SetAnimationFrame(float time)
{
    // The cast drops the fraction: a time of 2.9 selects frame 2.
    if (m_Mesh)
        m_Mesh->SetAnimationFrame(static_cast<int32_t>(time));
}

void CSpritePreview::DrawInRect(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                                const float viewVector[3], int32_t displayMode, int32_t drawArgument, uint8_t flag)
{
    DrawInRectWithOverlay(rect, view, frame, viewVector, displayMode, drawArgument, flag, nullptr);
}

void CSpritePreview::DrawInRectWithOverlay(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                                           const float viewVector[3], int32_t displayMode, int32_t drawArgument,
                                           uint8_t flag, IUIPreviewMesh* overlay)
{
    if (!m_Mesh || !view.bits || view.bitsPerPixel < 15)
        return;
    const SurfaceInfo target = ToSurfaceInfo(view);
    const TSpriteClipRect clip{rect.left, rect.top, rect.right, rect.bottom};
    const TVector3 direction{viewVector[0], viewVector[1], viewVector[2]};
    // A null overlay, or one that is not a CSpritePreview, leaves this null, and the mesh is then
    // drawn without a second one.
    auto* other = dynamic_cast<CSpritePreview*>(overlay);
    // Mode and alignment outside 0..2 are pulled to the nearest end, so 5 becomes 2 and -1 becomes
    // 0.
    m_Mesh->DrawInRectWithOverlay(RenderContext(), clip, target, frame, direction, std::clamp(displayMode, 0, 2),
                                  std::clamp(drawArgument, 0, 2), flag != 0, 0, other ? other->m_Mesh : nullptr);
}

int32_t CarouselIndex(float position, int32_t count)
{
    // A NaN would pass through the clamp below, and converting it to an integer is undefined, so
    // it is turned away here.
    if (count < 2 || !std::isfinite(position))
        return 0;
    const float p = std::clamp(position, 0.0f, 1.0f);
    // Adding 0.5 rounds to the nearest item: position 0.6 over 5 items gives 0.6 * 4 + 0.5 = 2.9,
    // which is item 2.
    return std::clamp(static_cast<int32_t>(p * static_cast<float>(count - 1) + 0.5f), 0, count - 1);
}

float CarouselPosition(int32_t g, int32_t delta, int32_t count)
{
    if (count < 2)
        return 0.0f;
    // Moving past an end stops there: item 3 plus 2 of 5 items becomes item 4, position 1.0.
    const int32_t target = std::clamp(g + delta, 0, count - 1);
    return static_cast<float>(target) / static_cast<float>(count - 1);
}

bool WasClicked(const CUIManager* manager, int32_t id)
{
    if (!manager)
        return false;
    const CUIElement* element = manager->Find(id);
    return element && element->m_State == StateActive;
}

void PreviewViewVector(int32_t turn, float out[3])
{
    static const float TABLE[4][3] = {{0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    // The mask wraps turns outside 0..3 in both directions: 5 gives entry 1 and -1 gives entry 3.
    const float* v = TABLE[turn & 3];
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}
