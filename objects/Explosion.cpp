/*
 * Runs a blast from start to removal. Explode sets it up, either called directly or through
 * HandleMessage with a creation message, and must come before OnAdded, which needs the duration
 * for the fireball. Update then widens the damage and force radii each step until the time is up,
 * and Render fades the ring by the same clock. The three collision infos are members that the base
 * class reaches through m_SecondaryInfos, so Update only has to change their radii.
 * GetStateMessage writes a creation message that HandleMessage on another machine turns back into
 * a blast.
 */
#include "objects/Explosion.h"

#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "objects/EffectMath.h"
#include "objects/EffectMessages.h"
#include "objects/Shrapnel.h"
#include "scene/ContactEffects.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.28318531f;
constexpr float QUARTER_PI = 0.785398163f;

// Null when there is no world or it has no contact effects, so callers test the result before
// emitting puffs.
CContactEffects* WorldEffects()
{
    const CGameWorld* world = GetGameWorld();
    return world ? world->GetContactEffects() : nullptr;
}

} // namespace

CExplosion::CExplosion()
{
    m_DamageInfo.kind = COLLISION_INFO_AREA_DAMAGE;
    m_DamageInfo.falloff = 0.5f;
    m_ForceInfo.kind = COLLISION_INFO_AREA_FORCE;
    m_ForceInfo.falloff = 0.0f;
    m_HeatInfo.kind = COLLISION_INFO_HEAT;
    // The infos point back at this object, as m_SecondaryInfos later points at them, so a blast
    // must stay where it was made and not be copied.
    for (CDamageCollisionInfo* info : {&m_DamageInfo, &m_ForceInfo, &m_HeatInfo})
        info->owner = this;
    SetQueryFlags(true, false, false, false, false);
    SetFlags(true, true, false, false, false, true, false);
}

void CExplosion::Explode(const TVector3& point, const TVector3& normal, int32_t shrapnelKind, float duration,
                         float damageRadius, float forceRadius, float damage, float force, float heat, int32_t ownerId)
{
    // The negated test also catches a NaN duration, which a plain less-than would let through to
    // the divisions below.
    if (!(duration >= EFFECT_MIN_DURATION))
        duration = EFFECT_MIN_DURATION;
    COrientation frame;
    frame.m_Position = point;
    frame.PointAt(point + normal, false);
    // The starting radius is a tenth of the larger reach, which is what Update's growth formula
    // gives at time zero. The velocity is zero: the blast stays in place.
    Init(frame, TVector3(), 0.1f * std::max(damageRadius, forceRadius), nullptr, -1.0f, 0.0f);
    m_TimeLeft = duration;
    m_InverseDuration = 1.0f / duration;
    // Damage is a total spread over the duration, so the info holds a rate: 60 damage over 3
    // seconds is stored as 20. Force and heat are stored as given.
    m_DamageInfo.amount = damage / duration;
    m_DamageInfo.centre = &m_Frame.m_Position;
    // The area radii stay at zero until the first Update sets them.
    m_DamageInfo.radius = 0.0f;
    m_ForceInfo.amount = force;
    m_ForceInfo.centre = &m_Frame.m_Position;
    m_ForceInfo.radius = 0.0f;
    m_HeatInfo.amount = heat;
    m_DamageRadius = damageRadius;
    m_ForceRadius = forceRadius;
    m_Normal = normal;
    m_ShrapnelKind = shrapnelKind;
    // The list is replaced, not appended to, so a second Explode on the same object does not apply
    // each info twice.
    m_SecondaryInfos = {&m_DamageInfo, &m_ForceInfo, &m_HeatInfo};
    SetOwner(ownerId);
}

void CExplosion::OnAdded(bool /*announce*/)
{
    // GetDuration is 0 until Explode has run, and the divisions by it below would then have no
    // meaning.
    const float duration = GetDuration();
    if (CContactEffects* effects = WorldEffects(); effects && duration > 0.0f)
        effects->GetPuffSystem().AddEmitter(PUFF_FIREBALL, m_Frame.m_Position, m_Normal * (m_DamageRadius / duration),
                                            static_cast<int32_t>(m_DamageRadius), duration, 0.8f * m_DamageRadius,
                                            m_DamageRadius / duration, this);
    const CGameWorld* world = GetGameWorld();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    if (sound != nullptr && library != nullptr) {
        TPlayingRecord record;
        record.radius = static_cast<int32_t>(EXPLOSION_SOUND_RADIUS);
        record.position = m_Frame.m_Position;
        sound->PlayAt(library->Find("data/sounds/explosion.wav"), record);
    }
}

void CExplosion::Update(float dt)
{
    // The end is tested before anything else, so the fractions below are worked out with time
    // still left.
    m_TimeLeft -= dt;
    if (m_TimeLeft <= 0.0f) {
        MarkDeleted();
        return;
    }
    // Growth runs in a line from 0.1 to 1 of the full reach. With 1.5 of 2 seconds left, g is 0.25
    // * 0.9 + 0.1 = 0.325, so a damage radius of 6 stands at 1.95.
    const float g = (1.0f - m_TimeLeft * m_InverseDuration) * 0.9f + 0.1f;
    m_DamageInfo.radius = g * m_DamageRadius;
    m_ForceInfo.radius = g * m_ForceRadius;
    // The collision sphere must cover the wider of the two areas, or objects inside only that one
    // would not be met.
    SetRadius(std::max(m_DamageInfo.radius, m_ForceInfo.radius), GetWorldEnvironment());

    CGameWorld* world = GetGameWorld();
    // A chance of 4 * dt per update gives about four pieces a second whatever the update rate, as
    // long as dt stays under a quarter of a second.
    if (ThrowsShrapnel() && EffectUniform() < 4.0f * dt && world != nullptr) {
        COrientation frame = m_Frame;
        // A random turn and then a tilt of up to 45 degrees scatter the pieces around the blast's
        // direction.
        frame.RotateAboutX(EffectUniform() * TWO_PI);
        frame.RotateAboutY(EffectUniform() * QUARTER_PI);
        // Size and speed follow the current radius, so later pieces are larger and faster: at
        // radius 5 a piece measures 0.4 to 0.6 and flies at 7.5 to 12.5.
        const float size = (0.08f + 0.04f * EffectUniform()) * m_Radius;
        auto* shrapnel = new CShrapnel();
        shrapnel->Launch(m_Frame.m_Position + frame.m_XAxis * (size + 0.1f),
                         frame.m_XAxis * ((1.5f + EffectUniform()) * m_Radius), size, m_ShrapnelKind,
                         SHRAPNEL_LIFETIME);
        world->AddObject(shrapnel, -1);
        ++m_ShrapnelThrown;
    }
    // In the second half, about sixteen smoke emitters a second start around a point half the
    // damage radius out along the normal.
    if (MakesSmoke() && EffectUniform() < 16.0f * dt)
        if (CContactEffects* effects = WorldEffects()) {
            const TVector3 jitter(EffectSigned(), EffectSigned(), EffectSigned());
            effects->GetPuffSystem().AddEmitter(
                PUFF_SMOKE, m_Frame.m_Position + m_Normal * (0.5f * m_DamageRadius) + jitter * (0.25f * m_DamageRadius),
                TVector3(0, 0, 4), 3, 2.0f, 0.2f, 4.0f, nullptr);
        }
    // Called although the blast does not move, and after the radii are set, so that the collision
    // pass works with this update's sizes.
    MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
}

void CExplosion::Render(CMeshRenderer* context)
{
    CSphereCollisionObject::Render(context);
    if (context == nullptr)
        return;
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // A failed lookup stores -1, not -2, so it is not repeated at each draw; the ring is then
    // drawn with a null texture.
    if (m_RingTextureId == -2)
        m_RingTextureId = library ? library->Find("data/textures/orange_ring.tga") : -1;
    auto* texture = library && m_RingTextureId >= 0 ? static_cast<CTexture*>(library->Get(m_RingTextureId)) : nullptr;
    // The ring fades with the time left: at half time alpha is 127.5, cut to 127, and goes into
    // the top byte over white.
    const float alpha = std::clamp(m_TimeLeft * m_InverseDuration * 255.0f, 0.0f, 255.0f);
    const uint32_t argb = (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
    context->DrawBeam(m_Frame.m_Position + m_Frame.m_ZAxis * 0.5f, m_Frame.m_YAxis * m_ForceInfo.radius,
                      m_Frame.m_ZAxis * m_ForceInfo.radius, texture, argb);
}

bool CExplosion::HandleMessage(int32_t /*sender*/, TMessageHeader* message)
{
    if (message == nullptr || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    TExplosionMessage m;
    if (!ReadEffectMessage(message, static_cast<uint32_t>(message->size), m))
        return false;
    TVector3 normal = m.normal;
    // Explode scales the normal into distances and speeds, so the received one is brought to unit
    // length first.
    normal.Normalize();
    Explode(m.centre, normal, m.shrapnelKind, m.timeLeft, m.damageRadius, m.forceRadius, m.damageLeft, m.force, m.heat,
            m.header.ownerId);
    return true;
}

TMessageHeader* CExplosion::GetStateMessage(bool /*full*/)
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr)
        return nullptr;
    TExplosionMessage m;
    m.header.stamp = world->m_WorldStamp;
    m.header.ownerId = m_OwnerId;
    m.centre = m_Frame.m_Position;
    m.normal = m_Normal;
    m.shrapnelKind = m_ShrapnelKind;
    m.timeLeft = m_TimeLeft;
    m.damageRadius = m_DamageRadius;
    m.forceRadius = m_ForceRadius;
    // Sends the damage still to come, not the first total. At a rate of 20 with 1.5 seconds left
    // this is 30, and the receiver's Explode divides 30 by 1.5 and gets 20 again.
    m.damageLeft = m_DamageInfo.amount * m_TimeLeft;
    m.force = m_ForceInfo.amount;
    m.heat = m_HeatInfo.amount;
    return BuildEffectMessage(*world, m_Id, MSG_CREATE_QUIET, m);
}
