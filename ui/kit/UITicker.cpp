// The ticker.
#include "ui/kit/UITicker.h"

#include "ui/kit/TrueTypeFont.h"

// Draws one line of text shifted sideways by m_ScrollOffset and cut to the widget's rectangle,
// while SetText keeps the measured size in step with the text.
CUITicker::CUITicker(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, int32_t right,
                     int32_t bottom)
    : CUIElement(id), m_Font(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom)
{
    SetText(text);
}

void CUITicker::SetText(const char* text)
{
    m_Text = text ? text : "";
    m_TextHeight = m_Font && !m_Text.empty() ? m_Font->GetTextHeight(m_Text.c_str()) : 0;
    m_TextWidth = m_Font && !m_Text.empty() ? m_Font->GetTextWidth(m_Text.c_str(), -1, true) : 0;
}

void CUITicker::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_Text.empty() || !m_Font)
        return;
    // The clip ends one past the stored edges: m_Right 19 with ox 0 gives 20.
    const TUIRect clip{m_Left + ox, m_Top + oy, m_Right + ox + 1, m_Bottom + oy + 1};
    m_Font->DrawTextLine(view, ox + m_Left + m_ScrollOffset, oy + m_Top, m_Text.c_str(), clip, -1);
}
