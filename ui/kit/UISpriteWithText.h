// A decorative sprite that shows a pointer help text while the pointer rests on its image.
#pragma once

#include "ui/kit/UISprite.h"

#include <string>

class CUISpriteWithText : public CUISprite
{
public:
    CUISpriteWithText(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y, const char* helpText);

    // Counts hovered updates; never changes the state.
    void OnMouse(int32_t px, int32_t py, bool down) override;
    void SetText(const char* text) { m_HelpText = text ? text : ""; }

    int32_t m_HoverCount = 0;
    std::string m_HelpText;
};
