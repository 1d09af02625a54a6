// The text field: kept lines, wrapping, editing rules, digits only, reveal timing and the pointer's focus rules.
#include "core/InputMan.h"
#include "hub/UIActionLayer.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each test its own font cache and a keyboard without pressed keys. The input state is
// shared by the whole process, so it is reset before and after each test. The font pointer comes
// from the cache and is not freed here.
class TextFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformResetInputState();
        m_Font = m_Fonts.GetFont("Arial", 11, 0xF2F5F8, false, false, false, 0, 0, 0);
        // Wrapping and row heights are measured with this font, so the tests cannot go on without
        // a loaded face.
        ASSERT_TRUE(m_Font && m_Font->HasFace());
    }
    void TearDown() override { PlatformResetInputState(); }
    // A focused, editable one-line field 200 pixels wide.
    std::unique_ptr<CUITextField> MakeEditable()
    {
        // The right edge is inclusive: 10 to 209 is 200 pixels. Enabled flag and state are set
        // directly, which gives the field focus without a click.
        auto field = std::make_unique<CUITextField>(7, m_Font, nullptr, 10, 10, 209, 10 + m_Font->GetLineHeight());
        field->m_Enabled = 1;
        field->m_State = StateActive;
        return field;
    }
    static void Type(CUITextField& field, const std::string& keys)
    {
        // Each character is passed both as key code and as character. Backspace and Return have
        // the same value in both, so "\b" and "\r" work in the strings.
        for (char c : keys)
            field.OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c));
    }
    CFontCache m_Fonts;
    CTrueTypeFont* m_Font = nullptr;
};

} // namespace

TEST_F(TextFieldTest, KeepsTheNewestLinesAndNumbersThemStably)
{
    CUITextField field(1, m_Font, nullptr, 0, 0, 299, 99);
    field.SetLineCount(3);
    for (const char* text : {"one", "two", "three", "four", "five"})
        field.AddLine(text);
    // AddLine ends its line and leaves an empty one open, which counts as kept. Of six lines
    // numbered from 0, the last three remain: four is 3, five is 4 and the open line is 5.
    ASSERT_EQ(field.GetKeptCount(), 3);
    EXPECT_EQ(field.GetLine(0), "four\n");
    EXPECT_EQ(field.GetLine(1), "five\n");
    EXPECT_EQ(field.GetLine(2), "");
    EXPECT_EQ(field.GetFirstLineNumber(), 3);
    EXPECT_EQ(field.GetLastLineNumber(), 5);
    EXPECT_EQ(field.GetLine(3), "") << "an index past the kept lines";
    EXPECT_EQ(field.GetLineLength(2), 0) << "a line number that was dropped";
    // The line break counts: "five" and its end make 5.
    EXPECT_EQ(field.GetLineLength(4), 5);
}

TEST_F(TextFieldTest, WrapsAtTheLastBlankThatFitsAndCutsLongWords)
{
    // Two pixels more than the first two words need, so the break has to fall at the blank after
    // beta, which stays on the earlier line.
    const int32_t width = m_Font->GetTextWidth("alpha beta", -1, true) + 2;
    CUITextField field(1, m_Font, nullptr, 0, 0, width - 1, 200);
    field.SetLineCount(10);
    field.AddText("alpha beta gamma");
    ASSERT_EQ(field.GetKeptCount(), 2);
    EXPECT_EQ(field.GetLine(0), "alpha beta ");
    EXPECT_EQ(field.GetLine(1), "gamma");

    CUITextField narrow(2, m_Font, nullptr, 0, 0, m_Font->GetTextWidth("abc", -1, true) - 1, 200);
    narrow.SetLineCount(10);
    narrow.AddText("abcdefgh");
    ASSERT_GE(narrow.GetKeptCount(), 2);
    // The character that overflows stays on the earlier line.
    EXPECT_EQ(narrow.GetLine(0), "abcd");
    std::string joined;
    for (int32_t i = 0; i < narrow.GetKeptCount(); ++i)
        joined += narrow.GetLine(i);
    EXPECT_EQ(joined, "abcdefgh") << "wrapping loses no characters";
}

TEST_F(TextFieldTest, EditingRules)
{
    // A maximum length of 0 means no limit, as the cases without one show. The keys are typed one
    // after another into an empty field.
    struct
    {
        const char* name;
        int32_t maxLength;
        bool digitsOnly;
        std::string keys;
        std::string expected;
    } cases[] = {
        {"blank at column 0 is ignored", 0, false, " a b", "a b"},
        {"max length refuses a fourth character", 3, false, "abcd", "abc"},
        {"backspace at column 0 does nothing", 0, false, "\b\bab\b", "a"},
        {"digits only refuses letters", 0, true, "1a2B3", "123"},
        {"digits only keeps backspace", 0, true, "12\b3", "13"},
        {"control and non-ASCII bytes after the low 7 bits", 0, false, "x\x01\x1f\x7f", "x"},
        {"return without submit inserts nothing", 0, false, "a\rb", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = MakeEditable();
        CUITextField& field = *owned;
        field.m_MaxLineLength = c.maxLength;
        field.m_DigitsOnly = c.digitsOnly;
        Type(field, c.keys);
        EXPECT_EQ(field.GetSelectedLine(), c.expected);
        // Return without the submit flag must not take the focus away either.
        EXPECT_EQ(field.m_State, StateActive);
    }
}

TEST_F(TextFieldTest, CursorKeysMoveWithinTheLineAndDeleteRemovesAfterTheCursor)
{
    auto owned = MakeEditable();
    CUITextField& field = *owned;
    Type(field, "abcd");
    // Cursor keys come with character 0. That tells them from text, since VK_DELETE, for example,
    // has the same value as a full stop.
    field.OnKey(VK_HOME, 0);
    EXPECT_EQ(field.m_CursorColumn, 0);
    field.OnKey(VK_LEFT, 0);
    EXPECT_EQ(field.m_CursorColumn, 0);
    field.OnKey(VK_RIGHT, 0);
    // Right has moved the cursor to column 1, so Delete removes the b after it.
    field.OnKey(VK_DELETE, 0);
    EXPECT_EQ(field.GetSelectedLine(), "acd");
    field.OnKey(VK_END, 0);
    field.OnKey(VK_DELETE, 0);
    EXPECT_EQ(field.GetSelectedLine(), "acd") << "Delete at the end";
    field.OnKey(VK_RIGHT, 0);
    EXPECT_EQ(field.m_CursorColumn, 3);
    field.OnKey(VK_INSERT, 0);
    EXPECT_EQ(field.GetSelectedLine(), "acd");
    // A field that is not editable moves its cursor but changes nothing.
    field.m_Enabled = 0;
    Type(field, "zz\b");
    EXPECT_EQ(field.GetSelectedLine(), "acd");
}

TEST_F(TextFieldTest, KeysFromTheKeyboardReachAFocusedFieldOnAScreen)
{
    // The whole way a key goes: the keyboard hook, the input manager's events, the screen layer, its manager.
    CInputMan input;
    input.Init(nullptr, nullptr);
    CUIActionLayer screen;
    auto owned = MakeEditable();
    CUITextField& field = *owned;
    // The manager takes over the field here; the reference stays usable as long as the screen
    // lives.
    screen.m_UIManager->Add(owned.release());
    // Presses and releases each key, empties the message queue, and then passes the collected
    // events to the screen in order.
    auto press = [&](std::initializer_list<int> keys) {
        for (int vk : keys) {
            PlatformInjectKey(vk, true);
            PlatformInjectKey(vk, false);
        }
        TWindowMessage m;
        while (PlatformPeekMessage(m, true)) {
        }
        std::vector<TInputEvent> events;
        input.TakeEvents(events);
        for (const TInputEvent& e : events)
            screen.HandleInput(e);
    };
    press({'B', 'C', 'D'});
    EXPECT_EQ(field.GetSelectedLine(), "bcd");
    press({VK_HOME, 'A'});
    EXPECT_EQ(field.GetSelectedLine(), "abcd");
    press({VK_END, VK_LEFT, VK_BACK});
    EXPECT_EQ(field.GetSelectedLine(), "abd");
    // The second Right finds the cursor already at the end and does nothing, so the E is appended
    // and the cursor stands at column 4.
    press({VK_LEFT, VK_RIGHT, VK_RIGHT, 'E'});
    EXPECT_EQ(field.GetSelectedLine(), "abde");
    EXPECT_EQ(field.m_CursorColumn, 4);
    // Only Home and Delete have an effect; the vertical and page keys leave a one-line field as it
    // is.
    press({VK_HOME, VK_DELETE, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT});
    EXPECT_EQ(field.GetSelectedLine(), "bde");
    EXPECT_EQ(field.m_CursorColumn, 0);
    input.Shutdown();
}

TEST_F(TextFieldTest, ReturnSubmitsAndKeysNeedFocus)
{
    auto owned = MakeEditable();
    CUITextField& field = *owned;
    field.m_SubmitOnReturn = 1;
    Type(field, "ok\r");
    EXPECT_EQ(field.m_State, StateSubmitted);
    Type(field, "x");
    EXPECT_EQ(field.GetSelectedLine(), "ok") << "a submitted field takes no keys";
    // The focus is given back, so that the refusal below can only come from the cleared accept
    // flag.
    field.m_State = StateActive;
    field.m_AcceptKeys = 0;
    Type(field, "x");
    EXPECT_EQ(field.GetSelectedLine(), "ok");
}

TEST_F(TextFieldTest, CaseFromKeyboardFollowsShiftAndCapsLock)
{
    struct
    {
        // Shift and Caps Lock cancel each other: capitals appear when exactly one of them is on.
        bool shift, caps;
        const char* expected;
    } cases[] = {{false, false, "ab"}, {true, false, "AB"}, {false, true, "AB"}, {true, true, "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << " caps " << c.caps);
        PlatformResetInputState();
        // Caps Lock is a toggle and needs a press with a release, while Shift counts only as long
        // as it is held and so is not released.
        if (c.caps) {
            PlatformInjectKey(VK_CAPITAL, true);
            PlatformInjectKey(VK_CAPITAL, false);
        }
        if (c.shift)
            PlatformInjectKey(VK_SHIFT, true);
        TWindowMessage m;
        while (PlatformPeekMessage(m, true)) {
        }
        auto owned = MakeEditable();
        CUITextField& field = *owned;
        field.m_CaseFromKeyboard = 1;
        Type(field, "Ab"); // dialogs pass virtual keys: letters arrive in either case
        EXPECT_EQ(field.GetSelectedLine(), c.expected);
    }
}

TEST_F(TextFieldTest, RevealShowsTenCharactersASecond)
{
    CUITextField field(1, m_Font, nullptr, 0, 0, 599, 99);
    field.SetLineCount(4);
    // Ten characters a second with updates of 100 ms is one character per update: twelve after the
    // first loop, all 25 after the second.
    field.m_RevealSpeed = 10.0f;
    field.m_RevealInterval = 0.1f;
    field.AddText("abcdefghijklmnopqrstuvwxy"); // 25 characters
    EXPECT_FALSE(field.IsAllRevealed());
    for (int i = 0; i < 12; ++i)
        field.Update(100.0f);
    EXPECT_EQ(field.m_RevealedChars, 12);
    EXPECT_FALSE(field.IsAllRevealed());
    for (int i = 0; i < 13; ++i)
        field.Update(100.0f);
    EXPECT_TRUE(field.IsAllRevealed()) << "25 characters after 2.5 s";
    EXPECT_EQ(field.m_RevealTime, 0.0f);

    CUITextField instant(2, m_Font, nullptr, 0, 0, 599, 99);
    instant.AddText("shown at once");
    // With the reveal settings untouched, a single update shows the whole text.
    instant.Update(1.0f);
    EXPECT_TRUE(instant.IsAllRevealed());
    // A huge pause reveals everything and stops.
    field.AddLine("more");
    field.Update(1.0e9f);
    EXPECT_TRUE(field.IsAllRevealed());
}

TEST_F(TextFieldTest, PointerRules)
{
    // The field covers x 10 to 209 and starts at y 10, so (20, 12) is inside and (400, 12)
    // outside. Each case sets the state directly and sends one pointer event. A press focuses at
    // once from hover, but from normal only once the button is released inside.
    struct
    {
        const char* name;
        int32_t start;
        int32_t x, y;
        bool down;
        int32_t expected;
    } cases[] = {
        {"a press inside a focused field keeps the focus", StateActive, 20, 12, true, StateActive},
        {"a press outside removes the focus", StateActive, 400, 12, true, StateNormal},
        {"moving outside a focused field keeps it", StateActive, 400, 12, false, StateActive},
        {"a press in a submitted field resets it", StateSubmitted, 20, 12, true, StateNormal},
        {"hover then", StateNormal, 20, 12, false, StateHover},
        {"a press from hover focuses", StateHover, 20, 12, true, StateActive},
        {"a press from normal waits for the release", StateNormal, 20, 12, true, StatePressed},
        {"release inside after the press focuses", StatePressed, 20, 12, false, StateActive},
        {"release outside after the press does not", StatePressed, 400, 12, false, StateNormal},
        {"hidden ignores the pointer", StateHidden, 20, 12, true, StateHidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = MakeEditable();
        CUITextField& field = *owned;
        field.m_State = c.start;
        field.OnMouse(c.x, c.y, c.down);
        EXPECT_EQ(field.m_State, c.expected);
    }
}

TEST_F(TextFieldTest, NumberAndRealLines)
{
    CUITextField field(1, m_Font, nullptr, 0, 0, 299, 99);
    field.SetLineCount(3);
    field.AddLine("a");
    field.AddLine("b");
    // The arguments are the value, the line's index and whether to put a dollar sign in front. The
    // text replaces the whole line, including its line break.
    field.SetNumberLine(1200, 0, true);
    field.SetNumberLine(-7, 1, false);
    field.SetNumberLine(5, 3, false); // past the kept lines: nothing
    EXPECT_EQ(field.GetLine(0), "$1200");
    EXPECT_EQ(field.GetLine(1), "-7");
    // Here the second argument is the number of decimals and the last one the line.
    field.SetRealLine(3.25, 2, true, 0);
    EXPECT_EQ(field.GetLine(0), "$3.25");
    field.SetRealLine(0.5, 20, false, 1); // at most nine decimals
    EXPECT_EQ(field.GetLine(1), "0.500000000");
    field.SetRealLine(-1.5, 1, true, 2);
    EXPECT_EQ(field.GetLine(2), "-$1.5");
    // Without decimals the value goes through a 32-bit integer, so 1e300 ends at the largest one.
    field.SetRealLine(1e300, 0, false, 2);
    EXPECT_EQ(field.GetLine(2), "2147483647") << "saturated, not undefined";
}

TEST_F(TextFieldTest, PastedTextPastTheLimitsStaysInBounds)
{
    CUITextField field(1, m_Font, nullptr, 0, 0, 9, 30);
    field.SetLineCount(3);
    field.AddText(std::string(5000, 'w').c_str());
    EXPECT_EQ(field.GetKeptCount(), 3);
    // The field is only ten pixels wide, so the text wraps into far more lines than the three
    // kept. A first number above 100 shows that the dropped lines are still counted.
    EXPECT_GT(field.GetFirstLineNumber(), 100);
    // Row computations with a font without metrics do not divide by zero.
    CUITextField noFont(2, nullptr, nullptr, 0, 0, 9, 30);
    noFont.AddText("abc");
    noFont.OnMouse(5, 5, true);
    noFont.Update(10.0f);
    // Without a font the line height falls back to 1, which keeps it usable as a divisor.
    EXPECT_EQ(noFont.m_LineHeight, 1);
}
