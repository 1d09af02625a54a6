/*
 * Keeps a fire attached to another object's mesh and ends it when that mesh is gone or the fire
 * has burnt out. Ignite, called directly or by HandleMessage, stores the centre in the mesh's own
 * space; each Update looks the target up again, ages the flame points, moves the centre with the
 * mesh and tries one new point while burn time is left. The points live in mesh space too, so
 * flames ride along with a moving target. The heat info reads m_WorldCentre by pointer, so Update
 * needs only to write that member.
 */
#include "objects/Fire.h"

#include "core/DebugPrintf.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/EffectMath.h"
#include "objects/EffectMessages.h"
#include "scene/ContactEffects.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

#include <algorithm>
#include <cmath>

namespace {

// Gives the point a + (b - a) * u + (c - a) * v of a face, which lies inside it while u and v are
// not negative and sum to at most 1. A face or vertex index out of range returns false and leaves
// out untouched.
bool TrianglePoint(const CMesh& mesh, int32_t triangle, float u, float v, TVector3& out)
{
    if (triangle < 0 || size_t(triangle) >= mesh.m_Faces.size())
        return false;
    const TMeshTriangle& face = mesh.m_Faces[size_t(triangle)];
    for (uint16_t index : face.v)
        if (index >= mesh.m_VertexCount)
            return false;
    const TVector3* p = mesh.GetPositions();
    const TVector3& a = p[face.v[0]];
    out = a + (p[face.v[1]] - a) * u + (p[face.v[2]] - a) * v;
    return true;
}

} // namespace

CFire::CFire()
{
    m_HeatInfo.kind = COLLISION_INFO_AREA_HEAT;
    m_HeatInfo.owner = this;
    // The pointer is set once here and stays good because m_WorldCentre is a member.
    m_HeatInfo.centre = &m_WorldCentre;
    // Without a world or library the frame sequence keeps its defaults, -1 and 0 frames.
    if (const CGameWorld* world = GetGameWorld())
        if (CResourceLibrary* library = world->GetResourceLibrary()) {
            m_FireFramesId = library->Find("data/textures/fire*.tga");
            m_FireFrameCount = m_FireFramesId >= 0 ? library->GetFrameCount(m_FireFramesId) : 0;
        }
    SetQueryFlags(true, false, false, false, false);
    SetFlags(true, true, false, false, false, true, false);
}

void CFire::Ignite(int32_t targetId, const TVector3& centre, float heat, float radius, float burnTime, float falloff,
                   float lightIntensity, int32_t ownerId)
{
    m_TargetId = targetId;
    m_WorldCentre = centre;
    // The world point stands in when the target has no mesh; the next Update removes such a fire
    // anyway unless a mesh has appeared by then.
    m_LocalCentre = centre;
    if (CMeshInstance* mesh = GetTargetMesh())
        m_LocalCentre = mesh->GetWorldTransform().WorldToLocal(centre);
    m_HeatInfo.amount = heat;
    m_HeatInfo.radius = radius;
    m_HeatInfo.falloff = falloff;
    m_SecondaryInfos.clear();
    m_SecondaryInfos.push_back(&m_HeatInfo);
    m_BurnTimeLeft = burnTime;
    m_LightIntensity = lightIntensity;
    COrientation frame;
    frame.m_Position = centre;
    Init(frame, TVector3(), radius, nullptr, -1.0f, 0.0f);
    SetOwner(ownerId);
}

// Looks the target up by id on each call, so no pointer to an object that may have been removed is
// kept. The target must be a collision object, not be pending deletion, and have an instance with
// a mesh.
CMeshInstance* CFire::GetTargetMesh() const
{
    const CGameWorld* world = GetGameWorld();
    if (world == nullptr || m_TargetId == -1)
        return nullptr;
    auto* target = dynamic_cast<CCollisionObject*>(world->FindObject(m_TargetId));
    if (target == nullptr || dynamic_cast<CGameObject*>(target)->IsPendingDelete())
        return nullptr;
    return target->m_MeshInstance != nullptr && target->m_MeshInstance->m_Mesh != nullptr ? target->m_MeshInstance
                                                                                          : nullptr;
}

void CFire::Update(float dt)
{
    CMeshInstance* mesh = GetTargetMesh();
    // A lost target ends the fire at once, without waiting for the flame points to die.
    if (mesh == nullptr) {
        m_FlamePoints.clear();
        MarkDeleted();
        return;
    }
    m_BurnTimeLeft -= dt;
    UpdateFlamePoints(dt, mesh);
    // The local centre is fixed at ignition; carrying it through the mesh's present transform
    // makes the heat follow the target.
    m_WorldCentre = mesh->GetWorldTransform().LocalToWorld(m_LocalCentre);
    COrientation frame;
    frame.m_Position = m_WorldCentre;
    SetFrame(frame);
    if (m_BurnTimeLeft > 0.0f) {
        TrySpawnFlamePoint(mesh);
        MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
    } else if (!m_FlamePoints.empty()) {
        MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
    } else {
        MarkDeleted();
    }
}

bool CFire::TrySpawnFlamePoint(CMeshInstance* mesh)
{
    // The chance counts per update, not per second, and grows with the radius squared: from a
    // radius of about 4.9 it passes 1 and each update makes a try.
    if (!(EffectUniform() < GetSpawnProbability()) || mesh == nullptr || mesh->m_Mesh == nullptr ||
        m_FlamePoints.size() >= MAX_FLAME_POINTS)
        return false;
    const CMesh& m = *mesh->m_Mesh;
    // Takes the smaller of the stated count and the list's real length, so the index chosen below
    // exists in the list.
    const uint32_t faces = std::min<uint32_t>(m.m_FaceCount, uint32_t(m.m_Faces.size()));
    if (faces == 0)
        return false;
    // The clamp covers a random value of exactly 1: with 10 faces it would give index 10, one past
    // the last. Faces are equally likely whatever their area, so finely divided parts of a mesh
    // get more flames.
    const int32_t triangle = std::min<int32_t>(int32_t(EffectUniform() * float(faces)), int32_t(faces) - 1);
    float u = EffectUniform(), v = EffectUniform();
    // Folds the outer half of the parallelogram back into the triangle, keeping the spread even: u
    // 0.8 and v 0.7 become 0.2 and 0.3.
    if (u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    TVector3 point;
    if (!TrianglePoint(m, triangle, u, v, point))
        return false;
    // Both points are in mesh space, so the target's position and turn do not matter to the
    // distance.
    const float d = EffectDistance(point, m_LocalCentre);
    if (d > m_Radius)
        return false;
    // D runs from 0 at the centre to 1 at the edge, shifted at random by up to m_Jitter. With the
    // defaults, D = 0.5 gives a start scale of 1.4 and a life of 1.2 seconds.
    const float D = std::clamp(d / m_Radius + m_Jitter * (1.0f - 2.0f * EffectUniform()), 0.0f, 1.0f);
    TFlamePoint flame;
    flame.m_Instance = mesh;
    flame.m_Triangle = triangle;
    flame.m_U = u;
    flame.m_V = v;
    flame.m_StartScale = m_CentreStartScale + D * (m_EdgeStartScale - m_CentreStartScale);
    flame.m_LifeLeft = m_CentreLife + D * (m_EdgeLife - m_CentreLife);
    // Needs a life above zero, which holds while both m_CentreLife and m_EdgeLife are positive,
    // since D is held between 0 and 1.
    flame.m_InverseLife = 1.0f / flame.m_LifeLeft;
    m_FlamePoints.push_back(flame);
    return true;
}

// A missing mesh or a bad triangle yields the world origin rather than an error, so callers should
// check the instance first.
TVector3 CFire::FlamePointPosition(const TFlamePoint& point)
{
    TVector3 local;
    if (point.m_Instance == nullptr || point.m_Instance->m_Mesh == nullptr ||
        !TrianglePoint(*point.m_Instance->m_Mesh, point.m_Triangle, point.m_U, point.m_V, local))
        return TVector3();
    return point.m_Instance->GetWorldTransform().LocalToWorld(local);
}

void CFire::UpdateFlamePoints(float dt, CMeshInstance* mesh)
{
    const CGameWorld* world = GetGameWorld();
    CContactEffects* effects = world ? world->GetContactEffects() : nullptr;
    // Live points are moved down over dead ones in a single pass, which keeps their order and
    // needs no erase inside the loop.
    size_t kept = 0;
    for (size_t i = 0; i < m_FlamePoints.size(); ++i) {
        TFlamePoint& flame = m_FlamePoints[i];
        flame.m_LifeLeft -= dt;
        // A point of another mesh belongs to a look the target no longer has.
        if (flame.m_LifeLeft <= 0.0f || flame.m_Instance != mesh)
            continue;
        // About m_EmissionRate emissions a second for each point: 30 * dt is a chance of one half
        // at 60 updates a second. The instance was compared with the live mesh before this, so it
        // may be followed here.
        if (effects != nullptr && EffectUniform() < m_EmissionRate * dt) {
            const TVector3 at = FlamePointPosition(flame);
            // The scale slides from m_StartScale to m_EndScale as life runs out: from 2.0 to 0.8,
            // it is 1.4 at half life. It sets both the life and the size of the puffs.
            const float s = m_EndScale + (flame.m_StartScale - m_EndScale) * flame.m_LifeLeft * flame.m_InverseLife;
            CPuffSystem& puffs = effects->GetPuffSystem();
            puffs.AddEmitter(PUFF_FIREBALL, at, TVector3(0, 0, m_RiseSpeed), m_PuffsPerFireball, s * m_LifeFactor,
                             s * m_SizeFactor, 0.95f, this);
            puffs.AddEmitter(PUFF_SMOKE, at + TVector3(0, 0, 0.2f), TVector3(0, 0, m_RiseSpeed), 1, s * m_LifeFactor,
                             s * 0.2f, 0.95f, nullptr);
        }
        m_FlamePoints[kept++] = flame;
    }
    m_FlamePoints.resize(kept);
}

void CFire::Render(CMeshRenderer* /*context*/)
{
    // The flames are puffs; a fire whose target is gone goes too.
    if (GetTargetMesh() == nullptr)
        MarkDeleted();
}

bool CFire::HandleMessage(int32_t /*sender*/, TMessageHeader* message)
{
    if (message == nullptr || (message->type != MSG_CREATE_ANNOUNCE && message->type != MSG_CREATE_QUIET))
        return false;
    TFireMessage m;
    if (!ReadEffectMessage(message, static_cast<uint32_t>(message->size), m))
        return false;
    const CGameWorld* world = GetGameWorld();
    // The target has to exist here already; otherwise the message is refused before any member
    // changes.
    if (world == nullptr || dynamic_cast<CCollisionObject*>(world->FindObject(m.targetId)) == nullptr) {
        DebugPrintf("CFire: target %d does not exist\n", m.targetId);
        return false;
    }
    Ignite(m.targetId, m.centre, m.heat, m.radius, m.burnTime, m.falloff, m.lightIntensity, m.header.ownerId);
    return true;
}

TMessageHeader* CFire::GetStateMessage(bool /*full*/)
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr)
        return nullptr;
    TFireMessage m;
    m.header.stamp = world->m_WorldStamp;
    m.header.ownerId = m_OwnerId;
    // Flame points are not sent: the receiver scatters its own. It gets the current world centre
    // and the remaining burn time, and Ignite works out the local centre from its own copy of the
    // target.
    m.targetId = m_TargetId;
    m.centre = m_WorldCentre;
    m.heat = m_HeatInfo.amount;
    m.radius = m_Radius;
    m.burnTime = m_BurnTimeLeft;
    m.falloff = m_HeatInfo.falloff;
    m.lightIntensity = m_LightIntensity;
    return BuildEffectMessage(*world, m_Id, MSG_CREATE_QUIET, m);
}
