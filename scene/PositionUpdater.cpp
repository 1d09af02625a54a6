// The position updater.
#include "scene/PositionUpdater.h"

#include "core/Orientation.h"
#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"

// Moves live particles in two passes: first by a global velocity shared by the whole system, then
// by each particle's own velocity. CompileParams records a zero global velocity as a flag, which
// lets Update leave out the first pass. Update only reads velocities; modules such as the
// accelerations change them.
void CPositionUpdater::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    ReadKeyVector(p.m_GlobalVelocity, text, "GlobalVelocity");
    p.m_Flags = (HasKey(text, "RelativeEmitDirection") ? POSITION_RELATIVE_EMIT_DIRECTION : 0) |
                (HasKey(text, "RelativeEmitVelocity") ? POSITION_RELATIVE_EMIT_VELOCITY : 0) |
                (p.m_GlobalVelocity.IsZero() ? POSITION_NO_GLOBAL_VELOCITY : 0);
    AppendParam(block, p);
}

void CPositionUpdater::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "GlobalVelocity", VectorText(p.m_GlobalVelocity), "velocity to be added to every particle.");
    WriteFlagLine(text, "RelativeEmitDirection", p.m_Flags & POSITION_RELATIVE_EMIT_DIRECTION,
                  "specify to have velocity be relative to the emitter direction.");
    WriteFlagLine(text, "RelativeEmitVelocity", p.m_Flags & POSITION_RELATIVE_EMIT_VELOCITY,
                  "specify to have velocity be relative to emitter velocity.");
}

void CPositionUpdater::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    const TParams p = ReadParams<TParams>(block);
    if (!(p.m_Flags & POSITION_NO_GLOBAL_VELOCITY)) {
        TVector3 g = p.m_GlobalVelocity;
        if (p.m_Flags & POSITION_RELATIVE_EMIT_DIRECTION) {
            COrientation emitter;
            system->GetEmitterTransform(emitter);
            g = emitter.LocalToWorldDir(g);
        }
        // Added after the rotation, so only the configured velocity is turned by the emitter.
        if (p.m_Flags & POSITION_RELATIVE_EMIT_VELOCITY)
            g += system->m_EmitterVelocity;
        // The same for the whole list, so it is computed once: a velocity of 10 with dt 0.1 moves
        // each particle by 1.
        const TVector3 step = g * dt;
        for (int32_t i = system->GetLiveHead(); i >= 0;) {
            TParticle* r = system->GetRecord(i);
            r->m_Position += step;
            i = r->m_Next;
        }
    }
    // Shorter records have no velocity field to read; their particles move by the global velocity
    // alone.
    if (system->GetRecordSize() >= PARTICLE_RECORD_VELOCITY)
        for (int32_t i = system->GetLiveHead(); i >= 0;) {
            TParticle* r = system->GetRecord(i);
            r->m_Position += r->m_Velocity * dt;
            i = r->m_Next;
        }
}
