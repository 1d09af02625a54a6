// The help-text animated button.
#include "ui/kit/UIAniButtonWithText.h"

#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHelpText.h"

// Lets the animated button handle the pointer first, then counts the events that leave it hovered
// and shows the help text while that count is between two limits.
CUIAniButtonWithText::CUIAniButtonWithText(int32_t id, CSpriteAnim* normal, CSpriteAnim* hover, CSpriteAnim* pressed,
                                           int32_t x, int32_t y, int32_t hotkey, int32_t clickSound, int32_t hoverSound,
                                           int32_t userValue, const char* helpText)
    : CUIAniButton(id, normal, hover, pressed, x, y, hotkey, clickSound, hoverSound, userValue),
      m_HelpText(helpText ? helpText : "")
{}

void CUIAniButtonWithText::OnMouse(int32_t px, int32_t py, bool down)
{
    CUIAniButton::OnMouse(px, py, down);
    if (m_State == StateHover || m_State == StateActiveHover) {
        ++m_HoverCount;
        // The delay is counted in OnMouse calls, not in time: the text can appear from the 21st
        // hovered call in a row.
        if (m_HoverCount > HELP_TEXT_ANI_BUTTON_DELAY && m_HoverCount < HELP_TEXT_HIDE_AFTER)
            ShowPointerHelpText(m_HelpText.c_str());
    } else {
        m_HoverCount = 0;
    }
}
