// The main window, message pump, keyboard and mouse state and presenting, on SDL2.
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the game's one window on SDL and turns device events into Windows-style messages. Pump
// takes a close request, then SDL events, then injected input, updates key and pointer state,
// calls the hooks and queues messages for PlatformPeekMessage. Frames go the other way:
// PlatformPresent555 offers each to the present hook, else scales it into the window surface
// inside frameRect, which also maps the pointer back. They share g_State, which has no lock and so
// belongs to one thread; g_CloseRequested stands apart because signal handlers set it and the
// modal watcher reads it.
struct TInjected
{
    // The kind decides which fields count: KEY has the key code in a, MOVE a position in frame
    // pixels in a and b, BUTTON an index from 0 to 2 in a, WHEEL the delta in a. KEY and BUTTON
    // also use down.
    enum EKind { KEY, MOVE, BUTTON, WHEEL } kind;
    int a = 0;
    int b = 0;
    bool down = false;
};

// The client size is the size of the window, the frame size that of the picture the game draws.
// They differ once the window is resized or fills the display.
struct TPlatformState
{
    bool initialised = false;
    bool headless = false;
    SDL_Window* window = nullptr;
    std::string title;
    int clientWidth = 640;
    int clientHeight = 480;
    bool fullScreen = false;
    // Position and size before full screen, saved on the way in and put back on the way out.
    SDL_Rect windowedRect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480};
    bool active = true;
    bool minimised = false;
    bool cursorShown = true;
    // Frame size and where it lies in the window, for mapping the pointer back to frame pixels.
    int frameWidth = 640;
    int frameHeight = 480;
    SDL_Rect frameRect{0, 0, 640, 480};
    int pointerX = 0; // frame pixels
    int pointerY = 0;
    // Holds side-specific and generic codes alike: pressing left shift marks both VK_LSHIFT and
    // VK_SHIFT.
    uint8_t keyDown[VK_COUNT] = {};
    // Set when a key goes from up to down and cleared by the query that reads it, so a tap that
    // falls between two polls is still noticed.
    uint8_t keyLatch[VK_COUNT] = {};
    bool capsLock = false;
    TKeyboardHook keyboardHook;
    TMouseHook mouseHook;
    std::deque<TWindowMessage> messages;
    std::deque<TInjected> injected;
    uint32_t presentCount = 0;
    std::vector<uint32_t> lut; // 5-5-5 to the window surface's format
    // The last frame shown: an unchanged frame is not sent to the window again (an idle menu costs no CPU).
    std::vector<uint16_t> lastFrame;
    // Set when the window's contents may be lost or its size has changed, so that even an
    // unchanged frame is drawn again.
    bool needFullPresent = true;
    // The pixel format lut was built for; a different surface format forces a rebuild.
    uint32_t lutFormat = 0;
    void (*messageBoxHook)(const char*, const char*) = nullptr;
    bool openGl = false;
    // A true result means the hook has dealt with the frame, and the surface path is skipped.
    TPresent555Hook presentHook = nullptr;
    void (*destroyHook)() = nullptr;
};

TPlatformState g_State;

} // namespace

// Present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
// A weak symbol that is not linked in has a null address, which is why callers test it before the
// call.
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// The GL driver keeps per-display allocations it never frees, in a module unloaded before the leak report (so no
// suppression can name it): what it allocates while OpenGL windows come and go stays out of the report.
struct TLeakCheckPause
{
    // The pause lasts for the object's scope, so the constructor and destructor keep the two calls
    // paired on every way out.
    TLeakCheckPause()
    {
        if (__lsan_disable)
            __lsan_disable();
    }
    ~TLeakCheckPause()
    {
        if (__lsan_enable)
            __lsan_enable();
    }
};
// Atomic because a signal handler may set it at any moment and the modal watcher reads it from
// another thread.
std::atomic<bool> g_CloseRequested{false};

// Works from the key's physical position, not the character its layout gives. Ranges are used
// where both numberings run in step: the fourth letter gives 'A' + 3, which is 'D'. Returns 0 for
// a key with no counterpart.
int ScancodeToVk(SDL_Scancode sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    // SDL places 0 after 9 while the key codes place '0' before '1', so it cannot join the range
    // above. The keypad's 0 is apart for the same reason.
    if (sc == SDL_SCANCODE_0)
        return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    // SDL's numbers for F13 to F24 do not follow on from F12, but the key codes do, hence the 12
    // added here.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_HELP: return VK_HELP;
    case SDL_SCANCODE_SELECT: return VK_SELECT;
    case SDL_SCANCODE_EXECUTE: return VK_EXECUTE;
    case SDL_SCANCODE_KP_COMMA: return VK_SEPARATOR;
    case SDL_SCANCODE_CLEAR: return VK_CLEAR;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

// The generic code that the hooks and bindings see for a side-specific one.
int GenericVk(int vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

void SetKey(int vk, bool down)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return;
    // Auto-repeat sends further downs for a held key; only the first sets the latch.
    if (down && !g_State.keyDown[vk])
        g_State.keyLatch[vk] = 1;
    g_State.keyDown[vk] = down ? 1 : 0;
}

// A key change from the device or a script; vk may be side-specific.
void HandleKey(int vk, bool down)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return;
    const int generic = GenericVk(vk);
    // Read before SetKey changes the state, since the caps lock toggle and the hook need to know
    // what came before.
    const bool wasDown = g_State.keyDown[generic] != 0;
    SetKey(vk, down);
    if (generic != vk) {
        // The generic key is down while either side is.
        bool any = false;
        // With both shifts held, releasing the left one leaves VK_RSHIFT down, so VK_SHIFT stays
        // down until the right one is released too.
        for (int side : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
            if (GenericVk(side) == generic && g_State.keyDown[side])
                any = true;
        SetKey(generic, any);
    }
    // Toggles on the first down only, not on repeats or on release.
    if (generic == VK_CAPITAL && down && !wasDown)
        g_State.capsLock = !g_State.capsLock;
    // A release of a key that was not down is not reported. The hook runs after the state is
    // updated, so queries made from it see the new state.
    if (g_State.keyboardHook && (down || wasDown))
        g_State.keyboardHook(generic, down, wasDown);
}

void Post(uint32_t message, uint32_t wParam, int32_t lParam) { g_State.messages.push_back({message, wParam, lParam}); }

// Button 0 is left, 1 right and 2 middle, the order of the three tables. Other values are ignored,
// including the -1 that Pump passes for extra buttons.
void HandleButton(int button, bool down)
{
    static const uint32_t downMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const uint32_t upMsg[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const int vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    if (button < 0 || button > 2)
        return;
    SetKey(vks[button], down);
    const uint32_t message = down ? downMsg[button] : upMsg[button];
    // The hook runs at once, while the message waits in the queue until it is peeked.
    if (g_State.mouseHook)
        g_State.mouseHook(message, g_State.pointerX, g_State.pointerY);
    Post(message, 0, static_cast<int32_t>(MakeLong(g_State.pointerX, g_State.pointerY)));
}

// Turns window coordinates into frame pixels. The result is not clamped: over a black bar it is
// negative or past the frame's edge.
void SetPointerFromWindow(int wx, int wy)
{
    const SDL_Rect& r = g_State.frameRect;
    // A 640 by 480 frame in a 1920 by 1080 window has r.x 240 and r.w 1440, so wx 960 gives 720 *
    // 640 / 1440 = 320, the middle of the frame.
    int x = r.w > 0 ? (wx - r.x) * g_State.frameWidth / r.w : wx;
    int y = r.h > 0 ? (wy - r.y) * g_State.frameHeight / r.h : wy;
    g_State.pointerX = x;
    g_State.pointerY = y;
}

// Must run after any change to the client or frame size, because both the drawing and the pointer
// mapping rely on frameRect.
void UpdateFrameRect()
{
    int ww = g_State.clientWidth, wh = g_State.clientHeight;
    const int fw = g_State.frameWidth, fh = g_State.frameHeight;
    // Guards the divisions below; the frame is then placed unscaled at the corner.
    if (ww <= 0 || wh <= 0 || fw <= 0 || fh <= 0) {
        g_State.frameRect = SDL_Rect{0, 0, fw, fh};
        return;
    }
    // Largest size with the frame's aspect that fits, centred.
    int w = ww, h = static_cast<int>(static_cast<int64_t>(ww) * fh / fw);
    // Full width is tried first. For a 640 by 480 frame in 1920 by 1080 that needs a height of
    // 1440, which is too tall, so the height becomes 1080 and the width 1440, leaving bars of 240
    // on each side.
    if (h > wh) {
        h = wh;
        w = static_cast<int>(static_cast<int64_t>(wh) * fw / fh);
    }
    g_State.frameRect = SDL_Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

// Packs both flags into one parameter, active first and minimised second, so they must be up to
// date before the call.
void SendActivate()
{
    const uint32_t wParam = MakeLong(g_State.active ? 1 : 0, g_State.minimised ? 1 : 0);
    Post(WM_ACTIVATE, wParam, 0);
}

void HandleWindowEvent(const SDL_WindowEvent& e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        g_State.clientWidth = e.data1;
        g_State.clientHeight = e.data2;
        // The new size needs a fresh drawing even when the game's picture stays the same.
        g_State.needFullPresent = true;
        UpdateFrameRect();
        Post(WM_SIZE, 0, static_cast<int32_t>(MakeLong(e.data1, e.data2)));
        break;
    case SDL_WINDOWEVENT_MOVED: Post(WM_MOVE, 0, static_cast<int32_t>(MakeLong(e.data1, e.data2))); break;
    case SDL_WINDOWEVENT_EXPOSED:
        g_State.needFullPresent = true;
        Post(WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        g_State.active = true;
        SendActivate();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        g_State.active = false;
        SendActivate();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        g_State.minimised = true;
        SendActivate();
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL also sends this event when a maximised window goes back to normal size; only a
        // return from minimised is announced.
        if (g_State.minimised) {
            g_State.minimised = false;
            SendActivate();
        }
        break;
    case SDL_WINDOWEVENT_CLOSE: Post(WM_CLOSE, 0, 0); break;
    default: break;
    }
}

// The only place where SDL events and injected input become state and messages. Key changes
// therefore appear only after a pump, which PlatformPeekMessage and PlatformGetAsyncKeyState
// trigger.
void Pump()
{
    // Reading and clearing in one step means a signal that arrives meanwhile is not lost. Several
    // requests before a pump give one WM_CLOSE. This works without SDL being started.
    if (g_CloseRequested.exchange(false))
        Post(WM_CLOSE, 0, 0);
    if (g_State.initialised) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: Post(WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const int vk = ScancodeToVk(e.key.keysym.scancode);
                const bool down = e.type == SDL_KEYDOWN;
                if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_CAPSLOCK)
                    g_State.capsLock = (SDL_GetModState() & KMOD_CAPS) == 0; // toggled by HandleKey next
                HandleKey(vk, down);
                // Keys without a code give 0 and send no message. The message carries the generic
                // code, the same one the hook gets.
                if (vk)
                    Post(down ? WM_KEYDOWN : WM_KEYUP, static_cast<uint32_t>(GenericVk(vk)), 0);
                break;
            }
            case SDL_MOUSEMOTION:
                SetPointerFromWindow(e.motion.x, e.motion.y);
                Post(WM_MOUSEMOVE, 0, static_cast<int32_t>(MakeLong(g_State.pointerX, g_State.pointerY)));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // The position is updated first, so the hook and the message carry the place of
                // the click.
                SetPointerFromWindow(e.button.x, e.button.y);
                const int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT  ? 1
                                   : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                          : -1;
                HandleButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: {
                // One notch counts as 120, the Windows wheel unit: a y of -2 gives -240. A flipped
                // direction is turned back so that the sign keeps its meaning.
                const int delta = e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
                if (delta != 0)
                    Post(WM_MOUSEWHEEL, MakeLong(0, delta),
                         static_cast<int32_t>(MakeLong(g_State.pointerX, g_State.pointerY)));
                break;
            }
            default: break;
            }
        }
    }
    // Also runs without a display. Input that a hook injects while this loop runs is handled in
    // the same pass.
    while (!g_State.injected.empty()) {
        // Copied, because pop_front destroys the queue's own element.
        const TInjected in = g_State.injected.front();
        g_State.injected.pop_front();
        switch (in.kind) {
        case TInjected::KEY:
            HandleKey(in.a, in.down);
            Post(in.down ? WM_KEYDOWN : WM_KEYUP, static_cast<uint32_t>(GenericVk(in.a)), 0);
            break;
        case TInjected::MOVE:
            // Scripted positions are already frame pixels and skip the window mapping.
            g_State.pointerX = in.a;
            g_State.pointerY = in.b;
            Post(WM_MOUSEMOVE, 0, static_cast<int32_t>(MakeLong(in.a, in.b)));
            break;
        case TInjected::BUTTON: HandleButton(in.a, in.down); break;
        case TInjected::WHEEL:
            // The delta is used as given, so a script passes 120 for one notch.
            Post(WM_MOUSEWHEEL, MakeLong(0, in.a), static_cast<int32_t>(MakeLong(g_State.pointerX, g_State.pointerY)));
            break;
        }
    }
}

// Has one entry for each 15-bit colour, so presenting needs a single lookup per pixel.
void BuildLut(const SDL_PixelFormat* format)
{
    g_State.lut.resize(32768);
    for (uint32_t c = 0; c < 32768; ++c) {
        // Spreads 0 to 31 over 0 to 255: 31 gives 255 and 16 gives 131. The colour 0x4210 has 16
        // in all three channels.
        const uint8_t r = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        const uint8_t g = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        const uint8_t b = static_cast<uint8_t>((c & 31) * 255 / 31);
        g_State.lut[c] = SDL_MapRGB(format, r, g, b);
    }
    g_State.lutFormat = format->format;
}

} // namespace

bool PlatformInit()
{
    // Makes repeated calls harmless; PlatformCreateWindow also calls this when needed.
    if (g_State.initialised)
        return true;
    // Signals are handled by the program itself (SIGINT/SIGTERM close the window).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // With no display named in the environment and no driver chosen by the user, the dummy driver
    // is picked at once. Hints must be set before SDL_Init to have an effect.
    if (!getenv("SDL_VIDEODRIVER") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        // A display that cannot be opened still leaves a playable headless program (tests, servers).
        PlatformDebugOutput("Platform: video start failed, running without a display\n");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // Judged by the driver that really started, so one chosen through the environment counts as
    // headless too.
    g_State.headless = driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0);
    g_State.initialised = true;
    return true;
}

void PlatformShutdown()
{
    // The window and its destroy hook need SDL, so they go before SDL_Quit.
    PlatformDestroyWindow();
    if (g_State.initialised)
        SDL_Quit();
    g_State.initialised = false;
}

bool PlatformIsHeadless() { return g_State.headless; }

// Starts the platform if needed, creates the window and queues the first messages. With a window
// already open it returns true and ignores the arguments.
bool PlatformCreateWindow(const char* title, int clientWidth, int clientHeight)
{
    if (!g_State.initialised && !PlatformInit())
        return false;
    if (g_State.window)
        return true;
    g_State.title = title ? title : "";
    g_State.clientWidth = clientWidth;
    g_State.clientHeight = clientHeight;
    g_State.frameWidth = clientWidth;
    g_State.frameHeight = clientHeight;
    // The pointer mapping below needs this. Client and frame sizes are equal here, so the
    // rectangle covers the window and the mapping changes nothing.
    UpdateFrameRect();
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    // SDL places a centred window inside the usable area of the display. A real display gets an OpenGL-capable
    // window (the dummy driver refuses one); a display without OpenGL still gets a plain window.
    g_State.window = nullptr;
    g_State.openGl = false;
    if (!g_State.headless) {
        // Covers window creation alone and ends with this block, so later allocations are tracked
        // again.
        TLeakCheckPause pause;
        g_State.window = SDL_CreateWindow(g_State.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          clientWidth, clientHeight, flags | SDL_WINDOW_OPENGL);
        g_State.openGl = g_State.window != nullptr;
    }
    // Reached when headless or when the OpenGL window was refused; openGl stays false in both
    // cases.
    if (!g_State.window)
        g_State.window = SDL_CreateWindow(g_State.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          clientWidth, clientHeight, flags);
    if (!g_State.window)
        return false;
    g_State.active = true;
    // The pointer is wherever it already is, not at the corner, until it first moves.
    if (!g_State.headless) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(g_State.window, &wx, &wy);
        // The global position less the window's corner gives window coordinates.
        SetPointerFromWindow(gx - wx, gy - wy);
    }
    // The game gets its creation, size and activation messages in this order, after anything
    // already queued.
    Post(WM_CREATE, 0, 0);
    Post(WM_SIZE, 0, static_cast<int32_t>(MakeLong(clientWidth, clientHeight)));
    Post(WM_ACTIVATE, MakeLong(1, 0), 0);
    return true;
}

void PlatformDestroyWindow()
{
    // Runs while the window still exists, so the hook can release what depends on it, such as an
    // OpenGL context.
    if (g_State.window && g_State.destroyHook)
        g_State.destroyHook();
    // Both hooks are dropped even when there is no window; code that presents through a new window
    // must set them again.
    g_State.destroyHook = nullptr;
    g_State.presentHook = nullptr;
    if (g_State.window) {
        TLeakCheckPause pause;
        SDL_DestroyWindow(g_State.window);
        g_State.window = nullptr;
    }
    // The kept frame and the colour table belong to the old window's surface; clearing them makes
    // the next present draw in full.
    g_State.lastFrame.clear();
    g_State.needFullPresent = true;
    g_State.lut.clear();
    g_State.lutFormat = 0;
    g_State.openGl = false;
}

bool PlatformHasWindow() { return g_State.window != nullptr; }

void PlatformSetWindowTitle(const char* title)
{
    g_State.title = title ? title : "";
    if (g_State.window)
        SDL_SetWindowTitle(g_State.window, g_State.title.c_str());
}

const char* PlatformGetWindowTitle() { return g_State.title.c_str(); }

void PlatformGetClientSize(int& width, int& height)
{
    // The game draws into the frame and is given the pointer in frame pixels, so the frame is the client area it
    // lays out in, whatever size the window shows it at (a window its user resized, or full screen over the
    // display, where the frame's size stands for the display mode a level asked for).
    if (g_State.window && !g_State.headless && g_State.frameWidth > 0 && g_State.frameHeight > 0) {
        width = g_State.frameWidth;
        height = g_State.frameHeight;
        return;
    }
    // Without a window or a real display, the size last given for the window stands in.
    width = g_State.clientWidth;
    height = g_State.clientHeight;
}

// Gives the size in real pixels, which on a scaled display can exceed the window's size. Both
// values are 0 without a real window.
void PlatformGetWindowPixelSize(int& width, int& height)
{
    width = height = 0;
    if (g_State.window && !g_State.headless)
        SDL_GetWindowSizeInPixels(g_State.window, &width, &height);
}

void PlatformSetFullScreen(bool fullScreen)
{
    // Nothing is resized without a real window; only the flag changes, so PlatformIsFullScreen
    // still answers as asked.
    if (!g_State.window || g_State.headless) {
        g_State.fullScreen = fullScreen;
        return;
    }
    if (fullScreen == g_State.fullScreen)
        return;
    // Full screen is a borderless window covering the display: unlike a window-manager full-screen request it
    // also works where no window manager runs, and the frame is letterboxed into it either way.
    if (fullScreen) {
        // Saved before the border and size change. The test above keeps a second request from
        // overwriting these with the full-screen values.
        SDL_GetWindowPosition(g_State.window, &g_State.windowedRect.x, &g_State.windowedRect.y);
        SDL_GetWindowSize(g_State.window, &g_State.windowedRect.w, &g_State.windowedRect.h);
        SDL_Rect bounds{0, 0, 0, 0};
        const int display = SDL_GetWindowDisplayIndex(g_State.window);
        // If the display's bounds cannot be read, the window and the flag stay as they were and a
        // later call can try again.
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
            return;
        SDL_SetWindowBordered(g_State.window, SDL_FALSE);
        SDL_SetWindowSize(g_State.window, bounds.w, bounds.h);
        SDL_SetWindowPosition(g_State.window, bounds.x, bounds.y);
        SDL_RaiseWindow(g_State.window);
    } else {
        SDL_SetWindowBordered(g_State.window, SDL_TRUE);
        SDL_SetWindowSize(g_State.window, g_State.windowedRect.w, g_State.windowedRect.h);
        SDL_SetWindowPosition(g_State.window, g_State.windowedRect.x, g_State.windowedRect.y);
    }
    g_State.fullScreen = fullScreen;
    g_State.needFullPresent = true;
}

bool PlatformIsFullScreen() { return g_State.fullScreen; }
bool PlatformIsWindowActive() { return g_State.active && !g_State.minimised; }

// Hands out the oldest message. With remove false it stays at the front and the next call returns
// it again.
bool PlatformPeekMessage(TWindowMessage& message, bool remove)
{
    // New input is taken only once the queue is empty, so earlier messages are handed out before
    // the pointer and key state move on.
    if (g_State.messages.empty())
        Pump();
    if (g_State.messages.empty())
        return false;
    message = g_State.messages.front();
    if (remove)
        g_State.messages.pop_front();
    return true;
}

// Goes behind what is already waiting, as the quit message does too.
void PlatformPostMessage(const TWindowMessage& message) { g_State.messages.push_back(message); }
void PlatformPostQuitMessage(int32_t exitCode) { Post(WM_QUIT, static_cast<uint32_t>(exitCode), 0); }

// Returns when input arrives or the time is up, and delivers nothing itself; the caller peeks
// afterwards.
void PlatformWaitMessage(uint32_t timeoutMs)
{
    if (timeoutMs == 0)
        return;
    // Each of these can be delivered without waiting, and SDL's wait knows about none of them.
    if (!g_State.messages.empty() || !g_State.injected.empty() || g_CloseRequested.load())
        return;
    // The null argument leaves the waking event in SDL's queue for Pump. SDL waits in real time,
    // so another clock goes through PlatformSleepMs.
    if (PlatformUsingSystemClock() && g_State.initialised)
        SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs));
    else
        PlatformSleepMs(timeoutMs);
}

// Only sets the flag, which is what lets a signal handler call it; the next Pump turns it into
// WM_CLOSE.
void PlatformRequestClose() { g_CloseRequested.store(true); }

void PlatformShowCursor(bool show)
{
    g_State.cursorShown = show;
    if (g_State.initialised)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformGetCursorPos(int& x, int& y)
{
    x = g_State.pointerX;
    y = g_State.pointerY;
}

// The stored position changes at once, so PlatformGetCursorPos agrees before any event arrives.
void PlatformSetCursorPos(int x, int y)
{
    g_State.pointerX = x;
    g_State.pointerY = y;
    if (g_State.window && !g_State.headless && g_State.frameWidth > 0 && g_State.frameHeight > 0) {
        const SDL_Rect& r = g_State.frameRect;
        // The reverse of the pointer mapping: with r.x 240, r.w 1440 and a 640-wide frame, x 320
        // goes to 240 + 720 = 960.
        SDL_WarpMouseInWindow(g_State.window, r.x + x * r.w / g_State.frameWidth, r.y + y * r.h / g_State.frameHeight);
    }
}

// Shows a frame of 15-bit pixels. pitchBytes is the distance between rows in bytes and may exceed
// width * 2.
void PlatformPresent555(const uint16_t* pixels, int width, int height, int pitchBytes)
{
    // Counts calls, including those that draw nothing because the frame is unchanged or there is
    // no window.
    ++g_State.presentCount;
    if (!g_State.window || !pixels || width <= 0 || height <= 0)
        return;
    // The frame's size can change from one call to the next; the rectangle is brought up to date
    // before the hook or the drawing uses it.
    if (width != g_State.frameWidth || height != g_State.frameHeight) {
        g_State.frameWidth = width;
        g_State.frameHeight = height;
        UpdateFrameRect();
    }
    // The hook sees unchanged frames too, since the comparison comes later. If it returns false,
    // the frame is drawn here.
    if (g_State.presentHook && g_State.presentHook(pixels, width, height, pitchBytes))
        return;
    // Skip a frame identical to the one on screen.
    const size_t rowPixels = static_cast<size_t>(width);
    const size_t framePixels = rowPixels * static_cast<size_t>(height);
    bool same = !g_State.needFullPresent && g_State.lastFrame.size() == framePixels;
    if (g_State.lastFrame.size() != framePixels)
        g_State.lastFrame.assign(framePixels, 0);
    // Compares and copies in one pass. Rows before the first difference already match the kept
    // copy, so copying starts at that row. Padding between rows is neither compared nor kept.
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(pitchBytes));
        uint16_t* keep = g_State.lastFrame.data() + static_cast<size_t>(y) * rowPixels;
        if (same && memcmp(keep, src, rowPixels * 2) != 0)
            same = false;
        if (!same)
            memcpy(keep, src, rowPixels * 2);
    }
    if (same)
        return;
    g_State.needFullPresent = false;
    SDL_Surface* surface = SDL_GetWindowSurface(g_State.window);
    // The loops below write 32-bit pixels, so other surface depths are left alone.
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    if (g_State.lut.empty() || g_State.lutFormat != surface->format->format)
        BuildLut(surface->format);
    // The surface can have a new size before its event has been pumped. Without this the old
    // rectangle could reach outside the surface.
    if (surface->w != g_State.clientWidth || surface->h != g_State.clientHeight) {
        g_State.clientWidth = surface->w;
        g_State.clientHeight = surface->h;
        UpdateFrameRect();
    }
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const SDL_Rect r = g_State.frameRect;
    auto* dst = static_cast<uint8_t*>(surface->pixels);
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    // Worked out once per frame, so the inner loop needs no division for each pixel.
    std::vector<int> columns(static_cast<size_t>(std::max(r.w, 0)));
    // Picks the nearest source column to the left. With r.w 1440 and width 640, x 1439 gives 639,
    // so the index stays inside the row.
    for (int x = 0; x < r.w; ++x)
        columns[static_cast<size_t>(x)] = x * width / r.w;
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch));
        // Rows above and below the picture are cleared, since the surface may still hold an
        // earlier layout.
        if (y < r.y || y >= r.y + r.h) {
            for (int x = 0; x < surface->w; ++x)
                row[x] = black;
            continue;
        }
        const int sy = (y - r.y) * height / r.h;
        const auto* src = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(sy) * static_cast<size_t>(pitchBytes));
        for (int x = 0; x < r.x; ++x)
            row[x] = black;
        // The mask drops the unused top bit, which keeps the index within the table's 32768
        // entries.
        for (int x = 0; x < r.w; ++x)
            row[r.x + x] = g_State.lut[src[columns[static_cast<size_t>(x)]] & 0x7FFF];
        for (int x = r.x + r.w; x < surface->w; ++x)
            row[x] = black;
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(g_State.window);
}

uint32_t PlatformGetPresentCount() { return g_State.presentCount; }

void* PlatformGetSdlWindow() { return g_State.window; }
bool PlatformWindowSupportsOpenGl() { return g_State.window && g_State.openGl; }
// Set this after the window exists; destroying the window clears it.
void PlatformSetPresent555Hook(TPresent555Hook hook) { g_State.presentHook = hook; }
void PlatformSetWindowDestroyHook(void (*hook)()) { g_State.destroyHook = hook; }

void PlatformSetFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == g_State.frameWidth && height == g_State.frameHeight))
        return;
    g_State.frameWidth = width;
    g_State.frameHeight = height;
    UpdateFrameRect();
}

void PlatformGetFrameRect(int& x, int& y, int& width, int& height)
{
    x = g_State.frameRect.x;
    y = g_State.frameRect.y;
    width = g_State.frameRect.w;
    height = g_State.frameRect.h;
}

// Reads and clears the request. A present hook that takes over the drawing needs this, because the
// clearing in PlatformPresent555 happens only on the surface path.
bool PlatformTakeFullPresentRequest()
{
    const bool full = g_State.needFullPresent;
    g_State.needFullPresent = false;
    return full;
}

// Pumps first, so a loop that only polls keys still sees new input.
int16_t PlatformGetAsyncKeyState(int vk)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return 0;
    Pump();
    // The top bit says the key is down now, bit 0 that it went down since the latch was last read.
    // A tap finished between two calls gives 0x0001; a key held across two calls gives 0x8001,
    // then 0x8000.
    int16_t state = g_State.keyDown[vk] ? static_cast<int16_t>(0x8000) : 0;
    if (g_State.keyLatch[vk]) {
        state = static_cast<int16_t>(state | 1);
        g_State.keyLatch[vk] = 0;
    }
    return state;
}

// Does not pump: the answer is as of the last pump, and the latch is left alone.
bool PlatformIsKeyDown(int vk) { return vk > 0 && vk < VK_COUNT && g_State.keyDown[vk] != 0; }

// Shares its latch with PlatformGetAsyncKeyState, so whichever reads first uses up the press. It
// does not pump either.
bool PlatformWasKeyPressed(int vk)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return false;
    const bool pressed = g_State.keyLatch[vk] != 0;
    g_State.keyLatch[vk] = 0;
    return pressed;
}

bool PlatformIsCapsLockOn() { return g_State.capsLock; }

int PlatformVirtualKeyFromScancode(int scancode) { return ScancodeToVk(static_cast<SDL_Scancode>(scancode)); }

void PlatformSetKeyboardHook(TKeyboardHook hook) { g_State.keyboardHook = std::move(hook); }
void PlatformSetMouseHook(TMouseHook hook) { g_State.mouseHook = std::move(hook); }

// Injected input is only queued here; it takes effect at the next pump, in the order given and
// after SDL's waiting events.
void PlatformInjectKey(int vk, bool down) { g_State.injected.push_back({TInjected::KEY, vk, 0, down}); }
void PlatformInjectMouseMove(int x, int y) { g_State.injected.push_back({TInjected::MOVE, x, y, false}); }
void PlatformInjectMouseButton(int button, bool down)
{
    g_State.injected.push_back({TInjected::BUTTON, button, 0, down});
}
void PlatformInjectWheel(int delta) { g_State.injected.push_back({TInjected::WHEEL, delta, 0, false}); }

// Drops waiting messages of every kind, not just input, so a queued WM_CLOSE or WM_QUIT goes too.
// The pointer position is kept.
void PlatformResetInputState()
{
    memset(g_State.keyDown, 0, sizeof(g_State.keyDown));
    memset(g_State.keyLatch, 0, sizeof(g_State.keyLatch));
    g_State.injected.clear();
    g_State.messages.clear();
    g_State.capsLock = false;
}

namespace {

// Called on the watcher thread, not the main one. When null, the process ends with _exit.
void (*g_ModalCloseExit)(int) = nullptr;

} // namespace

void PlatformSetModalCloseExit(void (*exit)(int status)) { g_ModalCloseExit = exit; }

// Runs a blocking call during which nothing pumps, while a second thread watches for a close
// request. Returns only after both have finished.
void PlatformRunModal(void (*modal)(void* context), void* context)
{
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    // The watcher looks at the close flag now and then: a signal handler may only set it.
    std::thread watcher([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!done) {
            // Only read, not cleared: if the exit function returns, the next Pump still finds the
            // request.
            if (g_CloseRequested.load()) {
                // The lock is released first because what follows may take long or return, and the
                // calling thread needs it to set done.
                hold.unlock();
                // Pending file writes finish before the process goes, since _exit runs no
                // destructors or exit handlers.
                PlatformStopFileFlusher();
                if (g_ModalCloseExit)
                    g_ModalCloseExit(0);
                else
                    _exit(0);
                return;
            }
            // A close is noticed within about 50 ms; the normal end wakes the thread sooner
            // through notify_all.
            wake.wait_for(hold, std::chrono::milliseconds(50));
        }
    });
    modal(context);
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    wake.notify_all();
    // The thread uses the local lock, condition and flag by reference, so it must end before they
    // go out of scope.
    watcher.join();
}

void PlatformMessageBox(const char* title, const char* text)
{
    // The hook takes the place of both the debug line and the box, and gets the pointers as
    // passed, null included.
    if (g_State.messageBoxHook) {
        g_State.messageBoxHook(title, text);
        return;
    }
    std::string line = std::string("MessageBox: ") + (title ? title : "") + ": " + (text ? text : "") + "\n";
    PlatformDebugOutput(line.c_str());
    if (g_State.initialised && !g_State.headless) {
        struct TBox
        {
            const char* title;
            const char* text;
        } box{title ? title : "", text ? text : ""};
        // The lambda captures nothing, so it can be a plain function pointer; its data goes
        // through context. box lives on this stack, which is enough because PlatformRunModal
        // returns after the box has closed.
        PlatformRunModal(
            [](void* context) {
                const TBox& b = *static_cast<const TBox*>(context);
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, b.title, b.text, g_State.window);
            },
            &box);
    }
}

void PlatformSetMessageBoxHook(void (*hook)(const char* title, const char* text)) { g_State.messageBoxHook = hook; }
