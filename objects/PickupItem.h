// A powerup lying in the world: a spinning sphere showing an item type's pickup mesh. A controllable object's
// inventory that touches it (the collector info) takes the items; the pickup then vanishes, to come back after a
// delay, to hand over to another spot of its group, or to be gone for good.
#pragma once

#include "hub/GameObject.h"
#include "physics/SphereCollisionObject.h"

#include <cstdint>
#include <vector>

class CMesh;
struct TPickupState;

// Modes: a random item type at each respawn; any other value keeps the fixed type, and 2 and 3 add their rules.
constexpr int32_t PICKUP_MODE_RANDOM = 0;
constexpr int32_t PICKUP_MODE_REMOVED_WHEN_TAKEN = 2;
constexpr int32_t PICKUP_MODE_GROUP = 3;
constexpr float PICKUP_FADE_TIME = 2.0f;
// How far from the origin a peer may place a pickup.
constexpr float PICKUP_MAX_COORDINATE = 1.0e6f;
constexpr int32_t PICKUP_RADAR_KIND = 3;

class CPickupItem : public CSphereCollisionObject, public CGameObject
{
public:
    CPickupItem();
    ~CPickupItem() override;

    void Place(const COrientation& frame, int32_t itemType, int32_t quantity, bool active);
    void SetItem(int32_t itemType, int32_t quantity);
    void SetActive(bool on);
    // Picks the item of the next respawn: nothing happens while no item type is registered.
    void ChooseItem();

    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;

    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    float GetUpdateDistance(CPlayer*) override { return 1.0f; }
    void Update(float dt) override;
    const char* GetName() override { return "<No Info Available>"; }

    // The ids of the group's pickups and the one that is out now (-1: none).
    static std::vector<int32_t>& GroupList();
    static int32_t& GroupActiveId();

    int32_t m_ItemType = -1;
    int32_t m_Quantity = -1;
    float m_RespawnDelay = 20.0f;
    float m_Timer = 0.0f;
    bool m_PickedUp = false;
    bool m_FadingIn = false;
    int32_t m_Mode = 0;
    int32_t m_FixedItemType = 0;
    float m_QuantityFraction = 0.0f;

private:
    void Announce(uint8_t type);
    bool ApplyState(const TPickupState& state);
    const CMesh* m_DisplayMesh = nullptr;
};
