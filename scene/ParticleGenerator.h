// "VolumeGenerator": emits particles at a rate shaped by a timing function of the system's age, in bursts, at
// random points of a box-fitted volume in the emitter's frame. Each system has its own copy with its counters.
#pragma once

#include "scene/ParticleModule.h"

class CParticleGenerator : public CParticleModule
{
public:
    struct TParams
    {
        float m_ParticlesPerSecond;
        int32_t m_EmitCount;
        TVector3 m_EmitOffset;
        TVector3 m_EmitDimensions;
        float m_BoundaryVariance;
        int32_t m_GeometryType;
    };
    static_assert(sizeof(TParams) == 40, "the generator block's fixed part");

    const char* GetName() const override { return "VolumeGenerator"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_GENERATOR | PARTICLE_STAGE_INSTANCE; }
    CParticleModule* CreateInstance() const override { return new CParticleGenerator(); }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    bool HasTimingParams() const override { return true; }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitInstance(const uint8_t* block, CParticleSystem* system) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
    void DebugDraw(CMeshRenderer* context, CParticleSystem* system, const uint8_t* block) override;

    int32_t m_EmissionCounter = 0;
    float m_Accumulator = 0.0f;
};
