// The construction menus' preview of a sprite-cached mesh: draws its baked sprite in a preview well. A mesh whose
// sprites are not baked (or no mesh at all) draws nothing, so the well stays empty.
#pragma once

#include "ui/kit/UIPreviewMesh.h"

#include <cstdint>

class CSpriteCachedMesh;
class CUIManager;

class CSpritePreview : public IUIPreviewMesh
{
public:
    explicit CSpritePreview(CSpriteCachedMesh* mesh) : m_Mesh(mesh) {}

    int32_t GetFrameCount() const override;
    void SetAnimationFrame(float time) override;
    // The display mode is the sprite's zoom (0..2), the draw argument its alignment in the well (0 left, 1 centred,
    // 2 right), the flag the greyed silhouette.
    void DrawInRect(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame, const float viewVector[3],
                    int32_t displayMode, int32_t drawArgument, uint8_t flag) override;
    void DrawInRectWithOverlay(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                               const float viewVector[3], int32_t displayMode, int32_t drawArgument, uint8_t flag,
                               IUIPreviewMesh* overlay) override;

    CSpriteCachedMesh* GetMesh() const { return m_Mesh; }

private:
    CSpriteCachedMesh* m_Mesh;
};

// The alignment the menus' preview wells draw with.
constexpr int32_t PREVIEW_CENTRED = 1;

// The carousels' shared rules.
// The current item from a scroll position 0..1 over count items (0 with fewer than two).
int32_t CarouselIndex(float position, int32_t count);
// The scroll position of item g + delta, kept within the items; 0 with fewer than two items (a single item stays
// current and the position stays in 0..1).
float CarouselPosition(int32_t g, int32_t delta, int32_t count);
// Whether the child with this id was clicked (it is active); the poll of the manager is not used because the
// menus' display-only lists can be active too.
bool WasClicked(const CUIManager* manager, int32_t id);
// The preview direction of a quarter turn 0..3.
void PreviewViewVector(int32_t turn, float out[3]);
