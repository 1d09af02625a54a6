// The amount of a booking floating over the screen: it drifts left, sinks towards the bottom faster near the left
// edge, wobbles every 10 updates and goes at the left edge or after 3000 updates.
#pragma once

#include "ui/ski/UIFloatingLabel.h"

class CTrueTypeFont;

constexpr int32_t CASH_SIGN_LIFETIME = 3000;
constexpr int32_t CASH_SIGN_STYLE = 4;
constexpr int32_t CASH_SIGN_WIDTH = 150;
constexpr int32_t CASH_SIGN_HEIGHT = 30;
constexpr int32_t CASH_SIGN_DRIFT = 3;

class CSkiCashSign : public CUIFloatingLabel
{
public:
    // Without a font the cash sign's text style is used.
    CSkiCashSign(int32_t amount, int32_t x, int32_t y, CTrueTypeFont* font);

    void Update(float dt) override;
};
