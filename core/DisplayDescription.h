// What a back end is asked to set up: the display block of the settings.
#pragma once

#include <cstdint>

struct TDisplayDescription
{
    int32_t renderer = 1; // 0 hardware, 1 software
    int32_t adapter = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t depth = 16;
    bool fullScreen = false;
};
