// What kind of thing an inventory entry holds: a weapon or the like, registered by the game that uses items and
// addressed on the wire by its index in the registry (one byte).
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>

class CGameObject;
class CBoundedObject;
class CMeshInstance;
class CMeshNode;
class CMeshRenderer;

class CItemType
{
public:
    virtual ~CItemType() = default;

    // The pickup message's text for count items.
    virtual void Describe(int32_t count, std::string& out) { out.clear(); }
    // Whether the item may sit on a general mount node.
    virtual bool AcceptsMount(const CMeshNode& mount) { return true; }
    virtual void Use(CGameObject* owner, CBoundedObject* collision, const COrientation* mount, const TVector3* aim,
                     int32_t reserved)
    {}
    virtual bool CanUse(CGameObject* owner, CBoundedObject* collision, const COrientation* mount, const TVector3* aim,
                        int32_t reserved)
    {
        return true;
    }
    // sinceSelected and sinceUsed are FLT_MAX when this entry is not the selected or last used one.
    virtual void Draw(CMeshRenderer* context, const COrientation* mount, const TVector3& aim, int32_t reserved,
                      float sinceSelected, float sinceUsed, int32_t ownerId)
    {}
    virtual void DrawAimMarker(CMeshRenderer* context, float x, float y, float z, int32_t targetId) {}

    float m_Cost = 0.0f;
    bool m_NeedsMount = false;
    float m_ReloadTime = 0.0f;
    float m_UseInterval = 0.0f;
    bool m_AimFromView = false;
    int32_t m_PickupMesh = -1;
    float m_PickupRadius = 1.0f;
    int32_t m_PickupMinimum = 1;
    int32_t m_PickupMaximum = 1;
    bool m_Automatic = false;
    bool m_ReloadOnSelect = false;
    bool m_Timed = false;
    // Drawn on the mount; its node of kind 4 is the muzzle. Not owned.
    CMeshInstance* m_Mesh = nullptr;
    bool m_Instant = false;
    bool m_ClientUse = false;
    bool m_Consumes = false;
    bool m_Unlimited = false;
    uint32_t m_MaximumCount = 1;
    float m_ViewDistance = 0.0f;
    bool m_AutoTarget = false;
    float m_SearchRange = 0.0f;
    float m_SearchWidth = 0.0f;
    float m_AcquireAlignment = 0.0f;
    float m_KeepAlignment = 0.0f;
};

// The process-wide registry. Registering takes ownership and gives the new index; past 256 types (the wire's byte)
// the type is refused and -1 returned.
int32_t RegisterItemType(std::unique_ptr<CItemType> type);
CItemType* GetItemType(int32_t index);
int32_t GetItemTypeCount();
void ClearItemTypes();
