// "AlphaFunction": sets the alpha channel over a particle's life.
#pragma once

#include "scene/ParticleModule.h"

// Needs no state of its own: the block is nothing but a compiled timing function, hence the fixed
// size of 0, and Update reads it from the first byte and leaves the lower 24 bits of the colour
// alone.
class CParticleAlphaFunction : public CParticleModule
{
public:
    const char* GetName() const override { return "AlphaFunction"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_UPDATE; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return 0; }
    bool HasTimingParams() const override { return true; }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override
    {
        CompileWholeTiming(text, block);
    }
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
