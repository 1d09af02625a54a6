// Initial inverse mass.
#include "scene/InitialMass.h"

#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"

#include <algorithm>
#include <utility>

namespace {
// Compiles the mass settings into a block and gives each new particle an inverse mass from it.
// Masses that are zero or negative become 1, so the reciprocals stored in the block never divide
// by zero. InitParticle then either derives the value from the particle's size or picks it at
// random between the two reciprocals.
float PositiveOrOne(float v) { return v > 0.0f ? v : 1.0f; }
} // namespace

void CInitialMass::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_DefaultMass = PositiveOrOne(ReadKeyFloat(text, "DefaultMass"));
    p.m_LinkMassToSize = HasKey(text, "LinkMassToSize") ? 1 : 0;
    p.m_MinMass = PositiveOrOne(ReadKeyFloat(text, "MinMass"));
    p.m_MaxMass = PositiveOrOne(ReadKeyFloat(text, "MaxMass"));
    // The swap must come before the reciprocals are taken; afterwards m_InvMaxMass is the smaller
    // of the two.
    if (p.m_MaxMass < p.m_MinMass)
        std::swap(p.m_MinMass, p.m_MaxMass);
    p.m_InvMinMass = 1.0f / p.m_MinMass;
    p.m_InvMaxMass = 1.0f / p.m_MaxMass;
    AppendParam(block, p);
}

void CInitialMass::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "DefaultMass", FloatText(p.m_DefaultMass),
                   "default mass (used when linking mass to size to compare agains the default size)");
    WriteFlagLine(text, "LinkMassToSize", p.m_LinkMassToSize != 0,
                  "specify to link mass to the square of the particle size, else random between min and max.");
    WriteParamLine(text, "MinMass", FloatText(p.m_MinMass), nullptr);
    WriteParamLine(text, "MaxMass", FloatText(p.m_MaxMass), nullptr);
}

void CInitialMass::InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record, int32_t /*index*/,
                                const COrientation& /*frame*/, const TVector3& /*velocity*/, CBoundedObject* /*tag*/)
{
    // A smaller record has no room for m_InverseMass, so writing it would run past the record.
    if (system->GetRecordSize() < PARTICLE_RECORD_MASS)
        return;
    const TParams p = ReadParams<TParams>(block);
    if (p.m_LinkMassToSize) {
        const float d = system->GetDefinition()->GetDefaultSize();
        const float below = record->m_Size * record->m_Size * p.m_DefaultMass;
        // A particle of no size would have no mass: it takes the lightest allowed.
        const float inverse = below != 0.0f ? d * d / below : p.m_InvMinMass;
        // std::clamp needs its bounds in order, which the min and max ensure whatever the block
        // holds.
        record->m_InverseMass =
            std::clamp(inverse, std::min(p.m_InvMaxMass, p.m_InvMinMass), std::max(p.m_InvMaxMass, p.m_InvMinMass));
    } else {
        // The spread is even over inverse mass, not mass: for masses 1 and 4, a fraction of 0.5
        // gives 0.625, a mass of 1.6.
        record->m_InverseMass = p.m_InvMaxMass + RandomFraction() * (p.m_InvMinMass - p.m_InvMaxMass);
    }
}
