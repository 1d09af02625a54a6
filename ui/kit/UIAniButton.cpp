// The animated button.
#include "ui/kit/UIAniButton.h"

#include "ui/kit/SpriteAnim.h"

// Shows a different sprite for each state instead of a different frame: the base class's Draw
// calls PickFrame, which points m_Sprite at the entry for m_State, and Update animates that one.
// The base constructor gets null, so the sprites keep their own m_Speed.
CUIAniButton::CUIAniButton(int32_t id, CSpriteAnim* normal, CSpriteAnim* hover, CSpriteAnim* pressed, int32_t x,
                           int32_t y, int32_t hotkey, int32_t clickSound, int32_t hoverSound, int32_t userValue)
    : CUIButton(id, nullptr, x, y, hotkey, clickSound, hoverSound, userValue)
{
    m_StateSprites[StateHidden] = nullptr;
    m_StateSprites[StateNormal] = normal;
    m_StateSprites[StateHover] = hover;
    m_StateSprites[StatePressed] = pressed;
    m_StateSprites[StateActivePressed] = normal;
    m_StateSprites[StateActive] = pressed;
    m_StateSprites[StateActiveHover] = pressed;
}

void CUIAniButton::PickFrame()
{
    // A state outside the table keeps the sprite shown before.
    if (m_State >= 0 && m_State < ANI_BUTTON_STATES)
        m_Sprite = m_StateSprites[m_State];
}

void CUIAniButton::Update(float milliseconds)
{
    if (m_Sprite)
        m_Sprite->Animate(milliseconds);
}
