// The contact particle effects of the world.
#pragma once

class CContactEffects
{
public:
    void Update(float dt) {}
};
