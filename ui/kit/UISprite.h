// A decorative sprite: drawn and animated, never clicked.
#pragma once

#include "ui/kit/UIElement.h"

class CSpriteAnim;

class CUISprite : public CUIElement
{
public:
    // The sprite (not owned) is moved to (x, y).
    CUISprite(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t px, int32_t py, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override;

    CSpriteAnim* m_Sprite = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    uint8_t m_DoubleSize = 0;
};
