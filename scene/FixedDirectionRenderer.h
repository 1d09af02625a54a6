// "FixedDirectionRenderer": quads spanned by two configured directions in world, camera or emitter space.
#pragma once

#include "scene/ParticleModule.h"

// Defines the parameter block shared by the compile, write and render steps, with the basis and
// flag values stored in it. The module registers for the render stage only.
constexpr int32_t ORIENT_WORLD = 0;
constexpr int32_t ORIENT_CAMERA = 1;
constexpr int32_t ORIENT_OBJECT = 2;
constexpr int32_t FIXED_LEFT_FACING_CAMERA = 0x1;

class CFixedDirectionRenderer : public CParticleModule
{
public:
    // Stored as raw bytes in the block: two 4-byte integers and two 12-byte vectors make the 32
    // bytes checked below.
    struct TParams
    {
        int32_t m_OrientType;
        int32_t m_Flags;
        TVector3 m_UpVector;
        TVector3 m_LeftVector;
    };
    static_assert(sizeof(TParams) == 32, "the fixed-direction block");

    const char* GetName() const override { return "FixedDirectionRenderer"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_RENDER; }
    // Only the base record is required; Render uses stretch and angle when the system's records
    // are larger.
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context) override;
};
