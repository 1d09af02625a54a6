// What the hardware back end needs besides textures: the GL device with its frame of the chosen mode's size,
// presenting, and the render target.
#pragma once

#include "render/DisplayDrivers.h"

#include <cstdint>
#include <memory>

class IGlDevice;

constexpr uint32_t DISPLAY_FULL_SCREEN = 0x1;
constexpr uint32_t DISPLAY_BACK_BUFFER = 0x2;
constexpr uint32_t DISPLAY_DEPTH_BUFFER = 0x4;

constexpr uint32_t DISPLAY_INVALID_ARGUMENT = 0x80070057;
constexpr uint32_t DISPLAY_FAILED = 0x82000000;
constexpr uint32_t DISPLAY_NO_DEVICE = 0x82000004;
constexpr uint32_t DISPLAY_NO_RENDER_TARGET = 0x8200000C;
constexpr uint32_t DISPLAY_PALETTED_DESKTOP = 0x8200000D;
constexpr uint32_t DISPLAY_NOTHING_TO_PRESENT = 0x8200000E;

class CHardwareDisplay
{
public:
    CHardwareDisplay();
    ~CHardwareDisplay();

    // A device with a frame of the mode's size in the main window (full screen: the desktop-sized window shows
    // it scaled). Result 0 on success.
    uint32_t Create(void* window, const TD3DModeRecord* mode, uint32_t flags);
    // Takes a device made elsewhere (tests give a fake).
    uint32_t Adopt(std::unique_ptr<IGlDevice> device, bool fullScreen);
    uint32_t DestroyObjects();
    uint32_t Present();
    // Nothing is ever lost on OpenGL.
    void RestoreLostSurfaces() {}
    // 0: the frame again.
    uint32_t SetRenderTarget(uint32_t texture);

    IGlDevice* GetDevice() const { return m_Device.get(); }
    int32_t GetRenderWidth() const { return m_RenderWidth; }
    int32_t GetRenderHeight() const { return m_RenderHeight; }
    bool IsFullScreen() const { return m_FullScreen; }

private:
    std::unique_ptr<IGlDevice> m_Device;
    bool m_FullScreen = false;
    int32_t m_RenderWidth = 0;
    int32_t m_RenderHeight = 0;
};
