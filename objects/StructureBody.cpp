/*
 * Turns a mesh into a damageable structure standing in the world. Initialisation creates the mesh
 * instance and builds its collision pieces, either one sphere-tree obstacle or a set of polygon
 * surfaces; they enter the octree when the object is added and leave it on destruction. Contacts
 * arrive in HandleContact, which sorts them by kind into impact, heat, force and damage, and the
 * first two turn their excess over a threshold into AddDamage. The times and strength recorded on
 * the way feed GetTriggerValue, which answers event codes from the damage state or the mesh
 * animation.
 */
#include "objects/StructureBody.h"

#include "core/DebugPrintf.h"
#include "core/ResourceLibrary.h"
#include "core/SphereTreeNode.h"
#include "hub/GameWorld.h"
#include "objects/Fire.h"
#include "physics/RigidBodyNodes.h"
#include "physics/StaticObstacle.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygons.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"

#include <cmath>
#include <vector>

namespace {

constexpr int OCTREE_DEPTH = 7;
constexpr float SPHERE_TREE_TOLERANCE = 0.01f;

float WorldTickLength()
{
    const CGameWorld* world = GetGameWorld();
    return world ? world->m_Dt : 0.0f;
}

float WorldTime()
{
    const CGameWorld* world = GetGameWorld();
    return world ? static_cast<float>(world->m_WorldClock) : 0.0f;
}

bool IsClient() { return GetNetworkMode() == 4; }

} // namespace

CStructureBody::CStructureBody() : CDamageInfo(100.0f, 256.0f, 300.0f, 4.0f, 0.2f, 30000.0f, 0.0001f, 0.01f) {}

// The order matters: pieces leave the octree before they are freed, so it keeps no dangling
// pointers, and the obstacle goes before the sphere tree and mesh instance it was initialised
// from.
CStructureBody::~CStructureBody()
{
    RemoveCollisionPieces();
    delete m_Obstacle;
    m_Obstacle = nullptr;
    delete m_SphereTree;
    m_SphereTree = nullptr;
    // The fire goes with what it burns on.
    if (CFire* fire = GetFire())
        fire->MarkDeleted();
    // The polygon pieces were built with this structure as their owner and are stored in the LOD,
    // so they are emptied here while the mesh instance that supplied it still exists.
    if (m_PolygonSource != nullptr) {
        m_PolygonSource->m_CollisionSurfaces.clear();
        m_PolygonSource->m_Colliders.clear();
    }
    m_PolygonSource = nullptr;
    delete m_MeshInstance;
    m_MeshInstance = nullptr;
}

// A missing or wrong resource still goes through InitFromMesh with a null mesh: the flags are set
// and the box stays at its default, while the false result tells the caller.
bool CStructureBody::Init(const COrientation& frame, int32_t meshResourceId, bool /*unused*/, bool buildCollision,
                          bool queryA, bool queryB, bool finestLod)
{
    m_MeshResourceId = meshResourceId;
    CMesh* mesh = nullptr;
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    if (library != nullptr && library->GetType(meshResourceId) == RESOURCE_MESH)
        mesh = static_cast<CMesh*>(GetResourceObject(meshResourceId));
    if (mesh == nullptr)
        DebugPrintf("CStructureBody: resource %d is not a mesh\n", meshResourceId);
    InitFromMesh(frame, mesh, buildCollision, queryA, queryB, finestLod);
    m_MeshResourceId = meshResourceId;
    return mesh != nullptr;
}

// Flags come first because SetMesh and BuildCollision read the query bits. The reference LOD is
// chosen before BuildCollision, which takes its polygons from it, and the bounds are refreshed
// afterwards to take in a new obstacle.
void CStructureBody::InitFromMesh(const COrientation& frame, CMesh* mesh, bool buildCollision, bool queryA, bool queryB,
                                  bool finestLod)
{
    SetCollisionFlags(true, false, false, false, false, false);
    SetQueryFlags(true, true, false, queryB, queryA);
    SetFlags(true, true, true, false, false, true, false);
    CBoundedObject::m_Flags |= COLLIDE_TARGETABLE;
    SetMesh(mesh, frame);
    if (m_MeshInstance == nullptr) {
        UpdateBounds();
        return;
    }
    if (finestLod)
        m_MeshInstance->SetReferenceLodToFinest();
    else
        m_MeshInstance->SetReferenceLodToSelf();
    if (buildCollision)
        BuildCollision();
    UpdateBounds();
    AttachMeshObjects(this, m_MeshInstance);
    // Nothing about a plain still structure changes: it is neither replicated nor updated.
    if (m_AttachObjects.empty() && !m_MeshInstance->IsAnimated() && m_MeshInstance->m_SkeletonNodes.empty())
        CGameObject::m_Flags &= ~(OBJECT_REPLICATED | OBJECT_SECOND_LIST);
}

void CStructureBody::SetMesh(CMesh* mesh, const COrientation& frame)
{
    delete m_MeshInstance;
    m_MeshInstance = nullptr;
    if (mesh == nullptr)
        return;
    m_MeshInstance = new CMeshInstance();
    m_MeshInstance->Init(mesh);
    m_MeshInstance->SetLocalTransform(frame, true);
    m_MeshInstance->UpdateWorldTransform();
    UpdateBounds();
    if (m_MeshInstance->GetLodCount() > 1 && (CBoundedObject::m_Flags & BOUNDED_QUERY_E_TRUE) == 0)
        CBoundedObject::m_Flags |= 0x10000400u;
}

void CStructureBody::UpdateBounds()
{
    // Starts from a fresh box so that repeated calls don't accumulate old extents.
    m_Box = TBox();
    if (m_MeshInstance != nullptr)
        m_Box = m_MeshInstance->GetWorldBounds();
    if (m_Obstacle != nullptr)
        m_Box.Merge(m_Obstacle->m_Box);
}

COrientation CStructureBody::GetFrame()
{
    if (m_MeshInstance == nullptr)
        return COrientation();
    return m_MeshInstance->GetWorldTransform();
}

// Bounding-sphere nodes in the mesh take precedence: if at least one can be read, the structure
// collides as a sphere tree and its polygons are ignored. Otherwise polygon surfaces are built
// from the reference LOD. Needs m_MeshInstance to be set.
void CStructureBody::BuildCollision()
{
    const CMesh* mesh = m_MeshInstance->m_Mesh;
    std::vector<std::pair<TVector3, float>> spheres;
    for (size_t i = 0; i < mesh->m_Nodes.size(); ++i) {
        const CMeshNode& node = mesh->m_Nodes[i];
        TSphereNode record;
        if (node.m_Type == MESH_NODE_BOUNDING_SPHERES && ReadSphereNode(node, int32_t(i), record))
            spheres.emplace_back(node.m_Transform.m_Position, record.radius);
    }
    if (!spheres.empty()) {
        m_SphereTree = new CSphereTreeNode();
        // A lone sphere becomes the root itself. With two or more, each becomes a child and the
        // root is then fitted around them, so the children must be filled in before FitToChildren.
        if (spheres.size() == 1) {
            m_SphereTree->m_Centre = spheres[0].first;
            m_SphereTree->m_Radius = spheres[0].second;
        } else {
            m_SphereTree->SetChildCount(int(spheres.size()));
            for (size_t i = 0; i < spheres.size(); ++i) {
                m_SphereTree->m_Children[i].m_Centre = spheres[i].first;
                m_SphereTree->m_Children[i].m_Radius = spheres[i].second;
            }
            m_SphereTree->FitToChildren(SPHERE_TREE_TOLERANCE);
        }
        m_Obstacle = new CStaticObstacle();
        m_Obstacle->Init(*m_SphereTree, m_MeshInstance->GetWorldTransform(), m_MeshInstance, this);
        m_Obstacle->SetQueryFlags(false, true, true, (CBoundedObject::m_Flags & BOUNDED_QUERY_D) != 0, false);
        // This direct edit has to follow SetQueryFlags, which would otherwise overwrite it, and
        // PublishFlags comes last, once the bits are final.
        if ((CBoundedObject::m_Flags & BOUNDED_QUERY_E_TRUE) != 0)
            m_Obstacle->m_Flags &= ~BOUNDED_QUERY_E_FALSE;
        m_Obstacle->PublishFlags();
        return;
    }
    m_PolygonSource = m_MeshInstance->GetReferenceLod();
    if (m_PolygonSource != nullptr)
        BuildTerrainPolygons(nullptr, m_PolygonSource, nullptr, OCTREE_DEPTH, this, false, true);
}

// The m_PiecesInOctree guard makes a second call harmless. Without a world the flag stays false,
// so a later call can still insert.
void CStructureBody::InsertCollisionPieces()
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr || m_PiecesInOctree)
        return;
    COctree& octree = world->GetOctree();
    if (m_Obstacle != nullptr) {
        octree.InsertObject(m_Obstacle, OCTREE_DEPTH, 3);
    } else if (m_PolygonSource != nullptr) {
        for (const auto& surface : m_PolygonSource->m_CollisionSurfaces) {
            auto* bounded = dynamic_cast<CBoundedObject*>(surface.get());
            if (bounded == nullptr)
                continue;
            // Terrain patches go in by the same call as the obstacle, other surfaces by
            // InsertObjectToDepth. Surfaces that are not bounded objects are skipped, as the
            // octree can't hold them.
            if (dynamic_cast<CTerrainPatch*>(bounded) != nullptr)
                octree.InsertObject(bounded, OCTREE_DEPTH, 3);
            else
                octree.InsertObjectToDepth(bounded, OCTREE_DEPTH);
        }
    }
    m_PiecesInOctree = true;
}

// Checks each piece with IsInOctree before removing it, so one that is not there is passed over.
// Clearing the flag allows InsertCollisionPieces to run again.
void CStructureBody::RemoveCollisionPieces()
{
    CGameWorld* world = GetGameWorld();
    if (!m_PiecesInOctree || world == nullptr)
        return;
    COctree& octree = world->GetOctree();
    if (m_Obstacle != nullptr && m_Obstacle->IsInOctree())
        octree.RemoveObject(m_Obstacle);
    if (m_PolygonSource != nullptr)
        for (const auto& surface : m_PolygonSource->m_CollisionSurfaces)
            if (auto* bounded = dynamic_cast<CBoundedObject*>(surface.get()); bounded && bounded->IsInOctree())
                octree.RemoveObject(bounded);
    m_PiecesInOctree = false;
}

void CStructureBody::OnAdded(bool /*announce*/) { InsertCollisionPieces(); }

void CStructureBody::Update(float dt)
{
    // Stamping the tick along with the clear keeps HandleContact from clearing again within this
    // tick. A structure that gets no updates relies on the stamp comparison there instead.
    m_HandledInfos.Clear();
    if (const CGameWorld* world = GetGameWorld())
        m_HandledTick = world->m_WorldStamp;
    UpdateAttachObjects(dt);
    if (m_MeshInstance != nullptr)
        m_MeshInstance->AdvanceTime(dt);
}

// Answers nothing but rays that ask for the exact mesh. The instance and face found are dropped;
// the caller gets just the yes or no.
bool CStructureBody::TestIntersection(GenericIntersection* query)
{
    if (query->m_Kind != INTERSECTION_KIND_RAY || (query->m_Flags & INTERSECT_EXACT_MESH) == 0 ||
        m_MeshInstance == nullptr)
        return false;
    CMeshInstance* hit = nullptr;
    int32_t face = -1;
    return m_MeshInstance->IntersectRay(*query, hit, face);
}

void CStructureBody::Render(CMeshRenderer* context)
{
    RenderAttachObjects(context);
    CCollisionObject::Render(context);
}

// Returns true when the kind is one the structure deals with, even if it has no effect. Impacts
// skip the once-per-tick filter, and their time is noted however weak they are.
bool CStructureBody::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (info == nullptr)
        return false;
    const int32_t kind = info->kind;
    if (kind == COLLISION_INFO_IMPACT) {
        m_LastImpactTime = WorldTime();
        TakeImpact(contact, info);
        return true;
    }
    // This range test relies on the damage kinds being consecutive in the enum, and it guards the
    // cast to CDamageCollisionInfo below.
    if (kind < COLLISION_INFO_DAMAGE || kind > COLLISION_INFO_AREA_FORCE)
        return false;
    // One explosion touching the structure through several contacts counts once per tick.
    if (const CGameWorld* world = GetGameWorld(); world && world->m_WorldStamp != m_HandledTick) {
        m_HandledInfos.Clear();
        m_HandledTick = world->m_WorldStamp;
    }
    if (!m_HandledInfos.TakeOnce(info))
        return true;
    const auto& damage = static_cast<const CDamageCollisionInfo&>(*info);
    switch (kind) {
    case COLLISION_INFO_DAMAGE: AddDamage(contact, damage.amount); break;
    case COLLISION_INFO_HEAT: TakeHeat(contact, damage.amount); break;
    case COLLISION_INFO_FORCE: ApplyForce(damage.force, damage.atContact && contact ? &contact->point : nullptr); break;
    default: {
        float scaled = 0.0f;
        if (contact == nullptr || !ScaleAreaValue(damage, contact->point, scaled))
            break;
        // Area damage is a rate: 50 at a tick of 0.02 costs 1 point. Area heat is passed on
        // unscaled because TakeHeat applies the tick length itself; scaling here too would count
        // it twice.
        if (kind == COLLISION_INFO_AREA_DAMAGE)
            AddDamage(contact, scaled * WorldTickLength());
        else if (kind == COLLISION_INFO_AREA_HEAT)
            TakeHeat(contact, scaled);
        else
            ApplyForce(contact->normal * scaled, &contact->point);
        break;
    }
    }
    return true;
}

void CStructureBody::TakeHeat(IntersectionHit* contact, float heat)
{
    // Written as a negation so that a NaN heat is rejected too. Heat 50 over the threshold, with a
    // factor of 0.1 and a tick of 0.02, costs 0.1 points.
    if (!(heat > m_HeatThreshold))
        return;
    AddDamage(contact, (heat - m_HeatThreshold) * WorldTickLength() * m_HeatDamageFactor);
    const TVector3 point = contact ? contact->point : GetFrame().m_Position;
    StartFire(point, STRUCTURE_FIRE_RADIUS, m_FireHeat, m_FireBurnTime);
}

// Clients drop damage here, as do destroyed structures, and non-finite or non-positive amounts
// never reach ApplyDamage. The hit is recorded first, so whatever ApplyDamage sets off already
// sees it. With m_InverseMaxDamage at 0.01, a hit of 20 records 0.2, enough for trigger 11 but not
// for 10.
void CStructureBody::AddDamage(IntersectionHit* /*contact*/, float amount)
{
    if (IsClient() || IsDestroyed() || !std::isfinite(amount) || amount <= 0.0f)
        return;
    m_LastHitTime = WorldTime();
    m_LastHitStrength = amount * m_InverseMaxDamage;
    ApplyDamage(amount);
}

// Just the excess counts: with a threshold of 30000 and a factor of 0.0001, an impulse of 50000
// costs 2 points.
void CStructureBody::TakeImpact(IntersectionHit* contact, const CCollisionInfo* info)
{
    if (info != nullptr && info->impulse > m_ImpactThreshold)
        AddDamage(contact, (info->impulse - m_ImpactThreshold) * m_ImpactDamageFactor);
}

void CStructureBody::OnDestroyed() { CDamageInfo::OnDestroyed(); }

// The fire is held by id and looked up on each call, since the world may have deleted it
// meanwhile. One pending deletion counts as gone, and the id is reset so that a new fire can
// start.
CFire* CStructureBody::GetFire()
{
    CGameWorld* world = GetGameWorld();
    auto* fire = world && m_FireId != -1 ? dynamic_cast<CFire*>(world->FindObject(m_FireId)) : nullptr;
    if (fire == nullptr || fire->IsPendingDelete()) {
        m_FireId = -1;
        return nullptr;
    }
    return fire;
}

// At most one fire burns per structure; further heat neither moves nor renews it while GetFire
// still finds it.
void CStructureBody::StartFire(const TVector3& point, float radius, float heat, float burnTime)
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr || IsClient() || GetFire() != nullptr)
        return;
    auto* fire = new CFire();
    fire->Ignite(m_Id, point, heat, radius, burnTime, 1.0f, 1.0f, -1);
    const int32_t id = world->AddObject(fire, -1);
    // An id of 0 is stored as -1, the value GetFire reads as no fire.
    m_FireId = id != 0 ? id : -1;
}

// The damage cases overlap: a fraction of 0.25 turns on 2, 3, 4 and 8 together. The hit cases look
// at the latest hit alone, so a weak hit straight after a strong one switches 10 off before its
// hold time is over.
float CStructureBody::GetTriggerValue(int32_t eventType)
{
    const float f = GetDamageFraction();
    const float t = WorldTime();
    auto on = [](bool b) { return b ? 1.0f : 0.0f; };
    switch (eventType) {
    case 0: return 1.0f;
    case 1: return on(f <= 0.0f);
    case 2: return on(f <= 0.25f);
    case 3: return on(f <= 0.5f);
    case 4: return on(f <= 0.75f);
    case 5: return on(f >= 1.0f);
    case 6: return on(f >= 0.75f);
    case 7: return on(f >= 0.5f);
    case 8: return on(f >= 0.25f);
    case 9: return on(t - m_LastHitTime <= STRUCTURE_HIT_HOLD && m_LastHitStrength > 0.0f);
    case 10: return on(t - m_LastHitTime <= STRUCTURE_HIT_HOLD && m_LastHitStrength > 0.8f);
    case 11: return on(t - m_LastHitTime <= STRUCTURE_HIT_HOLD && m_LastHitStrength > 0.16f);
    case 20: return on(t - m_LastImpactTime <= STRUCTURE_IMPACT_HOLD);
    case 21: return on(t - m_LastImpactTime > STRUCTURE_IMPACT_HOLD);
    default:
        // Codes 0 to 11 all have cases, so this test catches negative ones. 12 to 19 and those
        // from 22 up are answered by the mesh animation.
        if (eventType < 12 || m_MeshInstance == nullptr)
            return 0.0f;
        return static_cast<float>(IsAnimEventActive(m_MeshInstance->m_Anim, eventType));
    }
}
