// "InitialMass": a new particle's inverse mass, random between two masses or linked to its size.
#pragma once

#include "scene/ParticleModule.h"

// Runs when a particle is created and asks for records large enough to hold an inverse mass.
// Modules that read that value during creation must run after this one.
class CInitialMass : public CParticleModule
{
public:
    // Stored as raw bytes: six 4-byte fields make the 24 checked below.
    struct TParams
    {
        float m_DefaultMass;
        int32_t m_LinkMassToSize;
        float m_MinMass;
        float m_MaxMass;
        // Reciprocals are kept beside the masses so that InitParticle need not divide for them,
        // while WriteParams can still print the masses as stored.
        float m_InvMinMass;
        float m_InvMaxMass;
    };
    static_assert(sizeof(TParams) == 24, "the mass block");

    const char* GetName() const override { return "InitialMass"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_INIT; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_MASS; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
};
