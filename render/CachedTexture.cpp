/*
 * Reads single texels from a texture's system-memory copy and records how large the texture is
 * wanted on screen. A lookup wraps the coordinates, takes the nearest stored texel of the largest
 * mip level without filtering, and widens each masked channel to eight bits. The size request only
 * ever grows here.
 */
#include "render/CachedTexture.h"

#include <algorithm>

namespace {

// A masked channel moved so that the mask's top bit lands on bit 7.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    // An absent channel reads as 0; the search for the top bit below needs at least one set bit to
    // stop.
    if (!mask)
        return 0;
    int top = 31;
    while (!(mask & (1u << top)))
        --top;
    const uint32_t value = pixel & mask;
    // With mask 0x7C00 the top bit is 14, so the value shifts right by 7 and a full channel of 31
    // becomes 248, not 255.
    return static_cast<uint8_t>(top >= 7 ? (value >> (top - 7)) : (value << (7 - top)));
}

} // namespace

void CCachedTexture::GetTexelColor(uint8_t* outBgra, float u, float v)
{
    if (!outBgra)
        return;
    // Without pixels in memory the answer is opaque white.
    if (m_Surfaces.empty() || !m_Surfaces[0] || m_Surfaces[0]->m_Pixels.empty()) {
        outBgra[0] = outBgra[1] = outBgra[2] = outBgra[3] = 255;
        return;
    }
    const CTextureSurface& s = *m_Surfaces[0];
    const int32_t side = s.m_Side;
    // Coordinates repeat: with side 64, 1.25 gives 80 and wraps to 16, while -0.25 gives -16,
    // which the correction below turns into 48.
    int32_t row = static_cast<int32_t>(static_cast<float>(side) * v) % side;
    int32_t column = static_cast<int32_t>(static_cast<float>(side) * u) % side;
    if (row < 0)
        row += side;
    if (column < 0)
        column += side;
    const uint32_t bytes = s.m_Format.bits / 8;
    const uint8_t* p = s.m_Pixels.data() +
                       (static_cast<size_t>(row) * static_cast<size_t>(side) + static_cast<size_t>(column)) * bytes;
    uint32_t pixel = 0;
    for (uint32_t i = 0; i < bytes && i < 4; ++i)
        pixel |= static_cast<uint32_t>(p[i]) << (8 * i);
    outBgra[0] = Channel(pixel, s.m_Format.blueMask);
    outBgra[1] = Channel(pixel, s.m_Format.greenMask);
    outBgra[2] = Channel(pixel, s.m_Format.redMask);
    // A format without alpha counts as opaque, where Channel would return 0 for the empty mask.
    outBgra[3] = s.m_Format.alphaMask ? Channel(pixel, s.m_Format.alphaMask) : 255;
}

void CCachedTexture::RequestScreenSize(float pixels) { m_Requested = std::max(m_Requested, pixels); }
