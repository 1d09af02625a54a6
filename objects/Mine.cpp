/*
 * Runs a mine from placement through its fall to landing and detonation, and carries its state
 * between machines. Update moves it and calls OnLand once it touches something, while
 * HandleContact decides whether a touch is passed to the base sphere or leads to Explode.
 * ApplyState both creates and refreshes a mine from a received state, and uses the radius set by
 * Place to tell the two cases apart.
 */
#include "objects/Mine.h"

#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/CombatMessages.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Explosion.h"
#include "physics/CollisionInfo.h"
#include "scene/MeshRenderer.h"

void CMine::Place(const TVector3& point, const TVector3& velocity, int32_t ownerId)
{
    // Replicated and announced to every machine; the world updates such objects from its second list.
    CGameObject::m_Flags |= OBJECT_REPLICATED | OBJECT_BROADCAST | OBJECT_SECOND_LIST;
    COrientation frame;
    frame.m_Position = point;
    Init(frame, velocity, MINE_RADIUS, nullptr, 0.0f, 0.0f);
    m_ArmingTimer = MINE_ARMING_TIME;
    m_Landed = false;
    SetOwner(ownerId);
    // Both base classes have an m_Flags, so the qualified name picks the collision flags here and
    // the game object flags above.
    CSphereCollisionObject::m_Flags |= COLLIDE_FILTERED;
}

void CMine::Update(float dt)
{
    m_ArmingTimer -= dt;
    if (m_Landed || IsPendingDelete())
        return;
    // Gravity changes the velocity before the move: a step of 0.05 adds 20 * 0.05 = 1 unit of
    // downward speed.
    m_Velocity.z -= MINE_GRAVITY * dt;
    MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
    // Deletion is tested again because a contact during the move can set the mine off, and an
    // exploded mine must not land.
    if (m_ContactObject != nullptr && !IsPendingDelete())
        OnLand();
}

void CMine::OnLand()
{
    // Update returns early from now on, so the mine stays put while its radius grows from 0.25 to
    // 1.5.
    m_Landed = true;
    m_Velocity = TVector3();
    CSphereCollisionObject::m_Flags &= ~COLLIDE_BLOCKING;
    SetRadius(MINE_LANDED_RADIUS, GetWorldEnvironment());
}

bool CMine::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (IsPendingDelete())
        return true;
    // A contact without collision info counts as static geometry, so the mine rests on it.
    const int32_t kind = info ? info->kind : COLLISION_INFO_STATIC;
    if (kind == COLLISION_INFO_STATIC || kind == COLLISION_INFO_IMPACT || kind == COLLISION_INFO_PICKUP_COLLECTOR ||
        kind == COLLISION_INFO_CAPTURE || kind == COLLISION_INFO_SHIELD)
        return CSphereCollisionObject::HandleContact(info, contact);
    // Without contact details the explosion is placed at the mine's own position, facing up.
    if (contact != nullptr)
        m_Trigger = *contact;
    else
        m_Trigger.point = m_Frame.m_Position, m_Trigger.normal = TVector3(0, 0, 1);
    Explode();
    return true;
}

void CMine::Explode()
{
    CGameWorld* world = GetGameWorld();
    if (world != nullptr && world->GetNetworkMode() != 4) {
        auto* explosion = new CExplosion();
        explosion->Explode(m_Trigger.point, m_Trigger.normal, 0, 1.5f, 8.0f, 8.0f, 30.0f, 100000.0f, 400.0f, m_OwnerId);
        world->AddObject(explosion, -1);
    }
    // The mine goes away in every mode, even when no explosion was created. The mark also makes
    // HandleContact ignore later touches, so it goes off once.
    MarkDeleted();
}

void CMine::Render(CMeshRenderer* context)
{
    CSphereCollisionObject::Render(context);
    if (context == nullptr)
        return;
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t id = library ? library->Find("data/textures/flare.tga") : -1;
    auto* texture = id >= 0 ? static_cast<CTexture*>(library->Get(id)) : nullptr;
    context->DrawSpriteClipped(m_Frame.m_Position, 1.0f, 0.0f, 0.5f, texture, 0xFFFFFFFFu);
}

TProjectileState CMine::GetState() const
{
    TProjectileState s;
    s.objectType = STATE_OBJECT_MINE;
    s.ownerId = m_OwnerId;
    s.position[0] = m_Frame.m_Position.x, s.position[1] = m_Frame.m_Position.y, s.position[2] = m_Frame.m_Position.z;
    s.velocity[0] = m_Velocity.x, s.velocity[1] = m_Velocity.y, s.velocity[2] = m_Velocity.z;
    s.landed = m_Landed ? 1 : 0;
    s.armingTimer = m_ArmingTimer;
    return s;
}

void CMine::ApplyState(const TProjectileState& s)
{
    const TVector3 position(s.position[0], s.position[1], s.position[2]);
    const TVector3 velocity(s.velocity[0], s.velocity[1], s.velocity[2]);
    if (!IsPlaced()) {
        Place(position, velocity, s.ownerId);
    } else {
        m_Frame.m_Position = position;
        m_Velocity = velocity;
        SetOwner(s.ownerId);
    }
    // Any non-zero word counts as landed; a landed mine gets its wider sphere.
    const bool landed = s.landed != 0;
    // Runs after the velocity is assigned, because OnLand zeroes it, and only on the change to
    // landed.
    if (landed && !m_Landed)
        OnLand();
    m_Landed = landed;
    // Place resets the timer to 0.1, so the received value has to be written last.
    m_ArmingTimer = s.armingTimer;
}

bool CMine::HandleMessage(int32_t, TMessageHeader* message)
{
    TProjectileState s;
    if (!ReadProjectileCreate(message, MINE_STATE_SIZE, STATE_OBJECT_MINE, s))
        return false;
    ApplyState(s);
    return true;
}

TMessageHeader* CMine::GetStateMessage(bool) { return BuildProjectileStateMessage(GetGameWorld(), m_Id, GetState()); }
