// The static text widget: a text in a font, drawn as a block into its rectangle in every state.
#pragma once

#include "ui/kit/Font.h"
#include "ui/kit/UIElement.h"

#include <string>

class CTrueTypeFont;

// The size form of the label's rectangle: right = left + width, bottom = top + height.
struct TLabelSize
{
    int32_t width = 0;
    int32_t height = 0;
};

class CUILabel : public CUIElement
{
public:
    CUILabel(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, int32_t right,
             int32_t bottom);
    CUILabel(int32_t id, CTrueTypeFont* font, const char* text, int32_t left, int32_t top, TLabelSize size);

    void Draw(const TSurfaceView& view, int32_t x, int32_t y) override;
    void OnMouse(int32_t x, int32_t y, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}

    // Replaces the text (null clears it) and measures it, never wider or taller than the rectangle.
    void SetText(const char* text);
    const char* GetText() const { return m_Text.c_str(); }
    int32_t GetTextLength() const { return static_cast<int32_t>(m_Text.size()); }
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    CTrueTypeFont* m_Font = nullptr;
    std::string m_Text;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int32_t m_TextWidth = 0;
    int32_t m_TextHeight = 0;
};
