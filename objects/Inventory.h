// The items a controllable object carries: entries of registered item types with counts and mounts, selected and
// used under reload and use timers, aimed from the player's view or by a cone search, kept in step between host
// and clients by the item-use (6) and inventory (7) messages.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"
#include "scene/MeshNode.h"

#include <cstdint>
#include <vector>

class CBoundedObject;
class CGameObject;
class CItemType;
class CMesh;
class CMeshRenderer;
struct TMessageHeader;
struct TInventoryMessage;
struct TItemUseRequest;

constexpr uint16_t INVENTORY_NO_MOUNT = 0xFFFF;

// Results of CInventory::Use.
constexpr int32_t ITEM_USED = 0;
constexpr int32_t ITEM_MOUNTED_RELOADING = -1;
constexpr int32_t ITEM_NONE = -2;
constexpr int32_t ITEM_USE_TIMER = -3;
constexpr int32_t ITEM_RELOAD_TIMER = -4;
constexpr int32_t ITEM_NO_MOUNT = -5;
constexpr int32_t ITEM_REQUEST_SENT = -6;
constexpr int32_t ITEM_NOT_OWN_AVATAR = -7;
constexpr int32_t ITEM_REFUSED = -8;

// Octree query masks of the aim rays and the target search.
constexpr uint32_t AIM_RAY_MASK = 0x20000;
constexpr uint32_t TARGET_SEARCH_MASK = 0x200000;
constexpr uint32_t TARGET_SIGHT_MASK = 0x40000;
constexpr float TARGET_SEARCH_INTERVAL = 0.5f;
constexpr float INVENTORY_SYNC_INTERVAL = 2.0f;

struct TInventorySlot
{
    uint8_t itemType = 0;
    int16_t count = 0;
    uint16_t mount = INVENTORY_NO_MOUNT;
};

class CInventory
{
public:
    void SetOwner(CGameObject* owner, CBoundedObject* collision, float capacity);
    // The mesh whose mount nodes the items sit on, placed by frame (both kept, not owned; null: no mounts).
    void SetMounts(const CMesh* mesh, const COrientation* frame);

    bool Add(int32_t itemType, int32_t n);
    void Select(int32_t itemType);
    int32_t Use(int32_t itemType);
    int32_t UseSelected();
    void NextItem();
    void PreviousItem();
    CItemType* GetSelectedItemType() const;
    int32_t GetSelectedIndex() const { return m_Selected; }
    int32_t GetCount(int32_t itemType) const;
    const std::vector<TInventorySlot>& GetEntries() const { return m_Entries; }

    void Update(float dt);
    void HandleUseRequest(const TItemUseRequest& request);
    // A peer's inventory: refused (false, nothing changed) when a clock is not finite; entries of unregistered
    // types are dropped and negative counts read as 0.
    bool HandleInventory(const TInventoryMessage& message);
    // Routes messages 6 (on a host or in local mode) and 7 (on a client) for the owner; false for any other
    // message, one that does not parse, or one that came the wrong way.
    bool HandleMessage(const TMessageHeader* message);
    void SendInventory(bool force);
    TInventoryMessage BuildInventoryMessage() const;
    void Draw(CMeshRenderer* context);

    int32_t FindFreeMount(int32_t itemType) const;
    int32_t FindAnyMount(int32_t itemType) const;
    // Where a mount node is now in the world; false without mounts or for an index past the mesh's nodes.
    bool GetMountTransform(uint16_t mount, COrientation& out) const;
    void AimFromView();
    void TargetSearch(float dt);

    CBoundedObject* m_Collision = nullptr;
    CGameObject* m_Owner = nullptr;
    std::vector<TInventorySlot> m_Entries;
    float m_ReloadTimer = 0.0f;
    float m_UseTimer = 0.0f;
    float m_SinceUse = 10000.0f;
    float m_SinceSelected = 10000.0f;
    int32_t m_LastUsed = -1;
    int32_t m_RapidUses = 0;
    int16_t m_Selected = -1;
    float m_Capacity = 0.0f;
    float m_UsedCapacity = 0.0f;
    bool m_AimValid = false;
    TVector3 m_Aim;
    int32_t m_TargetId = -1;
    float m_SearchTimer = 0.0f;
    double m_LastSync = -1.0e9;
    // Messages sent (for the host's bookkeeping and its tests): inventories and use requests.
    int32_t m_InventoriesSent = 0;
    int32_t m_RequestsSent = 0;

private:
    int32_t FindEntry(int32_t itemType) const;
    void RemoveEntry(size_t index);
    void SendUseRequest(int32_t itemType, uint8_t action);
    bool IsClient() const;
    bool IsLocalAvatar() const;
    TVector3 MuzzlePoint(const CItemType& type, const COrientation& mount) const;
    // Casts a ray with the owner's own aim flag cleared; true and the hit's point and object on a hit.
    bool CastRay(const TVector3& from, const TVector3& to, uint32_t mask, TVector3& point, int32_t& target) const;

    const CMesh* m_MountMesh = nullptr;
    const COrientation* m_MountFrame = nullptr;
};
