// The pickup item.
#include "objects/PickupItem.h"

#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "net/Team.h"
#include "objects/CombatMessages.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Inventory.h"
#include "objects/ItemType.h"
#include "physics/RigidBodyModel.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float PI_F = 3.14159265358979f;

bool IsClient() { return GetNetworkMode() == 4; }

// Null without a world, and for an id that is unknown, pending deletion or not a pickup. Group ids
// need this check because the destructor does not take them out of GroupList.
CPickupItem* LivePickup(int32_t id)
{
    CGameWorld* world = GetGameWorld();
    CGameObject* object = world ? world->FindObject(id) : nullptr;
    return object && !object->IsPendingDelete() ? dynamic_cast<CPickupItem*>(object) : nullptr;
}

// The mesh a resource id names: a plain mesh, or the mesh of a body model.
CMesh* MeshOfResource(int32_t id)
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    if (!library || id < 0)
        return nullptr;
    // The library hands out untyped pointers, so the type stored under the same id decides the
    // cast; other resource types give no mesh.
    void* object = library->Get(id);
    if (!object)
        return nullptr;
    switch (library->GetType(id)) {
    case RESOURCE_MESH: return static_cast<CMesh*>(object);
    case RESOURCE_RIGID_BODY: return static_cast<CRigidBodyModel*>(object)->m_Mesh.get();
    default: return nullptr;
    }
}

} // namespace

// One list shared by all pickups of the process. Ids are kept instead of pointers so that a
// deleted member can be noticed through LivePickup.
std::vector<int32_t>& CPickupItem::GroupList()
{
    static std::vector<int32_t> list;
    return list;
}

int32_t& CPickupItem::GroupActiveId()
{
    static int32_t id = -1;
    return id;
}

CPickupItem::CPickupItem()
{
    SetFlags(true, true, false, false, false, true, false);
    SetOwner(-1);
}

CPickupItem::~CPickupItem()
{
    // The radar record made in OnAdded points at this object's m_Frame.m_Position, so it must not
    // outlive the pickup.
    if (CGameWorld* world = GetGameWorld())
        if (CSessionManager* session = world->GetSessionManager())
            session->RemoveRadarRecord(m_Id);
}

// Resets the respawn settings too: mode -1 matches none of the mode constants. A caller that wants
// a mode, quantity fraction or respawn delay has to set them after this call, and the mode before
// OnAdded, which reads it.
void CPickupItem::Place(const COrientation& frame, int32_t itemType, int32_t quantity, bool active)
{
    Init(frame, TVector3(), 0.1f, nullptr, -1.0f, 0.0f);
    // Init was given no mesh, so the remembered one is dropped; otherwise SetItem would take the
    // same mesh for already shown and build no instance.
    m_DisplayMesh = nullptr;
    m_Mode = -1;
    m_QuantityFraction = -1.0f;
    m_RespawnDelay = -1.0f;
    // Must follow Init, whose radius of 0.1 is replaced here by the item type's pickup radius.
    SetItem(itemType, quantity);
    SetActive(active);
    if (IsInOctree())
        if (COctree* octree = GetWorldEnvironment())
            octree->UpdateObject(this);
}

void CPickupItem::SetItem(int32_t itemType, int32_t quantity)
{
    // Type and quantity are stored even when the type is not registered; only the look and the
    // radius then stay as they were.
    m_ItemType = itemType;
    m_Quantity = quantity;
    CItemType* type = GetItemType(itemType);
    if (!type)
        return;
    // The instance is rebuilt only for a different mesh. An item type whose mesh cannot be found
    // keeps showing the previous one.
    if (CMesh* mesh = MeshOfResource(type->m_PickupMesh); mesh && mesh != m_DisplayMesh) {
        delete m_MeshInstance;
        m_MeshInstance = new CMeshInstance();
        m_MeshInstance->Init(mesh);
        m_MeshInstance->SetLocalTransform(m_Frame, true);
        m_DisplayMesh = mesh;
    }
    SetRadius(type->m_PickupRadius, GetWorldEnvironment());
}

// Changes this machine's state only; callers that must tell the others follow it with Announce.
// m_Timer has two uses: it counts down during the fade-in, and up from zero while a taken pickup
// waits to respawn.
void CPickupItem::SetActive(bool on)
{
    if (on) {
        DebugPrintf("Powerup: Activating\n");
        SetCollisionFlags(true, false, false, false, false, false);
        SetQueryFlags(true, true, false, false, true);
        m_PickedUp = false;
        m_Timer = PICKUP_FADE_TIME;
        m_FadingIn = true;
    } else {
        DebugPrintf("Powerup: Deactivating\n");
        SetCollisionFlags(false, false, false, false, false, false);
        SetQueryFlags(false, true, false, false, true);
        m_PickedUp = true;
        m_Timer = 0.0f;
        m_FadingIn = false;
    }
}

void CPickupItem::ChooseItem()
{
    const int32_t count = GetItemTypeCount();
    if (count <= 0)
        return;
    int32_t index = m_FixedItemType;
    if (m_Mode == PICKUP_MODE_RANDOM) {
        index = GameRand() % count;
        // One second draw makes a repeat of the last item rarer without ruling it out; with a
        // single registered type the repeat is certain.
        if (index == m_ItemType)
            index = GameRand() % count;
    }
    CItemType* type = GetItemType(index);
    if (!type)
        return;
    const float range = static_cast<float>(type->m_PickupMaximum - type->m_PickupMinimum);
    // The fraction picks a point between the type's limits and is rounded towards zero: limits 10
    // and 15 with a fraction of 0.5 give 12.5, so 12.
    const int32_t quantity = static_cast<int32_t>(std::trunc(type->m_PickupMinimum + range * m_QuantityFraction));
    SetItem(index, quantity);
}

void CPickupItem::Announce(uint8_t type)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    TMessageHeader* message = nullptr;
    // A return carries item and quantity because ChooseItem may have changed them since the pickup
    // was last seen; the other notices need only their type.
    if (type == PICKUP_MSG_BACK)
        message = BuildCombatMessage(*world, m_Id, PICKUP_MSG_BACK, TPickupBack{m_ItemType, m_Quantity});
    else
        message = BuildEmptyMessage(*world, m_Id, type);
    world->SendMessage(0, message, true, true);
}

bool CPickupItem::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    // On a client the collector gets no items here: the pickup stays until the PICKUP_MSG_TAKEN
    // message arrives.
    if (!info || info->kind != COLLISION_INFO_PICKUP_COLLECTOR || IsClient())
        return CSphereCollisionObject::HandleContact(info, contact);
    // A pickup that is out of the world takes nothing, whatever still reaches it.
    if (m_PickedUp)
        return false;
    DebugPrintf("Powerup: Handling Pickup Effect\n");
    CInventory* collector = static_cast<CDamageCollisionInfo*>(info)->collector;
    CGameObject* owner = collector ? collector->m_Owner : nullptr;
    CTeam* team = owner ? owner->GetOwnerTeam() : nullptr;
    // Owners without a team, or on team index 0, cannot collect.
    if (!team || team->m_TeamIndex == 0)
        return false;
    // An inventory that refuses the item leaves the pickup active for the next one.
    if (!collector->Add(m_ItemType, m_Quantity))
        return true;
    DebugPrintf("Powerup: Adding Item to Inventory\n");
    // Marks the pickup as taken at once, so a further contact ends at the m_PickedUp test above
    // and cannot collect it twice.
    SetActive(false);
    Announce(PICKUP_MSG_TAKEN);
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world ? world->GetSessionManager() : nullptr;
    if (CItemType* type = GetItemType(m_ItemType); type && session) {
        std::string text;
        type->Describe(m_Quantity, text);
        session->SendText(owner->GetOwnerPlayerId(), 0, text.c_str());
    }
    if (m_Mode == PICKUP_MODE_GROUP) {
        std::vector<int32_t>& group = GroupList();
        // Draws members until a live one other than the active one turns up. With ids 5, 8 and 9,
        // 5 active and 8 deleted, drawing 8 erases it, drawing 5 draws again and drawing 9
        // activates 9. Erasing dead ids lets the loop end when a single id is left.
        while (group.size() > 1) {
            const size_t pick = static_cast<size_t>(GameRand()) % group.size();
            const int32_t id = group[pick];
            CPickupItem* next = LivePickup(id);
            if (!next) {
                group.erase(group.begin() + static_cast<std::ptrdiff_t>(pick));
                continue;
            }
            if (id == GroupActiveId())
                continue;
            GroupActiveId() = id;
            next->SetActive(true);
            next->Announce(PICKUP_MSG_BACK);
            break;
        }
    }
    return true;
}

void CPickupItem::Update(float dt)
{
    if (m_PickedUp) {
        if (m_Mode == PICKUP_MODE_REMOVED_WHEN_TAKEN) {
            // Clients wait for PICKUP_MSG_BACK instead of timing the respawn themselves, and group
            // members return through the handover in HandleContact.
            MarkDeleted();
        } else if (!IsClient() && m_Mode != PICKUP_MODE_GROUP) {
            m_Timer += dt;
            if (m_Timer > m_RespawnDelay) {
                // The item is chosen before activation, and the announcement comes last so that it
                // carries the new type and quantity.
                ChooseItem();
                SetActive(true);
                Announce(PICKUP_MSG_BACK);
            }
        }
    }
    if (m_FadingIn) {
        m_Timer -= dt;
        // The timer runs from 2 to 0, so alpha goes from 0 through 0.5 at one second to 1. The
        // factor 0.5 is the inverse of PICKUP_FADE_TIME and has to change with it.
        if (m_MeshInstance)
            m_MeshInstance->SetAlpha(std::clamp(1.0f - m_Timer * 0.5f, 0.0f, 1.0f), true);
        if (m_Timer <= 0.0f) {
            m_Timer = 0.0f;
            m_FadingIn = false;
        }
    }
    if (!m_PickedUp) {
        // Half a turn per second.
        m_Frame.RotateAboutZ(dt * PI_F);
        if (m_MeshInstance)
            m_MeshInstance->SetLocalTransform(m_Frame, true);
    }
}

void CPickupItem::OnAdded(bool)
{
    if (m_Radius > 0.0f && !IsInOctree())
        if (COctree* octree = GetWorldEnvironment(); octree && octree->HasRoot())
            octree->InsertObject(this);
    CGameWorld* world = GetGameWorld();
    // The record keeps a pointer to the position, so the radar follows the pickup without further
    // calls.
    if (CSessionManager* session = world ? world->GetSessionManager() : nullptr)
        session->AddRadarRecord(m_Id,
                                TRadarRecord{0, &m_Frame.m_Position, nullptr, PICKUP_RADAR_KIND, RADAR_MODE_ALWAYS});
    if (m_Mode == PICKUP_MODE_GROUP) {
        std::vector<int32_t>& group = GroupList();
        // Ids must stay unique: a list holding nothing but copies of the active id would keep the
        // handover loop running for ever.
        if (std::find(group.begin(), group.end(), m_Id) == group.end())
            group.push_back(m_Id);
        // The first live member added becomes the one that is out. Later members are not hidden
        // here, so they need to be placed inactive.
        if (!LivePickup(GroupActiveId())) {
            GroupActiveId() = m_Id;
            SetActive(true);
        }
    }
}

bool CPickupItem::ApplyState(const TPickupState& state)
{
    // A peer may only name a registered item type and a count an inventory can take.
    if (!GetItemType(state.itemType) || state.quantity < 0)
        return false;
    for (float p : state.position)
        if (!(std::fabs(p) <= PICKUP_MAX_COORDINATE))
            return false;
    COrientation frame;
    frame.m_XAxis = TVector3(state.axes[0], state.axes[1], state.axes[2]);
    frame.m_YAxis = TVector3(state.axes[3], state.axes[4], state.axes[5]);
    frame.m_ZAxis = TVector3(state.axes[6], state.axes[7], state.axes[8]);
    frame.m_Position = TVector3(state.position[0], state.position[1], state.position[2]);
    Place(frame, state.itemType, state.quantity, state.active != 0);
    return true;
}

bool CPickupItem::HandleMessage(int32_t, TMessageHeader* message)
{
    if (!message || message->size < 9)
        return false;
    const auto size = static_cast<uint32_t>(message->size);
    switch (message->type) {
    case MSG_CREATE_ANNOUNCE:
    case MSG_CREATE_QUIET: {
        TPickupState state;
        return size >= PICKUP_STATE_SIZE && ReadCombatPayload(message, size, state) && ApplyState(state);
    }
    case PICKUP_MSG_TAKEN: SetActive(false); return true;
    case PICKUP_MSG_BACK: {
        TPickupBack back;
        // The same limits as in ApplyState, checked before anything is changed, so a refused
        // message leaves the pickup as it was.
        if (size < PICKUP_BACK_SIZE || !ReadCombatPayload(message, size, back) || !GetItemType(back.itemType) ||
            back.quantity < 0)
            return false;
        SetItem(back.itemType, back.quantity);
        SetActive(true);
        return true;
    }
    default: return false;
    }
}

TMessageHeader* CPickupItem::GetStateMessage(bool)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    TPickupState state;
    state.stamp = world->m_WorldStamp;
    const TVector3* axes[3] = {&m_Frame.m_XAxis, &m_Frame.m_YAxis, &m_Frame.m_ZAxis};
    for (int i = 0; i < 3; ++i) {
        state.axes[i * 3] = axes[i]->x, state.axes[i * 3 + 1] = axes[i]->y, state.axes[i * 3 + 2] = axes[i]->z;
    }
    state.position[0] = m_Frame.m_Position.x, state.position[1] = m_Frame.m_Position.y;
    state.position[2] = m_Frame.m_Position.z;
    state.itemType = m_ItemType;
    state.quantity = m_Quantity;
    state.active = m_PickedUp ? 0 : 1;
    // Sent as a creation message, so the receiver runs it through ApplyState and Place. Mode and
    // respawn delay are not filled in; respawning is decided on the machine that is not a client.
    return BuildCombatMessage(*world, m_Id, MSG_CREATE_QUIET, state);
}
