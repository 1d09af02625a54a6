// Joysticks and game controllers through SDL. SDL reads devices on the thread that pumps events, so the input
// manager polls here from the main thread.
#include "platform/Joystick.h"

#include <SDL.h>

namespace {

// SDL's signed axes moved to the 0..65535 range the input manager's deflection expects.
constexpr uint32_t AXIS_RANGE_MAX = 65535;
// Added to a signed axis, this puts the centre at 32768.
constexpr int32_t AXIS_OFFSET = 32768;

// For a game controller both pointers are set, but the joystick then belongs to the controller and
// must not be closed separately.
struct TDevice
{
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
};

// When set, this source answers the count, caps and state calls and SDL is not touched.
IJoystickSource* g_Source = nullptr;
bool g_Started = false;
TDevice g_Devices[JOYSTICK_COUNT];

bool Start()
{
    // The flag alone is not enough, because SDL may have been shut down elsewhere; SDL is asked as
    // well.
    if (g_Started && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return true;
    // SDL_Quit may have stopped the service (and closed the devices) since the last call.
    for (TDevice& d : g_Devices)
        d = TDevice{};
    g_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    return g_Started;
}

// Closing a controller also releases its joystick, so exactly one of the two close calls runs.
void Close(TDevice& d)
{
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d = TDevice{};
}

// Opens a device on first use and keeps the handle for later calls. Returns null for a bad id,
// when SDL cannot start or when no device is there.
TDevice* Open(int id)
{
    if (id < 0 || id >= JOYSTICK_COUNT || !Start())
        return nullptr;
    TDevice& d = g_Devices[id];
    // An unplugged device is closed first, so that whatever now has this index can be opened in
    // the same call.
    if (d.joystick && !SDL_JoystickGetAttached(d.joystick))
        Close(d);
    if (!d.joystick) {
        if (id >= SDL_NumJoysticks())
            return nullptr;
        if (SDL_IsGameController(id)) {
            d.controller = SDL_GameControllerOpen(id);
            d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
        }
        // Also reached when a controller failed to open: the device is then read as a plain
        // joystick.
        if (!d.joystick)
            d.joystick = SDL_JoystickOpen(id);
        if (!d.joystick)
            return nullptr;
    }
    return &d;
}

// Widening before the addition avoids 16-bit overflow: -32768 becomes 0, 0 becomes 32768 and 32767
// becomes 65535.
uint32_t ToRange(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v) + AXIS_OFFSET); }

} // namespace

int PlatformJoystickCount()
{
    if (g_Source)
        return g_Source->GetDeviceCount();
    return Start() ? SDL_NumJoysticks() : 0;
}

bool PlatformJoystickGetCaps(int id, TJoystickCaps& caps)
{
    if (g_Source)
        return g_Source->GetCaps(id, caps);
    TDevice* d = Open(id);
    if (!d)
        return false;
    caps = TJoystickCaps{};
    for (int i = 0; i < JOYSTICK_AXES; ++i) {
        caps.axisMin[i] = 0;
        caps.axisMax[i] = AXIS_RANGE_MAX;
    }
    if (d->controller) {
        // Left stick X/Y, left trigger Z, right stick R/U, right trigger V.
        for (bool& has : caps.hasAxis)
            has = true;
        caps.numButtons =
            SDL_CONTROLLER_BUTTON_MAX < JOYSTICK_MAX_BUTTONS ? SDL_CONTROLLER_BUTTON_MAX : JOYSTICK_MAX_BUTTONS;
    } else {
        const int axes = SDL_JoystickNumAxes(d->joystick);
        // Starts at 2, so the first two flags keep the defaults of TJoystickCaps.
        for (int i = 2; i < JOYSTICK_AXES; ++i)
            caps.hasAxis[i] = i < axes;
        const int buttons = SDL_JoystickNumButtons(d->joystick);
        // SDL returns a negative count on error, which becomes 0.
        caps.numButtons = buttons < 0 ? 0 : (buttons > JOYSTICK_MAX_BUTTONS ? JOYSTICK_MAX_BUTTONS : buttons);
    }
    return true;
}

bool PlatformJoystickGetState(int id, TJoystickState& state)
{
    if (g_Source)
        return g_Source->GetState(id, state);
    TDevice* d = Open(id);
    if (!d)
        return false;
    // Refreshes the device values, so the result does not depend on when events were last pumped.
    SDL_JoystickUpdate();
    state = TJoystickState{};
    if (d->controller) {
        static const SDL_GameControllerAxis AXES[JOYSTICK_AXES] = {
            SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
            SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
        for (int i = 0; i < JOYSTICK_AXES; ++i)
            state.axis[i] = ToRange(SDL_GameControllerGetAxis(d->controller, AXES[i]));
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < JOYSTICK_MAX_BUTTONS; ++b)
            if (SDL_GameControllerGetButton(d->controller, static_cast<SDL_GameControllerButton>(b)))
                state.buttons |= 1u << b;
    } else {
        const int axes = SDL_JoystickNumAxes(d->joystick);
        // An axis the device lacks reads as centred; 0 would mean fully deflected.
        for (int i = 0; i < JOYSTICK_AXES; ++i)
            state.axis[i] = i < axes ? ToRange(SDL_JoystickGetAxis(d->joystick, i)) : AXIS_OFFSET;
        const int buttons = SDL_JoystickNumButtons(d->joystick);
        for (int b = 0; b < buttons && b < JOYSTICK_MAX_BUTTONS; ++b)
            if (SDL_JoystickGetButton(d->joystick, b))
                state.buttons |= 1u << b;
    }
    return true;
}

// Not owned; null goes back to SDL.
void PlatformSetJoystickSource(IJoystickSource* source) { g_Source = source; }

void PlatformJoystickShutdown()
{
    // Handles are closed only while SDL still runs; after SDL_Quit they are dangling and are just
    // dropped below.
    if (g_Started && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (TDevice& d : g_Devices)
            Close(d);
    for (TDevice& d : g_Devices)
        d = TDevice{};
}
