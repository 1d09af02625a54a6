// The cash sign.
#include "ui/ski/SkiCashSign.h"

#include "hub/GameWorld.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/UILabel.h"
#include "world/SkiWorld.h"

#include <cmath>

// Builds a label with the formatted amount and moves it a little each update. The sign keeps its
// own position and lifetime, and the base class update runs first and may already end it.
CSkiCashSign::CSkiCashSign(int32_t amount, int32_t x, int32_t y, CTrueTypeFont* font)
{
    if (!font) {
        auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
        font = world ? world->GetStyleFont(CASH_SIGN_STYLE) : nullptr;
    }
    m_Label =
        new CUILabel(-1, font, FormatMoney(amount, true).c_str(), 0, 0, TLabelSize{CASH_SIGN_WIDTH, CASH_SIGN_HEIGHT});
    m_X = x;
    m_Y = y;
    m_Lifetime = CASH_SIGN_LIFETIME;
}

void CSkiCashSign::Update(float dt)
{
    if (IsPendingDelete())
        return;
    CUIFloatingLabel::Update(dt);
    if (IsPendingDelete())
        return;
    CGameWorld* world = GetGameWorld();
    const double h = world ? world->GetViewHeight() : 0;
    const double rise = h - m_Y;
    // With view height 600 and the sign at (100, 300), f is 300 / 100 * 3 = 9. An m_X of 0 is
    // treated as 1 to avoid dividing by zero.
    const int32_t f = SaturateToInt32(std::trunc(m_X == 0 ? rise * 3.0 : rise / m_X * 3.0));
    const int32_t wobble = m_Lifetime % 20 < 10 ? -1 : 1;
    // The position saturates rather than wrap when a far-off sign keeps drifting.
    m_Y = SaturateToInt32(static_cast<double>(m_Y) + f + wobble);
    // With f at 9 the sideways wobble is 4, so x changes by -7 or +1 while y gains 8 or 10.
    m_X = SaturateToInt32(static_cast<double>(m_X) - CASH_SIGN_DRIFT + wobble * (f / 2));
    if (m_X < 0)
        MarkDeleted();
}
