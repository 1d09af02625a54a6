// Texel colours of the 8-bit texture copies.
#include "render/SoftwareTexture.h"

#include "render/SoftwarePalette.h"

#include <bit>
#include <cmath>

bool TSoftImage8::SetSize(uint32_t w, uint32_t h)
{
    if (!std::has_single_bit(w) || !std::has_single_bit(h))
        return false;
    width = w;
    height = h;
    uMask = w - 1;
    vMask = h - 1;
    shift = static_cast<uint32_t>(std::countr_zero(w));
    return true;
}

CSoftwareTexture::CSoftwareTexture(const CSoftwarePalette* palette, TSoftImage8&& image, bool transparent,
                                   int32_t nameHash, std::string name)
    : m_Palette(palette), m_Image(std::move(image)), m_Transparent(transparent), m_NameHash(nameHash),
      m_Name(std::move(name))
{}

namespace {

// Truncation towards zero, kept inside int32 (the result is masked to the texture anyway).
int32_t TruncateCoordinate(float f)
{
    if (!(f > -1.0e9f))
        return 0;
    if (!(f < 1.0e9f))
        return 0;
    return static_cast<int32_t>(f);
}

} // namespace

void CSoftwareTexture::GetTexelColor(uint8_t* outBgra, float u, float v)
{
    outBgra[0] = outBgra[1] = outBgra[2] = outBgra[3] = 0;
    if (m_Image.texels.empty())
        return;
    // The sides plus one, as the lookup the game was tuned with does.
    const uint32_t column =
        static_cast<uint32_t>(TruncateCoordinate(static_cast<float>(m_Image.width + 1) * u)) & m_Image.uMask;
    const uint32_t row =
        static_cast<uint32_t>(TruncateCoordinate(static_cast<float>(m_Image.height + 1) * v)) & m_Image.vMask;
    const uint8_t texel = m_Image.texels[m_Image.width * row + column];
    if (texel == 0)
        return;
    const uint16_t c = m_Palette->GetColor(texel);
    outBgra[0] = static_cast<uint8_t>((c & 31) << 3);
    outBgra[1] = static_cast<uint8_t>(((c >> 5) & 31) << 3);
    outBgra[2] = static_cast<uint8_t>(((c >> 10) & 31) << 3);
    outBgra[3] = 255;
}
