// The input manager: keyboard, mouse and joystick input turned into the events the layers receive, and polls of
// an action's current value.
#pragma once

#include "core/InputEvent.h"
#include "platform/Joystick.h"
// The key codes of the keyboard calls below (Windows virtual-key codes).
#include "platform/Keyboard.h"

#include <cstdint>
#include <mutex>
#include <vector>

constexpr int32_t INPUT_DEVICE_KEYBOARD = 1;
constexpr int32_t INPUT_DEVICE_MOUSE = 2;
constexpr int32_t INPUT_DEVICE_JOYSTICK1 = 3;
constexpr int32_t INPUT_DEVICE_JOYSTICK2 = 4;

// Mouse codes: buttons, then the four movement directions (axis deflections).
constexpr int32_t MOUSE_CODE_LEFT = 1;
constexpr int32_t MOUSE_CODE_RIGHT = 2;
constexpr int32_t MOUSE_CODE_MIDDLE = 3;
constexpr int32_t MOUSE_CODE_MOVE_LEFT = 6;
constexpr int32_t MOUSE_CODE_MOVE_RIGHT = 7;
constexpr int32_t MOUSE_CODE_MOVE_UP = 8;
constexpr int32_t MOUSE_CODE_MOVE_DOWN = 9;

// Joystick codes: buttons 1..32, then two directions per axis: 33/34 X toward its minimum/maximum ... 43/44 V.
constexpr int32_t JOYSTICK_CODE_FIRST_AXIS = 33;
constexpr int32_t JOYSTICK_CODE_LAST_AXIS = 44;

// Events the timer and the mouse axes queue between two ticks; room for them is reserved up front.
constexpr int32_t INPUT_EVENT_LIMIT = 100;
// The mouse axis range in pixels per tick is MOUSE_RANGE_BASE - MOUSE_RANGE_SCALE x sensitivity.
constexpr float MOUSE_RANGE_BASE = 40.0f;
constexpr float MOUSE_RANGE_SCALE = 38.0f;
constexpr float JOYSTICK_DEAD_ZONE_LOW = 0.496f;
constexpr float JOYSTICK_DEAD_ZONE_HIGH = 0.504f;
constexpr float JOYSTICK_MAX_DEFLECTION = 0.99f;
// A joystick direction counts as pressed from this deflection on.
constexpr float JOYSTICK_PRESS_DEFLECTION = 0.5f;

struct TInputBinding
{
    int32_t device = 0;
    int32_t code = 0;
    int32_t action = 0;
    int32_t reserved[3] = {};
};

class CInputMan
{
public:
    CInputMan();
    ~CInputMan();
    CInputMan(const CInputMan&) = delete;
    CInputMan& operator=(const CInputMan&) = delete;

    // Installs the keyboard and mouse hooks and asks both joysticks whether they answer.
    void Init(void* instance, void* window);
    // Removes the hooks and forgets the joysticks (also done by the destructor).
    void Shutdown();

    // The per-tick step: joystick poll, mouse axes, cursor read, then the queue moves to the event list.
    void ReadMouse();
    // Moves every event, in order, to the end of the caller's list and leaves the event list empty.
    void TakeEvents(std::vector<TInputEvent>& list);
    // Turns a key or button transition into character and action events.
    void HandleKey(int32_t device, int32_t code, bool released, float x, float y, float value);
    // Appends the bound action events to the queue, dropping those beyond the event limit.
    void QueueAction(int32_t device, int32_t code, bool released, float value);
    // The largest value of the codes bound to the action over devices 1 to 4.
    float PollAction(int32_t action);
    float GetDeviceValue(int32_t device, int32_t code);

    // The pointer position in client coordinates, read first.
    void GetMousePosition(int& x, int& y);
    void GetMouseNormalized(float& x, float& y);
    void GetMouseAxes(float& x, float& y) const;
    // Relative mouse look for this tick: the cursor is put back after every read.
    void CaptureMouse() { m_Capture = 1; }
    void SetCursorClientPos(int x, int y);
    void CenterCursor();
    bool IsMouseButtonDown(int button) const { return button >= 0 && button < 3 && m_ButtonDown[button] != 0; }
    void SetMouseButtonState(int button, bool released);
    bool HasJoystick() const { return m_JoystickPresent[0] || m_JoystickPresent[1]; }

    // The keyboard as the hook reported it, in generic virtual-key codes (VK_CONTROL for either Ctrl key). The
    // game's layers ask these, never the device, so that a script or a test drives them through this object alone.
    bool IsKeyDown(int vk) const { return vk > 0 && vk < VK_COUNT && m_KeyDown[vk] != 0; }
    // The "pressed since last asked" latch of one key; asking clears it.
    bool WasKeyPressed(int vk);
    // A key change as the keyboard hook reports it; scripts and tests call it directly.
    void SetKeyState(int vk, bool down);
    // Every key up and every latch cleared.
    void ResetKeys();

    // While suspended no action events are made (typed characters still are) and the cursor is not moved.
    void SetActionsSuspended(bool suspended) { m_ActionsSuspended = suspended ? 1 : 0; }
    bool AreActionsSuspended() const { return m_ActionsSuspended != 0; }

    void ClearBindings() { m_Bindings.clear(); }
    void AddBinding(int32_t device, int32_t code, int32_t action);
    const std::vector<TInputBinding>& GetBindings() const { return m_Bindings; }
    void SetSensitivity(float sensitivity, float signedSensitivity);
    float GetSensitivity() const { return m_Sensitivity; }
    float GetSignedSensitivity() const { return m_SignedSensitivity; }

    // The hook procedures: what the platform calls inside message retrieval.
    void KeyboardHookProc(int vk, bool down, bool wasDown);
    void MouseHookProc(uint32_t message, int x, int y);
    // One joystick pass: button and direction changes since the last pass become queued actions.
    void JoystickTimerProc();

    // The deflection (0..0.99) of an axis position toward its minimum or maximum.
    static float AxisDeflection(uint32_t position, uint32_t min, uint32_t max, bool towardMax);

    std::vector<TInputEvent> m_Events;
    int m_MouseX = 0;
    int m_MouseY = 0;
    unsigned char m_ButtonDown[3] = {};

private:
    void ReadCursor();
    void UpdateMouseAxes();
    float JoystickValue(int joystick, const TJoystickState& state, int32_t code) const;

    void* m_Instance = nullptr;
    void* m_Window = nullptr;
    bool m_HooksInstalled = false;
    int m_AccumX = 0;
    int m_AccumY = 0;
    float m_AxisX = 0.0f;
    float m_AxisY = 0.0f;
    std::vector<TInputBinding> m_Bindings;
    uint8_t m_KeyDown[VK_COUNT] = {};
    uint8_t m_KeyLatch[VK_COUNT] = {};
    float m_SignedSensitivity = 1.0f;
    float m_Sensitivity = 1.0f;
    uint8_t m_ActionsSuspended = 0;
    uint8_t m_Capture = 0;
    TJoystickState m_JoystickState[JOYSTICK_COUNT];
    TJoystickCaps m_JoystickCaps[JOYSTICK_COUNT];
    bool m_JoystickPresent[JOYSTICK_COUNT] = {};
    // The queue the joystick pass and the mouse axes fill; the lock keeps it whole should the pass ever run on
    // a thread of its own.
    std::mutex m_QueueLock;
    std::vector<TInputEvent> m_Queue;
};

// The program's input manager.
CInputMan* GetInputMan();
// Backspace, Enter, Escape, Space, Delete, digits, letters, the comma/minus/period/slash keys and the quote key.
bool IsTextKey(int vk);
// Page Up, Page Down, End, Home and the four arrows: they type nothing, yet a focused text field moves its cursor
// by them, so they give character events too, carrying the key code as the character (as dialogs pass keys).
// Insert stays out: a field ignores it, and its code is the minus sign that a zoom button answers to.
bool IsCursorKey(int vk);
