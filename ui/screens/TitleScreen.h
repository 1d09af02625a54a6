// The title menu: the way into every other screen, and out of the program.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

// The menu ignores presses for its first updates, so a click meant for the screen before it does nothing here.
constexpr int32_t TITLE_DEAF_UPDATES = 15;
constexpr int32_t TITLE_QUIT_EXIT_CODE = 1;

enum TitleButton : int32_t {
    TITLE_INSTANT_ACTION = 1,
    TITLE_CHALLENGES = 2,
    TITLE_LOAD_GAME = 3,
    TITLE_SETTINGS = 5,
    TITLE_QUIT = 6,
    TITLE_CREDITS = 7,
    TITLE_MAP_EDITOR = 8,
};

class CTitleScreen : public CUIActionLayer
{
public:
    CTitleScreen();
    ~CTitleScreen() override;
    const char* GetName() override { return "CTitleScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    int32_t m_Countdown = 0;
};

// Plays the title tune on the exclusive voice unless it plays already.
void PlayTitleTune();
