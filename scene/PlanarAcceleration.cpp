// The planar acceleration and the pull shared by the point and pole accelerations.
#include "scene/PlanarAcceleration.h"

#include "core/Orientation.h"
#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

// Adds a fixed acceleration to the velocity of live particles, and holds the text and block code
// that the point and pole accelerations inherit. CompileParams appends the fixed TParams first and
// the timing function after it; Update and Factor look for the timing function at sizeof(TParams),
// so that order must stay. Update itself uses only the direction, while the location serves the
// derived classes. Positions don't change here.
void CPlanarAcceleration::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    ReadKeyVector(p.m_Location, text, "location");
    ReadKeyVector(p.m_Direction, text, "direction");
    p.m_Flags = (HasKey(text, "RelativeToEmitter") ? ACCELERATION_RELATIVE_TO_EMITTER : 0) |
                (HasKey(text, "FunctionTimingToLife") ? ACCELERATION_TIMING_TO_LIFE : 0) |
                (HasKey(text, "CalculateAsForce") ? ACCELERATION_AS_FORCE : 0);
    AppendParam(block, p);
    CompileTimingBlock(text, "TimingFunction", block);
}

void CPlanarAcceleration::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "Direction", VectorText(p.m_Direction), nullptr);
    WriteParamLine(text, "Location", VectorText(p.m_Location), nullptr);
    WriteFlagLine(text, "RelativeToEmitter", p.m_Flags & ACCELERATION_RELATIVE_TO_EMITTER,
                  "specifiy to have force vectors be relative to the emitter.");
    WriteFlagLine(text, "FunctionTimingToLife", p.m_Flags & ACCELERATION_TIMING_TO_LIFE,
                  "specify to have timing function be across particle life.");
    WriteFlagLine(text, "CalculateAsForce", p.m_Flags & ACCELERATION_AS_FORCE,
                  "calculate as a force (i.e. divide by particle's mass).");
    WriteTimingLine(text, "TimingFunction", "timing function - allows acceleration amount to vary over time.");
}

float CPlanarAcceleration::Factor(const CParticleSystem* system, const TParams& p, const uint8_t* block,
                                  const TParticle* r, float ageTiming, float dt)
{
    // With dt 0.02, timing 5 and, as a force, inverse mass 0.5, the result is 0.02 * 5 * 0.5 =
    // 0.05.
    float k =
        dt * ((p.m_Flags & ACCELERATION_TIMING_TO_LIFE) ? CTimingFunction(block + sizeof(TParams)).Evaluate(r->m_Life)
                                                        : ageTiming);
    // This module asks only for records with a velocity, so the mass may be absent; the force flag
    // then has no effect.
    if ((p.m_Flags & ACCELERATION_AS_FORCE) && system->GetRecordSize() >= PARTICLE_RECORD_MASS)
        k *= r->m_InverseMass;
    return k;
}

void CPlanarAcceleration::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    const TParams p = ReadParams<TParams>(block);
    TVector3 a = p.m_Direction;
    if (p.m_Flags & ACCELERATION_RELATIVE_TO_EMITTER) {
        COrientation emitter;
        system->GetEmitterTransform(emitter);
        a = emitter.WorldToLocalDir(a);
    }
    // The system's age is the same for the whole list, so this is evaluated once; timing by life
    // differs per particle and is left to Factor.
    const float ageTiming = CTimingFunction(block + sizeof(TParams)).Evaluate(system->m_Age);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        r->m_Velocity += a * Factor(system, p, block, r, ageTiming, dt);
        i = r->m_Next;
    }
}
