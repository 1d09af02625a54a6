// The splash picture between the opening animation and the title menu: about four seconds, or until a key.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CSpriteAnim;

constexpr int32_t SPLASH_TICKS = 120;

class CSplashScreen : public CUIActionLayer
{
public:
    CSplashScreen();
    ~CSplashScreen() override;
    const char* GetName() override { return "CSplashScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CSpriteAnim* m_Splash = nullptr;
    int32_t m_Armed = 0;
    int32_t m_Countdown = 0;
};
