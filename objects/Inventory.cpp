// Inventories: adding, selecting and using items, aiming, and the host's and clients' copies.
#include "objects/Inventory.h"

#include "core/BoundedObject.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/RayInfo.h"
#include "hub/GameObject.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/ItemType.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int32_t MAX_ENTRY_COUNT = 32767; // an entry's count is an int16 on the wire

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cheap length the target search compares alignments by: the largest component plus a quarter of the others.
float ApproximateLength(const TVector3& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    const float m = std::max({ax, ay, az});
    return m + 0.25f * (ax + ay + az - m);
}

// Clears a flag of an object for the length of a query and puts it back after.
class CFlagHold
{
public:
    // Only the mask bits that were set are saved, so the destructor does not add bits the object
    // lacked. Holds can be nested: an inner one finds the bits already clear and puts nothing
    // back. A null object makes the hold do nothing.
    CFlagHold(CBoundedObject* object, uint32_t mask) : m_Object(object), m_Saved(object ? object->m_Flags & mask : 0)
    {
        if (m_Object)
            m_Object->m_Flags &= ~mask;
    }
    ~CFlagHold()
    {
        if (m_Object)
            m_Object->m_Flags |= m_Saved;
    }
    // A copy would put the flags back a second time, perhaps while another hold still needs them
    // clear.
    CFlagHold(const CFlagHold&) = delete;
    CFlagHold& operator=(const CFlagHold&) = delete;

private:
    CBoundedObject* m_Object;
    uint32_t m_Saved;
};

// Returns -1 for null and for bounded objects that are not game objects, such as a hit that has no
// id to aim at.
int32_t GameObjectId(CBoundedObject* bounded)
{
    auto* object = dynamic_cast<CGameObject*>(bounded);
    return object ? object->m_Id : -1;
}

} // namespace

void CInventory::SetOwner(CGameObject* owner, CBoundedObject* collision, float capacity)
{
    m_Owner = owner;
    m_Collision = collision;
    m_Capacity = capacity;
}

// The frame is kept by pointer, so mount positions follow its later changes. Both mesh and frame
// must outlive their use here. A null frame makes mount transforms stay in the mesh's own space.
void CInventory::SetMounts(const CMesh* mesh, const COrientation* frame)
{
    m_MountMesh = mesh;
    m_MountFrame = frame;
}

// Network mode 4 is the client's. Without a world this is false, so items can then be added and
// used locally.
bool CInventory::IsClient() const
{
    CGameWorld* world = GetGameWorld();
    return world && world->GetNetworkMode() == 4;
}

bool CInventory::IsLocalAvatar() const { return m_Owner && m_Owner->IsLocalPlayerAvatar(); }

int32_t CInventory::FindEntry(int32_t itemType) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].itemType == itemType)
            return static_cast<int32_t>(i);
    return -1;
}

// Puts n items of a type into the inventory, or uses them on the spot if the type is instant.
// Clients are refused because their entries come from the host through HandleInventory. Returns
// true even when the count limit cuts off part of n.
bool CInventory::Add(int32_t itemType, int32_t n)
{
    CItemType* type = GetItemType(itemType);
    if (!type || n <= 0 || IsClient())
        return false;
    // Instant items take no entry and no capacity: each one is used at once, without a mount or an
    // aim.
    if (type->m_Instant) {
        for (int32_t i = 0; i < n; ++i)
            type->Use(m_Owner, m_Collision, nullptr, nullptr, 0);
        return true;
    }
    // The free capacity must exceed the cost, not just equal it: with 10 free and a cost of 2,
    // four items fit and five are refused.
    if (!(m_Capacity - m_UsedCapacity > type->m_Cost * static_cast<float>(n)))
        return false;
    // The limit is cut to what an int16 holds before the casts below, whatever the type's own
    // maximum is.
    const int32_t maximum = static_cast<int32_t>(std::min<uint32_t>(type->m_MaximumCount, MAX_ENTRY_COUNT));
    bool appended = false;
    const int32_t existing = FindEntry(itemType);
    if (existing >= 0) {
        TInventorySlot& entry = m_Entries[static_cast<size_t>(existing)];
        // The sum is made in 64 bits so that a huge n cannot overflow: 90 held plus 20 with a
        // maximum of 100 gives 100.
        entry.count = static_cast<int16_t>(std::min<int64_t>(int64_t(entry.count) + n, maximum));
    } else {
        // Looks for a mount before the entry exists. Finding none is no failure: the entry is
        // stored without one, and Use tries again for types that need it.
        const int32_t mount = FindFreeMount(itemType);
        TInventorySlot entry;
        entry.itemType = static_cast<uint8_t>(itemType);
        entry.count = static_cast<int16_t>(std::min(n, maximum));
        entry.mount = mount < 0 ? INVENTORY_NO_MOUNT : static_cast<uint16_t>(mount);
        m_Entries.push_back(entry);
        // The first item becomes the selected one, so a non-empty inventory does not start with an
        // invalid selection.
        if (m_Entries.size() == 1)
            m_Selected = 0;
        appended = true;
    }
    // More of the item already in hand starts its reload again. Adding to an item that is not
    // selected leaves the clocks alone.
    if (type->m_ReloadOnSelect && GetSelectedItemType() == type) {
        m_ReloadTimer = type->m_ReloadTime;
        m_SinceSelected = 0.0f;
    }
    // A new entry is sent to the other connected players at once; a changed count may wait for
    // their next sync.
    SendInventory(appended);
    return true;
}

// Works on the local copy first, so a client sees the change without waiting, then tells the host
// with action 1. An item not carried is ignored.
void CInventory::Select(int32_t itemType)
{
    const int32_t index = FindEntry(itemType);
    if (index < 0)
        return;
    m_Selected = static_cast<int16_t>(index);
    if (IsClient())
        SendUseRequest(itemType, 1);
}

void CInventory::RemoveEntry(size_t index)
{
    m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(index));
    // Wraps the selection into the shortened list: with the last of three entries selected and
    // removed, 2 % 2 selects index 0. An empty list gives -1, which also avoids a division by
    // zero.
    m_Selected = m_Entries.empty() ? int16_t(-1) : static_cast<int16_t>(m_Selected % int32_t(m_Entries.size()));
}

// Selects an item and tries to use it, returning an ITEM_ code that tells how far it got. The
// steps run in order: mount, aim, client or host, timers, the type's own check, the use itself and
// then the count. A client either asks the host to do it or, for m_ClientUse types, does it
// locally and reports it.
int32_t CInventory::Use(int32_t itemType)
{
    const bool localAvatar = IsLocalAvatar();
    const int32_t index = FindEntry(itemType);
    CItemType* type = GetItemType(itemType);
    if (index < 0 || !type)
        return ITEM_NONE;
    // The selection has to change before AimFromView, which takes its item type and mount from the
    // selected entry.
    m_Selected = static_cast<int16_t>(index);
    TInventorySlot* entry = &m_Entries[static_cast<size_t>(index)];

    if (type->m_NeedsMount && entry->mount == INVENTORY_NO_MOUNT) {
        // A free mount is preferred. Only when there is none is one taken from another entry, and
        // that entry must find a mount again at its next use if its type needs one.
        int32_t mount = FindFreeMount(itemType);
        if (mount < 0) {
            mount = FindAnyMount(itemType);
            if (mount < 0)
                return ITEM_NO_MOUNT;
            // The mount changes hands: its old entry is left without one.
            for (auto& other : m_Entries)
                if (other.mount == mount)
                    other.mount = INVENTORY_NO_MOUNT;
        }
        entry->mount = static_cast<uint16_t>(mount);
        // Mounting a timed item starts its reload, so this call only puts it in place; a later
        // call uses it once the reload has run down. With no reload time the use goes on at once.
        if (type->m_Timed) {
            m_ReloadTimer = type->m_ReloadTime;
            m_SinceSelected = 0.0f;
            if (type->m_ReloadTime > 0.0f)
                return ITEM_MOUNTED_RELOADING;
        }
    }

    // Aims before a request can be sent, so the host receives the aim point of this very use.
    if (localAvatar && type->m_AimFromView)
        AimFromView();

    const bool client = IsClient();
    if (client) {
        // A client may act only for its own avatar; other players' items are driven by their own
        // machines and the host.
        if (!localAvatar)
            return ITEM_NOT_OWN_AVATAR;
        // The host decides for such items. The request leaves before the timers are looked at, so
        // the host's own timers, not the client's copies, allow or refuse the use.
        if (!type->m_ClientUse) {
            SendUseRequest(itemType, 0);
            return ITEM_REQUEST_SENT;
        }
    }
    if (type->m_Timed) {
        if (m_UseTimer > 0.0f)
            return ITEM_USE_TIMER;
        if (m_ReloadTimer > 0.0f)
            return ITEM_RELOAD_TIMER;
    }

    if (entry->count > 0 || type->m_Unlimited) {
        COrientation mountFrame;
        // mountFrame holds a value only if the transform was found; otherwise the type gets a null
        // mount.
        const bool mounted = entry->mount != INVENTORY_NO_MOUNT && GetMountTransform(entry->mount, mountFrame);
        const COrientation* mountPtr = mounted ? &mountFrame : nullptr;
        // Checked before any clock or count changes, so a refused use costs nothing and can be
        // tried again at once.
        if (!type->CanUse(m_Owner, m_Collision, mountPtr, &m_Aim, 0))
            return ITEM_REFUSED;
        // Counts uses in quick succession: with an interval of 0.2 seconds, a gap of up to 0.3
        // raises the count and a longer one sets it to 0. It must read m_SinceUse before that is
        // cleared below.
        m_RapidUses = m_SinceUse <= 1.5f * type->m_UseInterval ? m_RapidUses + 1 : 0;
        type->Use(m_Owner, m_Collision, mountPtr, &m_Aim, 0);
        if (client && type->m_ClientUse)
            SendUseRequest(itemType, 0);
        // Use may have added or removed entries through the owner: find ours again.
        const int32_t now = FindEntry(itemType);
        // The item counts as used even if its entry vanished during the use; there is then no
        // count left to lower.
        if (now < 0)
            return ITEM_USED;
        entry = &m_Entries[static_cast<size_t>(now)];
        if (type->m_Consumes && entry->count > 0)
            --entry->count;
        if (type->m_Timed) {
            // Both clocks start together: m_UseTimer runs down to allow the next use, while
            // m_SinceUse runs up for drawing, rapid uses and the message to clients.
            m_UseTimer = type->m_UseInterval;
            m_SinceUse = 0.0f;
            m_LastUsed = itemType;
        }
        // The last one of a limited item takes its entry with it, which is sent to all other
        // connected players at once. An unlimited type keeps its entry even at 0.
        if (entry->count <= 0 && !type->m_Unlimited) {
            RemoveEntry(static_cast<size_t>(now));
            SendInventory(true);
        } else {
            SendInventory(false);
        }
        return ITEM_USED;
    }
    // An entry that was already empty, such as one received with a count of 0, is dropped at the
    // first attempt to use it.
    RemoveEntry(static_cast<size_t>(index));
    return ITEM_NONE;
}

int32_t CInventory::UseSelected()
{
    if (m_Selected < 0 || static_cast<size_t>(m_Selected) >= m_Entries.size())
        return ITEM_NONE;
    return Use(m_Entries[static_cast<size_t>(m_Selected)].itemType);
}

void CInventory::NextItem()
{
    const int32_t n = static_cast<int32_t>(m_Entries.size());
    // With fewer than two entries there is nothing to change to, and an empty list would mean a
    // division by zero below.
    if (n < 2)
        return;
    m_Selected = static_cast<int16_t>((m_Selected + 1) % n);
    if (IsClient())
        SendUseRequest(m_Entries[static_cast<size_t>(m_Selected)].itemType, 1);
}

void CInventory::PreviousItem()
{
    const int32_t n = static_cast<int32_t>(m_Entries.size());
    if (n < 2)
        return;
    // Adding n before the step back keeps the remainder from going negative: from index 0 of 3, (0
    // + 2) % 3 gives 2.
    m_Selected = static_cast<int16_t>((m_Selected + n - 1) % n);
    if (IsClient())
        SendUseRequest(m_Entries[static_cast<size_t>(m_Selected)].itemType, 1);
}

// Null when the selection lies outside the list. A result that is not null therefore proves that
// m_Selected is a valid index, which TargetSearch relies on.
CItemType* CInventory::GetSelectedItemType() const
{
    if (m_Selected < 0 || static_cast<size_t>(m_Selected) >= m_Entries.size())
        return nullptr;
    return GetItemType(m_Entries[static_cast<size_t>(m_Selected)].itemType);
}

// An item not carried counts as 0, which is also what an unlimited item may show while it is
// carried.
int32_t CInventory::GetCount(int32_t itemType) const
{
    const int32_t index = FindEntry(itemType);
    return index < 0 ? 0 : m_Entries[static_cast<size_t>(index)].count;
}

// Timers run down and stop at 0, clocks run up without limit. m_SinceSelected is cleared where a
// reload starts, in Add and Use, and not by Select, so it measures the time since the reload
// began.
void CInventory::Update(float dt)
{
    m_ReloadTimer = std::max(0.0f, m_ReloadTimer - dt);
    m_UseTimer = std::max(0.0f, m_UseTimer - dt);
    m_SinceUse += dt;
    m_SinceSelected += dt;
    CItemType* selected = GetSelectedItemType();
    // Only the machine that controls the avatar searches for targets; the host learns the result
    // from the aim and target in the use request.
    if (selected && selected->m_AutoTarget && IsLocalAvatar())
        TargetSearch(dt);
}

// Takes over the client's aim and target, then runs the use or selection here. The aim is stored
// before the item type is checked, so it stays even if the type turns out unknown. Other action
// values than 0 and 1 only update the aim.
void CInventory::HandleUseRequest(const TItemUseRequest& request)
{
    const TVector3 aim(request.aim[0], request.aim[1], request.aim[2]);
    // An infinite or NaN coordinate would spread into later ray and distance sums, so the whole
    // request is dropped.
    if (!Finite(aim)) {
        DebugPrintf("CInventory: use request with a bad aim point ignored\n");
        return;
    }
    m_Aim = aim;
    m_TargetId = request.targetId;
    m_AimValid = true;
    CItemType* type = GetItemType(request.itemType);
    if (!type) {
        DebugPrintf("CInventory: use request for unknown item type %d ignored\n", int(request.itemType));
        return;
    }
    // The client has already passed its own use timer and made the use. Clearing the timer here
    // keeps a request that arrives slightly early from being refused; the reload timer still
    // applies.
    if (type->m_ClientUse)
        m_UseTimer = 0.0f;
    if (request.action == 0)
        Use(request.itemType);
    else if (request.action == 1)
        Select(request.itemType);
}

// Replaces a client's entries with the host's list. Selection stays a local choice: it is
// remembered by item type, since the same item may now sit at another index. Returns false only
// for clocks that are not finite, before anything has changed.
bool CInventory::HandleInventory(const TInventoryMessage& message)
{
    if (!std::isfinite(message.sinceReload) || !std::isfinite(message.sinceUse)) {
        DebugPrintf("CInventory: inventory with bad clocks ignored\n");
        return false;
    }
    const int32_t keep = m_Selected >= 0 && size_t(m_Selected) < m_Entries.size()
                             ? m_Entries[static_cast<size_t>(m_Selected)].itemType
                             : -1;
    m_Entries.clear();
    for (const TInventoryEntry& e : message.entries) {
        if (!GetItemType(e.itemType)) {
            DebugPrintf("CInventory: entry of unknown item type %d dropped\n", int(e.itemType));
            continue;
        }
        // A negative count becomes 0. The mount number is stored as received; GetMountTransform
        // checks it against the mesh.
        m_Entries.push_back({e.itemType, std::max<int16_t>(e.count, 0), e.mount});
    }
    const int32_t kept = keep >= 0 ? FindEntry(keep) : -1;
    // If the selected item is gone, the first entry takes its place, or -1 when the list is empty.
    m_Selected = static_cast<int16_t>(kept >= 0 ? kept : m_Entries.empty() ? -1 : 0);

    // The last used index travels as a byte: 255 is none.
    m_LastUsed = message.lastUsed == 0xFF ? -1 : message.lastUsed;
    m_SinceSelected = std::max(0.0f, message.sinceReload);
    // The message carries elapsed time, not the timer: a reload of 2 seconds begun 0.5 seconds ago
    // leaves 1.5. It must follow the new selection, whose reload time is used.
    if (CItemType* selected = GetSelectedItemType())
        m_ReloadTimer = std::max(0.0f, selected->m_ReloadTime - m_SinceSelected);
    CItemType* last = GetItemType(m_LastUsed);
    // For items the client uses by itself, its own clocks are ahead of the host's, so they are
    // left alone.
    if (last && !last->m_ClientUse) {
        m_SinceUse = std::max(0.0f, message.sinceUse);
        m_UseTimer = std::max(0.0f, last->m_UseInterval - m_SinceUse);
    }
    return true;
}

bool CInventory::HandleMessage(const TMessageHeader* message)
{
    // A negative size would turn into a huge unsigned one in the cast below.
    if (!message || message->size < 0)
        return false;
    const uint32_t size = static_cast<uint32_t>(message->size);
    // Use requests go to the host, inventories to clients: neither is taken the other way.
    if (message->type == CONTROL_MSG_ITEM_USE && !IsClient()) {
        TItemUseRequest request;
        if (!ReadPayload(message, size, request))
            return false;
        HandleUseRequest(request);
        return true;
    }
    if (message->type == CONTROL_MSG_INVENTORY && IsClient()) {
        TInventoryMessage inventory;
        if (!ReadPayload(message, size, inventory))
            return false;
        return HandleInventory(inventory);
    }
    return false;
}

TInventoryMessage CInventory::BuildInventoryMessage() const
{
    TInventoryMessage m;
    m.lastUsed = static_cast<uint8_t>(m_LastUsed < 0 ? 0xFF : m_LastUsed);
    // Travels under the name sinceReload, and the receiver works out its reload timer from it.
    m.sinceReload = m_SinceSelected;
    m.sinceUse = m_SinceUse;
    for (const TInventorySlot& e : m_Entries)
        m.entries.push_back({e.itemType, e.count, e.mount});
    return m;
}

// Sends the inventory from the host, which is network mode 2. The player whose avatar owns it
// hears of each change; the others only when force is set or the sync interval has passed, which
// keeps rapid use from flooding them. An owner whose id is 0 is not sent.
void CInventory::SendInventory(bool force)
{
    CGameWorld* world = GetGameWorld();
    if (!world || world->GetNetworkMode() != 2 || !m_Owner || m_Owner->m_Id == 0)
        return;
    CSessionManager* session = world->GetSessionManager();
    const bool all = force || world->m_WorldClock - m_LastSync > INVENTORY_SYNC_INTERVAL;
    // The clock restarts for forced sends too, since those also bring the other players up to
    // date.
    if (all)
        m_LastSync = world->m_WorldClock;
    if (!session)
        return;
    TMessageHeader* message = BuildMessage(*world, m_Owner->m_Id, CONTROL_MSG_INVENTORY, BuildInventoryMessage());
    for (int32_t id : session->m_PlayerIds) {
        auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
        // The local player already has this very inventory, so only connected remote players are
        // served.
        if (!player || id == session->m_LocalPlayerId || !player->IsConnected())
            continue;
        if (player->GetCurrentAvatarId() == m_Owner->m_Id)
            world->SendMessage(player->m_ConnectionId, message, true, true);
        else if (all)
            world->SendMessage(player->m_ConnectionId, message, force, true);
        else
            continue;
        ++m_InventoriesSent;
    }
}

// Sends the current aim and target along with the item, on connection 0. Action 0 asks for a use
// and 1 for a selection, as HandleUseRequest reads them.
void CInventory::SendUseRequest(int32_t itemType, uint8_t action)
{
    CGameWorld* world = GetGameWorld();
    if (!world || !m_Owner)
        return;
    TItemUseRequest request;
    request.itemType = static_cast<uint8_t>(itemType);
    request.targetId = m_TargetId;
    request.aim[0] = m_Aim.x;
    request.aim[1] = m_Aim.y;
    request.aim[2] = m_Aim.z;
    request.action = action;
    world->SendMessage(0, BuildMessage(*world, m_Owner->m_Id, CONTROL_MSG_ITEM_USE, request), true, true);
    ++m_RequestsSent;
}

void CInventory::Draw(CMeshRenderer* context)
{
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        const TInventorySlot& e = m_Entries[i];
        CItemType* type = GetItemType(e.itemType);
        if (!type)
            continue;
        COrientation mount;
        const bool mounted = e.mount != INVENTORY_NO_MOUNT && GetMountTransform(e.mount, mount);
        // FLT_MAX stands for long ago, so items that are not selected or not last used are drawn
        // without any recent reload or use.
        const float sinceSelected = int32_t(i) == m_Selected ? m_SinceSelected : FLT_MAX;
        const float sinceUsed = int32_t(e.itemType) == m_LastUsed ? m_SinceUse : FLT_MAX;
        type->Draw(context, mounted ? &mount : nullptr, m_Aim, 0, sinceSelected, sinceUsed,
                   m_Owner ? m_Owner->m_Id : 0);
    }
    CItemType* selected = GetSelectedItemType();
    // The marker is drawn only for items aimed through the view, whose m_Aim AimFromView sets.
    if (selected && selected->m_AimFromView)
        selected->DrawAimMarker(context, m_Aim.x, m_Aim.y, m_Aim.z, m_TargetId);
}

// Returns the first mesh node that fits the item and that no entry holds, or -1. A node fits if it
// is an item mount whose first data value is this item type, or a general mount the type accepts.
int32_t CInventory::FindFreeMount(int32_t itemType) const
{
    CItemType* type = GetItemType(itemType);
    if (!m_MountMesh || !type)
        return -1;
    const auto& nodes = m_MountMesh->m_Nodes;
    // The second limit keeps a node index from being mistaken for INVENTORY_NO_MOUNT once it is
    // stored in an entry.
    for (size_t i = 0; i < nodes.size() && i < INVENTORY_NO_MOUNT; ++i) {
        const CMeshNode& node = nodes[i];
        const bool fits = (node.m_Type == MESH_NODE_ITEM_MOUNT && !node.m_Data.empty() && node.m_Data[0] == itemType) ||
                          (node.m_Type == MESH_NODE_GENERAL_MOUNT && type->AcceptsMount(node));
        if (!fits)
            continue;
        const bool used =
            std::any_of(m_Entries.begin(), m_Entries.end(), [&](const TInventorySlot& e) { return e.mount == i; });
        if (!used)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The fallback when FindFreeMount fails: it does not look at who holds the mount, so Use has to
// take it from the other entry. Only general mounts are considered.
int32_t CInventory::FindAnyMount(int32_t itemType) const
{
    CItemType* type = GetItemType(itemType);
    if (!m_MountMesh || !type)
        return -1;
    const auto& nodes = m_MountMesh->m_Nodes;
    for (size_t i = 0; i < nodes.size() && i < INVENTORY_NO_MOUNT; ++i)
        if (nodes[i].m_Type == MESH_NODE_GENERAL_MOUNT && type->AcceptsMount(nodes[i]))
            return static_cast<int32_t>(i);
    return -1;
}

bool CInventory::GetMountTransform(uint16_t mount, COrientation& out) const
{
    // Also turns away numbers from a received inventory that this mesh has no node for; the item
    // is then treated as not mounted.
    if (!m_MountMesh || mount >= m_MountMesh->m_Nodes.size())
        return false;
    const COrientation& node = m_MountMesh->m_Nodes[mount].m_Transform;
    if (m_MountFrame)
        m_MountFrame->Compose(out, node);
    else
        out = node;
    return true;
}

// Where shots leave the item: the muzzle node of its mesh carried through the mount frame, or the
// mount's own position if it has no mesh or no such node.
TVector3 CInventory::MuzzlePoint(const CItemType& type, const COrientation& mount) const
{
    if (type.m_Mesh && type.m_Mesh->m_Mesh) {
        const int32_t muzzle = type.m_Mesh->m_Mesh->FindNodeIndex(MESH_NODE_ITEM_MUZZLE);
        if (muzzle >= 0)
            return mount.LocalToWorld(type.m_Mesh->m_Mesh->m_Nodes[size_t(muzzle)].m_Transform.m_Position);
    }
    return mount.m_Position;
}

// Finds the first object the ray meets between the two points. On a miss point and target stay as
// they were, so callers set their defaults beforehand. The target is -1 when the hit is not a game
// object.
bool CInventory::CastRay(const TVector3& from, const TVector3& to, uint32_t mask, TVector3& point,
                         int32_t& target) const
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return false;
    // Hides the owner's own body from the query, since rays often start inside or right beside it;
    // the flags come back on every return.
    CFlagHold hold(m_Collision, mask);
    RayInfo ray(from, to);
    CBoundedObject* hit = nullptr;
    if (!world->GetOctree().QueryRay(&ray, &hit, mask, true, 0.0f) || !ray.m_Hit.IsHit())
        return false;
    point = ray.PointAt(ray.m_Hit.t);
    target = GameObjectId(hit);
    return true;
}

// Sets the aim from the mouse position in the current view. Items with m_AutoTarget are left out
// because TargetSearch sets their aim.
void CInventory::AimFromView()
{
    CGameWorld* world = GetGameWorld();
    CItemType* type = GetSelectedItemType();
    CGenericCam* camera = world ? world->GetCurrentCamera() : nullptr;
    CCamera* view = camera ? camera->GetView() : nullptr;
    if (!type || !view || type->m_AutoTarget)
        return;
    m_AimValid = true;
    float mx = 0.0f, my = 0.0f;
    if (CInputMan* input = world->GetInputMan())
        input->GetMouseNormalized(mx, my);
    const COrientation& f = view->m_Frame;
    const float tangent = view->m_TanHalf;
    // The direction is not unit length: its forward part is 1, so distances count along the view
    // axis. With a tangent of 0.5 and mx at 1, a distance of 20 gives a point 20 ahead and 10 to
    // the side.
    const TVector3 dir = f.m_XAxis + f.m_YAxis * (-mx * tangent) + f.m_ZAxis * (-my * tangent);
    // Such items aim at a fixed depth, with no ray and no target.
    if (type->m_ViewDistance > 0.0f) {
        m_Aim = f.m_Position + dir * type->m_ViewDistance;
        m_TargetId = -1;
        return;
    }
    const TVector3 end = f.m_Position + dir * 500.0f;
    // The far end with no target is the answer if the ray below meets nothing.
    m_TargetId = -1;
    m_Aim = end;
    TVector3 point;
    int32_t target = -1;
    if (CastRay(f.m_Position, end, AIM_RAY_MASK, point, target)) {
        m_Aim = point;
        m_TargetId = target;
    }
    // What the muzzle sees decides: something between it and the view's aim takes the shot.
    if (m_Selected >= 0) {
        const TInventorySlot& entry = m_Entries[static_cast<size_t>(m_Selected)];
        COrientation mount;
        // Starts a second ray at the muzzle and ends it at the aim found so far, so it can only
        // bring the aim nearer. Items without a mount keep the view's aim.
        if (entry.mount != INVENTORY_NO_MOUNT && GetMountTransform(entry.mount, mount) &&
            CastRay(MuzzlePoint(*type, mount), m_Aim, AIM_RAY_MASK, point, target)) {
            m_Aim = point;
            m_TargetId = target;
        }
    }
}

// Works in two stages. At each search interval it looks for a visible object well in line with the
// mount and takes it as target; on each call it then follows the target or drops it. Dropping has
// its own limit, m_KeepAlignment, apart from m_AcquireAlignment, so a target can be held under
// other terms than it was found.
void CInventory::TargetSearch(float dt)
{
    CGameWorld* world = GetGameWorld();
    CItemType* type = GetSelectedItemType();
    if (!world || !type)
        return;
    const TInventorySlot& entry = m_Entries[static_cast<size_t>(m_Selected)];
    COrientation mount;
    // An item without a usable mount searches from the owner's frame instead; with no frame either
    // there is no direction to search in.
    if (entry.mount == INVENTORY_NO_MOUNT || !GetMountTransform(entry.mount, mount)) {
        if (!m_MountFrame)
            return;
        mount = *m_MountFrame;
    }
    const TVector3& origin = mount.m_Position;
    const TVector3& forward = mount.m_XAxis;
    const float range = type->m_SearchRange;

    m_SearchTimer += dt;
    if (m_SearchTimer >= TARGET_SEARCH_INTERVAL) {
        m_SearchTimer = 0.0f;
        const TVector3 far = origin + forward * range;
        const float w = type->m_SearchWidth * range;
        // Bounds a pyramid with its tip at the mount: a range of 100 and a width of 0.2 put four
        // points 20 off the axis at the far end. The box is wider than the pyramid, so the
        // alignment test below does the real choosing.
        TBox box(origin, origin);
        box.AddPoint(far + mount.m_YAxis * w);
        box.AddPoint(far - mount.m_YAxis * w);
        box.AddPoint(far + mount.m_ZAxis * w);
        box.AddPoint(far - mount.m_ZAxis * w);
        std::vector<CBoundedObject*> found;
        {
            CFlagHold hold(m_Collision, TARGET_SEARCH_MASK);
            world->GetOctree().QueryBox(box, &found, TARGET_SEARCH_MASK);
        }
        float best = -1.0f;
        for (CBoundedObject* object : found) {
            if (object == m_Collision)
                continue;
            const TVector3 centre = object->m_Box.Center();
            const TVector3 d = centre - origin;
            const float length = ApproximateLength(d);
            // An object centred exactly on the mount has no direction and would divide by zero.
            if (!(length > 0.0f))
                continue;
            const float alignment = forward.Dot(d) / length;
            if (!(alignment > best && alignment > type->m_AcquireAlignment))
                continue;
            TVector3 point;
            int32_t blocker = -1;
            // The ray comes last because it costs the most. As best rises only after it, a hidden
            // object cannot shut out a visible one that is less well aligned.
            if (CastRay(origin, centre, TARGET_SIGHT_MASK, point, blocker))
                continue;
            best = alignment;
            m_TargetId = GameObjectId(object);
            m_Aim = centre;
            m_AimValid = true;
        }
    }

    // Runs on each call, so the aim follows a moving target between searches. A search that finds
    // nothing leaves the old target to be judged here.
    if (m_TargetId >= 0) {
        // An object that has left the world gives null here, and the target is dropped.
        auto* bounded = dynamic_cast<CBoundedObject*>(world->FindObject(m_TargetId));
        bool keep = false;
        if (bounded) {
            m_Aim = bounded->m_Box.Center();
            const TVector3 local = mount.WorldToLocal(m_Aim);
            const float length = ApproximateLength(local);
            // In mount space x is the forward distance, so x / length is at most 1. A centre at
            // (10, 2, 0) has length 10.5 and scores about 0.95.
            keep = length > 0.0f && local.x / length >= type->m_KeepAlignment && length <= range;
        }
        if (!keep)
            m_TargetId = -1;
    }
    // Also reached when the target was dropped just above. The aim then rests on whatever lies
    // straight ahead within 10 units, or on the point at 10, and the hit object does not become
    // the target.
    if (m_TargetId < 0) {
        const TVector3 end = origin + forward * 10.0f;
        TVector3 point;
        int32_t hit = -1;
        m_Aim = CastRay(origin, end, TARGET_SIGHT_MASK, point, hit) ? point : end;
    }
}
