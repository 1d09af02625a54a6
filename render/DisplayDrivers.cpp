// Display driver enumeration over the GL device: one driver, one device, the display's modes.
#include "render/DisplayDrivers.h"

#include "platform/gl/GlContext.h"

#include <cstdio>

namespace {

// Turns what the GL context and its display report into a driver list and picks the device to
// start with. EnumerateD3DDrivers empties the list, fills one driver record and one device record
// from the context, filters the display modes through AddD3DModes and hands the result to
// ChooseDefaultD3DDevice, which sets the current driver and device. The records are stored by
// value, so each must be complete before it is pushed into its parent. The bit count here serves
// the desktop match in that choice, and DDErrorText stands apart as a plain lookup.
int32_t MaskBits(uint32_t mask)
{
    int32_t n = 0;
    // Each round clears the lowest set bit, so a mask of 0xF800 ends after five rounds and a mask
    // of 0 gives 0.
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

// Appends to whatever the device already holds and respects a currentMode that is already set.
// Depths above 8 other than 16, 24 and 32, such as 15, pass without a capability test.
void AddD3DModes(TD3DDeviceRecord& device, const std::vector<TD3DModeRecord>& modes)
{
    for (const TD3DModeRecord& m : modes) {
        if (m.bitsPerPixel <= 8)
            continue;
        if ((m.bitsPerPixel == 32 && !(device.renderDepthCaps & D3D_RENDER_DEPTH_32)) ||
            (m.bitsPerPixel == 24 && !(device.renderDepthCaps & D3D_RENDER_DEPTH_24)) ||
            (m.bitsPerPixel == 16 && !(device.renderDepthCaps & D3D_RENDER_DEPTH_16)))
            continue;
        TD3DModeRecord mode = m;
        char text[64];
        snprintf(text, sizeof(text), "%ld x %ld x %ld", long(m.width), long(m.height), long(m.bitsPerPixel));
        mode.text = text;
        device.modes.push_back(mode);
        // The first 640 x 480 mode at 16 bits wins; the mode was just pushed, so its index is the
        // size less one.
        if (device.currentMode < 0 && m.width == 640 && m.height == 480 && m.bitsPerPixel == 16)
            device.currentMode = static_cast<int32_t>(device.modes.size()) - 1;
    }
    // Without that mode the first accepted one becomes current; with no modes at all the index
    // stays -1.
    if (device.currentMode < 0 && !device.modes.empty())
        device.currentMode = 0;
}

uint32_t ChooseDefaultD3DDevice(TD3DDriverList& list, int32_t desktopBits)
{
    bool seen = false;
    for (TD3DDriverRecord& driver : list.drivers)
        for (TD3DDeviceRecord& device : driver.devices) {
            seen = true;
            device.desktopCompatible = false;
            if (driver.hardwareCaps & D3D_DRIVER_RENDERS_WINDOWED)
                for (const TD3DModeRecord& m : device.modes)
                    if (MaskBits(m.redMask | m.greenMask | m.blueMask) == desktopBits || m.bitsPerPixel == desktopBits)
                        device.desktopCompatible = true;
        }
    // The passes take, in order, hardware that can run in a desktop window, software that can, any
    // hardware and any software. A windowed software device is therefore preferred to hardware
    // that fails the window test. Within a pass the earliest device in the list wins.
    for (int pass = 0; pass < 4; ++pass) {
        const bool hardware = pass == 0 || pass == 2;
        const bool windowedOnly = pass < 2;
        for (size_t d = 0; d < list.drivers.size(); ++d) {
            TD3DDriverRecord& driver = list.drivers[d];
            for (size_t i = 0; i < driver.devices.size(); ++i) {
                TD3DDeviceRecord& device = driver.devices[i];
                if (device.hardware != hardware)
                    continue;
                if (windowedOnly && !(device.desktopCompatible && (driver.hardwareCaps & D3D_DRIVER_RENDERS_WINDOWED)))
                    continue;
                if (windowedOnly)
                    device.windowed = true;
                list.currentDriver = static_cast<int32_t>(d);
                driver.currentDevice = static_cast<int32_t>(i);
                return 0;
            }
        }
    }
    return seen ? D3D_ENUM_NO_USABLE_DEVICE : D3D_ENUM_NO_DEVICE;
}

uint32_t EnumerateD3DDrivers(TD3DDriverList& list)
{
    // Emptying first means a failed acquire leaves an empty list with no current driver, not the
    // previous one.
    FreeDrivers(list);
    CGlContext* context = CGlContext::Acquire();
    if (!context)
        return D3D_ENUM_NO_DEVICE;
    const TGlCaps& caps = context->Caps();
    TD3DDriverRecord driver;
    driver.primary = true;
    driver.description = "OpenGL " + std::to_string(caps.major) + "." + std::to_string(caps.minor);
    driver.name = CGlContext::DisplayName();
    driver.hardwareCaps = D3D_DRIVER_RENDERS_WINDOWED;
    TD3DDeviceRecord device;
    device.name = context->RendererName();
    device.hardware = caps.hardware;
    device.deviceCaps = caps.hardware ? D3D_DEVICE_HARDWARE_RASTERIZATION : 0;
    device.depthBits = static_cast<uint32_t>(caps.depthBits);
    device.textureCaps = D3D_TEXTURE_PERSPECTIVE | D3D_TEXTURE_ALPHA;
    device.filterCaps = D3D_FILTER_LINEAR_MIP_LINEAR | D3D_FILTER_MIP_LINEAR;
    // With all three depth bits set, AddD3DModes turns away only modes of 8 bits or fewer.
    device.renderDepthCaps = D3D_RENDER_DEPTH_16 | D3D_RENDER_DEPTH_24 | D3D_RENDER_DEPTH_32;
    std::vector<TGlDisplayMode> glModes;
    CGlContext::ListDisplayModes(glModes);
    std::vector<TD3DModeRecord> modes;
    for (const TGlDisplayMode& g : glModes) {
        TD3DModeRecord m;
        m.width = g.width;
        m.height = g.height;
        m.bitsPerPixel = g.bitsPerPixel;
        m.refreshRate = g.refreshRate;
        m.redMask = g.redMask;
        m.greenMask = g.greenMask;
        m.blueMask = g.blueMask;
        m.alphaMask = g.alphaMask;
        modes.push_back(m);
    }
    AddD3DModes(device, modes);
    // A device without an accepted mode is not listed; the list is then empty and the choice below
    // returns D3D_ENUM_NO_DEVICE.
    if (!device.modes.empty()) {
        driver.devices.push_back(device);
        driver.currentDevice = 0;
        list.drivers.push_back(driver);
        list.currentDriver = 0;
    }
    return ChooseDefaultD3DDevice(list, CGlContext::DesktopBitsPerPixel());
}

void FreeDrivers(TD3DDriverList& list)
{
    list.drivers.clear();
    list.currentDriver = -1;
}

bool ChooseD3DDriverDialog(void* window, void* instance)
{
    // One OpenGL driver serves the whole program: the list has fewer than two entries, so the primary driver
    // stays chosen and no dialog is shown.
    return false;
}

// The texts are string literals, so the caller must not free them; each ends with a newline.
const char* DDErrorText(uint32_t result)
{
    switch (result) {
    case 0x00000000: return "No error.\n";
    case 0x80004001: return "The function called is not supported at this time.\n";
    case 0x80004005: return "Generic failure.\n";
    case 0x8007000E:
    case 0x8876017C: return "DirectDraw does not have enough memory to perform the operation.\n";
    case 0x80070057: return "One or more of the parameters passed to the function are incorrect.\n";
    case 0x887601C2:
        return "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface "
               "object representing this surface should have Restore called on it.\n";
    case 0x82000000: return "The display could not be initialised.\n";
    case 0x82000001: return "The display object cannot be created.\n";
    case 0x82000002: return "The cooperative level cannot be set.\n";
    case 0x82000003: return "The 3-D device was not found.\n";
    case 0x82000004: return "The 3-D device cannot be created.\n";
    case 0x82000005: return "No depth buffer can be made.\n";
    case 0x82000006: return "The viewport cannot be set.\n";
    case 0x82000007: return "The primary surface cannot be made.\n";
    case 0x82000008: return "The clipper cannot be made.\n";
    case 0x82000009: return "The display mode cannot be set.\n";
    case 0x8200000A: return "The back buffer cannot be made.\n";
    case 0x8200000B: return "Display objects were still referenced when released.\n";
    case 0x8200000C: return "The render target cannot be changed.\n";
    case 0x8200000D: return "The display has 8 bits per pixel or fewer.\n";
    case 0x8200000E: return "Present without a front or back buffer.\n";
    default: return "Unrecognized error value.\n";
    }
}
