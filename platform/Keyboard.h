// Keyboard and mouse state in Windows virtual-key codes (the codes the settings file stores), the key hooks
// the input manager installs, and scripted input for tests.
#pragma once

#include <cstdint>
#include <functional>

// Virtual-key codes.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SELECT = 0x29;
constexpr int VK_PRINT = 0x2A;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70; // F1..F24 are 0x70..0x87
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;      // ;:
constexpr int VK_OEM_PLUS = 0xBB;   // =+
constexpr int VK_OEM_COMMA = 0xBC;  // ,<
constexpr int VK_OEM_MINUS = 0xBD;  // -_
constexpr int VK_OEM_PERIOD = 0xBE; // .>
constexpr int VK_OEM_2 = 0xBF;      // /?
constexpr int VK_OEM_3 = 0xC0;      // `~
constexpr int VK_OEM_4 = 0xDB;      // [{
constexpr int VK_OEM_5 = 0xDC;      // \|
constexpr int VK_OEM_6 = 0xDD;      // ]}
constexpr int VK_OEM_7 = 0xDE;      // '"
constexpr int VK_OEM_102 = 0xE2;    // the extra key of 102-key keyboards
constexpr int VK_COUNT = 256;

// Bit 0x8000: the key is down now. Bit 0x0001: it was pressed since the last call for this key (the call clears it).
int16_t PlatformGetAsyncKeyState(int vk);
bool PlatformIsKeyDown(int vk);
// The "pressed since last asked" latch alone; clears it.
bool PlatformWasKeyPressed(int vk);
bool PlatformIsCapsLockOn();

// The virtual key for an SDL scancode, or 0 for none.
int PlatformVirtualKeyFromScancode(int scancode);

// Called inside message retrieval for every key press and release: vk is a generic code (VK_SHIFT, VK_CONTROL,
// VK_MENU for either side); wasDown tells whether the key was already down (auto-repeat).
using TKeyboardHook = std::function<void(int vk, bool down, bool wasDown)>;
// Called inside message retrieval for mouse button messages (WM_LBUTTONDOWN ...), with client coordinates.
using TMouseHook = std::function<void(uint32_t message, int x, int y)>;
void PlatformSetKeyboardHook(TKeyboardHook hook);
void PlatformSetMouseHook(TMouseHook hook);

// Scripted input: handled by the next message retrieval exactly like device input.
void PlatformInjectKey(int vk, bool down);
void PlatformInjectMouseMove(int x, int y);
// button 0 left, 1 right, 2 middle
void PlatformInjectMouseButton(int button, bool down);
void PlatformInjectWheel(int delta);
// Forgets every key and button state and latch (tests).
void PlatformResetInputState();
