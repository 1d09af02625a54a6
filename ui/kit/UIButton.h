// A clickable sprite: hover, press and activate states shown as frames, a hotkey and two sounds.
#pragma once

#include "ui/kit/UIElement.h"

class CSpriteAnim;

// Frames of a button sprite by state, for sprites of more than three frames.
constexpr int32_t BUTTON_FRAMES_FULL = 3;

class CUIButton : public CUIElement
{
public:
    // The sprite (not owned) gets speed 0 (buttons show frames by state, not by time) and the position (x, y).
    CUIButton(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y, int32_t hotkey = -1, int32_t clickSound = 0,
              int32_t hoverSound = 0, int32_t userValue = 0);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t px, int32_t py, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override;
    void Update(float milliseconds) override {}
    // Chooses the sprite frame for the state.
    virtual void PickFrame();
    virtual bool HitTest(int32_t x, int32_t y);

    void SetPosition(int32_t x, int32_t y);
    void SetSprite(CSpriteAnim* sprite);
    CSpriteAnim* GetSprite() const { return m_Sprite; }

    CSpriteAnim* m_Sprite = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Hotkey = -1;
    int32_t m_ClickSound = 0;
    int32_t m_HoverSound = 0;
    int32_t m_UserValue = 0;
};
