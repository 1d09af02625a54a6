// "3DRotation": tumbles particles in space about a random spin axis.
#pragma once

#include "scene/Particle2DRotation.h"

// Takes the parameter block, its text conversion and the stage flags from the base class and
// replaces the particle steps, which need records long enough to hold an orientation matrix.
class C3DParticleRotation : public C2DParticleRotation
{
public:
    const char* GetName() const override { return "3DRotation"; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_ORIENTATION; }
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
