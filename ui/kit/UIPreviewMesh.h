// What the visual list box needs of a pre-rendered scenery mesh (the sprite-cached meshes of the terrain code
// provide it), so the widget kit draws previews without depending on the game's libraries.
#pragma once

#include <cstdint>

struct TSurfaceView;

// A rectangle in target pixels, all four edges inclusive.
struct TPreviewRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class IUIPreviewMesh
{
public:
    virtual ~IUIPreviewMesh() = default;
    // Frames of the mesh's animation (signed: bounds the list's animation frame).
    virtual int32_t GetFrameCount() const = 0;
    virtual void SetAnimationFrame(float time) = 0;
    // Draws the frame whose view direction is nearest to the vector, aligned in the rectangle.
    virtual void DrawInRect(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                            const float viewVector[3], int32_t displayMode, int32_t drawArgument, uint8_t flag) = 0;
    // The same, then the overlay's frame with its hotspot on this one's.
    virtual void DrawInRectWithOverlay(const TPreviewRect& rect, const TSurfaceView& view, int32_t frame,
                                       const float viewVector[3], int32_t displayMode, int32_t drawArgument,
                                       uint8_t flag, IUIPreviewMesh* overlay) = 0;
};
