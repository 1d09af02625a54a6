// "ColorBlendFunction": blends each particle's colour from its birth colour towards a random destination colour,
// by a timing function of its life or of the system's age. Each system keeps its own colour pairs.
#pragma once

#include "scene/ParticleModule.h"

class CParticleBlendFunction : public CParticleModule
{
public:
    struct TParams
    {
        uint32_t m_DestColor1;
        uint32_t m_DestColor2;
        int32_t m_BlendOverLife;
    };
    static_assert(sizeof(TParams) == 12, "the blend block's fixed part");
    struct TColorPair
    {
        uint32_t m_Birth;
        uint32_t m_Destination;
    };

    const char* GetName() const override { return "ColorBlendFunction"; }
    int32_t GetStageFlags() const override
    {
        return PARTICLE_STAGE_INIT | PARTICLE_STAGE_UPDATE | PARTICLE_STAGE_INSTANCE;
    }
    CParticleModule* CreateInstance() const override { return new CParticleBlendFunction(); }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    bool HasTimingParams() const override { return true; }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;

    std::vector<TColorPair> m_Pairs;
};
