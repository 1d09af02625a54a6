/*
 * Takes a tracer through two phases told apart by m_Hit: flight, which the base projectile
 * updates, and a short fade on the spot. Fire begins the first; a contact or the end of its life
 * leads to Stop, which begins the second and reuses m_Lifetime as the fade clock. Render draws the
 * beam between BeamTail and the current position, and that clock sets the tail's alpha. State from
 * messages goes through ApplyState, which fires an unlaunched bullet and only corrects a launched
 * one.
 */
#include "objects/Bullet.h"

#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/CombatMessages.h"
#include "scene/MeshRenderer.h"

#include <algorithm>

void CBullet::Fire(const TVector3& position, const TVector3& velocity, int32_t ownerId)
{
    m_Start = position;
    COrientation frame;
    frame.m_Position = position;
    // A zero velocity gives no direction to point at, so the frame then keeps its default axes.
    if (velocity.Length() > 0.0f)
        frame.PointAt(position + velocity, false);
    Launch(frame, velocity, 0.1f, -1, -1, 3.0f, 0.8f, 0.0f);
    SetOwner(ownerId);
    m_Hit = false;
}

void CBullet::Stop()
{
    m_Hit = true;
    SetCollisionFlags(false, false, false, false, false, false);
    // The remaining flight time is overwritten, so the fade lasts equally long for an early hit
    // and a late one.
    m_Lifetime = BULLET_FADE_TIME;
}

void CBullet::Update(float dt)
{
    if (!m_Hit) {
        CProjectile::Update(dt);
        return;
    }
    m_Lifetime -= dt;
    if (!(m_Lifetime > 0.0f))
        MarkDeleted();
}

TVector3 CBullet::BeamTail() const
{
    // After 500 units of flight the tail is 300 behind the head along the X axis; within the first
    // 300 it stays at the starting point.
    if ((m_Frame.m_Position - m_Start).Length() > BULLET_BEAM_LENGTH)
        return m_Frame.m_Position - m_Frame.m_XAxis * BULLET_BEAM_LENGTH;
    return m_Start;
}

uint32_t CBullet::TailColour() const
{
    if (!m_Hit)
        return 0xFFFFFFFFu;
    // The factor maps the fade time to a full byte: 0.1 seconds gives 255 and 0.05 gives 127. Only
    // the tail fades; Render keeps the head opaque.
    const float alpha = std::clamp(m_Lifetime * 2550.0f, 0.0f, 255.0f);
    return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
}

void CBullet::Render(CMeshRenderer* context)
{
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t id = library ? library->Find("data/textures/beam.tga") : -1;
    if (context == nullptr || id < 0)
        return;
    auto* texture = static_cast<CTexture*>(library->Get(id));
    context->DrawClippedSegment(BeamTail(), m_Frame.m_Position, 0.1f, texture, TailColour(), 0xFFFFFFFFu);
}

TProjectileState CBullet::GetState() const
{
    TProjectileState s;
    s.objectType = STATE_OBJECT_BULLET;
    s.ownerId = m_OwnerId;
    s.position[0] = m_Frame.m_Position.x, s.position[1] = m_Frame.m_Position.y, s.position[2] = m_Frame.m_Position.z;
    s.velocity[0] = m_Velocity.x, s.velocity[1] = m_Velocity.y, s.velocity[2] = m_Velocity.z;
    return s;
}

void CBullet::ApplyState(const TProjectileState& s)
{
    const TVector3 position(s.position[0], s.position[1], s.position[2]);
    const TVector3 velocity(s.velocity[0], s.velocity[1], s.velocity[2]);
    if (!IsLaunched()) {
        Fire(position, velocity, s.ownerId);
        return;
    }
    m_Frame.m_Position = position;
    m_Velocity = velocity;
    SetOwner(s.ownerId);
}

bool CBullet::HandleMessage(int32_t, TMessageHeader* message)
{
    TProjectileState s;
    if (!ReadProjectileCreate(message, BULLET_STATE_SIZE, STATE_OBJECT_BULLET, s))
        return false;
    ApplyState(s);
    return true;
}

TMessageHeader* CBullet::GetStateMessage(bool) { return BuildProjectileStateMessage(GetGameWorld(), m_Id, GetState()); }
