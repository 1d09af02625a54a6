// "InitialVelocity": a new particle's velocity from a random point of a box-fitted volume.
#pragma once

#include "scene/ParticleModule.h"

// Ties a 36-byte parameter block to the particle init stage: CompileParams and WriteParams convert
// that block from and to text, and InitParticle receives it as raw bytes along with the new
// particle's record.
constexpr int32_t VELOCITY_RELATIVE_EMIT_DIRECTION = 0x1;
constexpr int32_t VELOCITY_RELATIVE_EMIT_VELOCITY = 0x2;
constexpr int32_t VELOCITY_CALCULATE_AS_IMPULSE = 0x4;

class CInitialVelocity : public CParticleModule
{
public:
    struct TParams
    {
        int32_t m_Flags;
        TVector3 m_BoundaryOffset;
        TVector3 m_BoundaryDimensions;
        float m_BoundaryVariance;
        int32_t m_GeometryType;
    };
    // The fields add up to 4 + 12 + 12 + 4 + 4 = 36 with no padding, so a changed field stops the
    // build instead of shifting raw blocks.
    static_assert(sizeof(TParams) == 36, "the velocity block");

    const char* GetName() const override { return "InitialVelocity"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_INIT; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_VELOCITY; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
};
