// Free bodies: rigid bodies that are game objects.
#include "objects/Body.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Fire.h"
#include "physics/RigidBodyModel.h"
#include "physics/VehicleModel.h"
#include "scene/ContactEffects.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool IsClientMachine() { return GetNetworkMode() == 4; }

float WorldTime()
{
    const CGameWorld* world = GetGameWorld();
    return world ? static_cast<float>(world->m_WorldClock) : 0.0f;
}

float TickLength()
{
    const CGameWorld* world = GetGameWorld();
    // The fallback keeps the result above zero, which Integrate relies on when it divides by it.
    return world && world->m_Dt > 0.0f ? world->m_Dt : 0.033f;
}

// The fast length of the physics: the largest component plus a quarter of the other two.
float ApproximateLength(const TVector3& v)
{
    // For (3, 4, 0) the largest is 4 and the others add up to 3, giving 4.75 where the true length
    // is 5. No square root is needed.
    const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
    const float m = std::max({a, b, c});
    return m + 0.25f * (a + b + c - m);
}

} // namespace

int32_t LoadMeshSound(const CMeshNode* soundTable, const char* name, const CResourceLibrary* library)
{
    if (soundTable == nullptr || library == nullptr || name == nullptr)
        return -1;
    // Integer division drops an incomplete entry at the end of the data: 300 bytes hold 2 entries
    // of 129, and the last 42 bytes are not read.
    const size_t entries = soundTable->GetDataLength() / SOUND_TABLE_ENTRY_BYTES;
    const uint8_t* data = soundTable->GetData();
    for (size_t i = 0; i < entries; ++i) {
        const char* entry = reinterpret_cast<const char*>(data + i * SOUND_TABLE_ENTRY_BYTES);
        // Both fields are cut at their sizes, so an entry without its zero reads no further than itself.
        const std::string entryName(entry, strnlen(entry, SOUND_TABLE_NAME_BYTES));
        if (entryName != name)
            continue;
        const char* fileField = entry + SOUND_TABLE_NAME_BYTES;
        const std::string file(fileField, strnlen(fileField, SOUND_TABLE_ENTRY_BYTES - SOUND_TABLE_NAME_BYTES));
        // The first matching name ends the search, even if its file turns out not to be
        // registered; a later entry of the same name is never tried.
        return library->Find(("data/sounds/" + file).c_str());
    }
    return -1;
}

CBody::CBody()
{
    SetFlags(true, false, true, false, false, true, false);
    CBoundedObject::m_Flags |= 0x200000;
    m_Info.owner = this;
}

CBody::~CBody()
{
    // The fire is held by id and looked up here, because it may have burnt out and left the world
    // before the body does. It is only marked, which leaves its removal to the world.
    if (CGameWorld* world = GetGameWorld())
        if (CGameObject* fire = m_FireId >= 0 ? world->FindObject(m_FireId) : nullptr)
            fire->MarkDeleted();
}

TVector3 CBody::CentreOfMassOffset(const CMesh* mesh)
{
    const int32_t node = mesh ? mesh->FindNodeIndex(MESH_NODE_CENTRE_OF_MASS) : -1;
    return node >= 0 ? mesh->m_Nodes[size_t(node)].m_Transform.m_Position : TVector3();
}

bool CBody::InitFromMesh(int32_t meshResourceId, const COrientation& frame, const TVector3& velocity,
                         const TVector3& angularVelocity, float initialDamageFraction)
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    void* object = library ? library->Get(meshResourceId) : nullptr;
    const int32_t type = library ? library->GetType(meshResourceId) : -1;
    // The library hands out untyped pointers, so the resource type has to be checked before either
    // cast. A vehicle model carries its rigid body as a member, and that member is what the body
    // is made from.
    const CRigidBodyModel* model = nullptr;
    if (object && type == RESOURCE_RIGID_BODY)
        model = static_cast<const CRigidBodyModel*>(object);
    else if (object && type == RESOURCE_VEHICLE)
        model = &static_cast<const CVehicleModel*>(object)->m_Body;
    if (model == nullptr) {
        DebugPrintf("CBody: resource %d is no body model\n", meshResourceId);
        return false;
    }
    return InitFromModel(meshResourceId, model, frame, velocity, angularVelocity, initialDamageFraction);
}

bool CBody::InitFromModel(int32_t meshResourceId, const CRigidBodyModel* model, const COrientation& frame,
                          const TVector3& velocity, const TVector3& angularVelocity, float initialDamageFraction)
{
    if (model == nullptr)
        return false;
    m_MeshResourceId = meshResourceId;
    m_Fade = 0.0f;
    // The fraction is turned into damage points: 0.25 of a maximum of 200 starts the body at 50. A
    // fraction that is not finite counts as undamaged, which also keeps NaN out of the clamp and
    // out of later damage sums.
    m_Damage =
        (std::isfinite(initialDamageFraction) ? std::clamp(initialDamageFraction, 0.0f, 1.0f) : 0.0f) * m_MaxDamage;
    const CMesh* mesh = model->m_Mesh.get();
    COrientation start = frame;
    // The shift has to come before Init, which takes the shifted frame as the body's starting
    // frame.
    start.m_Position = start.m_Position - CentreOfMassOffset(mesh);
    if (!CRigidCollisionBody::Init(model, start, velocity, angularVelocity))
        return false;
    m_Info.owner = this;
    // Without a sound table the four ids are left as they were, -1 on a new body, and PlaySoundAt
    // ignores negative ids.
    const int32_t table = mesh ? mesh->FindNodeIndex(MESH_NODE_SOUND_TABLE) : -1;
    if (table >= 0) {
        const CGameWorld* world = GetGameWorld();
        const CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
        const CMeshNode* node = &mesh->m_Nodes[size_t(table)];
        m_ClunkSound = LoadMeshSound(node, "clunk", library);
        m_SmashSound = LoadMeshSound(node, "smash", library);
        m_ChinkSound = LoadMeshSound(node, "chink", library);
        m_SlideSound = LoadMeshSound(node, "slide", library);
    }
    if (m_MeshInstance)
        AttachMeshObjects(this, m_MeshInstance);
    // This matches m_Fade at 0: the body starts invisible and Update fades it in.
    SetAlpha(0.0f);
    return true;
}

bool CBody::IsBurning() const
{
    // m_FireId is not reset when the fire goes out, so a set id proves nothing by itself. The fire
    // must still be found, and one that is pending deletion counts as out, so the body can be lit
    // again.
    const CGameWorld* world = GetGameWorld();
    const CGameObject* fire = world && m_FireId >= 0 ? world->FindObject(m_FireId) : nullptr;
    return fire != nullptr && !fire->IsPendingDelete();
}

void CBody::StartFire(const TVector3& point, float radius, float heat, float burnTime)
{
    CGameWorld* world = GetGameWorld();
    // One fire at a time: TakeHeat calls this for every contact above the heat threshold, and
    // without the burning test steady heat would add a new fire each time.
    if (world == nullptr || IsBurning() || IsClientMachine())
        return;
    auto* fire = new CFire();
    fire->Ignite(m_Id, point, heat, radius, burnTime, 1.0f, 1.0f, -1);
    const int32_t id = world->AddObject(fire, -1);
    // An id of 0 from AddObject is stored as -1, because the lookups in IsBurning and the
    // destructor take any id from 0 up as a fire to find.
    m_FireId = id != 0 ? id : -1;
}

float CBody::GetUpdateDistance(CPlayer* player)
{
    if (player == nullptr)
        return 1.0f;
    // The three axis distances are summed and divided by 100 instead of taking the true length: an
    // offset of (30, 40, 0) gives 0.7. Without a player the answer is a flat 1.
    const TVector3 d = m_State.m_Frame.m_Position - player->m_ViewPosition;
    return 0.01f * (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
}

void CBody::SetAlpha(float alpha)
{
    if (m_MeshInstance)
        m_MeshInstance->SetAlpha(alpha, true);
}

void CBody::Update(float dt)
{
    m_SinceCollisionSound += dt;
    COctree* environment = GetWorldEnvironment();
    // The top of the body's box must be below the bottom of the environment, so a body that is
    // still partly inside is kept. The IsDestroyed test matters as well: OnDestroyed refills
    // m_Fade, and calling it on every update would stop the fade from ever reaching 0.
    if (!IsDestroyed() && environment && environment->HasRoot() && m_Box.max.z < environment->GetRootBox().min.z) {
        const TVector3& p = m_State.m_Frame.m_Position;
        DebugPrintf("%s has exited environment (%f %f %f) destroyed!\n", GetName(), p.x, p.y, p.z);
        OnDestroyed();
    }
    // Forces are turned into motion first and the body is moved afterwards. A force that
    // HandleContact adds during MoveAndCollide therefore stays in the state until the next
    // update's Integrate.
    Integrate(dt);
    if (!IsResting() && environment)
        MoveAndCollide(environment, dt);
    // m_Fade runs in seconds, down for a destroyed body and up to BODY_FADE_FULL for a living one.
    // A body destroyed while still fading in jumps to full first, as OnDestroyed sets it.
    if (IsDestroyed()) {
        m_Fade -= dt;
        if (m_Fade <= 0.0f) {
            m_Fade = 0.0f;
            MarkDeleted();
        }
    } else if (m_Fade < BODY_FADE_FULL) {
        m_Fade = std::min(BODY_FADE_FULL, m_Fade + dt);
    }
    // Half the fade time is the alpha: 0 seconds gives 0, 1 second 0.5 and the full 2 seconds 1.
    SetAlpha(m_Fade * 0.5f);
    UpdateAttachObjects(dt);
}

void CBody::Integrate(float dt)
{
    if (!m_State.m_Fixed && dt > 0.0f) {
        ApplyGravityAndDrag(1.0f / TickLength());
        ApplyContactForces(dt);
        m_State.ApplyForces(dt);
    }
    // Clearing is done outside the test, so forces on a fixed body or in a step of no length are
    // dropped. Otherwise they would pile up and all act at once when the body is next free to
    // move.
    m_State.ClearForces();
}

// AddDamage comes here with the damage already at its limit, but Update also calls this for a body
// that fell out of the world, perhaps unharmed. Setting the full damage makes both cases look the
// same to the fade and to the trigger values, and trims any excess.
void CBody::OnDestroyed()
{
    // The fade-out of the update takes it from here and marks the body for deletion at 0, so a destroyed body
    // fades away over two seconds rather than vanishing.
    m_Damage = m_MaxDamage;
    m_Fade = BODY_FADE_FULL;
}

bool CBody::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (info == nullptr || contact == nullptr)
        return false;
    m_ContactFlag = 1;
    // The cast is made before the kind is known, so harm may be read only in the cases for damage,
    // heat and force. An impact report or an unknown kind goes on as the plain info.
    const auto* harm = static_cast<const CDamageCollisionInfo*>(info);
    float scaled = 0.0f;
    switch (info->kind) {
    case COLLISION_INFO_IMPACT: OnCollision(contact, *info); return true;
    case COLLISION_INFO_DAMAGE: AddDamage(contact, harm->amount); return true;
    case COLLISION_INFO_HEAT: TakeHeat(contact, harm->amount); return true;
    case COLLISION_INFO_FORCE:
        ApplyForce(harm->force, harm->atContact ? contact->point : m_State.m_Frame.m_Position);
        return true;
    case COLLISION_INFO_AREA_DAMAGE:
        // Area damage is a rate per second, so it is multiplied by the tick length: 30 over a tick
        // of 0.033 seconds takes about 1 point. Plain damage above is a single amount and is added
        // whole.
        if (ScaleAreaValue(*harm, m_State.m_Frame.m_Position, scaled))
            AddDamage(contact, scaled * TickLength());
        return true;
    case COLLISION_INFO_AREA_HEAT:
        // The heat is passed on without the tick length, because TakeHeat applies it itself;
        // scaling here too would count it twice.
        if (ScaleAreaValue(*harm, m_State.m_Frame.m_Position, scaled))
            TakeHeat(contact, scaled);
        return true;
    case COLLISION_INFO_AREA_FORCE:
        // The minus sign makes a positive value push against the contact normal. Acting at the
        // frame's position rather than at the contact point, it is applied the same way wherever
        // the body was touched.
        if (ScaleAreaValue(*harm, m_State.m_Frame.m_Position, scaled))
            ApplyForce(contact->normal * -scaled, m_State.m_Frame.m_Position);
        return true;
    default: return CRigidCollisionBody::HandleContact(info, contact);
    }
}

void CBody::TakeHeat(IntersectionHit* contact, float heat)
{
    // Written as a negated test so that NaN is turned away along with heat at or below the
    // threshold.
    if (!(heat > m_HeatThreshold))
        return;
    // Only the excess does harm. With threshold 100, heat 400, a tick of 0.05 and factor 0.1 the
    // damage is 300 x 0.05 x 0.1 = 1.5.
    AddDamage(contact, (heat - m_HeatThreshold) * TickLength() * m_HeatDamageFactor);
    const float radius = m_Model ? m_Model->m_SphereTree.m_Radius : 1.0f;
    StartFire(contact ? contact->point : m_State.m_Frame.m_Position, radius, m_FireHeat, m_FireBurnTime);
}

void CBody::AddDamage(IntersectionHit* /*contact*/, float amount)
{
    // Clients leave damage alone, and a destroyed body takes no more, so further hits cannot
    // restart its fade-out through OnDestroyed.
    if (IsClientMachine() || IsDestroyed() || !std::isfinite(amount))
        return;
    m_Damage += amount;
    m_LastHitTime = WorldTime();
    // The strength is a share of the maximum: 20 points of 100 store 0.2, which is enough for
    // trigger 11 (above 0.16) but not for trigger 10 (above 0.8).
    m_LastHitStrength = amount * m_InverseMaxDamage;
    if (IsDestroyed())
        OnDestroyed();
}

void CBody::ApplyForce(const TVector3& force, const TVector3& point) { m_State.AddForceAtPoint(force, point); }

void CBody::PlaySoundAt(int32_t soundId, const TVector3& point, int32_t radius)
{
    CGameWorld* world = GetGameWorld();
    CSoundMan* sounds = world ? world->GetSoundMan() : nullptr;
    if (sounds == nullptr || soundId < 0)
        return;
    TPlayingRecord record;
    record.radius = radius;
    record.position = point;
    sounds->PlayAt(soundId, record);
}

void CBody::OnCollision(IntersectionHit* contact, const CCollisionInfo& report)
{
    CGameWorld* world = GetGameWorld();
    CContactEffects* effects = world ? world->GetContactEffects() : nullptr;
    const float dt = TickLength();
    TContactEffectInfo where;
    where.m_Point = contact->point;
    where.m_Normal = contact->normal;
    where.m_OwnMaterial = m_State.m_Material ? m_State.m_Material->index : -1;
    where.m_OtherMaterial = m_ContactMaterial ? m_ContactMaterial->index : -1;
    where.m_Other = m_ContactObject;
    const bool effectsOn = m_ContactObject != nullptr && effects != nullptr;
    // Damage is taken on every hard impact, while sounds and effects wait for the interval. With
    // threshold 50, factor 0.5 and impulse 80, the body loses 15.
    if (report.impulse > m_ImpactThreshold) {
        AddDamage(contact, (report.impulse - m_ImpactThreshold) * m_ImpactDamageFactor);
        if (m_SinceCollisionSound > BODY_SOUND_INTERVAL) {
            if (effectsOn) {
                effects->OnImpact(where, report.velocity, report.impulse, dt);
                effects->OnSliding(where, report.tangentialVelocity, 0.0f, dt);
            }
            PlaySoundAt(GameRand() % 2 == 0 ? m_ClunkSound : m_SmashSound, contact->point, BODY_SOUND_RADIUS);
            m_SinceCollisionSound = 0.0f;
        }
        return;
    }
    if (m_SinceCollisionSound > BODY_SOUND_INTERVAL) {
        if (effectsOn)
            effects->OnSliding(where, report.tangentialVelocity, 0.0f, dt);
        // The chance grows with the tick length, about 6.6 percent at 0.033 seconds, so most
        // scrapes stay silent.
        if (world && world->GetSoundMan() && float(GameRand()) / 32767.0f < 2.0f * dt) {
            const float m = ApproximateLength(report.tangentialVelocity);
            // The contact chinks when it is more of a knock than a slide: a normal speed of 3
            // against a tangential length of 2 chinks, and the reverse slides.
            PlaySoundAt(std::fabs(report.normalSpeed) > m ? m_ChinkSound : m_SlideSound, contact->point,
                        BODY_SOUND_RADIUS);
        }
        // The timer restarts even if no sound was drawn, so a sliding body gets one draw per
        // interval rather than one per tick.
        m_SinceCollisionSound = 0.0f;
    }
}

void CBody::Render(CMeshRenderer* context)
{
    CRigidCollisionBody::Render(context);
    RenderAttachObjects(context);
}

float CBody::GetTriggerValue(int32_t eventType)
{
    const float f = m_Damage * m_InverseMaxDamage;
    const float t = WorldTime();
    auto value = [](bool on) { return on ? 1.0f : 0.0f; };
    // Types 1 to 4 ask for at most so much damage and 5 to 8 for at least so much, both ends
    // included. At exactly half damage, types 3, 4, 7 and 8 are on together.
    switch (eventType) {
    case 0: return 1.0f;
    case 1: return value(f <= 0.0f);
    case 2: return value(f <= 0.25f);
    case 3: return value(f <= 0.5f);
    case 4: return value(f <= 0.75f);
    case 5: return value(f >= 1.0f);
    case 6: return value(f >= 0.75f);
    case 7: return value(f >= 0.5f);
    case 8: return value(f >= 0.25f);
    // The strength test keeps this off for a body that was never hit: its hit time of 0 would look
    // recent while the world clock is still near 0.
    case 9: return value(t - m_LastHitTime <= 0.1f && m_LastHitStrength > 0.0f);
    case 10: return value(t - m_LastHitTime <= 0.1f && m_LastHitStrength > 0.8f);
    case 11: return value(t - m_LastHitTime <= 0.1f && m_LastHitStrength > 0.16f);
    case 20: return value(m_SinceCollisionSound <= 0.1f);
    case 21: return value(m_SinceCollisionSound > 0.1f);
    case 30: return value(m_State.m_Fixed);
    case 31: return value(!m_State.m_Fixed);
    case 32: return value(m_ContactObject != nullptr);
    case 33: return value(m_ContactObject == nullptr);
    // Any other number is taken as an event of the mesh's animation; a body without a mesh
    // instance answers 0.
    default: return m_MeshInstance ? float(IsAnimEventActive(m_MeshInstance->m_Anim, eventType)) : 0.0f;
    }
}
