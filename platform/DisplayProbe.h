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
};

// Tries an OpenGL context on a hidden window on every display; false when none accepts one (the dummy video
// driver never does).
bool PlatformProbeDisplay(TDisplayProbeResult& result);
// Total physical memory in bytes; 0 when unknown.
uint64_t PlatformGetPhysicalMemoryBytes();
