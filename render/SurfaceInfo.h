// The description of a locked drawing surface.
#pragma once

#include <cstdint>

struct SurfaceInfo
{
    void* pixels = nullptr; // first byte of the top row; null when not locked
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;      // bytes from one row to the next
    uint32_t colorBits = 0; // set bits of the four masks together (15 for 5-5-5, 16 for 5-6-5)
    uint32_t bytesPerPixel = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;

    void Clear() { *this = SurfaceInfo{}; }
};

// Screen depth of the 2-D code: 15 for 5-5-5, 16 for 5-6-5, else the bits per pixel. Set by the layer that owns
// the frame; images made for the screen take this format.
extern int32_t g_ScreenDepth;
