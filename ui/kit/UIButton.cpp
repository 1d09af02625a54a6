// The button.
#include "ui/kit/UIButton.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UISound.h"

// Turns pointer and key input into a button state that stays switched on after a click, and draws
// that state as a sprite frame. OnMouse moves m_State at most one step per event, so a full click
// runs from normal through hover and pressed to active. Draw has PickFrame choose the frame. The
// sprite's speed is set to 0 so that the state, not time, picks the frame. The button does not
// delete its sprite.
CUIButton::CUIButton(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y, int32_t hotkey, int32_t clickSound,
                     int32_t hoverSound, int32_t userValue)
    : CUIElement(id), m_Sprite(sprite), m_X(x), m_Y(y), m_Hotkey(hotkey), m_ClickSound(clickSound),
      m_HoverSound(hoverSound), m_UserValue(userValue)
{
    if (m_Sprite) {
        m_Sprite->m_Speed = 0.0f;
        m_Sprite->m_X = static_cast<float>(x);
        m_Sprite->m_Y = static_cast<float>(y);
    }
}

void CUIButton::SetPosition(int32_t x, int32_t y)
{
    m_X = x;
    m_Y = y;
    if (m_Sprite) {
        m_Sprite->m_X = static_cast<float>(x);
        m_Sprite->m_Y = static_cast<float>(y);
    }
}

void CUIButton::SetSprite(CSpriteAnim* sprite)
{
    m_Sprite = sprite;
    if (m_Sprite) {
        m_Sprite->m_Speed = 0.0f;
        m_Sprite->m_X = static_cast<float>(m_X);
        m_Sprite->m_Y = static_cast<float>(m_Y);
    }
}

void CUIButton::PickFrame()
{
    if (!m_Sprite)
        return;
    // Sprites with fewer frames have no separate active pictures, so they reuse the pressed frame,
    // and frame 0 for active-pressed.
    const bool full = m_Sprite->GetFrameCount() > BUTTON_FRAMES_FULL;
    switch (m_State) {
    case StateNormal: m_Sprite->SetFrame(0); break;
    case StateHover: m_Sprite->SetFrame(1); break;
    case StatePressed: m_Sprite->SetFrame(2); break;
    case StateActive: m_Sprite->SetFrame(full ? 3 : 2); break;
    case StateActiveHover: m_Sprite->SetFrame(full ? 4 : 2); break;
    case StateActivePressed: m_Sprite->SetFrame(full ? 5 : 0); break;
    default: break;
    }
}

bool CUIButton::HitTest(int32_t x, int32_t y)
{
    return m_Sprite && m_Sprite->HitTest(static_cast<float>(x), static_cast<float>(y));
}

void CUIButton::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    // PickFrame is virtual and may replace m_Sprite, so the null check and the position come after
    // it.
    PickFrame();
    if (!m_Sprite)
        return;
    m_Sprite->m_X = static_cast<float>(m_X);
    m_Sprite->m_Y = static_cast<float>(m_Y);
    m_Sprite->Draw(view, ox, oy, false);
}

void CUIButton::OnMouse(int32_t px, int32_t py, bool down)
{
    if (!m_Enabled || m_State == StateHidden || !m_Sprite)
        return;
    // HitTest relies on the sprite's own position, so that is refreshed first.
    m_Sprite->m_X = static_cast<float>(m_X);
    m_Sprite->m_Y = static_cast<float>(m_Y);
    const bool inside = HitTest(px, py);
    switch (m_State) {
    case StateNormal:
        if (inside && !down) {
            m_State = StateHover;
            if (m_HoverSound)
                PlayUISound(m_HoverSound);
        } else if (inside) {
            // A pointer that arrives already down skips the hover state and its sound.
            m_State = StatePressed;
        }
        break;
    case StateHover:
        if (!inside)
            m_State = StateNormal;
        else if (down)
            m_State = StatePressed;
        break;
    case StatePressed:
        if (!inside) {
            m_Sprite->SetFrame(0);
            m_State = StateNormal;
        } else if (!down) {
            // The click counts on release inside; leaving while pressed cancels it.
            m_State = StateActive;
            if (m_ClickSound)
                PlayUISound(m_ClickSound);
        }
        break;
    case StateActive:
        if (inside)
            m_State = down ? StateActivePressed : StateActiveHover;
        break;
    case StateActiveHover:
        if (!inside)
            m_State = StateActive;
        else if (down)
            m_State = StateActivePressed;
        break;
    case StateActivePressed:
        // Leaving keeps the button active, while a release inside switches it off, without a
        // sound.
        if (!inside)
            m_State = StateActive;
        else if (!down)
            m_State = StateNormal;
        break;
    default: break;
    }
}

void CUIButton::OnKey(int32_t virtualKey, int32_t character)
{
    if (!m_Enabled || m_State == StateHidden)
        return;
    // Bytes from 128 up become negative here and so skip the case folding below.
    const int32_t k = static_cast<int8_t>(character & 0xFF);
    // Setting bit 0x20 makes letters match in either case: 'A' (65) and 'a' (97) both give 97. A
    // hotkey of -1 stays -1, which no k above 32 can equal.
    const bool match = k == m_Hotkey || (k > 32 && (k | 0x20) == (m_Hotkey | 0x20));
    if (!match)
        return;
    // A key press switches at once, without the pressed state or the click sound.
    m_State = (m_State == StateActive || m_State == StateActiveHover) ? StateNormal : StateActive;
}
