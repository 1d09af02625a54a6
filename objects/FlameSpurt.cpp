/*
 * Flies a growing fireball from launch to the end of its range. Launch fixes speed, direction and
 * lifetime, and the first creation message reaches it through HandleMessage; later ones are
 * accepted but change nothing. Each Update counts the life down, sets the shared radius of damage,
 * force and collision sphere, emits puffs and then moves. A positive m_Duration marks a launched
 * spurt, so Launch has to leave it above zero.
 */
#include "objects/FlameSpurt.h"

#include "hub/GameWorld.h"
#include "objects/EffectMath.h"
#include "objects/EffectMessages.h"
#include "scene/ContactEffects.h"

#include <algorithm>

CFlameSpurt::CFlameSpurt()
{
    m_DamageInfo.kind = COLLISION_INFO_AREA_DAMAGE;
    m_DamageInfo.falloff = 0.5f;
    m_ForceInfo.kind = COLLISION_INFO_AREA_FORCE;
    m_ForceInfo.falloff = 0.0f;
    m_HeatInfo.kind = COLLISION_INFO_HEAT;
    for (CDamageCollisionInfo* info : {&m_DamageInfo, &m_ForceInfo, &m_HeatInfo})
        info->owner = this;
    SetQueryFlags(true, false, false, false, false);
    SetFlags(true, true, false, false, false, true, false);
}

void CFlameSpurt::Launch(const COrientation& frame, float speed, float range, float radius, float damage, float force,
                         float heat, int32_t ownerId)
{
    // The lower limit is a small positive number, here used for a speed and a distance as well. It
    // keeps the division below finite and the duration positive, which IsLaunched relies on.
    m_Speed = std::max(speed, EFFECT_MIN_DURATION);
    m_Range = std::max(range, EFFECT_MIN_DURATION);
    // The lifetime is the time needed to cover the range: 12 at a speed of 8 gives 1.5 seconds.
    m_Duration = m_LifeLeft = m_Range / m_Speed;
    m_Direction = frame.m_XAxis;
    // A zero X axis has no direction, so the spurt falls back to world X instead of standing
    // still.
    if (!m_Direction.Normalize())
        m_Direction = TVector3(1, 0, 0);
    m_Growth = radius * 0.25f;
    Init(frame, m_Direction * m_Speed, radius, nullptr, -1.0f, 0.0f);
    m_DamageInfo.amount = damage;
    m_ForceInfo.amount = force;
    m_HeatInfo.amount = heat;
    // The two area infos read the spurt's own position by pointer and so move with it. The heat
    // info is not an area kind and gets no centre or radius.
    for (CDamageCollisionInfo* info : {&m_DamageInfo, &m_ForceInfo}) {
        info->centre = &m_Frame.m_Position;
        info->radius = 0.0f;
    }
    m_SecondaryInfos = {&m_DamageInfo, &m_ForceInfo, &m_HeatInfo};
    // Makes the first Update that finds contact effects emit a fireball for certain, so that even
    // a very short spurt shows one.
    m_FirstPuff = 1;
    SetOwner(ownerId);
}

void CFlameSpurt::Update(float dt)
{
    m_LifeLeft -= dt;
    // Leaving here when life is used up also keeps m_LifeLeft above zero for the divisions in the
    // puff code below.
    if (m_LifeLeft <= 0.0f) {
        MarkDeleted();
        return;
    }
    // Starts near 0.25 and gains m_Growth over the whole flight: with a growth of 1 and half the
    // life left, the radius is 0.75.
    const float r = (m_Duration - m_LifeLeft) * m_Growth / m_Duration + 0.25f;
    m_DamageInfo.radius = r;
    m_ForceInfo.radius = r;
    SetRadius(r, GetWorldEnvironment());
    const CGameWorld* world = GetGameWorld();
    if (CContactEffects* effects = world ? world->GetContactEffects() : nullptr) {
        CPuffSystem& puffs = effects->GetPuffSystem();
        // After the first one, fireballs come at random, about five a second.
        if (m_FirstPuff || EffectUniform() < 5.0f * dt) {
            m_FirstPuff = 0;
            // Fireball speed rises as life runs down: for a range of 12 it is 2 with 1.5 seconds
            // left and 6 with 0.5 seconds left.
            puffs.AddEmitter(PUFF_FIREBALL, m_Frame.m_Position, m_Direction * (0.25f * (m_Range / m_LifeLeft)), 3,
                             m_LifeLeft * 2.0f, m_Range * 0.1f, m_Range / m_LifeLeft, this);
            ++m_Fireballs;
        }
        // Smoke belongs to the second half of the flight, about eight emitters a second, scattered
        // around a point half the range ahead.
        if (m_LifeLeft / m_Duration < 0.5f && EffectUniform() < 8.0f * dt) {
            const TVector3 jitter(EffectSigned(), EffectSigned(), EffectSigned());
            puffs.AddEmitter(PUFF_SMOKE,
                             m_Frame.m_Position + m_Direction * (0.5f * m_Range) + jitter * (0.25f * m_Range),
                             TVector3(0, 0, 2), 3, 2.0f, 1.0f, 2.0f, nullptr);
        }
    }
    // Moves last, so the collision pass sees the radius set in this update.
    MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
}

bool CFlameSpurt::HandleMessage(int32_t /*sender*/, TMessageHeader* message)
{
    if (message == nullptr || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    TFlameSpurtMessage m;
    if (!ReadEffectMessage(message, static_cast<uint32_t>(message->size), m))
        return false;
    // A spurt in flight keeps its own course; only the first message launches it.
    if (IsLaunched())
        return true;
    COrientation frame;
    frame.Set(m.axes[0], m.axes[1], m.axes[2], m.position);
    Launch(frame, m.speed, m.range, m.growth, m.damage, m.force, m.heat, m.header.ownerId);
    return true;
}

TMessageHeader* CFlameSpurt::GetStateMessage(bool /*full*/)
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr)
        return nullptr;
    TFlameSpurtMessage m;
    m.header.stamp = world->m_WorldStamp;
    m.header.ownerId = m_OwnerId;
    m.axes[0] = m_Frame.m_XAxis;
    m.axes[1] = m_Frame.m_YAxis;
    m.axes[2] = m_Frame.m_ZAxis;
    m.position = m_Frame.m_Position;
    m.speed = m_Speed;
    m.range = m_Range;
    m.growth = m_Growth;
    // Damage, force and heat go out as Launch stored them; unlike an explosion's damage they are
    // not divided by the duration.
    m.damage = m_DamageInfo.amount;
    m.force = m_ForceInfo.amount;
    m.heat = m_HeatInfo.amount;
    return BuildEffectMessage(*world, m_Id, MSG_CREATE_QUIET, m);
}
