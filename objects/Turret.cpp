/*
 * Sets up, aims and fires a stationary turret on top of the structure it derives from. Init finds
 * the turning node and the muzzle point in the mesh, and until it has succeeded Update does no
 * more than the structure's own work. On each tick the head swings towards m_TargetId if there is
 * one; outside a client the turret also searches at intervals and calls Fire once the aim is close
 * enough. A client takes target and damage from state messages, which can also set up a turret
 * that has no mesh yet. A capture changes the owner, the team lists and the radar record together.
 */
#include "objects/Turret.h"

#include "core/Octree.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"
#include "objects/Bullet.h"
#include "objects/CombatMessages.h"
#include "objects/Missile.h"
#include "objects/MortarShell.h"
#include "physics/RigidCollisionBody.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float QUARTER_PI = 0.7853982f;

// Rows are indexed by type and follow the field order of TTurretParameters. Row 2, the mortar,
// searches about every 6.2 seconds, turns at 1.5707964 radians a second and waits 2 seconds
// between shots. Its zero pitchLimit has no effect, because Aim leaves out pitch for that type.
const TTurretParameters TURRET_TABLE[TURRET_TYPES] = {
    {2.1f, 0.6283185f, 0.05f, 100.0f, 100.0f, 0.3f, 0.0f, 100.0f, 0.3926991f, 0.0f},
    {2.1f, 0.6283185f, 0.2f, 100.0f, 100.0f, 0.3f, 0.0f, 100.0f, 0.3926991f, 0.0f},
    {6.2f, 1.5707964f, 2.0f, 50.0f, 0.0f, QUARTER_PI, 0.0f, 300.0f, 0.0f, 0.0f},
    {2.1f, 0.6283185f, 0.2f, 100.0f, 100.0f, 0.3f, 0.0f, 100.0f, 0.3926991f, 0.0f},
};

const char* const TURRET_MESH = "data/objects/turret/mortarturret.mesh";

bool IsClient() { return GetNetworkMode() == 4; }

// A node's frame carried into the world by the frame of the mesh instance it belongs to.
COrientation ToWorld(const COrientation& parent, const COrientation& local)
{
    COrientation out;
    out.m_XAxis = parent.LocalToWorldDir(local.m_XAxis);
    out.m_YAxis = parent.LocalToWorldDir(local.m_YAxis);
    out.m_ZAxis = parent.LocalToWorldDir(local.m_ZAxis);
    out.m_Position = parent.LocalToWorld(local.m_Position);
    return out;
}

} // namespace

const TTurretParameters& TurretParameters(int32_t type)
{
    return TURRET_TABLE[type >= 0 && type < TURRET_TYPES ? type : TURRET_TYPE_MORTAR];
}

// A null object fails the cast and returns before IsPendingDelete is called on it. The owner id is
// looked up in the world, so a body whose owner is gone or is not a player is no enemy. Objects
// marked for deletion are passed over, so that no target about to vanish is chosen.
CRigidCollisionBody* AsEnemyVehicle(CGameObject* object, int32_t teamId)
{
    auto* body = dynamic_cast<CRigidCollisionBody*>(object);
    const CGameWorld* world = GetGameWorld();
    if (body == nullptr || world == nullptr || object->IsPendingDelete())
        return nullptr;
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(object->m_OwnerId));
    if (player == nullptr || player->GetOwnerTeamId() == teamId)
        return nullptr;
    return body;
}

// Row 3 only fills the parameters until Init copies the row of the type it builds.
CTurret::CTurret() : m_Parameters(TurretParameters(3)) {}

CTurret::~CTurret()
{
    // This must happen before the base destructors run: the team is found through the owner, and
    // the radar record points into the mesh instance.
    LeaveTeamResources();
    const CGameWorld* world = GetGameWorld();
    if (CSessionManager* session = world ? world->GetSessionManager() : nullptr; session && m_Id != 0)
        session->RemoveRadarRecord(m_Id);
}

bool CTurret::Init(const COrientation& frame, int32_t ownerId, int32_t /*turretType*/)
{
    SetOwner(ownerId);
    // Only the mortar turret has a mesh: whatever type is asked for, the mortar is built.
    m_TurretType = TURRET_TYPE_MORTAR;
    m_Parameters = TurretParameters(m_TurretType);
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t meshId = library ? library->Find(TURRET_MESH) : -1;
    if (!CStructureBody::Init(frame, meshId, false, true, true, true, true))
        return false;
    // The whole mesh turns unless a sub-instance is flagged to be drawn with its parent, in which
    // case the first such child is the head.
    m_HeadNode = m_MeshInstance;
    for (const auto& [child, node] : m_MeshInstance->m_SubInstances)
        if (child != nullptr && child->m_Mesh != nullptr && (child->m_Mesh->m_Flags & MESH_FLAG_DRAW_WITH_PARENT)) {
            m_HeadNode = child;
            break;
        }
    // The barrel is found by the same search, so it is the head.
    m_BarrelNode = m_HeadNode;
    const CMesh* barrel = BarrelMesh();
    m_NodeCount = barrel ? static_cast<int32_t>(barrel->m_Nodes.size()) : 0;
    m_MuzzleIndex = 0;
    // The muzzle point is worked out once, in world coordinates, because the structure does not
    // move. Aim measures from this fixed point, so the swing of the head does not shift the
    // origin. A mesh without the node falls back to the barrel's own position.
    const int32_t offsetNode = m_MeshInstance->m_Mesh->FindNodeIndex(TURRET_NODE_MUZZLE_OFFSET);
    m_MuzzleOffset = offsetNode >= 0
                         ? m_MeshInstance->GetWorldTransform().LocalToWorld(
                               m_MeshInstance->m_Mesh->m_Nodes[static_cast<size_t>(offsetNode)].m_Transform.m_Position)
                         : m_BarrelNode->GetWorldTransform().m_Position;
    m_Capacity = m_Parameters.ammunitionCapacity;
    SetFlags(true, true, true, false, true, true, false);
    return true;
}

const CMesh* CTurret::BarrelMesh() const
{
    auto* instance = dynamic_cast<CMeshInstance*>(m_BarrelNode);
    return instance ? instance->m_Mesh : nullptr;
}

void CTurret::JoinTeamResources()
{
    // Both OnAdded and a capture come here, so the search keeps the id from being listed twice.
    if (CTeam* team = GetOwnerTeam())
        if (std::find(team->m_ResourceMembers.begin(), team->m_ResourceMembers.end(), m_Id) ==
            team->m_ResourceMembers.end())
            team->m_ResourceMembers.push_back(m_Id);
}

void CTurret::LeaveTeamResources()
{
    if (CTeam* team = GetOwnerTeam())
        team->m_ResourceMembers.remove(m_Id);
}

void CTurret::OnAdded(bool announce)
{
    if (!IsClient())
        JoinTeamResources();
    CStructureBody::OnAdded(announce);
    const CGameWorld* world = GetGameWorld();
    if (CSessionManager* session = world ? world->GetSessionManager() : nullptr; session && m_MeshInstance) {
        TRadarRecord record;
        record.teamId = m_OwnerId;
        // The record holds the address of the instance's position and not a copy, so it has to be
        // removed before the mesh instance goes.
        record.position = &m_MeshInstance->GetWorldTransform().m_Position;
        record.kind = TURRET_RADAR_KIND;
        record.mode = RADAR_MODE_ALWAYS;
        session->AddRadarRecord(m_Id, record);
    }
}

void CTurret::Update(float dt)
{
    CStructureBody::Update(dt);
    if (IsDestroyed() || !IsInitialised())
        return;
    // Aiming comes before the client test so that the head turns on clients too, towards the
    // target that ApplyState gave them.
    if (m_TargetId != -1)
        Aim(dt);
    if (IsClient())
        return;
    m_SearchTimer += dt;
    if (m_SearchTimer > m_Parameters.searchInterval) {
        SearchTarget();
        m_SearchTimer = 0.0f;
    }
    if (m_TargetId == -1)
        return;
    // The timer runs only while there is a target, and starts again after each call of Fire,
    // whether or not a shot left. The test is strict: with the mortar's 2 seconds and ticks of
    // 0.5, the fourth tick reaches 2.0 and does not fire, the fifth does.
    m_FireTimer += dt;
    if (m_FireTimer > m_Parameters.fireInterval && !m_NotAimed) {
        Fire();
        m_FireTimer = 0.0f;
    }
}

void CTurret::SearchTarget()
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr || m_MeshInstance == nullptr)
        return;
    TBox box;
    box.FromCenterRadius(m_MeshInstance->GetWorldTransform().m_Position, m_Parameters.searchRadius);
    std::vector<CBoundedObject*> found;
    world->GetOctree().QueryBox(box, &found, TURRET_SEARCH_MASK);
    const int32_t team = GetOwnerTeamId();
    // The old target is dropped first, so a vehicle that has left the box is not kept.
    m_TargetId = -1;
    // No line of sight is asked for; the last enemy vehicle the octree lists wins.
    for (CBoundedObject* bounded : found) {
        auto* object = dynamic_cast<CGameObject*>(bounded);
        if (object != nullptr && AsEnemyVehicle(object, team) != nullptr)
            m_TargetId = object->m_Id;
    }
}

CRigidCollisionBody* CTurret::GetTarget() const
{
    // The id is resolved anew on each call, so a removed vehicle gives null and not a dangling
    // pointer. Only the type is tested here; the team is tested by SearchTarget.
    const CGameWorld* world = GetGameWorld();
    if (world == nullptr || m_TargetId == -1)
        return nullptr;
    return dynamic_cast<CRigidCollisionBody*>(world->FindObject(m_TargetId));
}

float CTurret::TurnTowards(float vx, float vy, float step, float& angle, float limit)
{
    // The direction is relative to the present heading, so its angle is the error still to be
    // turned. The tolerance is tested on the whole error before it is cut to the step, so a head
    // still swinging round counts as not aimed. With a step of 0.05 and an error of 0.2 the angle
    // grows by 0.05; from 0.37 with a limit of 0.3926991 it grows by only 0.0226991.
    float error = std::atan2(vy, vx);
    if (std::fabs(error) > m_Parameters.aimTolerance)
        m_NotAimed = true;
    if (std::fabs(error) < 0.0001f)
        return 0.0f;
    error = std::clamp(error, -step, step);
    if (limit > 0.0f)
        error = std::clamp(angle + error, -limit, limit) - angle;
    angle += error;
    return error;
}

void CTurret::Aim(float dt)
{
    CRigidCollisionBody* target = GetTarget();
    if (target == nullptr || m_BarrelNode == nullptr) {
        m_TargetId = -1;
        return;
    }
    // The frame takes the barrel's present axes, which already hold the turns made so far, so p
    // shows what is left to turn. m_NotAimed is cleared here and set again by TurnTowards when an
    // angle is outside the tolerance.
    COrientation frame = m_BarrelNode->GetWorldTransform();
    frame.m_Position = m_MuzzleOffset;
    const TVector3 p = frame.WorldToLocal(target->m_State.m_Frame.m_Position);
    m_NotAimed = false;
    const float step = dt * m_Parameters.turnRate;
    TurnTowards(p.x, p.y, step, m_YawAngle, m_Parameters.yawLimit);
    COrientation head;
    head.RotateAboutZ(-m_YawAngle);
    if (m_TurretType != TURRET_TYPE_MORTAR) {
        TurnTowards(std::sqrt(p.x * p.x + p.y * p.y), p.z, step, m_PitchAngle, m_Parameters.pitchLimit);
        if (m_TurretType == 3) {
            COrientation pitch;
            pitch.RotateAboutY(m_PitchAngle);
            m_BarrelNode->SetLocalTransform(pitch, true);
        } else {
            head.RotateAboutY(m_PitchAngle);
        }
    }
    m_HeadNode->SetPoseTransform(head, true);
}

bool CTurret::Fire()
{
    CGameWorld* world = GetGameWorld();
    CRigidCollisionBody* target = GetTarget();
    const CMesh* barrel = BarrelMesh();
    if (world == nullptr || target == nullptr || barrel == nullptr || m_NodeCount <= 0)
        return false;
    if (!(m_Parameters.costPerShot <= m_Amount))
        return false;
    // The next muzzle node after the last one used, round the barrel's nodes.
    const int32_t count = std::min(m_NodeCount, static_cast<int32_t>(barrel->m_Nodes.size()));
    // The search ends on the node used last, so a barrel with a single muzzle fires from it again.
    // With 4 nodes and m_MuzzleIndex 2 the order is 3, 0, 1, 2.
    int32_t muzzle = -1;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t index = (m_MuzzleIndex + i) % count;
        if (barrel->m_Nodes[static_cast<size_t>(index)].m_Type == MESH_NODE_ITEM_MUZZLE) {
            muzzle = index;
            break;
        }
    }
    if (muzzle < 0)
        return false;
    m_Amount -= m_Parameters.costPerShot;
    m_MuzzleIndex = muzzle;
    const COrientation frame =
        ToWorld(m_BarrelNode->GetWorldTransform(), barrel->m_Nodes[static_cast<size_t>(muzzle)].m_Transform);
    const TVector3& aim = target->m_State.m_Frame.m_Position;
    const float speed = m_Parameters.projectileSpeed;
    CGameObject* projectile = nullptr;
    if (m_TurretType == TURRET_TYPE_MORTAR) {
        auto* shell = new CMortarShell();
        // A shell that cannot be aimed has not been given to the world yet, so it is still owned
        // here and must be deleted.
        if (!shell->AimAt(frame, aim, target->m_State.m_Velocity, m_Id)) {
            delete shell;
            return false;
        }
        projectile = shell;
    } else if (m_TurretType == TURRET_TYPE_BULLETS) {
        TVector3 direction = target->m_Box.Center() - frame.m_Position;
        const float length = direction.Length();
        direction = length > 0.0f ? direction * (1.0f / length) : frame.m_XAxis;
        auto* bullet = new CBullet();
        bullet->Fire(frame.m_Position, direction * speed, 0);
        projectile = bullet;
    } else {
        auto* missile = new CMissile();
        missile->Launch(frame.m_Position, frame.m_XAxis * speed, m_Id, 0.0f, 0.0f, 0.0f, -1);
        projectile = missile;
    }
    world->AddObject(projectile, -1);
    ++m_ShotsFired;
    return true;
}

bool CTurret::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (info != nullptr && info->kind == COLLISION_INFO_CAPTURE) {
        auto* capture = static_cast<CDamageCollisionInfo*>(info);
        if (capture->teamId != 0) {
            if (IsDestroyed() && capture->teamId != GetOwnerTeamId()) {
                // The old team's list must be left before SetOwner, since both list methods find
                // the team through the present owner. Zeroing capture->teamId marks the capture as
                // used up, so a later look at the same info skips this branch. The target goes
                // because it was an enemy of the former owner.
                LeaveTeamResources();
                SetOwner(capture->teamId);
                JoinTeamResources();
                const CGameWorld* world = GetGameWorld();
                if (CSessionManager* session = world ? world->GetSessionManager() : nullptr)
                    if (auto found = session->m_RadarRecords.find(m_Id); found != session->m_RadarRecords.end())
                        found->second.teamId = GetOwnerTeamId();
                capture->teamId = 0;
                m_TargetId = -1;
            }
            // This also runs for a turret that still stands, and for a contact from the owner's
            // own team.
            m_Damage = 0.0f;
        }
    }
    return CStructureBody::HandleContact(info, contact);
}

TTurretState CTurret::GetState() const
{
    TTurretState s;
    s.ownerId = m_OwnerId;
    COrientation frame;
    if (m_MeshInstance != nullptr)
        frame = m_MeshInstance->GetWorldTransform();
    const TVector3* axes[3] = {&frame.m_XAxis, &frame.m_YAxis, &frame.m_ZAxis};
    for (int i = 0; i < 3; ++i)
        s.axes[3 * i] = axes[i]->x, s.axes[3 * i + 1] = axes[i]->y, s.axes[3 * i + 2] = axes[i]->z;
    s.position[0] = frame.m_Position.x, s.position[1] = frame.m_Position.y, s.position[2] = frame.m_Position.z;
    s.targetId = m_TargetId;
    s.turretType = m_TurretType;
    s.damage = m_Damage;
    return s;
}

bool CTurret::ApplyState(const TTurretState& s)
{
    // Frame, owner and type are used only while there is no mesh; later states change just the
    // target and the damage.
    if (!IsInitialised()) {
        COrientation frame;
        frame.m_XAxis = TVector3(s.axes[0], s.axes[1], s.axes[2]);
        frame.m_YAxis = TVector3(s.axes[3], s.axes[4], s.axes[5]);
        frame.m_ZAxis = TVector3(s.axes[6], s.axes[7], s.axes[8]);
        frame.m_Position = TVector3(s.position[0], s.position[1], s.position[2]);
        if (!Init(frame, s.ownerId, s.turretType))
            return false;
    }
    // A target this world does not hold is none; damage is held to the turret's range.
    const CGameWorld* world = GetGameWorld();
    m_TargetId = world && s.targetId != -1 && world->FindObject(s.targetId) ? s.targetId : -1;
    // The old condition is noted before the damage is written, so OnDestroyed runs on the change
    // alone and not again for each state that repeats it.
    const bool wasDestroyed = IsDestroyed();
    m_Damage = std::clamp(s.damage, 0.0f, m_MaxDamage);
    if (!wasDestroyed && IsDestroyed())
        OnDestroyed();
    return true;
}

bool CTurret::HandleMessage(int32_t, TMessageHeader* message)
{
    if (!message || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    TTurretState s;
    // The size is tested first, so a message shorter than a turret state is refused before its
    // payload is read.
    if (message->size < static_cast<int32_t>(TURRET_STATE_SIZE) ||
        !ReadCombatPayload(message, static_cast<uint32_t>(message->size), s) || s.objectType != STATE_OBJECT_TURRET)
        return false;
    return ApplyState(s);
}

TMessageHeader* CTurret::GetStateMessage(bool)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TTurretState s = GetState();
    s.stamp = world->m_WorldStamp;
    return BuildCombatMessage(*world, m_Id, MSG_CREATE_QUIET, s);
}
