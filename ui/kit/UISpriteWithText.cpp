// The help-text sprite.
#include "ui/kit/UISpriteWithText.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHelpText.h"

// Shows a help text after the pointer has stayed on the sprite's image for a number of OnMouse
// calls.
CUISpriteWithText::CUISpriteWithText(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y, const char* helpText)
    : CUISprite(id, sprite, x, y), m_HelpText(helpText ? helpText : "")
{}

void CUISpriteWithText::OnMouse(int32_t px, int32_t py, bool down)
{
    const int32_t width = m_Sprite ? m_Sprite->GetWidth() : 0;
    const int32_t height = m_Sprite ? m_Sprite->GetHeight() : 0;
    const bool hovering = m_X <= px && px < m_X + width && m_Y <= py && py < m_Y + height;
    if (hovering) {
        // Counts calls, not time; the text shows only between the two limits, and leaving the
        // image starts over. Without a sprite the size is 0, so nothing hovers.
        ++m_HoverCount;
        if (m_HoverCount > HELP_TEXT_BUTTON_DELAY && m_HoverCount < HELP_TEXT_HIDE_AFTER)
            ShowPointerHelpText(m_HelpText.c_str());
    } else {
        m_HoverCount = 0;
    }
}
