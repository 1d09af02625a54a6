// Turns the events the level posts into the widgets they stand for. It lies at the bottom of the layer stack, so it
// updates after every other layer of the pass (the level's tick among them) and what the tick posted is on the
// screen in the same frame.
#pragma once

#include "hub/GameActionLayer.h"
#include "world/LevelEvents.h"

#include <vector>

class CLevelEventKeeper : public CGameActionLayer
{
public:
    CLevelEventKeeper();
    const char* GetName() override { return "CLevelEventKeeper"; }
    // Drains the queue of the world's level into widgets on the world's layer stack.
    void Update(float dt) override;

private:
    std::vector<TLevelEvent> m_Events;
};
