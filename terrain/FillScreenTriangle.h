// The flat-colour triangle filler of the terrain drawing: the overhead view's depth-only pass, the translucent
// selection highlight and the software tint view. It writes straight into a locked surface and the overhead view's
// 16-bit depth buffer (one entry per surface pixel, rows of the surface's width).
#pragma once

#include "render/RasterizerInterface.h"
#include "render/SurfaceInfo.h"

#include <cstdint>

// A translucent fill passes this many depth units behind what is stored, so it lies over the ground it marks.
constexpr int32_t FILL_TRANSLUCENT_DEPTH_BIAS = 4;

// The screen-space triangle (a, b, c) in one ARGB colour. Nothing is drawn for a triangle listed clockwise on screen
// (negative 2-D cross product) or lying wholly off the surface. A null pixel pointer writes depth only; a null depth
// buffer writes colour without a test. An alpha other than 0xFF blends the colour over the surface.
void FillScreenTriangle(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c,
                        const SurfaceInfo& surface, uint16_t* depthBuffer, uint32_t argb);

// An 8-bit channel moved so that its top bit meets the top bit of the mask, and masked.
uint32_t PackChannel(uint32_t channel8, uint32_t mask);
