// The display drivers, their 3-D devices and display modes the hardware back end can use, the default device
// choice, and the texts of the display's result codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Device capability bits in the terms the device selection scores.
constexpr uint32_t D3D_DEVICE_HARDWARE_RASTERIZATION = 0x80000;
constexpr uint32_t D3D_TEXTURE_PERSPECTIVE = 0x1;
constexpr uint32_t D3D_TEXTURE_ALPHA = 0x4;
constexpr uint32_t D3D_RASTER_ANTIALIAS_SORT_INDEPENDENT = 0x800;
constexpr uint32_t D3D_RASTER_W_BUFFER = 0x40000;
constexpr uint32_t D3D_FILTER_LINEAR_MIP_LINEAR = 0x20;
constexpr uint32_t D3D_FILTER_MIP_LINEAR = 0x20000;
constexpr uint32_t D3D_RENDER_DEPTH_32 = 0x100;
constexpr uint32_t D3D_RENDER_DEPTH_24 = 0x200;
constexpr uint32_t D3D_RENDER_DEPTH_16 = 0x400;
constexpr uint32_t D3D_DRIVER_RENDERS_WINDOWED = 0x80000;
constexpr uint32_t D3D_EMULATION_3D = 0x1;

// Enumeration results.
constexpr uint32_t D3D_ENUM_NO_DEVICE = 0x81000001;
constexpr uint32_t D3D_ENUM_NO_USABLE_DEVICE = 0x81000002;
constexpr uint32_t D3D_ENUM_ONLY_REFERENCE = 0x81000003;
constexpr uint32_t D3D_ENUM_NO_LIBRARY = 0x81000004;

struct TD3DModeRecord
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    std::string text; // "%ld x %ld x %ld"
};

struct TD3DDeviceRecord
{
    std::string name;
    bool hardware = false;
    bool desktopCompatible = false;
    bool windowed = false;
    uint32_t deviceCaps = 0;
    uint32_t depthBits = 0;
    uint32_t textureCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t filterCaps = 0;
    uint32_t renderDepthCaps = 0;
    int32_t currentMode = -1;
    std::vector<TD3DModeRecord> modes;
};

struct TD3DDriverRecord
{
    bool primary = false; // the primary display driver (no GUID)
    std::string description;
    std::string name;
    uint32_t hardwareCaps = 0;
    uint32_t emulationCaps = 0;
    int32_t currentDevice = -1;
    std::vector<TD3DDeviceRecord> devices;
};

struct TD3DDriverList
{
    std::vector<TD3DDriverRecord> drivers;
    int32_t currentDriver = -1;
};

// Lists the drivers of the machine: one OpenGL driver whose device is the run's GL context, with the modes of the
// window's display. Then chooses the default device; returns its result (0 when one was found).
uint32_t EnumerateD3DDrivers(TD3DDriverList& list);
// Adds a device's modes as the enumeration accepts them (8-bit modes never; others by the render depths).
void AddD3DModes(TD3DDeviceRecord& device, const std::vector<TD3DModeRecord>& modes);
// The four default-device passes over a filled list.
uint32_t ChooseDefaultD3DDevice(TD3DDriverList& list, int32_t desktopBits);
void FreeDrivers(TD3DDriverList& list);

// With fewer than two drivers nothing is shown and the primary driver counts as chosen; returns whether a
// dialog was shown.
bool ChooseD3DDriverDialog(void* window, void* instance);

// A line of text for a result code of the display.
const char* DDErrorText(uint32_t result);
