// The software back end's frame buffer and presenting.
#include "render/SoftwareRasterizer.h"

#include "platform/Window.h"

#include <cstddef>

namespace {

CRasterizerInterface* g_Rasterizer = nullptr;

uint16_t To555(uint32_t argb)
{
    return static_cast<uint16_t>(((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x3E0) | ((argb >> 3) & 0x1F));
}

} // namespace

CRasterizerInterface* GetRasterizer() { return g_Rasterizer; }
void SetRasterizer(CRasterizerInterface* rasterizer) { g_Rasterizer = rasterizer; }

CSoftwareRasterizer::CSoftwareRasterizer() { m_Kind = 1; }

bool CSoftwareRasterizer::CreateForWindow(void* window, const TDisplayDescription& display)
{
    const int32_t width = display.width > 0 ? display.width : 640;
    const int32_t height = display.height > 0 ? display.height : 480;
    m_Frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_Info.Clear();
    m_Info.pixels = m_Frame.data();
    m_Info.width = static_cast<uint32_t>(width);
    m_Info.height = static_cast<uint32_t>(height);
    m_Info.pitch = width * 2;
    m_Info.bytesPerPixel = 2;
    m_Info.colorBits = 15;
    m_Info.redMask = 0x7C00;
    m_Info.greenMask = 0x3E0;
    m_Info.blueMask = 0x1F;
    m_FullScreen = display.fullScreen;
    PlatformSetFullScreen(m_FullScreen);
    return true;
}

void CSoftwareRasterizer::DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                        int32_t triangleCount, CTexture* texture, CTexture* texture2, float opacity)
{
    // The triangle pipeline arrives with the software back end proper; the frame buffer is all the menus need.
}

void CSoftwareRasterizer::Clear(bool depth, bool target, uint32_t color)
{
    if (!target)
        return;
    const uint16_t c = To555(color);
    for (uint16_t& p : m_Frame)
        p = c;
}

void CSoftwareRasterizer::Present()
{
    ++m_PresentCount;
    if (m_Frame.empty())
        return;
    PlatformPresent555(m_Frame.data(), static_cast<int>(m_Info.width), static_cast<int>(m_Info.height), m_Info.pitch);
}
