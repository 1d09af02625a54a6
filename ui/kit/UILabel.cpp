// The label.
#include "ui/kit/UILabel.h"

#include "ui/kit/TrueTypeFont.h"

#include <algorithm>

// Keeps a text with its font and rectangle and measures it whenever SetText or SetRect runs. The
// stored size is capped to the rectangle, but Draw passes on the whole rectangle and the whole
// text.
CUILabel::CUILabel(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, int32_t right,
                   int32_t bottom)
    : CUIElement(id), m_Font(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom)
{
    SetText(text);
}

CUILabel::CUILabel(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, TLabelSize size)
    : CUILabel(id, font, text, left, top, left + size.width, top + size.height)
{}

void CUILabel::SetText(const char* text)
{
    m_Text = text ? text : "";
    // Without a font nothing can be measured, so the size is zero; Draw skips such a label too.
    if (!m_Font) {
        m_TextWidth = 0;
        m_TextHeight = 0;
        return;
    }
    m_TextHeight = std::min(m_Bottom - m_Top, m_Font->GetTextHeight(m_Text.c_str()));
    // A text measuring 140 in a rectangle 100 wide stores 100.
    m_TextWidth = std::min(m_Right - m_Left, m_Font->GetTextWidth(m_Text.c_str(), -1, true));
}

void CUILabel::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    // Setting the same text again recalculates the capped size against the new rectangle.
    SetText(m_Text.c_str());
}

void CUILabel::Draw(const TSurfaceView& view, int32_t x, int32_t y)
{
    if (m_Text.empty() || !m_Font)
        return;
    const TUIRect rect{m_Left + x, m_Top + y, m_Right + x, m_Bottom + y};
    m_Font->DrawTextBlock(view, m_Text.c_str(), rect, -1);
}
