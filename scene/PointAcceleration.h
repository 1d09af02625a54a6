// "PointAcceleration": pulls particles towards a point.
#pragma once

#include "scene/PlanarAcceleration.h"

class CPointAcceleration : public CPlanarAcceleration
{
public:
    const char* GetName() const override { return "PointAcceleration"; }
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
