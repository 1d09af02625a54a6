// The device texture a back end hangs at a CTexture on first use.
#pragma once

#include <cstdint>

class CDDTexture
{
public:
    virtual ~CDDTexture() = default;

    // The colour of the texel under (u, v) as four bytes blue, green, red, alpha.
    virtual void GetTexelColor(uint8_t* outBgra, float u, float v) = 0;
    // Kept by the hardware cache record; nothing reads it.
    virtual void SetImportance(float importance) {}
    // The largest on-screen size drawn so far sizes the hardware cache's copy.
    virtual void RequestScreenSize(float pixels) {}
};
