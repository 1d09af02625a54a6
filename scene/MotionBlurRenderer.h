// "MotionBlurRenderer": a trail of each particle's recent positions, as one band or as a row of sprites. Each
// system keeps its own history ring.
#pragma once

#include "scene/ParticleModule.h"

constexpr int32_t BLUR_USE_HEAD_COLOR = 0x1;
constexpr int32_t BLUR_USE_TAIL_COLOR = 0x2;
constexpr int32_t BLUR_LOCK_TAIL = 0x4;
constexpr int32_t BLUR_CAMERA = 0x8;
constexpr int32_t BLUR_SINGLE_STREAK = 0x10;
constexpr int32_t BLUR_UNIFORM_FADE = 0x20;
// Bounds on the history and the segments, whatever the block asks.
constexpr int32_t MAX_BLUR_HISTORY = 256;
constexpr int32_t MAX_BLUR_SEGMENTS = 256;

class CMotionBlurRenderer : public CParticleModule
{
public:
    struct TParams
    {
        int32_t m_Flags;
        uint32_t m_TailColor;
        uint32_t m_HeadColor;
        float m_StreakDelay;
        float m_SegmentSpacing;
        int32_t m_MaxSegments;
    };
    static_assert(sizeof(TParams) == 24, "the motion-blur block");

    const char* GetName() const override { return "MotionBlurRenderer"; }
    int32_t GetStageFlags() const override
    {
        return PARTICLE_STAGE_INIT | PARTICLE_STAGE_UPDATE | PARTICLE_STAGE_RENDER | PARTICLE_STAGE_INSTANCE;
    }
    CParticleModule* CreateInstance() const override { return new CMotionBlurRenderer(); }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_BASE; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void InitInstance(const uint8_t* block, CParticleSystem* system) override;
    void InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t index,
                      const COrientation& frame, const TVector3& velocity, CBoundedObject* tag) override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;
    void Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context) override;

    int32_t m_HistoryLength = 1;
    int32_t m_RingIndex = 0;
    std::vector<TVector3> m_History; // m_HistoryLength points per particle index
    std::vector<TVector3> m_Scratch;
};
