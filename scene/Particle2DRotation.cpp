// Rotation in the screen plane.
#include "scene/Particle2DRotation.h"

#include "core/Camera.h"
#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemManager.h"

// Turns the text settings for spin into a fixed block and back, and uses that block once per
// particle. At birth the flag decides whether the angular velocity is random or derived from the
// particle's linear velocity. Update then only integrates the stored angle and does not read the
// block, so a later change of speed leaves the spin as it was.
void C2DParticleRotation::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_MinVelocity = ReadKeyFloat(text, "MinInitialRotationalVelocity");
    p.m_MaxVelocity = ReadKeyFloat(text, "MaxInitialRotationalVelocity");
    p.m_VelocityPerSpeed = ReadKeyFloat(text, "RotationalVelocityPerSpeed");
    p.m_Flags = HasKey(text, "LinkRotationSpeedToLinearSpeed") ? ROTATION_LINK_TO_SPEED : 0;
    AppendParam(block, p);
}

void C2DParticleRotation::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "MinInitialRotationalVelocity", FloatText(p.m_MinVelocity),
                   "Radians per second (any direction)");
    WriteParamLine(text, "MaxInitialRotationalVelocity", FloatText(p.m_MaxVelocity),
                   "Radians per second (any direction)");
    WriteParamLine(text, "RotationalVelocityPerSpeed", FloatText(p.m_VelocityPerSpeed),
                   "(optionally specify to link rotational velocity to speed)");
    WriteFlagLine(text, "LinkRotationSpeedToLinearSpeed", p.m_Flags & ROTATION_LINK_TO_SPEED,
                  "specify to scale rotational speed up with particle linear speed.");
}

float C2DParticleRotation::RandomAngularVelocity(const TParams& p)
{
    // Two draws are taken in this order: with bounds 1 and 3, a first draw of 0.25 gives 1.5, and
    // a second below 0.5 turns it into -1.5.
    const float v = p.m_MinVelocity + RandomFraction() * (p.m_MaxVelocity - p.m_MinVelocity);
    return RandomFraction() < 0.5f ? -v : v;
}

void C2DParticleRotation::InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record,
                                       int32_t /*index*/, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                                       CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    if (p.m_Flags & ROTATION_LINK_TO_SPEED) {
        const CCamera* camera = GetParticleSystemManager().GetCamera();
        const TVector3 y = camera ? camera->m_Frame.m_YAxis : TVector3(0.0f, 1.0f, 0.0f);
        // Records too short to hold a velocity must not have that field read; the zero vector
        // gives such particles no spin.
        const TVector3 v = system->GetRecordSize() >= PARTICLE_RECORD_VELOCITY ? record->m_Velocity : TVector3();
        // The sign follows the motion along the camera's y axis: with y = (0, 1, 0) and a factor
        // of 0.5, a velocity of (3, 4, 0) gives 2, (3, -4, 0) gives -2, and purely sideways motion
        // gives 0.
        record->m_AngularVelocity = y.Dot(v) * p.m_VelocityPerSpeed;
    } else {
        record->m_AngularVelocity = RandomAngularVelocity(p);
    }
    record->m_Angle = RandomFraction() * 2.0f * 3.14159265359f;
}

void C2DParticleRotation::Update(CParticleSystem* system, const uint8_t* /*block*/, float dt)
{
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        r->m_Angle += dt * r->m_AngularVelocity;
        i = r->m_Next;
    }
}
