// The game layer's base: the first-tick flags and the input actions every game layer shares.
#pragma once

#include "hub/GameActionLayer.h"

constexpr int32_t ACTION_ESCAPE = 1;
constexpr int32_t ACTION_ZOOM_IN = 12;
constexpr int32_t ACTION_ZOOM_OUT = 13;

// The interface's way of opening its escape menu (none: Escape only sets the menu-open flag).
using TEscapeMenuOpener = void (*)();
void SetEscapeMenuOpener(TEscapeMenuOpener opener);
// The same for the pause picture, shown when the game is paused.
void SetPauseOverlayOpener(TEscapeMenuOpener opener);
void OpenPauseOverlay();

class CRootGameLogic : public CGameActionLayer
{
public:
    void OnAdded(bool announce) override
    {
        m_NoDrawYet = true;
        m_JustAdded = true;
    }
    void HandleInput(const TInputEvent& event) override;
    // The escape menu is a screen of the interface; the layer asks for it through this hook, which by default
    // calls the opener the interface installed.
    virtual void OpenEscapeMenu();

    bool m_NoDrawYet = false;
    bool m_JustAdded = false;
};
