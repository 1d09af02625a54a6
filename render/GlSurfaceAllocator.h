// Texture surfaces on the GL device: video surfaces are device textures, system surfaces CPU copies.
#pragma once

#include "render/TextureSurfaceAllocator.h"

class IGlDevice;

class CGlSurfaceAllocator : public ITextureSurfaceAllocator
{
public:
    // OpenGL reports no free texture memory; the cache carves its pools from this budget.
    static constexpr uint32_t TEXTURE_MEMORY_BUDGET = 32u << 20;

    CGlSurfaceAllocator(IGlDevice* device, int32_t desktopBits) : m_Device(device), m_DesktopBits(desktopBits) {}

    void EnumerateFormats(std::vector<TTexturePixelFormat>& out) override;
    int32_t DesktopBitsPerPixel() override { return m_DesktopBits; }
    bool GetTextureMemory(uint32_t& total, uint32_t& free) override;
    std::unique_ptr<CTextureSurface> CreateSurface(const TTexturePixelFormat& format, int32_t side, bool mipChain,
                                                   bool video) override;
    bool Blt(const CTextureSurface& system, CTextureSurface& video, int32_t level) override;
    void ReleaseSurface(std::unique_ptr<CTextureSurface> surface) override;

private:
    IGlDevice* m_Device;
    int32_t m_DesktopBits;
};
