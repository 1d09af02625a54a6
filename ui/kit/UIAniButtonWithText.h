// An animated button that shows a pointer help text while it is hovered.
#pragma once

#include "ui/kit/UIAniButton.h"

#include <string>

constexpr int32_t HELP_TEXT_ANI_BUTTON_DELAY = 20;

class CUIAniButtonWithText : public CUIAniButton
{
public:
    CUIAniButtonWithText(int32_t id, CSpriteAnim* normal, CSpriteAnim* hover, CSpriteAnim* pressed, int32_t x,
                         int32_t y, int32_t hotkey, int32_t clickSound, int32_t hoverSound, int32_t userValue,
                         const char* helpText);

    void OnMouse(int32_t px, int32_t py, bool down) override;
    void SetText(const char* text) { m_HelpText = text ? text : ""; }

    int32_t m_HoverCount = 0;
    std::string m_HelpText;
};
