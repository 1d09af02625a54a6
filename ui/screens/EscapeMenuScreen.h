// The in-game menu: save, abandon the level for the title menu, or go on playing.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CEscapeMenuScreen : public CUIActionLayer
{
public:
    const char* GetName() override { return "CEscapeMenuScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    // The voice of the menu tune; -1 when none plays. Every creator sets it before adding the layer.
    int32_t m_TuneVoice = -1;
};

// Pushes a new escape menu on top of the running level (the logic layer's Escape action).
void OpenEscapeMenuOverLevel();
