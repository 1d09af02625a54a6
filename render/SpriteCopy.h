// The sprite copiers: one frame of a sprite file into a locked 16-bit surface, without depth, against a 16-bit depth
// buffer, or inside a rectangle. A frame wholly inside the surface takes the fast path without per-pixel tests; any
// other is clipped per pixel. Both read the row codes only below the frame's end, and never write past the frame's
// own width, whatever the codes say.
#pragma once

#include "render/SpriteFile.h"
#include "render/SurfaceInfo.h"

#include <cstdint>

// An inclusive clip rectangle in surface pixels.
struct TSpriteClipRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Whether a frame at (x, y) misses the surface entirely, and whether it lies wholly inside (the fast path).
bool IsSpriteFrameOutside(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y);
bool IsSpriteFrameInside(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y);

// Row copiers: the row codes from row, the frame's left edge at x on surface row dest. The clipped forms skip
// pixels outside [0, surface width) (and the rectangle's columns).
void CopySpriteRow(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit,
                   const uint16_t* palette);
void CopySpriteRowClipped(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit,
                          int32_t surfaceWidth, const uint16_t* palette);
void CopySpriteRowWithDepth(const uint8_t* row, const uint8_t* end, uint16_t* dest, uint16_t* depthRow, int32_t x,
                            int32_t limit, const uint16_t* palette, int32_t depth);
void CopySpriteRowWithDepthClipped(const uint8_t* row, const uint8_t* end, uint16_t* dest, uint16_t* depthRow,
                                   int32_t x, int32_t limit, int32_t surfaceWidth, const uint16_t* palette,
                                   int32_t depth);
void CopySpriteRowInRect(const uint8_t* row, const uint8_t* end, uint16_t* dest, int32_t x, int32_t limit, int32_t left,
                         int32_t right, const uint16_t* palette);

// Frame copiers, the frame's top-left corner at (x, y). depthBuffer holds one entry per surface pixel, rows of the
// surface's width; depth is the anchor's depth that every run's depth is added to.
void CopySpriteFrame(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                     const uint16_t* palette);
void CopySpriteFrameWithDepth(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                              const uint16_t* palette, uint16_t* depthBuffer, int32_t depth);
void CopySpriteFrameInRect(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                           const uint16_t* palette, const TSpriteClipRect& rect);

// The fast path is chosen by the frame copiers; tests force the clipped path to compare the two.
void CopySpriteFrameWithDepthClipped(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                                     const uint16_t* palette, uint16_t* depthBuffer, int32_t depth);
void CopySpriteFrameClipped(const TSpriteFrame& frame, const SurfaceInfo& target, int32_t x, int32_t y,
                            const uint16_t* palette);
