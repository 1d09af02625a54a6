// The input manager driven through the platform's scripted input and a scripted joystick.
#include "core/InputMan.h"
#include "core/Settings.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the input manager with injected keys, mouse moves and two scripted sticks, and compares
// the events it hands out with expected lists. Injected input has to be pumped through the message
// queue before the manager can react, while joystick states and mouse axes take effect in
// ReadMouse(). The fixture registers the stick source and settings first and builds the manager at
// the first Input() call, so tests that use a stick set the device count before that. Take() then
// collects the events for comparison. Other tests poll values directly or check the static axis
// calculation and the key tables.
class CScriptedJoysticks : public IJoystickSource
{
public:
    int GetDeviceCount() override { return m_Count; }
    // Both sticks share one set of caps. m_Fail is not consulted here, so a stick can be present
    // with known caps and still fail to deliver a state.
    bool GetCaps(int id, TJoystickCaps& caps) override
    {
        if (id < 0 || id >= m_Count)
            return false;
        caps = m_Caps;
        return true;
    }
    // The id is checked against m_Count, not against the size of m_State, so m_Count must stay at
    // 2 or below.
    bool GetState(int id, TJoystickState& state) override
    {
        if (id < 0 || id >= m_Count || m_Fail)
            return false;
        state = m_State[id];
        return true;
    }
    int m_Count = 0;
    bool m_Fail = false;
    TJoystickCaps m_Caps;
    TJoystickState m_State[2];
};

// Takes messages off the queue until none is left; the injected input has been dispatched when
// this returns.
void PumpAll()
{
    TWindowMessage m;
    while (PlatformPeekMessage(m, true)) {
    }
}

// Sends one key transition. Calling it again with down set, without a release between, imitates
// auto-repeat.
void Key(int vk, bool down)
{
    PlatformInjectKey(vk, down);
    PumpAll();
}

void MoveTo(int x, int y)
{
    PlatformInjectMouseMove(x, y);
    PumpAll();
}

constexpr uint32_t AXIS_MAX = 10000;
constexpr uint32_t AXIS_CENTRE = 5000;

class InputManTest : public ::testing::Test
{
protected:
    // The table test also calls this by hand for each row, so the platform state and the scripted
    // sticks must be fully reset here. The cursor is placed at 100, 100 before the manager exists,
    // which gives the tests a known starting point for movements and click positions.
    void SetUp() override
    {
        PlatformResetInputState();
        m_Sticks.m_Count = 0;
        m_Sticks.m_Fail = false;
        m_Sticks.m_Caps = TJoystickCaps{};
        m_Sticks.m_State[0] = m_Sticks.m_State[1] = TJoystickState{};
        m_Sticks.m_Caps.axisMax[0] = m_Sticks.m_Caps.axisMax[1] = AXIS_MAX;
        m_Sticks.m_Caps.numButtons = 8;
        // A zero axis value would mean full deflection toward the minimum, so both sticks are put
        // at rest in the centre.
        for (TJoystickState& s : m_Sticks.m_State)
            s.axis[0] = s.axis[1] = AXIS_CENTRE;
        PlatformSetJoystickSource(&m_Sticks);
        MoveTo(100, 100);
        SetSettings(&m_Settings);
    }
    // The manager goes first, while the settings and the joystick source it was built with are
    // still registered. Running this twice is harmless, which matters because the table test calls
    // it before the framework does.
    void TearDown() override
    {
        m_Input.reset();
        SetSettings(nullptr);
        PlatformSetJoystickSource(nullptr);
        PlatformResetInputState();
    }
    // Creates the manager on first use and returns the same one afterwards. The fixed sensitivity
    // of 0.5 gives a mouse range of 21 pixels, on which the expected axis values rest.
    CInputMan& Input()
    {
        if (!m_Input) {
            m_Input = std::make_unique<CInputMan>();
            m_Input->Init(nullptr, nullptr);
            m_Input->SetSensitivity(0.5f, 0.5f);
        }
        return *m_Input;
    }
    std::vector<TInputEvent> Take()
    {
        std::vector<TInputEvent> events;
        Input().TakeEvents(events);
        return events;
    }

    CScriptedJoysticks m_Sticks;
    CSettings m_Settings;
    // Declared after the sticks and settings so that it would also be destroyed before them.
    std::unique_ptr<CInputMan> m_Input;
};

// Builds the text shown when the event count is wrong. Positions are cut to whole numbers and
// values to five characters, so 11/21 appears as 0.523.
std::string Describe(const std::vector<TInputEvent>& events)
{
    std::string s;
    for (const TInputEvent& e : events)
        s += "{" + std::to_string(e.action) + "," + std::to_string(static_cast<int>(e.a)) + "," +
             std::to_string(static_cast<int>(e.b)) + "," + std::to_string(e.value).substr(0, 5) + "}";
    return s;
}

} // namespace

TEST_F(InputManTest, EdgeCasesTable)
{
    const struct
    {
        // Besides labelling failures, this text selects the special check for the row starting
        // with "the 101st"; rewording that row would send it to the ordinary comparison.
        const char* what;
        // Device, code and action are passed to AddBinding; the last member is not used. Device 1
        // is the keyboard, 2 the mouse, 3 and 4 the joysticks.
        std::vector<TInputBinding> bindings;
        std::function<void(CInputMan&, CScriptedJoysticks&)> script;
        // Order matters. Action 0 carries a character, with the key code in a and the character in
        // b; a positive action is a press and its negative the release. Bound keys carry -1, -1,
        // mouse buttons the cursor position, and polled axes and sticks 0, 0.
        std::vector<TInputEvent> expected;
    } cases[] = {
        {"a held key gives one press and one release",
         {{1, 'P', 2, {}}},
         [](CInputMan&, CScriptedJoysticks&) {
             Key('P', true);
             Key('P', true); // auto-repeat
             Key('P', true);
             Key('P', false);
         },
         {{0, 'P', 'p', 1.0f}, {2, -1, -1, 1.0f}, {-2, -1, -1, 1.0f}}},
        {"with actions suspended a bound letter gives only its character",
         {{1, 'P', 2, {}}},
         [](CInputMan& in, CScriptedJoysticks&) {
             in.SetActionsSuspended(true);
             Key('P', true);
             Key('P', false);
         },
         {{0, 'P', 'p', 1.0f}}},
        {"Shift and 2 give the at sign",
         {},
         [](CInputMan&, CScriptedJoysticks&) {
             Key(VK_LSHIFT, true);
             Key('2', true);
             Key('2', false);
             Key('0', true);
             Key(VK_LSHIFT, false);
         },
         {{0, '2', '@', 1.0f}, {0, '0', ')', 1.0f}}},
        {"A without Shift or Caps Lock gives a; with either, A",
         {},
         [](CInputMan&, CScriptedJoysticks&) {
             Key('A', true);
             Key('A', false);
             Key(VK_RSHIFT, true);
             Key('A', true);
             Key('A', false);
             Key(VK_RSHIFT, false);
             // Caps Lock switches on the press and stays on after its release, so the next A is a
             // capital with no Shift held.
             Key(VK_CAPITAL, true);
             Key(VK_CAPITAL, false);
             Key('A', true);
             Key('A', false);
         },
         {{0, 'A', 'a', 1.0f}, {0, 'A', 'A', 1.0f}, {0, 'A', 'A', 1.0f}}},
        {"keys that are not text keys give no character",
         {{1, VK_F12, 5, {}}},
         [](CInputMan&, CScriptedJoysticks&) {
             Key(VK_F12, true);
             Key(VK_F12, false);
             Key(VK_OEM_1, true); // ; is no text key
         },
         {{5, -1, -1, 1.0f}, {-5, -1, -1, 1.0f}}},
        {"the cursor keys give their code as the character, on press only; Insert gives none",
         {{1, VK_LEFT, 7, {}}},
         [](CInputMan&, CScriptedJoysticks&) {
             for (int vk : {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT}) {
                 Key(vk, true);
                 Key(vk, false);
             }
         },
         {{0, VK_PRIOR, VK_PRIOR, 1.0f},
          {0, VK_NEXT, VK_NEXT, 1.0f},
          {0, VK_END, VK_END, 1.0f},
          {0, VK_HOME, VK_HOME, 1.0f},
          {0, VK_LEFT, VK_LEFT, 1.0f},
          {7, -1, -1, 1.0f},
          {-7, -1, -1, 1.0f},
          {0, VK_UP, VK_UP, 1.0f},
          {0, VK_RIGHT, VK_RIGHT, 1.0f},
          {0, VK_DOWN, VK_DOWN, 1.0f}}},
        {"one key bound to two actions gives both, in binding order",
         {{1, VK_SPACE, 5, {}}, {1, VK_SPACE, 31, {}}},
         [](CInputMan&, CScriptedJoysticks&) { Key(VK_SPACE, true); },
         {{0, ' ', ' ', 1.0f}, {5, -1, -1, 1.0f}, {31, -1, -1, 1.0f}}},
        {"the left button gives its action and the pointer events at the cursor",
         {{2, MOUSE_CODE_LEFT, 42, {}}},
         [](CInputMan&, CScriptedJoysticks&) {
             MoveTo(10, 20);
             PlatformInjectMouseButton(0, true);
             PumpAll();
             PlatformInjectMouseButton(0, false);
             PumpAll();
         },
         {{42, 10, 20, 1.0f},
          {INPUT_POINTER_PRESS, 10, 20, 1.0f},
          {-42, 10, 20, 1.0f},
          {INPUT_POINTER_RELEASE, 10, 20, 1.0f}}},
        {"the right button gives no pointer events",
         {{2, MOUSE_CODE_RIGHT, 9, {}}},
         [](CInputMan&, CScriptedJoysticks&) {
             PlatformInjectMouseButton(1, true);
             PumpAll();
         },
         {{9, 100, 100, 1.0f}}},
        {"30 pixels right at sensitivity 0.5 press mouse code 7 with 1; stopping releases it",
         {{2, MOUSE_CODE_MOVE_RIGHT, 30, {}}},
         [](CInputMan& in, CScriptedJoysticks&) {
             MoveTo(130, 100);
             in.ReadMouse(); // the movement is taken in
             in.ReadMouse(); // and becomes the axis
             float x = 0, y = 0;
             in.GetMouseAxes(x, y);
             EXPECT_FLOAT_EQ(x, 1.0f);
             EXPECT_FLOAT_EQ(y, 0.0f);
             // No movement came in since the last pass, so the axis falls back to 0 and the held
             // action is released.
             in.ReadMouse();
         },
         {{30, 0, 0, 1.0f}, {-30, 0, 0, 1.0f}}},
        {"a small movement gives its share of the range",
         {{2, MOUSE_CODE_MOVE_UP, 28, {}}},
         [](CInputMan& in, CScriptedJoysticks&) {
             // Movement reaches the axis one pass late. The first pass takes in 21 pixels and the
             // second presses with 21/21 = 1. The third takes in the next 11 pixels while the axis
             // drops to 0, which gives the release, and the fourth presses again with 11/21.
             MoveTo(100, 79); // 21 up: the whole range
             in.ReadMouse();
             in.ReadMouse();
             MoveTo(100, 68); // 11 up: half the range and a bit
             in.ReadMouse();
             in.ReadMouse();
         },
         {{28, 0, 0, 1.0f}, {-28, 0, 0, 1.0f}, {28, 0, 0, 11.0f / 21.0f}}},
        {"the 101st queued event is dropped and the queue follows the hook events",
         {},
         [](CInputMan& in, CScriptedJoysticks&) {
             // One code gets 101 bindings, so the single QueueAction call below tries to queue 101
             // events, one more than fit.
             for (int32_t a = 1; a <= 101; ++a)
                 in.AddBinding(3, 1, a);
             in.AddBinding(1, VK_RETURN, 200);
             in.QueueAction(3, 1, false, 1.0f);
             // Pressed after the queue was filled, yet its character and action must come out
             // ahead of the queued events.
             Key(VK_RETURN, true);
             in.ReadMouse();
         },
         {}},
        {"a joystick X at 60 % gives nothing, at 80 % a press for code 34",
         {{3, 34, 22, {}}},
         [](CInputMan& in, CScriptedJoysticks& sticks) {
             // 6000 gives a deflection of about 0.19, too little for a press, and 8000 about
             // 0.597, which is enough. The press event still carries 1.0; the analogue amount is
             // available from GetDeviceValue.
             sticks.m_State[0].axis[0] = 6000;
             in.ReadMouse();
             sticks.m_State[0].axis[0] = 8000;
             in.ReadMouse();
             EXPECT_NEAR(in.GetDeviceValue(3, 34), 0.597f, 0.0005f);
             sticks.m_State[0].axis[0] = AXIS_CENTRE;
             in.ReadMouse();
         },
         {{22, 0, 0, 1.0f}, {-22, 0, 0, 1.0f}}},
        {"joystick buttons of both sticks, within the button count",
         {{3, 3, 46, {}}, {4, 1, 42, {}}, {3, 9, 7, {}}},
         [](CInputMan& in, CScriptedJoysticks& sticks) {
             sticks.m_State[0].buttons = 0x4 | 0x100; // button 9 is beyond the 8 buttons
             // Bit 0 is button 1. This button stays down to the end of the script, so no release
             // of action 42 is expected.
             sticks.m_State[1].buttons = 0x1;
             in.ReadMouse();
             sticks.m_State[0].buttons = 0;
             in.ReadMouse();
         },
         {{46, 0, 0, 1.0f}, {42, 0, 0, 1.0f}, {-46, 0, 0, 1.0f}}},
        {"a joystick that cannot be read gives nothing that pass",
         {{3, 3, 46, {}}},
         [](CInputMan& in, CScriptedJoysticks& sticks) {
             sticks.m_Fail = true;
             sticks.m_State[0].buttons = 0x4;
             in.ReadMouse();
         },
         {}},
        {"with actions suspended joysticks and mouse axes give nothing",
         {{3, 3, 46, {}}, {2, MOUSE_CODE_MOVE_RIGHT, 30, {}}},
         [](CInputMan& in, CScriptedJoysticks& sticks) {
             in.SetActionsSuspended(true);
             sticks.m_State[0].buttons = 0x4;
             // 50 pixels exceed the whole range and two passes follow, so the bound mouse action
             // would fire if actions were running.
             MoveTo(150, 100);
             in.ReadMouse();
             in.ReadMouse();
         },
         {}},
    };
    // The framework sets up once per test, so each row gets its own SetUp and TearDown. A failed
    // ASSERT leaves the function before the row's TearDown, and the framework's own call then
    // cleans up.
    for (const auto& c : cases) {
        SetUp();
        m_Sticks.m_Count = 2;
        CInputMan& in = Input();
        // Init leaves default bindings in place, which would add events the rows do not list.
        in.ClearBindings();
        for (const TInputBinding& b : c.bindings)
            in.AddBinding(b.device, b.code, b.action);
        // A first pass and a discarded Take() keep anything left from start-up out of the row's
        // events.
        in.ReadMouse();
        Take();
        c.script(in, m_Sticks);
        const auto events = Take();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (std::string(c.what).rfind("the 101st", 0) == 0) {
            // The hook event first, then the first 100 queued actions in order.
            ASSERT_EQ(events.size(), 102u) << c.what;
            EXPECT_EQ(events[0].action, 0);
            EXPECT_EQ(events[1].action, 200);
            // The offset of 2 skips the character and the action of the Enter key.
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ(events[static_cast<size_t>(i) + 2].action, i + 1);
        } else {
            ASSERT_EQ(events.size(), c.expected.size()) << c.what << ": " << Describe(events);
            for (size_t i = 0; i < events.size(); ++i) {
                EXPECT_EQ(events[i].action, c.expected[i].action) << c.what << " #" << i;
                EXPECT_FLOAT_EQ(events[i].a, c.expected[i].a) << c.what << " #" << i;
                EXPECT_FLOAT_EQ(events[i].b, c.expected[i].b) << c.what << " #" << i;
                EXPECT_FLOAT_EQ(events[i].value, c.expected[i].value) << c.what << " #" << i;
            }
        }
        TearDown();
    }
}

// The expected values fit (d - 0.008) / 0.992, capped at 0.99, where d is the share of the half
// range. For 8000 that is (0.6 - 0.008) / 0.992 = 0.59677. The dead zone is 0.008 * 5000 = 40
// units, so 5040 and 4960 still give 0.
TEST(InputManAxes, DeflectionAndDeadZone)
{
    const struct
    {
        uint32_t position, min, max;
        bool towardMax;
        float expected;
    } cases[] = {
        {6000, 0, 10000, true, 0.19355f}, {8000, 0, 10000, true, 0.59677f}, {10000, 0, 10000, true, 0.99f},
        {5000, 0, 10000, true, 0.0f},     {5040, 0, 10000, true, 0.0f},     {5000, 0, 10000, false, 0.0f},
        {4960, 0, 10000, false, 0.0f},    {0, 0, 10000, false, 0.99f},      {2480, 0, 10000, false, 0.5f},
        {1000, 1000, 1000, true, 0.0f},   {5, 10, 0, false, 0.0f}, // a range that is empty or reversed
        {65535, 0, 65535, true, 0.99f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CInputMan::AxisDeflection(c.position, c.min, c.max, c.towardMax), c.expected, 0.0001f)
            << c.position << " of " << c.min << ".." << c.max;
}

// The centred stick has bound axis directions, but a release may only follow a press, so the first
// pass must stay silent.
TEST_F(InputManTest, JoystickAtRestAtStartGivesNoReleases)
{
    m_Sticks.m_Count = 1;
    CInputMan& in = Input();
    in.AddBinding(3, 33, 21);
    in.AddBinding(3, 35, 20);
    in.ReadMouse();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(in.HasJoystick());
}

// SetUp gives a maximum to axes 0 and 1 alone. Without the check, a Z value of 0 could pass for
// full deflection.
TEST_F(InputManTest, AxesTheDeviceLacksCountForNothing)
{
    m_Sticks.m_Count = 1;
    m_Sticks.m_State[0].axis[2] = 0; // Z at its minimum, but the stick has no Z
    CInputMan& in = Input();
    in.AddBinding(3, 37, 12);
    in.ReadMouse();
    EXPECT_TRUE(Take().empty());
    EXPECT_FLOAT_EQ(in.GetDeviceValue(3, 37), 0.0f);
}

TEST_F(InputManTest, PollActionTakesTheLargestValueOverTheDevices)
{
    m_Sticks.m_Count = 1;
    CInputMan& in = Input();
    // Action 22: Right (39) on the keyboard, code 34 on the first joystick.
    EXPECT_FLOAT_EQ(in.PollAction(22), 0.0f);
    m_Sticks.m_State[0].axis[0] = 8000;
    in.ReadMouse();
    // Unlike the press event, polling returns the analogue deflection; the held key below then
    // wins with 1.0.
    EXPECT_NEAR(in.PollAction(22), 0.597f, 0.0005f);
    Key(VK_RIGHT, true);
    EXPECT_FLOAT_EQ(in.PollAction(22), 1.0f);
    Key(VK_RIGHT, false);
    // Action 42: Enter, the left button and joystick button 1.
    PlatformInjectMouseButton(0, true);
    PumpAll();
    EXPECT_FLOAT_EQ(in.PollAction(42), 1.0f);
    EXPECT_TRUE(in.IsMouseButtonDown(0));
    PlatformInjectMouseButton(0, false);
    PumpAll();
    EXPECT_FLOAT_EQ(in.PollAction(42), 0.0f);
    EXPECT_FLOAT_EQ(in.PollAction(0), 0.0f);        // nothing bound
    EXPECT_FLOAT_EQ(in.PollAction(5000), 0.0f);     // outside the table
    EXPECT_FLOAT_EQ(in.GetDeviceValue(4, 1), 0.0f); // an absent joystick
    EXPECT_FLOAT_EQ(in.GetDeviceValue(2, 5), 0.0f);
    // Codes and devices outside the tables must answer 0 instead of reading past them.
    EXPECT_FLOAT_EQ(in.GetDeviceValue(1, 100000), 0.0f);
    EXPECT_FLOAT_EQ(in.GetDeviceValue(3, 45), 0.0f);
    EXPECT_FLOAT_EQ(in.GetDeviceValue(7, 1), 0.0f);
}

TEST_F(InputManTest, InvertedSensitivityWidensTheVerticalRange)
{
    CInputMan& in = Input();
    in.SetSensitivity(0.5f, -0.5f); // vertical range 40 + 19 = 59
    in.ReadMouse();
    // 21 pixels right and 59 down fill both ranges exactly. The next move of 10 pixels each way
    // then gives 10/21 and 10/59.
    MoveTo(121, 159);
    in.ReadMouse();
    in.ReadMouse();
    float x = 0, y = 0;
    in.GetMouseAxes(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    MoveTo(121 + 10, 159 + 10);
    in.ReadMouse();
    in.ReadMouse();
    in.GetMouseAxes(x, y);
    EXPECT_FLOAT_EQ(x, 10.0f / 21.0f);
    EXPECT_FLOAT_EQ(y, 10.0f / 59.0f);
}

// At 19 pixels for each 0.5, a sensitivity of 5 would take 190 from the base of 40 and leave a
// negative range. Three pixels must still read as 1, and no movement as 0.
TEST_F(InputManTest, OversizedSensitivityStillGivesAFiniteAxis)
{
    CInputMan& in = Input();
    in.SetSensitivity(5.0f, 5.0f);
    in.ReadMouse();
    MoveTo(103, 100);
    in.ReadMouse();
    in.ReadMouse();
    float x = 0, y = 0;
    in.GetMouseAxes(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(InputManTest, NormalizedPointer)
{
    CInputMan& in = Input();
    // Offsets from the centre 320, 240 are divided by 320 on both axes, so the vertical extent
    // ends at 240 / 320 = 0.75.
    const struct
    {
        int x, y;
        float nx, ny;
    } cases[] = {{320, 240, 0.0f, 0.0f}, {640, 240, 1.0f, 0.0f}, {0, 0, -1.0f, -0.75f}, {320, 480, 0.0f, 0.75f}};
    for (const auto& c : cases) {
        MoveTo(c.x, c.y);
        // Starting at 9, outside the result range, shows that both outputs are really written.
        float x = 9, y = 9;
        in.GetMouseNormalized(x, y);
        EXPECT_FLOAT_EQ(x, c.nx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(y, c.ny) << c.x << "," << c.y;
    }
}

// While captured, the cursor is put back at 100, 100, but the 25 pixels are kept. They exceed the
// range of 21, so a single ReadMouse() yields a full axis.
TEST_F(InputManTest, CaptureKeepsTheCursorStillWhileMovementAddsUp)
{
    CInputMan& in = Input();
    in.ReadMouse();
    in.CaptureMouse();
    MoveTo(125, 100);
    int x = 0, y = 0;
    in.GetMousePosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    PlatformGetCursorPos(x, y);
    EXPECT_EQ(x, 100);
    in.ReadMouse(); // turns the movement into the axes and ends the capture
    float ax = 0, ay = 0;
    in.GetMouseAxes(ax, ay);
    EXPECT_FLOAT_EQ(ax, 1.0f);
    MoveTo(140, 100);
    in.GetMousePosition(x, y);
    EXPECT_EQ(x, 140);
}

TEST_F(InputManTest, CursorPlacementOnlyWhileActionsRun)
{
    CInputMan& in = Input();
    in.SetActionsSuspended(true);
    // Ignored while actions are suspended, so the cursor stays at 100 where SetUp put it.
    in.CenterCursor();
    int x = 0, y = 0;
    PlatformGetCursorPos(x, y);
    EXPECT_EQ(x, 100);
    in.SetActionsSuspended(false);
    in.CenterCursor();
    PlatformGetCursorPos(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    in.SetCursorClientPos(7, 8);
    in.GetMousePosition(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

// K is both bound and a text key, so a hook still in place would deliver a character as well as
// action 40.
TEST_F(InputManTest, ShutdownRemovesTheHooks)
{
    CInputMan& in = Input();
    in.AddBinding(1, 'K', 40);
    in.Shutdown();
    Key('K', true);
    EXPECT_TRUE(Take().empty());
}

TEST(InputManTextKeys, Table)
{
    const int text[] = {8, 13, 27, 32, 46, '0', '9', 'A', 'Z', 188, 189, 190, 191, 222};
    // Mostly the codes just outside the accepted runs: 47 and 58 around the digits, 64 and 91
    // around the letters, 187 and 192 around the punctuation, 221 and 223 around 222.
    const int other[] = {0, 9, 16, 17, 45, 47, 58, 64, 91, 96, 187, 192, 219, 221, 223, 255};
    for (int vk : text)
        EXPECT_TRUE(IsTextKey(vk)) << vk;
    for (int vk : other)
        EXPECT_FALSE(IsTextKey(vk)) << vk;
    const int cursor[] = {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
    // The cursor keys run from 0x21 to 0x28, so VK_SPACE (0x20) and 0x29 test both ends.
    const int notCursor[] = {VK_SPACE, VK_INSERT, VK_DELETE, 0x29, 'A'};
    for (int vk : cursor)
        EXPECT_TRUE(IsCursorKey(vk) && !IsTextKey(vk)) << vk;
    for (int vk : notCursor)
        EXPECT_FALSE(IsCursorKey(vk)) << vk;
}
