// The input manager.
#include "core/InputMan.h"

#include "core/Settings.h"
#include "core/WorldServices.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"

#include <algorithm>

namespace {

// Digits with Shift held give the symbols above them.
constexpr char SHIFTED_DIGITS[] = ")!@#$%^&*(";

// The size of the area the pointer coordinates are given in: the world's frame, else the window's client area.
void ClientSize(int& w, int& h)
{
    // Pointer coordinates are scaled and centred against this size, so the world's view takes
    // precedence whenever a world exists; the window is asked only without one.
    IWorldServices* world = GetWorldServices();
    if (world) {
        w = world->GetViewWidth();
        h = world->GetViewHeight();
    } else {
        PlatformGetClientSize(w, h);
    }
}

// The part of an axis value one mouse direction code stands for.
float AxisPart(int32_t code, float x, float y)
{
    // The result is a magnitude and never negative: x = -0.25 gives 0.25 for the left code and 0
    // for the right one, so at most one of two opposite directions is deflected.
    switch (code) {
    case MOUSE_CODE_MOVE_LEFT: return x < 0.0f ? -x : 0.0f;
    case MOUSE_CODE_MOVE_RIGHT: return x > 0.0f ? x : 0.0f;
    case MOUSE_CODE_MOVE_UP: return y < 0.0f ? -y : 0.0f;
    case MOUSE_CODE_MOVE_DOWN: return y > 0.0f ? y : 0.0f;
    default: return 0.0f;
    }
}

// Pixels of movement per tick that count as full deflection: sensitivity 0 gives 40, 0.5 gives 21
// and 1 gives 2.
float AxisRange(float sensitivity)
{
    // A sensitivity above 1 would shrink the range to nothing; one pixel is the least.
    const float range = MOUSE_RANGE_BASE - MOUSE_RANGE_SCALE * sensitivity;
    return range < 1.0f ? 1.0f : range;
}

// Maps a pixel movement to -1..1. With a range of 21, a delta of 7 gives about 0.33 and a delta of
// 50 gives 1. The range must be positive, which AxisRange ensures.
float ClampAxis(int delta, float range)
{
    const float d = static_cast<float>(delta);
    return std::clamp(d, -range, range) / range;
}

} // namespace

bool IsTextKey(int vk)
{
    return vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE || vk == VK_DELETE ||
           (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= VK_OEM_COMMA && vk <= VK_OEM_2) ||
           vk == VK_OEM_7;
}

bool IsCursorKey(int vk) { return vk >= VK_PRIOR && vk <= VK_DOWN; }

CInputMan::CInputMan()
{
    m_Queue.reserve(INPUT_EVENT_LIMIT);
    // Seeds the last known position, so that the first ReadCursor measures movement from here and
    // not from 0, 0.
    PlatformGetCursorPos(m_MouseX, m_MouseY);
}

CInputMan::~CInputMan() { Shutdown(); }

void CInputMan::Init(void* instance, void* window)
{
    m_Instance = instance;
    m_Window = window;
    // Keys held before the hook was in place were never reported: the state starts over with it.
    ResetKeys();
    // Both hooks capture this object, so they must be removed before it dies; Shutdown does that,
    // and the destructor calls it.
    PlatformSetKeyboardHook([this](int vk, bool down, bool wasDown) { KeyboardHookProc(vk, down, wasDown); });
    PlatformSetMouseHook([this](uint32_t message, int x, int y) { MouseHookProc(message, x, y); });
    m_HooksInstalled = true;
    for (int id = 0; id < JOYSTICK_COUNT; ++id) {
        m_JoystickPresent[id] = false;
        TJoystickState state;
        if (PlatformJoystickCount() > id && PlatformJoystickGetState(id, state) &&
            PlatformJoystickGetCaps(id, m_JoystickCaps[id])) {
            // The first reading is the resting state: a stick at rest must not report releases.
            m_JoystickState[id] = state;
            m_JoystickPresent[id] = true;
        }
    }
}

void CInputMan::Shutdown()
{
    // The flag lets Shutdown run more than once, as when the destructor follows an explicit call.
    if (m_HooksInstalled) {
        PlatformSetKeyboardHook({});
        PlatformSetMouseHook({});
        m_HooksInstalled = false;
        PlatformJoystickShutdown();
        ResetKeys();
    }
    m_JoystickPresent[0] = m_JoystickPresent[1] = false;
}

void CInputMan::AddBinding(int32_t device, int32_t code, int32_t action)
{
    TInputBinding binding;
    binding.device = device;
    binding.code = code;
    binding.action = action;
    // Duplicates are kept: a code bound to two actions, or twice to the same one, produces one
    // event for each entry.
    m_Bindings.push_back(binding);
}

void CInputMan::SetSensitivity(float sensitivity, float signedSensitivity)
{
    // UpdateMouseAxes uses the first value for the horizontal axis and the second for the vertical
    // one.
    m_Sensitivity = sensitivity;
    m_SignedSensitivity = signedSensitivity;
}

void CInputMan::KeyboardHookProc(int vk, bool down, bool wasDown)
{
    // The key state is updated before repeats are filtered out, so a key still held after
    // ResetKeys counts as down again at its next repeat. A repeat of a key already known to be
    // down does not set the latch again.
    SetKeyState(vk, down);
    // Auto-repeat is skipped: a held key gives one press and one release.
    if (down && wasDown)
        return;
    HandleKey(INPUT_DEVICE_KEYBOARD, vk, !down, -1.0f, -1.0f, 1.0f);
}

bool CInputMan::WasKeyPressed(int vk)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return false;
    const bool pressed = m_KeyLatch[vk] != 0;
    m_KeyLatch[vk] = 0;
    return pressed;
}

void CInputMan::SetKeyState(int vk, bool down)
{
    if (vk <= 0 || vk >= VK_COUNT)
        return;
    // Only the change from up to down sets the latch, and a release leaves it set. A key tapped
    // and let go between two WasKeyPressed calls is therefore still reported once.
    if (down && !m_KeyDown[vk])
        m_KeyLatch[vk] = 1;
    m_KeyDown[vk] = down ? 1 : 0;
}

void CInputMan::ResetKeys()
{
    std::fill(std::begin(m_KeyDown), std::end(m_KeyDown), uint8_t{0});
    std::fill(std::begin(m_KeyLatch), std::end(m_KeyLatch), uint8_t{0});
}

void CInputMan::MouseHookProc(uint32_t message, int x, int y)
{
    int32_t button = 0;
    bool released = false;
    switch (message) {
    case WM_LBUTTONDOWN: button = MOUSE_CODE_LEFT; break;
    case WM_LBUTTONUP:
        button = MOUSE_CODE_LEFT;
        released = true;
        break;
    case WM_RBUTTONDOWN: button = MOUSE_CODE_RIGHT; break;
    case WM_RBUTTONUP:
        button = MOUSE_CODE_RIGHT;
        released = true;
        break;
    case WM_MBUTTONDOWN: button = MOUSE_CODE_MIDDLE; break;
    case WM_MBUTTONUP:
        button = MOUSE_CODE_MIDDLE;
        released = true;
        break;
    // Movement messages end here too: mouse movement is measured by ReadCursor from cursor
    // positions, not from messages.
    default: return;
    }
    SetMouseButtonState(button - 1, released);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    HandleKey(INPUT_DEVICE_MOUSE, button, released, fx, fy, 1.0f);
    // The pointer event follows the button's bound actions in the list. It is pushed directly, so
    // it is sent even while actions are suspended.
    if (button == MOUSE_CODE_LEFT)
        m_Events.push_back({released ? INPUT_POINTER_RELEASE : INPUT_POINTER_PRESS, fx, fy, 1.0f});
}

void CInputMan::HandleKey(int32_t device, int32_t code, bool released, float x, float y, float value)
{
    // Characters come from presses only, and this block stands before the suspension check so that
    // typing still works while actions are suspended.
    if (device == INPUT_DEVICE_KEYBOARD && !released && (IsTextKey(code) || IsCursorKey(code))) {
        const bool shift = PlatformIsKeyDown(VK_SHIFT);
        int32_t character = code;
        // The table is indexed by the digit: Shift+2 picks entry 2, the @ sign.
        if (code >= '0' && code <= '9' && shift)
            character = SHIFTED_DIGITS[code - '0'];
        else if (code >= 'A' && code <= 'Z' && !shift && !PlatformIsCapsLockOn())
            character = code + 32;
        // Action 0 marks a typed character. The key code goes along so that a receiver can tell
        // the key from the character it gave.
        m_Events.push_back({0, static_cast<float>(code), static_cast<float>(character), value});
    }
    if (m_ActionsSuspended)
        return;
    // Press and release differ only in sign: a binding to action 7 sends 7, then -7.
    for (const TInputBinding& b : m_Bindings)
        if (b.device == device && b.code == code)
            m_Events.push_back({released ? -b.action : b.action, x, y, value});
}

void CInputMan::QueueAction(int32_t device, int32_t code, bool released, float value)
{
    if (m_ActionsSuspended)
        return;
    std::lock_guard<std::mutex> lock(m_QueueLock);
    for (const TInputBinding& b : m_Bindings) {
        if (b.device != device || b.code != code)
            continue;
        if (m_Queue.size() >= static_cast<size_t>(INPUT_EVENT_LIMIT))
            continue;
        m_Queue.push_back({released ? -b.action : b.action, 0.0f, 0.0f, value});
    }
}

void CInputMan::UpdateMouseAxes()
{
    const float rx = AxisRange(m_Sensitivity);
    const float ry = AxisRange(m_SignedSensitivity);
    const float x = ClampAxis(m_AccumX, rx);
    const float y = ClampAxis(m_AccumY, ry);
    for (int32_t code = MOUSE_CODE_MOVE_LEFT; code <= MOUSE_CODE_MOVE_DOWN; ++code) {
        // Each direction is treated as a key of its own. When x goes from -0.5 to 0.25, left is
        // released with its old value 0.5 and right is pressed with 0.25. A change within one
        // direction, 0.25 to 0.5, sends a release with 0.25 and then a press with 0.5.
        const float before = AxisPart(code, m_AxisX, m_AxisY);
        const float after = AxisPart(code, x, y);
        if (before == after)
            continue;
        if (before > 0.0f)
            QueueAction(INPUT_DEVICE_MOUSE, code, true, before);
        if (after > 0.0f)
            QueueAction(INPUT_DEVICE_MOUSE, code, false, after);
    }
    m_AxisX = x;
    m_AxisY = y;
}

void CInputMan::ReadMouse()
{
    // Joysticks are read on this thread, once per tick, before the queue is handed on.
    JoystickTimerProc();
    // The axes use the movement gathered since the previous tick, including reads made by
    // GetMousePosition. The accumulators are then cleared before ReadCursor, so the movement it
    // finds counts for the next tick.
    UpdateMouseAxes();
    m_AccumX = m_AccumY = 0;
    ReadCursor();
    // Capture lasts for one tick and is dropped only after the read that honours it; a caller that
    // wants it to go on must call CaptureMouse again every tick.
    m_Capture = 0;
    // The lock is taken only now because QueueAction, called by both steps above, takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Events.insert(m_Events.end(), m_Queue.begin(), m_Queue.end());
    m_Queue.clear();
}

void CInputMan::TakeEvents(std::vector<TInputEvent>& list)
{
    list.insert(list.end(), m_Events.begin(), m_Events.end());
    m_Events.clear();
}

void CInputMan::ReadCursor()
{
    const int oldX = m_MouseX, oldY = m_MouseY;
    PlatformGetCursorPos(m_MouseX, m_MouseY);
    m_AccumX += m_MouseX - oldX;
    m_AccumY += m_MouseY - oldY;
    // Putting back the stored position along with the cursor keeps the jump back from counting as
    // movement. From 100 to 107 adds 7 and returns to 100; a next reading of 105 adds 5.
    if (m_Capture && !m_ActionsSuspended) {
        // The cursor stays where it was while the movement adds up.
        m_MouseX = oldX;
        m_MouseY = oldY;
        PlatformSetCursorPos(oldX, oldY);
    }
}

void CInputMan::GetMousePosition(int& x, int& y)
{
    // Asking for the position also adds the movement since the last read to the accumulators, so
    // none of it is lost to the axes.
    ReadCursor();
    x = m_MouseX;
    y = m_MouseY;
}

void CInputMan::GetMouseNormalized(float& x, float& y)
{
    int w = 0, h = 0;
    ClientSize(w, h);
    const int m = std::max(w, h);
    if (m == 0) {
        x = y = 0.0f;
        return;
    }
    int px = 0, py = 0;
    GetMousePosition(px, py);
    // The centre is 0, 0 and the longer side spans -1 to 1; dividing both by that side keeps the
    // proportions. In an 800 x 600 area the right edge gives x = 1 and the top edge y = -0.75.
    x = static_cast<float>(2 * px - w) / static_cast<float>(m);
    y = static_cast<float>(2 * py - h) / static_cast<float>(m);
}

void CInputMan::GetMouseAxes(float& x, float& y) const
{
    x = m_AxisX;
    y = m_AxisY;
}

void CInputMan::SetCursorClientPos(int x, int y)
{
    // An inactive window leaves the cursor alone, and so does suspension; CenterCursor goes
    // through here and follows the same rule.
    if (!PlatformIsWindowActive() || m_ActionsSuspended)
        return;
    PlatformSetCursorPos(x, y);
    ReadCursor();
}

void CInputMan::CenterCursor()
{
    int w = 0, h = 0;
    ClientSize(w, h);
    SetCursorClientPos(w / 2, h / 2);
}

void CInputMan::SetMouseButtonState(int button, bool released)
{
    if (button >= 0 && button < 3)
        m_ButtonDown[button] = released ? 0 : 1;
}

float CInputMan::AxisDeflection(uint32_t position, uint32_t min, uint32_t max, bool towardMax)
{
    // An empty or reversed range has no direction to measure, and an empty one would divide by
    // zero below.
    if (max <= min)
        return 0.0f;
    // Doubles hold every 32-bit position exactly and let the differences go negative, where
    // unsigned arithmetic would wrap.
    const double lo = min, hi = max, p = position;
    double deflection = 0.0;
    if (towardMax) {
        // Deflection grows from 0 at the edge of the dead zone, not from the centre. For a range
        // of 0 to 1000 the edge is 504, so 752 gives 248 / 496 = 0.5. Toward the minimum the edge
        // is 496, and 248 gives 0.5; a stick resting at 500 gives 0 both ways.
        const double e = lo + JOYSTICK_DEAD_ZONE_HIGH * (hi - lo);
        deflection = p < e ? 0.0 : (p - e) / (hi - e);
    } else {
        const double d = lo + JOYSTICK_DEAD_ZONE_LOW * (hi - lo);
        deflection = p > d ? 0.0 : (p - d) / (lo - d);
    }
    return static_cast<float>(std::min(deflection, static_cast<double>(JOYSTICK_MAX_DEFLECTION)));
}

float CInputMan::JoystickValue(int joystick, const TJoystickState& state, int32_t code) const
{
    const TJoystickCaps& caps = m_JoystickCaps[joystick];
    if (code >= 1 && code <= JOYSTICK_MAX_BUTTONS)
        return (state.buttons >> (code - 1)) & 1u ? 1.0f : 0.0f;
    if (code < JOYSTICK_CODE_FIRST_AXIS || code > JOYSTICK_CODE_LAST_AXIS)
        return 0.0f;
    // Two codes share an axis, the odd offset pointing toward the maximum: code 36 has offset 3,
    // which is axis 1 toward its maximum.
    const int axis = (code - JOYSTICK_CODE_FIRST_AXIS) / 2;
    const bool towardMax = ((code - JOYSTICK_CODE_FIRST_AXIS) & 1) != 0;
    // An axis the device does not have has no meaningful position.
    if (!caps.hasAxis[axis])
        return 0.0f;
    return AxisDeflection(state.axis[axis], caps.axisMin[axis], caps.axisMax[axis], towardMax);
}

void CInputMan::JoystickTimerProc()
{
    const int devices = PlatformJoystickCount();
    if (devices <= 0)
        return;
    for (int id = 0; id < JOYSTICK_COUNT; ++id) {
        TJoystickState state;
        if (id >= devices || !PlatformJoystickGetState(id, state)) {
            // Once marked absent, a joystick that answers again goes through the first-reading
            // branch below, so its old state is not compared with the new one.
            m_JoystickPresent[id] = false;
            continue;
        }
        if (!m_JoystickPresent[id]) {
            // A joystick plugged in later starts from its resting state, like one found at start-up.
            if (PlatformJoystickGetCaps(id, m_JoystickCaps[id])) {
                m_JoystickState[id] = state;
                m_JoystickPresent[id] = true;
            }
            continue;
        }
        const int32_t device = INPUT_DEVICE_JOYSTICK1 + id;
        // This refers to the stored state itself, so that state may be overwritten only after both
        // loops have compared it.
        const TJoystickState& old = m_JoystickState[id];
        const int buttons = std::clamp(m_JoystickCaps[id].numButtons, 0, JOYSTICK_MAX_BUTTONS);
        for (int b = 0; b < buttons; ++b) {
            const bool was = (old.buttons >> b) & 1u;
            const bool is = (state.buttons >> b) & 1u;
            if (was && !is)
                QueueAction(device, b + 1, true, 1.0f);
            else if (!was && is)
                QueueAction(device, b + 1, false, 1.0f);
        }
        for (int32_t code = JOYSTICK_CODE_FIRST_AXIS; code <= JOYSTICK_CODE_LAST_AXIS; ++code) {
            // A direction acts as a button that switches at half deflection: 0.4 to 0.6 queues a
            // press, 0.6 to 0.9 nothing. The events carry 1 whatever the deflection; PollAction
            // gives the graded value.
            const bool was = JoystickValue(id, old, code) >= JOYSTICK_PRESS_DEFLECTION;
            const bool is = JoystickValue(id, state, code) >= JOYSTICK_PRESS_DEFLECTION;
            if (was && !is)
                QueueAction(device, code, true, 1.0f);
            else if (!was && is)
                QueueAction(device, code, false, 1.0f);
        }
        m_JoystickState[id] = state;
    }
}

float CInputMan::GetDeviceValue(int32_t device, int32_t code)
{
    switch (device) {
    // The keyboard is asked through the platform here, not through the hook's key table, so
    // SetKeyState does not affect this value.
    case INPUT_DEVICE_KEYBOARD: return PlatformIsKeyDown(code) ? 1.0f : 0.0f;
    case INPUT_DEVICE_MOUSE:
        if (code >= MOUSE_CODE_LEFT && code <= MOUSE_CODE_MIDDLE)
            return m_ButtonDown[code - 1] ? 1.0f : 0.0f;
        // Mouse directions report the axes as the last ReadMouse left them; a code that is neither
        // button nor direction gives 0.
        return AxisPart(code, m_AxisX, m_AxisY);
    case INPUT_DEVICE_JOYSTICK1:
    case INPUT_DEVICE_JOYSTICK2: {
        const int id = device - INPUT_DEVICE_JOYSTICK1;
        return m_JoystickPresent[id] ? JoystickValue(id, m_JoystickState[id], code) : 0.0f;
    }
    default: return 0.0f;
    }
}

float CInputMan::PollAction(int32_t action)
{
    const CSettings* settings = GetSettings();
    float best = 0.0f;
    // Polling looks up codes in the settings, not in the AddBinding list, and ignores suspension.
    // Code 0 means nothing is bound on that device. With a bound key held and a stick at 0.6, the
    // result is 1.
    for (int32_t device = INPUT_DEVICE_KEYBOARD; device <= INPUT_DEVICE_JOYSTICK2; ++device)
        if (const int32_t code = settings->GetBinding(device, action))
            best = std::max(best, GetDeviceValue(device, code));
    return best;
}

CInputMan* GetInputMan()
{
    // Built on the first call and destroyed at program exit, when its destructor removes any hooks
    // still installed.
    static CInputMan s_InputMan;
    return &s_InputMan;
}
