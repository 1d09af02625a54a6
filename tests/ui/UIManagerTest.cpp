// The UI manager, the button group and the buttons' state machine, hotkeys, sounds and help texts.
#include "ui/kit/UIManager.h"
#include "tests/ui/UITestUtil.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIAniButton.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHelpText.h"
#include "ui/kit/UISound.h"
#include "ui/kit/UISpriteWithText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A widget that only has a state: enough for the manager's and group's rules.
class CStateElement : public CUIElement
{
public:
    // Stores the given state as it is, so a test can start with an element already active. The
    // mouse and key handlers below only count, so a change of state comes from the manager or
    // group under test.
    explicit CStateElement(int32_t id, int32_t state = StateNormal) : CUIElement(id) { m_State = state; }
    void Draw(const TSurfaceView&, int32_t, int32_t) override {}
    void OnMouse(int32_t, int32_t, bool) override { ++mouseEvents; }
    void OnKey(int32_t, int32_t) override { ++keyEvents; }
    void Update(float) override {}
    int mouseEvents = 0;
    int keyEvents = 0;
};

// Global so that the handlers, which capture nothing, can reach it. The fixture empties it for
// each test.
std::vector<int32_t> g_Sounds;
std::vector<std::string> g_HelpTexts;

// Provides the sprite b, 20 by 10 pixels with the given number of frames, and records sounds and
// help texts. Declare it before the buttons: their sprites come from its set, and since locals are
// destroyed in reverse order, the set then outlives the buttons.
struct TButtonFixture
{
    TButtonFixture(int frames = 6)
    {
        std::vector<float> durations(static_cast<size_t>(frames), 100.0f);
        EXPECT_TRUE(set.LoadFromMemory(CompilePack(SolidSpriteSource("b", 20, 10, durations))));
        g_Sounds.clear();
        g_HelpTexts.clear();
        SetUISoundHandler([](int32_t id) { g_Sounds.push_back(id); });
        SetPointerHelpTextHandler([](const char* text) { g_HelpTexts.push_back(text); });
    }
    ~TButtonFixture()
    {
        SetUISoundHandler(nullptr);
        SetPointerHelpTextHandler(nullptr);
    }
    CSpriteSet set;
};

} // namespace

TEST(UIManagerTest, EmptyManagerPollsMinusOneAndRestsAtZero)
{
    CUIManager manager;
    EXPECT_EQ(manager.GetClicked(), -1);
    EXPECT_EQ(manager.GetPollCursor(), 0);
}

// The children sit at indices 0, 1 and 2, and both StateActive and StateActiveHover count as
// clicked. The first scan starts at 1, skips the normal 11 and finds 12; the second wraps round to
// 10 at index 0; the third passes 11 again and returns to 12.
TEST(UIManagerTest, TwoActiveChildrenAlternateAndRemoveRestartsTheScanAtOne)
{
    CUIManager manager;
    manager.Add(new CStateElement(10, StateActive));
    manager.Add(new CStateElement(11));
    manager.Add(new CStateElement(12, StateActiveHover));
    const int32_t first = manager.GetClicked();
    const int32_t second = manager.GetClicked();
    const int32_t third = manager.GetClicked();
    EXPECT_EQ(first, 12) << "the scan starts at index 1";
    EXPECT_EQ(second, 10);
    EXPECT_EQ(third, 12);
    // Element 12 moves from index 2 to 1, which is also where the scan restarts, so it is reported
    // twice in a row.
    manager.Remove(11);
    EXPECT_EQ(manager.GetPollCursor(), 1);
    EXPECT_EQ(manager.GetClicked(), 12);
    manager.Remove(99); // no such child
    EXPECT_EQ(manager.GetCount(), 2);
}

TEST(UIManagerTest, SetStateReachesEveryChildWithTheIdIncludingAnonymousOnes)
{
    CUIManager manager;
    auto* a = new CStateElement(-1);
    auto* b = new CStateElement(-1);
    auto* c = new CStateElement(3);
    manager.Add(a);
    manager.Add(b);
    manager.Add(c);
    manager.SetState(-1, StateHidden);
    EXPECT_EQ(a->m_State, StateHidden);
    EXPECT_EQ(b->m_State, StateHidden);
    EXPECT_EQ(c->m_State, StateNormal);
    EXPECT_EQ(manager.m_State, StateNormal);
    // SelectOnly also sets the children that are not selected: a returns from hidden to normal, so
    // the call does not preserve hidden elements.
    manager.SelectOnly(3);
    EXPECT_EQ(c->m_State, StateActive);
    EXPECT_EQ(a->m_State, StateNormal);
    manager.SelectOnly(-1);
    EXPECT_EQ(c->m_State, StateNormal);
}

// m_FocusSuccessor links the children in a ring: the last points to the first, and a lone one to
// itself. Removing an element has to relink the one before it, or a would still point to the
// removed b.
TEST(UIManagerTest, FocusRingStaysLinkedAfterRemovals)
{
    CUIManager manager;
    auto* a = new CStateElement(1);
    auto* b = new CStateElement(2);
    auto* c = new CStateElement(3);
    manager.Add(a);
    EXPECT_EQ(a->m_FocusSuccessor, a);
    manager.Add(b);
    manager.Add(c);
    EXPECT_EQ(a->m_FocusSuccessor, b);
    EXPECT_EQ(c->m_FocusSuccessor, a);
    manager.Remove(2);
    EXPECT_EQ(a->m_FocusSuccessor, c);
    manager.Remove(3);
    EXPECT_EQ(a->m_FocusSuccessor, a);
    a->m_State = StateActive;
    manager.PassFocus();
    EXPECT_EQ(a->m_State, StateActive) << "a lone element passes focus to itself";
    manager.Remove(1);
    EXPECT_EQ(manager.GetCount(), 0);
}

// The manager swallows events while the flag is set and delivers them again once it is cleared. A
// group passes them on regardless, so the flag does not lock its members.
TEST(UIManagerTest, BlockInputStopsPointerAndKeysButAGroupForwardsThem)
{
    CUIManager manager;
    auto* child = new CStateElement(1);
    manager.Add(child);
    manager.BlockInput(true);
    manager.OnMouse(0, 0, false);
    manager.OnKey('A', 'A');
    EXPECT_EQ(child->mouseEvents, 0);
    EXPECT_EQ(child->keyEvents, 0);
    manager.BlockInput(false);
    manager.OnMouse(0, 0, false);
    EXPECT_EQ(child->mouseEvents, 1);

    CUIButtonGroup group;
    auto* member = new CStateElement(1);
    group.Add(member);
    group.BlockInput(true);
    group.OnMouse(0, 0, false);
    group.OnKey('A', 'A');
    EXPECT_EQ(member->mouseEvents, 1);
    EXPECT_EQ(member->keyEvents, 1);
}

// With sprites 20 wide, a covers x 0 to 19 and b covers 30 to 49, so x = 5 and x = 35 hit one
// member each.
TEST(UIButtonGroupTest, RadioGroupSwitchesOnPressAndKeepsTheActiveMember)
{
    TButtonFixture fixture;
    CUIButtonGroup group;
    group.MakeRadio();
    auto* a = new CUIButton(1, fixture.set.CreateSprite("b"), 0, 0);
    auto* b = new CUIButton(2, fixture.set.CreateSprite("b"), 30, 0);
    group.Add(a);
    group.Add(b);
    // Click A.
    group.OnMouse(5, 5, true);
    group.OnMouse(5, 5, false);
    EXPECT_EQ(a->m_State, StateActive);
    EXPECT_EQ(group.GetActiveId(), 1);
    // Press B: A goes back at once, B becomes active on release.
    group.OnMouse(35, 5, true);
    EXPECT_EQ(b->m_State, StatePressed);
    EXPECT_EQ(a->m_State, StateNormal);
    group.OnMouse(35, 5, false);
    EXPECT_EQ(b->m_State, StateActive);
    EXPECT_EQ(group.GetActiveId(), 2);
    // Clicking the active member again leaves it active.
    group.OnMouse(35, 5, true);
    group.OnMouse(35, 5, false);
    // A button on its own would go from StateActivePressed to StateNormal on this release; a radio
    // group keeps its member active. Either of the two active looks is accepted.
    EXPECT_TRUE(b->m_State == StateActive || b->m_State == StateActiveHover);
    EXPECT_EQ(group.GetActiveId(), 2);
}

// m_ActiveIndex is refreshed by pointer events, not by SetHidden. The first event finds b active
// and stores 1, which SetHidden(false) uses to show b active again. An event while the group is
// hidden finds no active member and stores -1, after which both come back normal.
TEST(UIButtonGroupTest, SetHiddenForgetsTheActiveMemberAfterAPointerEvent)
{
    CUIButtonGroup group;
    auto* a = new CStateElement(0);
    auto* b = new CStateElement(1, StateActive);
    group.Add(a);
    group.Add(b);
    group.OnMouse(0, 0, false);
    EXPECT_EQ(group.m_ActiveIndex, 1);
    group.SetHidden(true);
    EXPECT_EQ(a->m_State, StateHidden);
    group.SetHidden(false);
    EXPECT_EQ(b->m_State, StateActive) << "before a pointer event the remembered member shows active";
    group.SetHidden(true);
    group.OnMouse(0, 0, false);
    EXPECT_EQ(group.m_ActiveIndex, -1);
    group.SetHidden(false);
    EXPECT_EQ(a->m_State, StateNormal);
    EXPECT_EQ(b->m_State, StateNormal);
    // The group's SetState makes a member pressed where active is asked, on the first match only.
    group.SetState(1, StateActive);
    EXPECT_EQ(b->m_State, StatePressed);
}

// A click goes from StateNormal through StatePressed to StateActive, and a second one through
// StateActivePressed back to StateNormal. Leaving the button cancels the click: StatePressed
// returns to StateNormal, StateActivePressed to StateActive.
TEST(UIButtonTest, PointerStateMachineFollowsTheTable)
{
    struct TStep
    {
        int32_t from;
        bool inside;
        bool down;
        int32_t to;
    };
    const TStep steps[] = {
        {StateNormal, true, false, StateHover},
        {StateNormal, true, true, StatePressed},
        {StateNormal, false, true, StateNormal},
        {StateHover, true, false, StateHover},
        {StateHover, true, true, StatePressed},
        {StateHover, false, false, StateNormal},
        {StatePressed, true, false, StateActive},
        {StatePressed, true, true, StatePressed},
        {StatePressed, false, false, StateNormal},
        {StateActive, true, false, StateActiveHover},
        {StateActive, true, true, StateActivePressed},
        {StateActive, false, false, StateActive},
        {StateActiveHover, true, false, StateActiveHover},
        {StateActiveHover, true, true, StateActivePressed},
        {StateActiveHover, false, false, StateActive},
        {StateActivePressed, true, false, StateNormal},
        {StateActivePressed, true, true, StateActivePressed},
        {StateActivePressed, false, true, StateActive},
    };
    for (const TStep& step : steps) {
        TButtonFixture fixture;
        CUIButton button(1, fixture.set.CreateSprite("b"), 10, 10, -1, 5, 6);
        button.m_State = step.from;
        // The button covers x 10 to 29 and y 10 to 19, so y = 15 fits both cases and only x
        // decides.
        button.OnMouse(step.inside ? 15 : 100, 15, step.down);
        EXPECT_EQ(button.m_State, step.to)
            << "from " << step.from << " inside " << step.inside << " down " << step.down;
    }
}

TEST(UIButtonTest, ClickPlaysTheClickSoundAndReleaseOutsideCancels)
{
    TButtonFixture fixture;
    CUIButton button(1, fixture.set.CreateSprite("b"), 0, 0, -1, 5, 6);
    button.OnMouse(5, 5, false); // hover
    button.OnMouse(5, 5, true);
    button.OnMouse(5, 5, false);
    EXPECT_EQ(button.m_State, StateActive);
    // Sound 6 is the hover sound on entry, 5 the click sound. The press makes no sound of its own,
    // as the second button shows: pressed and then released outside, it stays silent.
    EXPECT_EQ(g_Sounds, (std::vector<int32_t>{6, 5}));

    g_Sounds.clear();
    CUIButton other(2, fixture.set.CreateSprite("b"), 0, 0, -1, 5, 0);
    other.OnMouse(5, 5, true); // straight to pressed without hover
    EXPECT_EQ(other.m_State, StatePressed);
    other.GetSprite()->SetFrame(2);
    other.OnMouse(50, 5, false);
    EXPECT_EQ(other.m_State, StateNormal);
    EXPECT_EQ(other.GetSprite()->m_FrameIndex, 0);
    EXPECT_TRUE(g_Sounds.empty()) << "no click and no hover sound (id 0)";

    other.m_Enabled = 0;
    other.OnMouse(5, 5, true);
    EXPECT_EQ(other.m_State, StateNormal) << "a disabled button ignores the pointer";
}

// Six frames give each state its own. With three, pressed, active and hovered active share frame
// 2, and StateActivePressed falls back to frame 0, the look of the normal state it reaches when
// released.
TEST(UIButtonTest, PickFrameDependsOnTheFrameCount)
{
    const int32_t states[] = {StateNormal, StateHover, StatePressed, StateActive, StateActiveHover, StateActivePressed};
    const int32_t six[] = {0, 1, 2, 3, 4, 5};
    const int32_t three[] = {0, 1, 2, 2, 2, 0};
    for (int frames : {6, 3}) {
        TButtonFixture fixture(frames);
        CUIButton button(1, fixture.set.CreateSprite("b"), 0, 0);
        for (int i = 0; i < 6; ++i) {
            button.m_State = states[i];
            button.PickFrame();
            EXPECT_EQ(button.GetSprite()->m_FrameIndex, frames == 6 ? six[i] : three[i])
                << frames << " frames, state " << states[i];
        }
    }
}

TEST(UIButtonTest, HotkeysMatchEitherCaseAndToggle)
{
    TButtonFixture fixture;
    CUIButton button(1, fixture.set.CreateSprite("b"), 0, 0, 'A');
    button.OnKey('A', 'a');
    EXPECT_EQ(button.m_State, StateActive);
    button.OnKey('A', 'a');
    EXPECT_EQ(button.m_State, StateNormal);
    button.OnKey('B', 'b');
    EXPECT_EQ(button.m_State, StateNormal);
    CUIButton none(2, fixture.set.CreateSprite("b"), 0, 0, -1);
    // A hotkey of -1 means none and must not match a character of the same value, so -1 itself is
    // among the tries.
    for (int c : {-1, 0, 0xFF, int('a'), int(' '), 0x1F})
        none.OnKey(c, c);
    EXPECT_EQ(none.m_State, StateNormal);
    // Below 33 only the exact character matches: bit 0x20 does not join a blank with NUL.
    CUIButton space(3, fixture.set.CreateSprite("b"), 0, 0, ' ');
    space.OnKey(0, 0);
    EXPECT_EQ(space.m_State, StateNormal);
    space.OnKey(' ', ' ');
    EXPECT_EQ(space.m_State, StateActive);
}

// The pointer is ignored until the first Draw, so the same hover event is sent twice, before and
// after it. OnMouse changes the state, and the matching sprite is checked after the next Draw.
TEST(UIButtonTest, AniButtonIgnoresThePointerUntilDrawnThenSwapsSprites)
{
    TButtonFixture fixture;
    CSpriteAnim* normal = fixture.set.CreateSprite("b");
    CSpriteAnim* hover = fixture.set.CreateSprite("b");
    CSpriteAnim* pressed = fixture.set.CreateSprite("b");
    CUIAniButton button(1, normal, hover, pressed, 0, 0);
    button.OnMouse(5, 5, false);
    EXPECT_EQ(button.m_State, StateNormal);
    TTestSurface target(40, 20, 16);
    button.Draw(target.view, 0, 0);
    EXPECT_EQ(button.GetSprite(), normal);
    button.OnMouse(5, 5, false);
    EXPECT_EQ(button.m_State, StateHover);
    button.Draw(target.view, 0, 0);
    EXPECT_EQ(button.GetSprite(), hover);
    button.m_State = StateActivePressed;
    button.PickFrame();
    EXPECT_EQ(button.GetSprite(), normal);
}

TEST(UIButtonTest, HelpTextShowsFromTheEleventhHoveredUpdate)
{
    TButtonFixture fixture;
    CUIButtonWithText button(1, fixture.set.CreateSprite("b"), 0, 0, -1, 0, 0, 0, "Build a lift");
    for (int i = 0; i < 10; ++i)
        button.OnMouse(5, 5, false);
    EXPECT_TRUE(g_HelpTexts.empty());
    button.OnMouse(5, 5, false);
    ASSERT_EQ(g_HelpTexts.size(), 1u);
    EXPECT_EQ(g_HelpTexts[0], "Build a lift");
    button.OnMouse(100, 5, false); // away: the count restarts
    g_HelpTexts.clear();
    for (int i = 0; i < 10; ++i)
        button.OnMouse(5, 5, false);
    EXPECT_TRUE(g_HelpTexts.empty());
    for (int i = 0; i < 300; ++i)
        button.OnMouse(5, 5, false);
    // Ten updates ran before this loop, so its 300 are numbers 11 to 310. The text is sent for 11
    // to 199, which makes 199 - 11 + 1 = 189, and then stops although the pointer stays.
    EXPECT_EQ(g_HelpTexts.size(), 189u) << "shown from the 11th to the 199th hovered update";

    g_HelpTexts.clear();
    CUISpriteWithText sprite(2, fixture.set.CreateSprite("b"), 50, 50, "Snow");
    // The sprite covers x 50 to 69 and y 50 to 59, so (69, 59) is its last pixel inside and x = 70
    // the first outside.
    for (int i = 0; i < 11; ++i)
        sprite.OnMouse(69, 59, false);
    EXPECT_EQ(g_HelpTexts.size(), 1u);
    sprite.OnMouse(70, 59, false); // x + width is outside
    for (int i = 0; i < 10; ++i)
        sprite.OnMouse(69, 59, false);
    EXPECT_EQ(g_HelpTexts.size(), 1u);
    EXPECT_EQ(sprite.m_State, StateNormal);
}
