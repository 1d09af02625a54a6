// One-pixel lines of one colour straight into 16-bit pixel buffers.
#pragma once

#include <cstdint>

struct TSurfaceView;

// Draws from (x0, y0) towards (x1, y1), the end point itself excluded, clipped to the buffer; pitch in bytes.
// 1 when something was drawn.
int DrawLine16(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, uint16_t color);
// The same into a locked 15- or 16-bit surface view; other depths draw nothing.
int DrawLine16(const TSurfaceView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t color);
