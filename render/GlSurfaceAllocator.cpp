/*
 * Backs texture surfaces with GL textures. EnumerateFormats stores the GL format in each entry's
 * device field, and CreateSurface passes it back to the device when making a video surface. Blt
 * then fills that surface one mip level at a time from a CPU surface.
 */
#include "render/GlSurfaceAllocator.h"

#include "platform/gl/IGlDevice.h"

void CGlSurfaceAllocator::EnumerateFormats(std::vector<TTexturePixelFormat>& out)
{
    out.clear();
    for (const TGlTextureFormatInfo& info : GL_TEXTURE_FORMATS) {
        TTexturePixelFormat f;
        f.flags = PIXEL_FORMAT_RGB | (info.alphaMask ? PIXEL_FORMAT_ALPHA_PIXELS : 0);
        f.bits = info.bits;
        f.redMask = info.redMask;
        f.greenMask = info.greenMask;
        f.blueMask = info.blueMask;
        f.alphaMask = info.alphaMask;
        f.device = static_cast<int32_t>(info.format);
        out.push_back(f);
    }
}

bool CGlSurfaceAllocator::GetTextureMemory(uint32_t& total, uint32_t& free)
{
    // Free equals total on every call; surfaces already created are not subtracted.
    total = free = TEXTURE_MEMORY_BUDGET;
    return true;
}

std::unique_ptr<CTextureSurface> CGlSurfaceAllocator::CreateSurface(const TTexturePixelFormat& format, int32_t side,
                                                                    bool mipChain, bool video)
{
    if (!video)
        return MakeSystemSurface(format, side);
    // Video surfaces must be 16-bit because Blt hands their pixels over as uint16_t.
    if (!m_Device || side <= 0 || format.bits != 16)
        return nullptr;
    const int32_t levels = mipChain ? MipChainLevels(side) : 1;
    const uint32_t texture = m_Device->CreateTexture(side, levels, static_cast<EGlTextureFormat>(format.device));
    if (!texture)
        return nullptr;
    auto surface = std::make_unique<CTextureSurface>();
    surface->m_Format = format;
    surface->m_Side = side;
    surface->m_Levels = levels;
    surface->m_Video = true;
    surface->m_Device = texture;
    return surface;
}

bool CGlSurfaceAllocator::Blt(const CTextureSurface& system, CTextureSurface& video, int32_t level)
{
    // The CPU surface must be exactly as wide as the target level: level 2 of a 256 texture takes
    // a 64 surface (256 >> 2). Formats must match too, as pixels are passed on unconverted.
    if (!m_Device || !video.m_Video || level < 0 || level >= video.m_Levels ||
        (video.m_Side >> level) != system.m_Side || !(system.m_Format == video.m_Format) || system.m_Pixels.empty())
        return false;
    return m_Device->UploadLevel(video.m_Device, level, reinterpret_cast<const uint16_t*>(system.m_Pixels.data()),
                                 system.Pitch());
}

void CGlSurfaceAllocator::ReleaseSurface(std::unique_ptr<CTextureSurface> surface)
{
    // Only video surfaces hold a device texture; the surface object itself is freed on return
    // either way.
    if (surface && surface->m_Video && m_Device)
        m_Device->DeleteTexture(surface->m_Device);
}
