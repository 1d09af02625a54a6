// One-pixel lines of one colour straight into 16- and 32-bit pixel buffers, and the endpoint clipper every 2-D line
// routine shares.
#pragma once

#include <cstdint>

struct TSurfaceView;

// Moves the end point (x, y) along the line towards (otherX, otherY) into 0 <= x < width, 0 <= y < height with
// integer steps; a point already inside stays. Callers check afterwards that both ends are inside.
void ClipLineEndpoint(int32_t& x, int32_t& y, int32_t otherX, int32_t otherY, int32_t width, int32_t height);
// Draws from (x0, y0) towards (x1, y1), the end point itself excluded, clipped to the buffer; pitch in bytes.
// 1 when something was drawn.
int DrawLine16(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, uint16_t color);
int DrawLine32(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, uint32_t color);
// The same into a locked 15- or 16-bit surface view; other depths draw nothing.
int DrawLine16(const TSurfaceView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t color);
