// The volume generator.
#include "scene/ParticleGenerator.h"

#include "core/Orientation.h"
#include "core/TextScanner.h"
#include "scene/MeshRenderer.h"
#include "scene/NormalTable.h"
#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

// Emits particles at random points of a box-fitted volume. The block is the fixed TParams with a
// timing function right behind it, so CompileParams must append the two in the order in which
// Update reads them. InitInstance clears both counters before the first Update; after that the
// accumulator carries the unspent share of particles from one Update to the next.
void CParticleGenerator::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_ParticlesPerSecond = ReadKeyFloat(text, "ParticlesPerSecond");
    p.m_EmitCount = ReadKeyInt(text, "EmitCount");
    ReadKeyVector(p.m_EmitOffset, text, "EmitOffset");
    ReadKeyVector(p.m_EmitDimensions, text, "EmitDimensions");
    p.m_BoundaryVariance = ReadKeyFloat(text, "BoundaryVariance");
    p.m_GeometryType = GeometryTypeFromWord(ReadKeyString(text, "GeometryType"));
    AppendParam(block, p);
    CompileTimingBlock(text, "timing", block);
}

void CParticleGenerator::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "ParticlesPerSecond", FloatText(p.m_ParticlesPerSecond), "generation rate");
    WriteParamLine(text, "EmitCount", std::to_string(p.m_EmitCount), "number to emit each time");
    WriteParamLine(text, "EmitOffset", VectorText(p.m_EmitOffset), "lower left coordinate of emit region");
    WriteParamLine(text, "EmitDimensions", VectorText(p.m_EmitDimensions), "size of emit region");
    WriteParamLine(text, "BoundaryVariance", FloatText(p.m_BoundaryVariance),
                   "random offset in meters to the boundary");
    WriteParamLine(text, "GeometryType", GeometryTypeName(p.m_GeometryType),
                   "geometry type fitted to box. Choices are: (POINT, BOX, SPHERE, PYRAMID, CONE, CYLINDER, "
                   "CYLINDER_SHELL, SPHERICAL_SHELL, SPHERE_CW).");
    WriteTimingLine(text, "Timing", nullptr);
}

void CParticleGenerator::InitInstance(const uint8_t* /*block*/, CParticleSystem* /*system*/)
{
    m_EmissionCounter = 0;
    m_Accumulator = 0.0f;
}

void CParticleGenerator::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    // A full pool returns before the accumulator grows, so no backlog builds up to burst out once
    // slots free up.
    if (system->GetLiveCount() == system->GetCap())
        return;
    const TParams p = ReadParams<TParams>(block);
    const CTimingFunction timing(block + sizeof(TParams));
    m_Accumulator += timing.Evaluate(system->m_Age) * p.m_ParticlesPerSecond * system->m_RateScalar * dt;
    // An EmitCount of 0 or less must leave here: the inner loop would run no step, so neither
    // attempts nor the accumulator would fall and the outer loop would not end.
    if (!(m_Accumulator > 1.0f) || p.m_EmitCount <= 0)
        return;
    COrientation emitter;
    system->GetEmitterTransform(emitter);
    COrientation frame = emitter;
    // Refused emissions still use up the accumulator; the attempts of one update are bounded by the pool so that
    // a huge rate cannot keep the loop running.
    int64_t attempts = static_cast<int64_t>(system->GetCap()) + p.m_EmitCount;
    while (m_Accumulator > 1.0f && attempts > 0) {
        // A burst starts only with room for all of it; otherwise the accumulator is kept for a
        // later update.
        if (system->GetCap() - system->GetLiveCount() < p.m_EmitCount)
            break;
        for (int32_t k = 0; k < p.m_EmitCount && attempts > 0; ++k, --attempts) {
            const TVector3 u = RandomPointInGeometry(p.m_GeometryType);
            TVector3 q(p.m_EmitDimensions.x * u.x + p.m_EmitOffset.x, p.m_EmitDimensions.y * u.y + p.m_EmitOffset.y,
                       p.m_EmitDimensions.z * u.z + p.m_EmitOffset.z);
            if (p.m_BoundaryVariance != 0.0f) {
                // Drawn in a statement of its own, so the length is taken from the generator
                // before the direction.
                const float r = RandomFraction();
                q += ParticleUnitVector() * (p.m_BoundaryVariance * r);
            }
            frame.m_Position = emitter.LocalToWorld(q);
            system->EmitParticle(frame, system->m_EmitterVelocity, system->m_EmitScalar, system->m_TagObject,
                                 system->m_EmitterColor);
            // A burst may drive the accumulator below zero: from 1.5 an EmitCount of 10 leaves
            // -8.5, and the next burst waits until that is earned back, which keeps the average
            // rate.
            m_Accumulator -= 1.0f;
            ++m_EmissionCounter;
        }
    }
}

void CParticleGenerator::DebugDraw(CMeshRenderer* context, CParticleSystem* system, const uint8_t* block)
{
    const TParams p = ReadParams<TParams>(block);
    const TVector3 lo = system->m_EmitterWorldPosition + p.m_EmitOffset;
    const TVector3 hi = lo + p.m_EmitDimensions;
    auto corner = [&](int mask) {
        return TVector3(mask & 1 ? hi.x : lo.x, mask & 2 ? hi.y : lo.y, mask & 4 ? hi.z : lo.z);
    };
    // Bits 0, 1 and 2 of a corner number pick high x, y and z. Joining a corner only to those with
    // one more bit set draws the 12 edges once: 0 goes to 1, 2 and 4, and 7 to none.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit))
                context->AddLine(corner(a), corner(a | bit), 0xFFFFFFFFu);
}
