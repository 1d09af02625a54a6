// "LinearDrag": scales velocities by a drag constant weighted by the inverse mass.
#pragma once

#include "scene/ParticleModule.h"

// Declares an update-stage module without state of its own, whose block is one float and no timing
// function. It asks for the mass record tier because Update reads m_InverseMass, a field that
// smaller records do not hold.
class CParticleLinearDrag : public CParticleModule
{
public:
    struct TParams
    {
        float m_DragConstant;
    };

    const char* GetName() const override { return "LinearDrag"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_UPDATE; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_MASS; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
