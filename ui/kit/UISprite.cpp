// The decorative sprite.
#include "ui/kit/UISprite.h"

#include "ui/kit/SpriteAnim.h"

// Places a sprite at a fixed point by writing the position into the sprite itself, then passes
// drawing and time on to it. Hiding stops the drawing but not the animation.
CUISprite::CUISprite(int32_t id, CSpriteAnim* sprite, int32_t x, int32_t y)
    : CUIElement(id), m_Sprite(sprite), m_X(x), m_Y(y)
{
    if (m_Sprite) {
        m_Sprite->m_X = static_cast<float>(x);
        m_Sprite->m_Y = static_cast<float>(y);
    }
}

void CUISprite::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden || !m_Sprite)
        return;
    m_Sprite->Draw(view, ox, oy, m_DoubleSize != 0);
}

void CUISprite::Update(float milliseconds)
{
    if (m_Sprite)
        m_Sprite->Animate(milliseconds);
}
