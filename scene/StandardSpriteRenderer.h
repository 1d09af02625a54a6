// "StandardRenderer": camera-facing sprites shaped by the record: plain, stretched, spinning in the screen plane
// or tumbling in 3-D.
#pragma once

#include "scene/ParticleModule.h"

class CStandardSpriteRenderer : public CParticleModule
{
public:
    const char* GetName() const override { return "StandardRenderer"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_RENDER; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return 0; }
    void CompileParams(const char* /*text*/, std::vector<uint8_t>& /*block*/) const override {}
    void WriteParams(const uint8_t* /*block*/, std::string& /*text*/) const override {}
    void Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context) override;
};
