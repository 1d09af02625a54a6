// A button that shows a pointer help text while it is hovered.
#pragma once

#include "ui/kit/UIButton.h"

#include <string>

// Consecutive hovered updates before the help text shows, and the last one that shows it.
constexpr int32_t HELP_TEXT_BUTTON_DELAY = 10;
constexpr int32_t HELP_TEXT_HIDE_AFTER = 200;

class CUIButtonWithText : public CUIButton
{
public:
    CUIButtonWithText(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y, int32_t hotkey, int32_t clickSound,
                      int32_t hoverSound, int32_t userValue, const char* helpText);

    void OnMouse(int32_t px, int32_t py, bool down) override;
    void SetText(const char* text) { m_HelpText = text ? text : ""; }
    const std::string& GetText() const { return m_HelpText; }

    int32_t m_HoverCount = 0;
    std::string m_HelpText;
};
