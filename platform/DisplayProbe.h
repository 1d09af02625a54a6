// Machine probes the first start chooses its display and detail settings from: the hardware (OpenGL) display and
// the physical memory.
#pragma once

#include <cstdint>
#include <string>

struct TDisplayProbeResult
{
    int32_t adapter = -1; // the last display that accepted an OpenGL context
    int32_t depth = 16;   // 16 when that display offers a 16-bit mode, else 32
    bool fullScreen = true;
    int32_t width = 640;
    int32_t height = 480;
    int32_t renderer = 0; // 0 hardware
    std::string rendererName;
    // The name of an OpenGL context that drew on the CPU (which the probe does not count as hardware), or empty.
    std::string softwareRendererName;
};

// True for a renderer name of a GL driver that rasterizes on the CPU (Mesa's llvmpipe, softpipe, swrast and
// friends): there the game's own software back end is several times faster per core than the GL one.
bool PlatformIsSoftwareRenderer(const std::string& rendererName);

// Tries an OpenGL context on a hidden window on every display; false when none accepts one (the dummy video
// driver never does) or every one that does is a software rasterizer.
bool PlatformProbeDisplay(TDisplayProbeResult& result);
// Total physical memory in bytes; 0 when unknown.
uint64_t PlatformGetPhysicalMemoryBytes();
