// The two joysticks the input manager polls, in the shape of the classic joystick interface: six axes (X, Y, Z,
// R, U, V) with their ranges and up to 32 buttons in one word. Polled on the main thread.
#pragma once

#include <cstdint>

constexpr int JOYSTICK_COUNT = 2;
constexpr int JOYSTICK_AXES = 6;
constexpr int JOYSTICK_MAX_BUTTONS = 32;

struct TJoystickCaps
{
    uint32_t axisMin[JOYSTICK_AXES] = {};
    uint32_t axisMax[JOYSTICK_AXES] = {};
    // X and Y are always present; Z, R, U and V only when the device has them.
    bool hasAxis[JOYSTICK_AXES] = {true, true, false, false, false, false};
    int32_t numButtons = 0;
};

struct TJoystickState
{
    uint32_t axis[JOYSTICK_AXES] = {};
    uint32_t buttons = 0; // button n is bit n - 1
};

// A source of joystick input; SDL's devices unless a test installs its own.
class IJoystickSource
{
public:
    virtual ~IJoystickSource() = default;
    virtual int GetDeviceCount() = 0;
    virtual bool GetCaps(int id, TJoystickCaps& caps) = 0;
    virtual bool GetState(int id, TJoystickState& state) = 0;
};

// How many joystick devices the system knows (starts the joystick service on first use).
int PlatformJoystickCount();
// False when joystick id (0 or 1) does not answer.
bool PlatformJoystickGetCaps(int id, TJoystickCaps& caps);
bool PlatformJoystickGetState(int id, TJoystickState& state);
// Null restores the system's devices.
void PlatformSetJoystickSource(IJoystickSource* source);
// Closes the devices opened so far.
void PlatformJoystickShutdown();
