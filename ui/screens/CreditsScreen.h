// The credits: a tall list scrolling up through a window of the screen and wrapping round.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CSpriteAnim;

constexpr float CREDITS_SCROLL_SPEED = 25.0f; // pixels per second
constexpr float CREDITS_START_OFFSET = 100.0f;

class CCreditsScreen : public CUIActionLayer
{
public:
    CCreditsScreen();
    ~CCreditsScreen() override;
    const char* GetName() override { return "CCreditsScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    int32_t m_Left = 62, m_Top = 70, m_Right = 570, m_Bottom = 430;
    CSpriteAnim* m_List = nullptr;
    float m_Offset = 0.0f;
};
