// A one-line text that its owner scrolls through a clip rectangle (news, greetings, activities).
#pragma once

#include "ui/kit/UIElement.h"

#include <cstdint>
#include <string>

class CTrueTypeFont;

class CUITicker : public CUIElement
{
public:
    CUITicker(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, int32_t right,
              int32_t bottom);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}

    // Replaces the text (null or empty: none) and measures it.
    void SetText(const char* text);
    bool HasText() const { return !m_Text.empty(); }
    const std::string& GetText() const { return m_Text; }

    CTrueTypeFont* m_Font = nullptr;
    std::string m_Text;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int32_t m_TextWidth = 0;
    int32_t m_TextHeight = 0;
    int32_t m_ScrollOffset = 0;
};
