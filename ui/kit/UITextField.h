// The one widget for multi-line text: message panes that fill up line by line (with a typewriter reveal and
// scrolling), number read-outs that owners rewrite, and single-line edit boxes for names and numbers.
#pragma once

#include "ui/kit/UIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpriteAnim;
class CTrueTypeFont;

// Text wraps at this width instead of the field's when wide wrap is set.
constexpr int32_t TEXT_FIELD_WIDE_WRAP = 1024;
// SetRealLine writes at most this many decimals.
constexpr int32_t TEXT_FIELD_MAX_DECIMALS = 9;

enum ETextAlign : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_CENTRE = 1,
    TEXT_ALIGN_RIGHT = 2,
};

class CUITextField : public CUIElement
{
public:
    // Not editable, one empty line; the rectangle is in the owner's coordinates.
    CUITextField(int32_t id, CTrueTypeFont* font, CSpriteAnim* cursor, int32_t left, int32_t top, int32_t right,
                 int32_t bottom);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override;
    void Update(float milliseconds) override;

    void Clear();
    // Clears the field and keeps at most n lines from now on.
    void SetLineCount(int32_t n);
    void SetMaxLength(int32_t n) { m_MaxLineLength = n; }
    // Appends to the last line and wraps it to the field's width; old lines above the maximum are dropped.
    void AddText(const char* text);
    void AddLine(const char* text);
    std::string GetSelectedLine() const;
    // i indexes the kept lines (not a line number); empty outside.
    std::string GetLine(int32_t i) const;
    int32_t GetLineLength(int32_t lineNumber) const;
    int32_t GetSelectedLineLength() const { return GetLineLength(m_CursorLine); }
    // Kept line i becomes the decimal value, "$" in front for money.
    void SetNumberLine(int32_t value, int32_t i, bool money);
    void SetRealLine(double value, int32_t decimals, bool money, int32_t i);

    int32_t GetKeptCount() const { return static_cast<int32_t>(m_Lines.size()); }
    int32_t GetFirstLineNumber() const { return m_FirstLine; }
    int32_t GetLastLineNumber() const { return m_FirstLine + GetKeptCount() - 1; }
    bool IsAllRevealed() const { return m_RevealedLine >= m_FirstLine + GetKeptCount(); }
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    CSpriteAnim* m_Cursor = nullptr;
    CTrueTypeFont* m_Font = nullptr;
    CSpriteAnim* m_Background = nullptr;
    int32_t m_Alignment = TEXT_ALIGN_LEFT;
    int32_t m_LineHeight = 1;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    uint8_t m_SubmitOnReturn = 0;
    uint8_t m_AcceptKeys = 1;
    uint8_t m_CaseFromKeyboard = 0;
    int32_t m_MaxLineLength = 0;
    uint8_t m_WideWrap = 0;
    std::vector<std::string> m_Lines;
    int32_t m_FirstLine = 0;
    int32_t m_MaxLines = 1;
    float m_ScrollPosition = 0.0f;
    uint8_t m_SmoothScroll = 1;
    float m_ScrollSpeed = 0.0f;
    float m_AutoLineInterval = 0.0f;
    float m_AutoLineTimer = 0.0f;
    int32_t m_CursorLine = 0;
    int32_t m_CursorColumn = 0;
    float m_RevealSpeed = -1.0f;
    float m_RevealInterval = 0.0f;
    int32_t m_RevealedLine = 0;
    int32_t m_RevealedChars = 0;
    float m_RevealTime = 0.0f;
    uint8_t m_DigitsOnly = 0;

private:
    std::string* LineByNumber(int32_t lineNumber);
    const std::string* LineByNumber(int32_t lineNumber) const;
    void ClampScroll();
    int32_t VisibleRows() const;
    int32_t AlignShift(const std::string& line);
    void InsertCharacter(int32_t k);
};
