/*
 * Moves a small sphere step by step until it touches something or its time is up. Launch sets the
 * radius, mesh, sound, damage and gravity and has to come before Update, which moves, then ends in
 * OnContact or Expire, or else applies gravity for the next step. Derived classes choose the
 * ending, for example ExplodeAtContact. The damage record is a member whose address is handed to
 * the collision side, so it lives exactly as long as the projectile.
 */
#include "objects/Projectile.h"

#include "core/DebugPrintf.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "objects/Explosion.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

#include <cmath>

CProjectile::CProjectile()
{
    // Replicated and announced to every machine; the world updates such objects from its second list.
    CGameObject::m_Flags |= OBJECT_REPLICATED | OBJECT_BROADCAST | OBJECT_SECOND_LIST;
    CSphereCollisionObject::m_Flags |= COLLIDE_FILTERED;
    m_DamageInfo.kind = COLLISION_INFO_DAMAGE;
    m_DamageInfo.owner = this;
}

CProjectile::~CProjectile()
{
    const CGameWorld* world = GetGameWorld();
    // The looping flight sound follows a pointer to this object's position, so it has to stop
    // before the object is gone.
    if (CSoundMan* sound = world ? world->GetSoundMan() : nullptr; sound && m_FlightSound >= 0)
        sound->Stop(m_FlightSound);
}

void CProjectile::Launch(const COrientation& frame, const TVector3& velocity, float radius, int32_t meshId,
                         int32_t flightSound, float damage, float lifetime, float gravity)
{
    m_MeshId = meshId;
    // The cast is unchecked: a meshId that is not negative has to name a mesh.
    CMesh* mesh = meshId >= 0 ? static_cast<CMesh*>(GetResourceObject(meshId)) : nullptr;
    Init(frame, velocity, radius, mesh, 0.0f, 0.0f);
    const CGameWorld* world = GetGameWorld();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    if (sound != nullptr && flightSound >= 0) {
        TPlayingRecord record;
        record.radius = static_cast<int32_t>(PROJECTILE_SOUND_RADIUS);
        record.position = m_Frame.m_Position;
        record.follow = &m_Frame.m_Position;
        record.loop = 1;
        m_FlightSound = sound->PlayAt(flightSound, record);
    }
    CSphereCollisionObject::m_Flags &= ~COLLIDE_RECEIVES_INFO;
    CSphereCollisionObject::m_Flags |= BOUNDED_QUERY_A;
    m_DamageInfo.amount = damage;
    m_Lifetime = lifetime;
    m_Gravity = gravity;
    m_SecondaryInfos = {&m_DamageInfo};
    // Attached objects are made once; a second launch keeps those already there.
    if (m_MeshInstance != nullptr && m_AttachObjects.empty())
        AttachMeshObjects(this, m_MeshInstance);
}

void CProjectile::Update(float dt)
{
    m_Lifetime -= dt;
    // The negated test also ends a projectile whose lifetime is NaN.
    if (!(m_Lifetime > 0.0f)) {
        Expire();
        return;
    }
    if (m_ContactObject != nullptr)
        DebugPrintf("Projectile: Contact Warning!\n");
    MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
    if (m_ContactObject != nullptr) {
        // OnContact runs with the projectile already moved to the contact point.
        m_Frame.m_Position = m_Contact.point;
        OnContact();
        return;
    }
    // Gravity comes after the move, so it counts from the next step: with -30 and a dt of 0.1 the
    // z velocity drops by 3.
    m_Velocity.z += dt * m_Gravity;
    UpdateAttachObjects(dt);
}

void CProjectile::Render(CMeshRenderer* context)
{
    if (m_MeshInstance != nullptr) {
        CSphereCollisionObject::Render(context);
        RenderAttachObjects(context);
        return;
    }
    if (context == nullptr)
        return;
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t id = library ? library->Find("data/textures/flare.tga") : -1;
    auto* texture = id >= 0 ? static_cast<CTexture*>(library->Get(id)) : nullptr;
    // Without a mesh the projectile is a flare sprite as wide as its diameter.
    context->DrawSpriteClipped(m_Frame.m_Position, 1.0f, 0.0f, 2.0f * m_Radius, texture, 0xFFFFFFFFu);
}

void CProjectile::PlayLaunchSound(bool announce, const char* name)
{
    const CGameWorld* world = GetGameWorld();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    if (!announce || sound == nullptr || library == nullptr)
        return;
    TPlayingRecord record;
    record.radius = static_cast<int32_t>(PROJECTILE_SOUND_RADIUS);
    record.position = m_Frame.m_Position;
    sound->PlayAt(library->Find(name), record);
}

void CProjectile::ExplodeAtContact()
{
    CGameWorld* world = GetGameWorld();
    // A client adds no explosion of its own and only removes the projectile, which keeps one hit
    // from making an explosion on each machine.
    if (world != nullptr && world->GetNetworkMode() != 4) {
        auto* explosion = new CExplosion();
        explosion->Explode(m_Contact.point, m_Contact.normal, 0, 1.0f, 2.0f, 2.0f, 10.0f, 2000.0f, 400.0f, m_OwnerId);
        world->AddObject(explosion, -1);
    }
    MarkDeleted();
}

bool IsProjectileMotionValid(const float* position, const float* velocity)
{
    // The speed limit holds for each axis, so a diagonal velocity may reach about 17320. The
    // negated comparisons refuse NaN as well.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(position[i]) <= PROJECTILE_MAX_COORDINATE) || !(std::fabs(velocity[i]) <= PROJECTILE_MAX_SPEED))
            return false;
    return true;
}
