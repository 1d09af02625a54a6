// The interface's part of the start-up: the world whose menu screens hold the simulation, the escape menu behind
// the Escape action, and the first screen.
#pragma once

#include "world/SkiWorld.h"

class CFrontEndWorld : public CSkiWorld
{
public:
    using CSkiWorld::CSkiWorld;
    // The save and escape screens hold the simulation.
    bool IsMenuLayer(const CGameActionLayer* layer) const override;
};

// Hooks the screens into the game layers (the escape menu on Escape, the pause picture on pause).
void InstallFrontEnd();
// Places the opening animation on the empty layer stack.
void StartFrontEnd(CGameWorld& world);
