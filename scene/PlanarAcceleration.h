// "PlanarAcceleration": changes velocities along a fixed direction; the base of the point and pole accelerations,
// which share its block and its text.
#pragma once

#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

constexpr int32_t ACCELERATION_RELATIVE_TO_EMITTER = 0x1;
constexpr int32_t ACCELERATION_TIMING_TO_LIFE = 0x2;
constexpr int32_t ACCELERATION_AS_FORCE = 0x4;

class CPlanarAcceleration : public CParticleModule
{
public:
    struct TParams
    {
        TVector3 m_Location;
        TVector3 m_Direction;
        int32_t m_Flags;
    };
    static_assert(sizeof(TParams) == 28, "the acceleration block's fixed part");

    const char* GetName() const override { return "PlanarAcceleration"; }
    int32_t GetStageFlags() const override { return PARTICLE_STAGE_UPDATE; }
    int32_t GetParticleRecordSize() const override { return PARTICLE_RECORD_VELOCITY; }
    size_t GetFixedParamSize() const override { return sizeof(TParams); }
    bool HasTimingParams() const override { return true; }
    void CompileParams(const char* text, std::vector<uint8_t>& block) const override;
    void WriteParams(const uint8_t* block, std::string& text) const override;
    void Update(CParticleSystem* system, const uint8_t* block, float dt) override;

protected:
    // k for a particle: dt x timing (by its life or the age), times its inverse mass as a force.
    static float Factor(const CParticleSystem* system, const TParams& p, const uint8_t* block, const TParticle* r,
                        float ageTiming, float dt);
    // Every live particle pulled towards target(position) unless it lies within its own size of it.
    template <class Target>
    static void PullTowards(CParticleSystem* system, const TParams& p, const uint8_t* block, float dt, Target target);
};

template <class Target>
void CPlanarAcceleration::PullTowards(CParticleSystem* system, const TParams& p, const uint8_t* block, float dt,
                                      Target target)
{
    const float ageTiming = CTimingFunction(block + sizeof(TParams)).Evaluate(system->m_Age);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const TVector3 d = target(r->m_Position) - r->m_Position;
        const float length = ApproxLength(d);
        if (length > r->m_Size)
            r->m_Velocity += d * (Factor(system, p, block, r, ageTiming, dt) / length);
        i = r->m_Next;
    }
}
