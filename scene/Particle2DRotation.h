// "2DRotation": spins particles in the screen plane; the base of the 3-D rotation, which shares its block.
#pragma once

#include "scene/ParticleModule.h"

constexpr int32_t ROTATION_LINK_TO_SPEED = 0x1;

class C2DParticleRotation : public CParticleModule
{
public:
    struct TParams
    {
        float m_MinVelocity;
        float m_MaxVelocity;
        float m_VelocityPerSpeed;
        int32_t m_Flags;
    };
    static_assert(sizeof(TParams) == 16, "the rotation block");

    const char* GetName() const override { return "2DRotation"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_INIT | PARTICLE_STAGE_UPDATE; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_ANGLE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;

protected:
    // A random magnitude between the two bounds with a random sign.
    static float RandomAngularVelocity(const TParams& p);
};
