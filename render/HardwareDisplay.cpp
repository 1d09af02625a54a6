/*
 * Owns the GL device behind the display and turns its boolean results into display codes, where 0
 * means success. Create builds a device and passes it to Adopt, which takes ownership and records
 * the frame size. Present and SetRenderTarget need that device and return an error code without
 * one.
 */
#include "render/HardwareDisplay.h"

#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"

CHardwareDisplay::CHardwareDisplay() = default;
CHardwareDisplay::~CHardwareDisplay() { DestroyObjects(); }

uint32_t CHardwareDisplay::Create(void* window, const TD3DModeRecord* mode, uint32_t flags)
{
    // The old device goes before the arguments are checked, so a failed Create leaves no device
    // and a zero render size.
    DestroyObjects();
    const bool fullScreen = (flags & DISPLAY_FULL_SCREEN) != 0;
    if (!window || (fullScreen && !mode))
        return DISPLAY_INVALID_ARGUMENT;
    int32_t width = mode ? mode->width : 0;
    int32_t height = mode ? mode->height : 0;
    if (!mode)
        PlatformGetClientSize(width, height);
    // A failed Acquire does not return here; it skips the depth check and continues to device
    // creation.
    if (CGlContext::Acquire() && CGlContext::DesktopBitsPerPixel() <= 8)
        return DISPLAY_PALETTED_DESKTOP;
    std::unique_ptr<CGlDevice> device = CGlDevice::Create(width, height);
    if (!device)
        return DISPLAY_NO_DEVICE;
    // Switching waits until a device exists, so the failures above leave the window's mode
    // unchanged.
    PlatformSetFullScreen(fullScreen);
    const uint32_t result = Adopt(std::move(device), fullScreen);
    // The frame's size is the client area from now on (the level lays out in it before the first frame is shown).
    if (result == 0)
        PlatformSetFrameSize(m_RenderWidth, m_RenderHeight);
    return result;
}

uint32_t CHardwareDisplay::Adopt(std::unique_ptr<IGlDevice> device, bool fullScreen)
{
    if (!device)
        return DISPLAY_NO_DEVICE;
    m_Device = std::move(device);
    m_FullScreen = fullScreen;
    // The size is read back from the device, not taken from the requested mode.
    m_RenderWidth = m_Device->FrameWidth();
    m_RenderHeight = m_Device->FrameHeight();
    return 0;
}

uint32_t CHardwareDisplay::DestroyObjects()
{
    m_Device.reset();
    m_RenderWidth = m_RenderHeight = 0;
    return 0;
}

uint32_t CHardwareDisplay::Present()
{
    if (!m_Device)
        return DISPLAY_NOTHING_TO_PRESENT;
    return m_Device->Present() ? 0 : DISPLAY_FAILED;
}

uint32_t CHardwareDisplay::SetRenderTarget(uint32_t texture)
{
    if (!m_Device)
        return DISPLAY_INVALID_ARGUMENT;
    return m_Device->SetRenderTarget(texture) ? 0 : DISPLAY_NO_RENDER_TARGET;
}
