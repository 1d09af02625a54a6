// "PoleAcceleration": pulls particles towards an infinite line.
#pragma once

#include "scene/PlanarAcceleration.h"

class CPoleAcceleration : public CPlanarAcceleration
{
public:
    const char* GetName() const override { return "PoleAcceleration"; }
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
