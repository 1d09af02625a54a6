// The text field.
#include "ui/kit/UITextField.h"

#include "platform/Keyboard.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/TrueTypeFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// Holds wrapped lines of text that can be edited, revealed character by character and scrolled.
// Lines are addressed by an absolute number that stays with its text: when the oldest lines are
// dropped, m_FirstLine rises instead of the others being renumbered. Cursor, reveal and scroll
// position all use these numbers, so they must be kept within the lines still held. AddText
// appends and wraps, Update advances reveal and scrolling, and Draw shows the result. OnMouse
// activates the field, after which OnKey moves the cursor and edits.
CUITextField::CUITextField(int32_t id, CTrueTypeFont* font, CSpriteAnim* cursor, int32_t left, int32_t top,
                           int32_t right, int32_t bottom)
    : CUIElement(id), m_Cursor(cursor), m_Font(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom)
{
    m_Enabled = 0;
    // A font without metrics (its file missing) would divide by zero in every row computation.
    m_LineHeight = std::max(1, font ? font->GetLineHeight() : 0);
    // There is one line from the start, because AddText appends to the last one.
    m_Lines.emplace_back();
}

void CUITextField::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
}

std::string* CUITextField::LineByNumber(int32_t lineNumber)
{
    // With m_FirstLine = 3, line number 5 is index 2. The 64-bit difference cannot overflow for
    // any line number.
    const int64_t i = static_cast<int64_t>(lineNumber) - m_FirstLine;
    if (i < 0 || i >= static_cast<int64_t>(m_Lines.size()))
        return nullptr;
    return &m_Lines[static_cast<size_t>(i)];
}

const std::string* CUITextField::LineByNumber(int32_t lineNumber) const
{
    return const_cast<CUITextField*>(this)->LineByNumber(lineNumber);
}

void CUITextField::Clear()
{
    m_Lines.clear();
    m_Lines.emplace_back();
}

void CUITextField::SetLineCount(int32_t n)
{
    Clear();
    m_MaxLines = n;
    // Clear leaves m_FirstLine as it is, so the cursor, reveal and scroll restart from that number
    // and not from 0.
    m_CursorLine = m_RevealedLine = m_FirstLine;
    m_CursorColumn = m_RevealedChars = 0;
    m_ScrollPosition = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine);
}

void CUITextField::ClampScroll()
{
    const float low = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine);
    const float high = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine + GetKeptCount());
    m_ScrollPosition = std::clamp(m_ScrollPosition, low, high);
}

void CUITextField::AddText(const char* text)
{
    if (!text)
        return;
    if (m_Lines.empty())
        m_Lines.emplace_back();
    m_Lines.back() += text;
    const int32_t wrapWidth = m_WideWrap ? TEXT_FIELD_WIDE_WRAP : m_Right - m_Left + 1;
    if (m_Font) {
        // Every split leaves a strictly shorter remainder, so this ends.
        for (;;) {
            // Fetched anew on each pass, since push_back may move the strings and leave an old
            // reference dangling.
            std::string& last = m_Lines.back();
            const int32_t b = m_Font->FitLength(last.c_str(), wrapWidth);
            if (b < 0 || static_cast<size_t>(b) >= last.size())
                break;
            // Index b is the last character that stays: b = 4 in a line of 10 keeps five and moves
            // five. When b is the last index, the remainder is empty and becomes the new open
            // line.
            std::string rest = last.substr(static_cast<size_t>(b) + 1);
            last.resize(static_cast<size_t>(b) + 1);
            m_Lines.push_back(std::move(rest));
        }
    }
    // At least one line survives, so m_Lines.back() below stays valid.
    const int32_t maxLines = std::max(1, m_MaxLines);
    while (GetKeptCount() > maxLines) {
        m_Lines.erase(m_Lines.begin());
        ++m_FirstLine;
        if (m_CursorLine < m_FirstLine) {
            m_CursorLine = m_FirstLine;
            m_CursorColumn = 0;
        }
        // A reveal still inside a dropped line goes on at the start of the first kept one.
        if (m_RevealedLine < m_FirstLine) {
            m_RevealedLine = m_FirstLine;
            m_RevealedChars = 0;
        }
    }
    ClampScroll();
    m_CursorLine = GetLastLineNumber();
    m_CursorColumn = static_cast<int32_t>(m_Lines.back().size());
    // Without an interval the text counts as revealed at once; the value is one past the last line
    // number.
    if (m_RevealInterval == 0.0f)
        m_RevealedLine = m_FirstLine + GetKeptCount();
    m_AutoLineTimer = 0.0f;
}

void CUITextField::AddLine(const char* text)
{
    AddText(text);
    AddText("\n");
}

std::string CUITextField::GetSelectedLine() const
{
    const std::string* line = LineByNumber(m_CursorLine);
    return line ? *line : std::string();
}

std::string CUITextField::GetLine(int32_t i) const
{
    if (i < 0 || i >= GetKeptCount())
        return {};
    return m_Lines[static_cast<size_t>(i)];
}

int32_t CUITextField::GetLineLength(int32_t lineNumber) const
{
    const std::string* line = LineByNumber(lineNumber);
    return line ? static_cast<int32_t>(line->size()) : 0;
}

void CUITextField::SetNumberLine(int32_t value, int32_t i, bool money)
{
    if (i < 0 || i >= GetKeptCount())
        return;
    m_Lines[static_cast<size_t>(i)] = (money ? "$" : "") + std::to_string(value);
}

void CUITextField::SetRealLine(double value, int32_t decimals, bool money, int32_t i)
{
    if (i < 0 || i >= GetKeptCount())
        return;
    // Digits are made from the magnitude; a negative value is written with its sign in front.
    const bool negative = value < 0.0;
    // NaN is written as 0, because it has no digits to take.
    double magnitude = std::isnan(value) ? 0.0 : std::fabs(value);
    const int32_t whole = SaturateToInt32(magnitude);
    std::string text = negative ? (money ? "-$" : "-") : (money ? "$" : "");
    text += std::to_string(whole);
    if (decimals > 0) {
        text += '.';
        double fraction = magnitude - std::trunc(magnitude);
        // The negated test also catches NaN, which an infinite value gives as infinity minus
        // infinity.
        if (!(fraction >= 0.0 && fraction < 1.0))
            fraction = 0.0;
        // Digits are cut off, not rounded: 2.75 with one decimal gives 2.7. Each pass takes the
        // leading digit (7 from 7.5) and keeps the rest (0.5) for the next.
        for (int32_t d = 0; d < std::min(decimals, TEXT_FIELD_MAX_DECIMALS); ++d) {
            const int32_t digit = std::clamp(static_cast<int32_t>(fraction * 10.0), 0, 9);
            text += static_cast<char>('0' + digit);
            fraction = fraction * 10.0 - digit;
        }
    }
    m_Lines[static_cast<size_t>(i)] = text;
}

void CUITextField::Update(float milliseconds)
{
    if (m_State == StateHidden)
        return;
    if (m_State == StateActive && m_Enabled && m_Cursor)
        m_Cursor->Animate(milliseconds);
    // The timer runs only once the whole text is shown, and then adds a line break each time the
    // interval has passed.
    if (IsAllRevealed() && m_AutoLineInterval > 0.0f) {
        m_AutoLineTimer += milliseconds / 1000.0f;
        if (m_AutoLineTimer > m_AutoLineInterval) {
            m_AutoLineTimer = 0.0f;
            AddText("\n");
        }
    }
    if (m_RevealSpeed <= 0.0f) {
        m_RevealedLine = m_FirstLine + GetKeptCount();
        m_RevealedChars = 0;
    } else if (!IsAllRevealed()) {
        const float t = milliseconds / 1000.0f + m_RevealTime;
        const double reveal = std::floor(static_cast<double>(m_RevealSpeed) * t);
        // A long pause reveals no more than the whole text.
        int64_t n = reveal > 1e9 ? 1000000000 : static_cast<int64_t>(reveal);
        // Carries over the time not yet spent: speed 20 and interval 0.05 with t = 0.12 reveal two
        // characters and leave 0.02 seconds.
        m_RevealTime = t - static_cast<float>(n) * m_RevealInterval;
        for (; n > 0 && !IsAllRevealed(); --n) {
            ++m_RevealedChars;
            // An empty line also uses up one count before the reveal moves on.
            if (m_RevealedChars >= GetLineLength(m_RevealedLine)) {
                ++m_RevealedLine;
                m_RevealedChars = 0;
            }
        }
    }
    // Drops the leftover time, so that text added later does not begin with a head start.
    if (IsAllRevealed())
        m_RevealTime = 0.0f;
    if (m_ScrollSpeed != 0.0f) {
        m_ScrollPosition += milliseconds * m_ScrollSpeed / 1000.0f;
        ClampScroll();
    } else if (m_RevealSpeed > 0.0f) {
        const int32_t shown = std::min(m_RevealedLine, GetLastLineNumber());
        m_ScrollPosition = static_cast<float>((static_cast<int64_t>(shown) + 2) * m_LineHeight -
                                              (static_cast<int64_t>(m_Bottom) - m_Top + 1));
        ClampScroll();
    }
}

int32_t CUITextField::VisibleRows() const { return (m_Bottom - m_Top + 1) / m_LineHeight; }

int32_t CUITextField::AlignShift(const std::string& line)
{
    if (m_Alignment == TEXT_ALIGN_LEFT || !m_Font)
        return 0;
    const int32_t w = m_Font->GetTextWidth(line.c_str(), -1, false);
    // Both edges are inclusive, hence the + 1: left 10, right 109 and width 40 leave 60, so
    // centred text shifts by 30 and right-aligned text by 60. Text wider than the box gives a
    // negative shift.
    const int32_t room = m_Right - m_Left - w + 1;
    return m_Alignment == TEXT_ALIGN_CENTRE ? static_cast<int32_t>(room * 0.5f) : room;
}

void CUITextField::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    if (m_Background)
        m_Background->Draw(view, ox, oy, false);
    const int32_t s = static_cast<int32_t>(m_ScrollPosition);
    const int32_t firstVisible = std::max(s / m_LineHeight, m_FirstLine);
    // At scroll 40 with height 16 the first line is 2 and the shift is 8, so that line starts 8
    // pixels above the box. Without smooth scrolling, lines move in whole rows.
    const int32_t shift = m_SmoothScroll ? s % m_LineHeight : 0;
    if (m_Font) {
        // The shift is added because a partly scrolled first row uncovers part of another row at
        // the bottom.
        const int32_t rows = (m_Bottom + shift - m_Top + 1) / m_LineHeight;
        const int32_t last = std::min({firstVisible + rows, m_RevealedLine, GetLastLineNumber()});
        // The field's right and bottom edges are inclusive; the + 1 makes them exclusive for the
        // clip.
        const TUIRect clip{m_Left + ox, m_Top + oy, m_Right + ox + 1, m_Bottom + oy + 1};
        int32_t y = m_Top - shift;
        for (int32_t n = firstVisible; n <= last; ++n, y += m_LineHeight) {
            const std::string* line = LineByNumber(n);
            if (!line || line->empty())
                continue;
            // Only the line being revealed is cut to its character count; -1 asks for the whole
            // line.
            const int32_t length = (n == m_RevealedLine && n == last) ? m_RevealedChars : -1;
            m_Font->DrawTextLine(view, m_Left + ox + AlignShift(*line), oy + y, line->c_str(), clip, length);
        }
    }
    if (m_State == StateActive && m_Enabled && m_Cursor) {
        const std::string line = GetSelectedLine();
        // The column may be stale, since SetNumberLine and SetRealLine can replace the line with a
        // shorter one.
        const int32_t column = std::clamp(m_CursorColumn, 0, static_cast<int32_t>(line.size()));
        const int32_t width = m_Font ? m_Font->GetTextWidth(line.c_str(), column, true) : 0;
        m_Cursor->m_X = static_cast<float>(m_Left + width + ox + AlignShift(line));
        m_Cursor->m_Y = static_cast<float>(m_Top + oy - shift);
        m_Cursor->DrawAtPosition(view);
    }
}

void CUITextField::OnMouse(int32_t x, int32_t y, bool down)
{
    if (m_State == StateHidden)
        return;
    const bool inside = x >= m_Left && x <= m_Right && y >= m_Top && y <= m_Bottom;
    if (inside && down) {
        const int32_t row =
            static_cast<int32_t>((static_cast<float>(y - m_Top) + m_ScrollPosition) / static_cast<float>(m_LineHeight));
        if (row < m_FirstLine + GetKeptCount()) {
            m_CursorLine = std::max(row, m_FirstLine);
            m_CursorColumn = std::min(m_CursorColumn, GetLineLength(m_CursorLine));
        }
    }
    // A press on a hovered field activates it at once, while a press that arrives without a hover
    // first activates it on release. An active field stays so until a press outside it.
    switch (m_State) {
    case StateNormal:
        if (inside)
            m_State = down ? StatePressed : StateHover;
        break;
    case StateHover:
        if (!inside)
            m_State = StateNormal;
        else if (down)
            m_State = StateActive;
        break;
    case StatePressed:
        if (!inside)
            m_State = StateNormal;
        else if (!down)
            m_State = StateActive;
        break;
    case StateActive:
        if (!inside && down)
            m_State = StateNormal;
        break;
    // A submitted field stays submitted until the next press, wherever the pointer is.
    default:
        if (down)
            m_State = StateNormal;
        break;
    }
}

void CUITextField::OnKey(int32_t virtualKey, int32_t character)
{
    if (m_State != StateActive || !m_AcceptKeys)
        return;
    const int32_t length = GetSelectedLineLength();
    // The text may have changed since the last key, so the column is brought back into the line
    // before it is used.
    m_CursorColumn = std::clamp(m_CursorColumn, 0, length);
    switch (virtualKey) {
    case VK_PRIOR: m_CursorLine = std::max(m_CursorLine - VisibleRows(), m_FirstLine); break;
    case VK_NEXT: m_CursorLine = std::min(m_CursorLine + VisibleRows(), GetLastLineNumber()); break;
    case VK_END: m_CursorColumn = length; break;
    case VK_HOME: m_CursorColumn = 0; break;
    case VK_LEFT:
        if (m_CursorColumn > 0)
            --m_CursorColumn;
        break;
    case VK_UP:
        if (m_CursorLine > m_FirstLine)
            --m_CursorLine;
        break;
    case VK_RIGHT:
        if (m_CursorColumn < length)
            ++m_CursorColumn;
        break;
    case VK_DOWN:
        if (m_CursorLine < GetLastLineNumber())
            ++m_CursorLine;
        break;
    // Listed so that the key does not reach the default case and insert a character.
    case VK_INSERT: break;
    case VK_DELETE:
        if (m_Enabled && m_CursorColumn < length) {
            // Delete is a step right and a backspace: in "abc" at column 1 this moves to 2, erases
            // the b and ends at column 1 again.
            ++m_CursorColumn;
            InsertCharacter(VK_BACK);
        }
        break;
    default:
        // Backspace and return also arrive here, since their character codes equal VK_BACK and
        // VK_RETURN. Keys without a character give 0, which InsertCharacter drops.
        if (m_Enabled)
            InsertCharacter(character & 0x7F);
        break;
    }
    // A line change keeps the column on the new line.
    m_CursorColumn = std::clamp(m_CursorColumn, 0, GetSelectedLineLength());
}

void CUITextField::InsertCharacter(int32_t k)
{
    std::string* line = LineByNumber(m_CursorLine);
    if (!line)
        return;
    const int32_t length = static_cast<int32_t>(line->size());
    if (k == VK_BACK) {
        // At column 0 nothing is erased, and lines are not joined.
        if (m_CursorColumn > 0 && m_CursorColumn <= length) {
            line->erase(static_cast<size_t>(m_CursorColumn) - 1, 1);
            --m_CursorColumn;
        }
        return;
    }
    if (k == VK_RETURN && m_SubmitOnReturn) {
        m_State = StateSubmitted;
        return;
    }
    // Tested after backspace and return, so a full line can still be shortened and submitted. A
    // limit of 0 means none.
    if (m_MaxLineLength != 0 && length >= m_MaxLineLength)
        return;
    // Admits printable ASCII only, which also drops a return that does not submit; a line cannot
    // be started with a space.
    if (k < 32 || k > 126 || (k == ' ' && m_CursorColumn == 0))
        return;
    char c = static_cast<char>(k);
    if (m_CaseFromKeyboard && std::isalpha(static_cast<unsigned char>(c))) {
        // Shift and caps lock cancel each other out: both together give a lower-case letter.
        const bool upper = PlatformIsKeyDown(VK_SHIFT) != PlatformIsCapsLockOn();
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    if (m_DigitsOnly && (c < '0' || c > '9'))
        return;
    // The column must lie within the line here; OnKey has clamped it before the call.
    line->insert(static_cast<size_t>(m_CursorColumn), 1, c);
    ++m_CursorColumn;
}
