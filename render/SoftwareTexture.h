// An 8-bit palettised copy of a texture that the software back end draws from.
#pragma once

#include "render/DDTexture.h"

#include <cstdint>
#include <string>
#include <vector>

class CSoftwarePalette;

// The 8-bit image: texels row by row, texel 0 transparent; both sides are powers of two.
struct TSoftImage8
{
    std::vector<uint8_t> texels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t uMask = 0;
    uint32_t vMask = 0;
    uint32_t shift = 0;

    // Sets the sides and derives the masks and shift; false unless both are powers of two.
    bool SetSize(uint32_t w, uint32_t h);
};

class CSoftwareTexture : public CDDTexture
{
public:
    // The palette resolves texel colours for GetTexelColor.
    CSoftwareTexture(const CSoftwarePalette* palette, TSoftImage8&& image, bool transparent, int32_t nameHash,
                     std::string name);

    void GetTexelColor(uint8_t* outBgra, float u, float v) override;
    virtual uint32_t GetHeight() const { return m_Image.height; }
    virtual uint32_t GetWidth() const { return m_Image.width; }

    const TSoftImage8& GetImage() const { return m_Image; }
    TSoftImage8& GetImage() { return m_Image; }
    bool IsTransparent() const { return m_Transparent; }
    int32_t GetNameHash() const { return m_NameHash; }
    // The upper-cased texture name of a run-time conversion; empty for textures from the converted file.
    const std::string& GetName() const { return m_Name; }

private:
    const CSoftwarePalette* m_Palette;
    TSoftImage8 m_Image;
    bool m_Transparent;
    int32_t m_NameHash;
    std::string m_Name;
};
