// Linear drag.
#include "scene/ParticleLinearDrag.h"

#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"

// Scales the velocity of the live particles by a factor built from the block's single float, the
// time step and the particle's inverse mass.
void CParticleLinearDrag::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    AppendParam(block, TParams{ReadKeyFloat(text, "DragConstant")});
}

void CParticleLinearDrag::WriteParams(const uint8_t* block, std::string& text) const
{
    WriteParamLine(text, "DragConstant", FloatText(ReadParams<TParams>(block).m_DragConstant),
                   "drag constant (less than 0 = slow down, greater than 0 = speed up. Weights acceleration by "
                   "current speed and inverse of mass.");
}

void CParticleLinearDrag::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    const float c = ReadParams<TParams>(block).m_DragConstant * dt;
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const float f = 1.0f + c * r->m_InverseMass;
        // With constant -2, inverse mass 1 and dt 0.1 the factor is 0.8; with dt 0.6 it would be
        // -0.2, and the clamp to 0 stops the particle instead of reversing it.
        r->m_Velocity = r->m_Velocity * (f < 0.0f ? 0.0f : f);
        i = r->m_Next;
    }
}
