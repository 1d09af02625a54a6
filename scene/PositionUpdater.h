// "PositionUpdater": moves particles by a global velocity and by their own.
#pragma once

#include "scene/ParticleModule.h"

// Declares a particle module for the update stage whose parameters are one fixed block.
// CompileParams turns text into those bytes, WriteParams turns them back into text, and Update
// receives them as a raw pointer.
constexpr int32_t POSITION_RELATIVE_EMIT_DIRECTION = 0x1;
constexpr int32_t POSITION_RELATIVE_EMIT_VELOCITY = 0x2;
constexpr int32_t POSITION_NO_GLOBAL_VELOCITY = 0x8;

class CPositionUpdater : public CParticleModule
{
public:
    struct TParams
    {
        TVector3 m_GlobalVelocity;
        int32_t m_Flags;
    };
    // Twelve bytes of velocity and four of flags; padding or a new member changes the block's
    // layout and stops the build here.
    static_assert(sizeof(TParams) == 16, "the position block");

    const char* GetName() const override { return "PositionUpdater"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_UPDATE; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
};
