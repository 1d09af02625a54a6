// The attach smoke.
#include "scene/AttachSmoke.h"

#include "core/TextScanner.h"
#include "scene/AttachBlock.h"
#include "scene/AttachObjectCarrier.h"
#include "scene/ContactEffects.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/ParticleModule.h"
#include "scene/RigidBodyMotion.h"

#include <cmath>

// Compiles keyword text into a 52-byte block and, from the drawing pass, adds puff emitters at the
// node by chance. Render measures its own time step from the world's game time, draws a random
// number against the activation, frequency and step, and hands the emitter to the puff system of
// the world's contact effects. An object that is not drawn therefore emits nothing.
size_t CAttachSmoke::CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                                   const COrientation& /*frame*/)
{
    if (!out)
        return SIZE;
    TAttachCommon common;
    ReadCommonParams(common, text);
    const size_t base = out->size();
    PutAttachField(*out, base, 0, common);
    PutAttachField(*out, base, KIND, ReadKeyInt(text, "smoketype"));
    PutAttachField(*out, base, FREQUENCY, ReadKeyFloat(text, "frequency"));
    PutAttachField(*out, base, RADIUS,
                   HasKey(text, "radius") ? ReadKeyFloat(text, "radius")
                   : mesh                 ? mesh->m_CentreRadius
                                          : 0.0f);
    PutAttachField(*out, base, SMOKE_SIZE, ReadKeyFloat(text, "smokesize"));
    PutAttachField(*out, base, SPEED, ReadKeyFloat(text, "velocity"));
    PutAttachField(*out, base, DURATION, ReadKeyFloat(text, "duration"));
    PutAttachField(*out, base, EXPLOSIVENESS, ReadKeyFloat(text, "explosiveness"));
    return SIZE;
}

void CAttachSmoke::Render(CMeshRenderer* /*context*/)
{
    const TAttachWorld& world = GetAttachWorld();
    const double dt = world.m_GameTime - m_LastTime;
    // Stored before the early returns, so time spent switched off does not pile up into one large
    // step when the activation returns.
    m_LastTime = world.m_GameTime;
    const int32_t kind = AttachField<int32_t>(m_Block, KIND);
    const float a = GetActivation();
    // The negated test also turns away a NaN activation.
    if (kind < 0 || kind >= PUFF_KIND_COUNT || !(a > 0.0f) || !world.m_Effects || !m_Instance)
        return;
    // The chance grows with the step: activation 0.5, frequency 10 and a step of 0.02 give odds of
    // 0.1. A draw of 3000 scales to about 0.092 and emits, one of 4000 to about 0.122 and does
    // not. One call adds at most one emitter, however high the odds.
    const double odds = static_cast<double>(a) * AttachField<float>(m_Block, FREQUENCY) * dt;
    if (!(static_cast<double>(ParticleRand()) * (1.0 / 32767.0) < odds))
        return;
    TVector3 position;
    m_Instance->GetNodePosition(m_Node, position);
    COrientation frame;
    m_Instance->GetNodeTransform(m_Node, frame);
    const float speed = AttachField<float>(m_Block, SPEED);
    const float explosiveness = AttachField<float>(m_Block, EXPLOSIVENESS);
    TVector3 velocity = frame.m_ZAxis * speed;
    // Smoke from a moving body leaves with the body's speed.
    if (const auto* body = dynamic_cast<const IRigidBodyMotion*>(m_Carrier))
        velocity += body->GetBodyVelocity();
    // The cap keeps the float inside the int32_t range, where the cast is defined; 2.9 becomes 2,
    // and zero, negative or NaN values give 0.
    world.m_Effects->GetPuffSystem().AddEmitter(
        kind, position, velocity, explosiveness > 0.0f ? static_cast<int32_t>(std::fmin(explosiveness, 1.0e6f)) : 0,
        AttachField<float>(m_Block, DURATION), AttachField<float>(m_Block, SMOKE_SIZE), speed, nullptr);
    ++m_Emitted;
}

void CAttachSmoke::GetBounds(TBox& out)
{
    TVector3 position;
    if (m_Instance)
        m_Instance->GetNodePosition(m_Node, position);
    out.FromCenterRadius(position, AttachField<float>(m_Block, RADIUS));
}
