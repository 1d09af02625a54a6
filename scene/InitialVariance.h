// "InitialVariance": varies a new particle's life, size and colour.
#pragma once

#include "scene/ParticleModule.h"

// Works at particle creation and needs only the base record, since it changes nothing but life
// rate, size and colour. It multiplies what is already there, so modules that set those values
// have to run earlier.
class CInitialVariance : public CParticleModule
{
public:
    // Four 4-byte fields, stored as raw bytes in the order given here.
    struct TParams
    {
        float m_SizeVariance;
        float m_LifeFactor; // -1 / LifeVariance, 0 without one
        // The two bounds need not be ordered, as each channel is blended from the first towards
        // the second.
        uint32_t m_Color1;
        uint32_t m_Color2;
    };
    static_assert(sizeof(TParams) == 16, "the variance block");

    const char* GetName() const override { return "InitialVariance"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_INIT; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
};
