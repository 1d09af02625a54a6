// One input event as the layers receive it.
#pragma once

#include <cstdint>

// A bound action is queued with its number (negative on release) and value; action 0 carries a typed character
// (a = virtual key, b = character); the left button also queues the pointer events below with the client
// coordinates in a and b.
struct TInputEvent
{
    int32_t action = 0;
    float a = 0.0f;
    float b = 0.0f;
    float value = 0.0f;
};

constexpr int32_t INPUT_POINTER_RELEASE = 0x10000001;
constexpr int32_t INPUT_POINTER_PRESS = -0x10000001;
