// The main window, its message pump and presenting of the software frame.
#pragma once

#include <cstdint>

// Window messages, with the meanings the frame loop expects.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;     // lParam: client width | height << 16
constexpr uint32_t WM_ACTIVATE = 0x0006; // wParam: low word active (0 = inactive), high word minimised
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_MOUSEMOVE = 0x0200; // lParam: x | y << 16 (client coordinates)
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A; // wParam high word: signed wheel delta (120 a notch)

struct TWindowMessage
{
    uint32_t message = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0;
};

constexpr uint32_t MakeLong(int low, int high)
{
    return (static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16);
}
constexpr int LowWord(uint32_t v) { return static_cast<int>(v & 0xFFFFu); }
constexpr int HighWord(uint32_t v) { return static_cast<int>((v >> 16) & 0xFFFFu); }

// Starts the video and event services; with no display (or SDL_VIDEODRIVER=dummy) the dummy driver runs.
bool PlatformInit();
void PlatformShutdown();
bool PlatformIsHeadless();

// Creates the main window with a client area of the given size, centred on the desktop's usable area.
bool PlatformCreateWindow(const char* title, int clientWidth, int clientHeight);
void PlatformDestroyWindow();
bool PlatformHasWindow();
void PlatformSetWindowTitle(const char* title);
const char* PlatformGetWindowTitle();
void PlatformGetClientSize(int& width, int& height);
// The window's own size in pixels (the desktop's when full screen), which the frame is scaled to; 0 x 0 without a
// window.
void PlatformGetWindowPixelSize(int& width, int& height);
// Full screen is a desktop-sized window showing the frame scaled and letterboxed.
void PlatformSetFullScreen(bool fullScreen);
bool PlatformIsFullScreen();
bool PlatformIsWindowActive();

// Takes the next waiting message (pumping the device events first); false when none waits. Without remove the
// message stays at the head of the queue.
bool PlatformPeekMessage(TWindowMessage& message, bool remove);
void PlatformPostMessage(const TWindowMessage& message);
void PlatformPostQuitMessage(int32_t exitCode = 0);
// Waits until a message arrives or the time runs out (on a test clock this just advances the clock).
void PlatformWaitMessage(uint32_t timeoutMs);
// Safe from a signal handler: the next retrieval sees WM_CLOSE.
void PlatformRequestClose();

void PlatformShowCursor(bool show);
// Pointer position in frame pixels (client coordinates of the frame).
void PlatformGetCursorPos(int& x, int& y);
void PlatformSetCursorPos(int x, int y);

// Shows a 5-5-5 frame in the window, scaled and letterboxed to the window; pointer positions map back to it.
void PlatformPresent555(const uint16_t* pixels, int width, int height, int pitchBytes);
// How many frames have been presented (tests).
uint32_t PlatformGetPresentCount();

// The OpenGL side of the window (used by platform/gl/ only): the window is made OpenGL-capable whenever a display
// exists, so one GL context can serve the whole run.
void* PlatformGetSdlWindow();
bool PlatformWindowSupportsOpenGl();
// A presenter that replaces the window-surface path; it returns false to fall back to it for that frame.
using TPresent555Hook = bool (*)(const uint16_t* pixels, int width, int height, int pitchBytes);
void PlatformSetPresent555Hook(TPresent555Hook hook);
// Called just before the window goes away (the GL context must die first).
void PlatformSetWindowDestroyHook(void (*hook)());
// The frame size that pointer positions map back to, and where the frame lies in the window (letterboxed).
void PlatformSetFrameSize(int width, int height);
void PlatformGetFrameRect(int& x, int& y, int& width, int& height);
// Whether the window asked for a full redraw since the last call (exposed, resized).
bool PlatformTakeFullPresentRequest();
