// The base of everything the game world updates and addresses: layers, cameras, scenery meshes, session objects.
#pragma once

#include "core/InputEvent.h"
#include "core/MessageHeader.h"

#include <cstdint>

// Gives the objects of the world a common identity, owner link and flag word, with virtual hooks
// that do next to nothing until a derived class overrides them. The world calls the hooks, assigns
// m_Id on registration and reads m_Flags to decide where an object is kept, whether it is sent to
// clients and when it is deleted. The owner is stored as an id and looked up through the world on
// each query.
class CPlayer;
class CTeam;

constexpr uint32_t OBJECT_REPLICATED = 0x1;
constexpr uint32_t OBJECT_BROADCAST = 0x2;
constexpr uint32_t OBJECT_PLAYER_OWNED = 0x4;
constexpr uint32_t OBJECT_PERIODIC = 0x8;
constexpr uint32_t OBJECT_CLIENT_ANNOUNCE = 0x10;
constexpr uint32_t OBJECT_NET_BIT_20 = 0x20;
constexpr uint32_t OBJECT_PLAYER_AVATAR = 0x40;
constexpr uint32_t OBJECT_STATE_CHANGED = 0x80;
constexpr uint32_t OBJECT_NONCRITICAL = 0x100;
constexpr uint32_t OBJECT_SECOND_LIST = 0x200;
constexpr uint32_t OBJECT_PENDING_DELETE = 0x10000;

class CGameObject
{
public:
    CGameObject() = default;
    virtual ~CGameObject() = default;
    // The world holds objects by pointer under one id, so a copy would carry an id that names
    // another object.
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    virtual void OnAdded(bool announce) {}
    virtual bool HandleMessage(int32_t sender, TMessageHeader* message) { return false; }
    virtual TMessageHeader* GetStateMessage(bool full) { return nullptr; }
    virtual float GetUpdateDistance(CPlayer* player) { return 1.0f; }
    virtual void Update(float dt) {}
    virtual void HandleInput(const TInputEvent& event) {}
    virtual const char* GetName() { return "<No Info Available>"; }

    void SetFlags(bool replicated, bool broadcast, bool periodic, bool playerOwned, bool bit20, bool secondList,
                  bool bit100);
    int32_t SetOwner(int32_t id) { return m_OwnerId = id; }
    // Only sets a bit. The world frees the object in a later pass, so the caller can still use it
    // until then.
    void MarkDeleted() { m_Flags |= OBJECT_PENDING_DELETE; }
    bool IsPendingDelete() const { return (m_Flags & OBJECT_PENDING_DELETE) != 0; }

    CTeam* GetOwnerTeam() const;
    int32_t GetOwnerPlayerId() const;
    int32_t GetOwnerSessionPlayerId() const;
    int32_t GetOwnerTeamId() const;
    bool IsLocalPlayerAvatar() const;

    int32_t m_Id = 0;
    uint8_t m_ObjectByte = 0;  // for derived classes
    int32_t m_OwnerId = 0;     // -1 none
    int32_t m_ObjectValue = 0; // for derived classes
    uint32_t m_Flags = 0;
    uint8_t m_ObjectByte2 = 0; // for derived classes
};
