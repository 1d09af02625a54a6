// Texture surfaces for the hardware texture cache: square pixel stores in system memory (CPU copies of mip levels)
// or video memory (device textures, optionally with a mip chain). The GL back end makes them on its device; tests
// use a fake that counts and fails on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t PIXEL_FORMAT_ALPHA_PIXELS = 0x1;
constexpr uint32_t PIXEL_FORMAT_ALPHA_ONLY = 0x2;
constexpr uint32_t PIXEL_FORMAT_RGB = 0x40;

struct TTexturePixelFormat
{
    uint32_t flags = 0;
    uint32_t bits = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    uint32_t alphaDepth = 0; // alpha-only formats
    int32_t device = 0;      // the device's own format code
    bool operator==(const TTexturePixelFormat&) const = default;
};

class CTextureSurface
{
public:
    TTexturePixelFormat m_Format;
    int32_t m_Side = 0;
    // Mip levels of a video surface (1 without a chain); system surfaces hold one level.
    int32_t m_Levels = 1;
    bool m_Video = false;
    std::vector<uint8_t> m_Pixels; // system memory: rows of m_Side pixels, top row first
    uint32_t m_Device = 0;         // video memory: the device texture

    int32_t Pitch() const { return m_Side * static_cast<int32_t>(m_Format.bits / 8); }
};

// The mip levels of a chained surface: from side 4 on, down to 4 x 4.
inline int32_t MipChainLevels(int32_t side)
{
    int32_t levels = 1;
    if (side >= 4)
        for (int32_t s = side; s > 4; s >>= 1)
            ++levels;
    return levels;
}

class ITextureSurfaceAllocator
{
public:
    virtual ~ITextureSurfaceAllocator() = default;
    // The device's texture formats in its order.
    virtual void EnumerateFormats(std::vector<TTexturePixelFormat>& out) = 0;
    virtual int32_t DesktopBitsPerPixel() = 0;
    // Texture memory in bytes; false when unknown.
    virtual bool GetTextureMemory(uint32_t& total, uint32_t& free) = 0;
    // Null on failure.
    virtual std::unique_ptr<CTextureSurface> CreateSurface(const TTexturePixelFormat& format, int32_t side,
                                                           bool mipChain, bool video) = 0;
    // Copies a system surface onto one level of a video surface of that level's side.
    virtual bool Blt(const CTextureSurface& system, CTextureSurface& video, int32_t level) = 0;
    virtual void ReleaseSurface(std::unique_ptr<CTextureSurface> surface) {}
};

// A system-memory surface (shared by the allocators).
inline std::unique_ptr<CTextureSurface> MakeSystemSurface(const TTexturePixelFormat& format, int32_t side)
{
    if (side <= 0 || format.bits == 0 || format.bits % 8 != 0)
        return nullptr;
    auto surface = std::make_unique<CTextureSurface>();
    surface->m_Format = format;
    surface->m_Side = side;
    surface->m_Pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side) * (format.bits / 8), 0);
    return surface;
}
