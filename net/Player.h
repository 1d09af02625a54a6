// A participant of the session: the local user in the ski game, a remote user on a host. It belongs to a team (its
// owner), keeps the avatars it may drive and the current one, and on a host paces the state updates it is sent.
#pragma once

#include "core/Vector3.h"
#include "hub/GameObject.h"
#include "net/ResourceContainer.h"

#include <cstdint>
#include <string>
#include <vector>

struct TAvatarRequest;
struct TPlayerState;

// Connection ids: none in local mode, a host's own player, a player whose connection was lost.
constexpr int32_t CONNECTION_LOCAL = 0;
constexpr int32_t CONNECTION_HOST_OWN = -1;
constexpr int32_t CONNECTION_LOST = -2;
constexpr float PLAYER_CONTROL_INTERVAL = 0.1f;
constexpr float PLAYER_DISCONNECT_TIMEOUT = 30.0f;
constexpr float PLAYER_VIEW_RADIUS = 200.0f;
// A player's requests cannot make more avatars than this; further requests are refused like a full start area.
constexpr size_t MAX_PLAYER_AVATARS = 16;
// Avatar kinds of a request.
constexpr int32_t AVATAR_KIND_VEHICLE = 4;
constexpr int32_t AVATAR_KIND_CREATURE = 5;
// Input actions the player takes.
constexpr int32_t ACTION_PREVIOUS_AVATAR = 10;
constexpr int32_t ACTION_NEXT_AVATAR = 11;
constexpr int32_t ACTION_TOGGLE_RADAR = 14;

struct TViewPoint
{
    TVector3 centre;
    float radius = 0.0f;
};

class CPlayer : public CGameObject, public CResourceContainer
{
public:
    CPlayer();
    ~CPlayer() override;

    void OnAdded(bool announce) override;
    bool HandleMessage(int32_t sender, TMessageHeader* message) override;
    TMessageHeader* GetStateMessage(bool full) override;
    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    const char* GetName() override { return "<Player>"; }
    virtual CGameObject* CreateAvatar(const TAvatarRequest& request);
    virtual void SpawnAvatar(int32_t sender, const TAvatarRequest& request);
    virtual void NetworkTick(float dt);
    virtual void SendControl();
    virtual void Destroy();
    virtual void SendAvatarRequest(int32_t resourceId, int32_t kind);

    void Init(const std::string& name, int32_t teamId, int32_t connectionId, int32_t bandwidth);
    void SetRateParams(float rate, float minimumInterval, int32_t levels);
    void ApplyState(const TPlayerState& state);

    CGameObject* GetCurrentAvatar() const;
    int32_t GetCurrentAvatarId() const;
    CGameObject* GetAvatar(size_t index) const;
    void AddAvatar(int32_t id);
    void RemoveAvatar(int32_t id);
    void NextAvatar();
    void PreviousAvatar();
    void SendSwitchAvatar();
    // Gives up control of the object: it leaves the avatars.
    void ReleaseControl(int32_t objectId) { RemoveAvatar(objectId); }
    void SendReliableState();
    void Disconnect();
    void CollectViewPoints(std::vector<TViewPoint>& out) const;
    bool IsConnected() const { return !m_Disconnected && m_ConnectionId != CONNECTION_LOCAL; }

    int32_t m_ConnectionId = CONNECTION_LOCAL;
    bool m_Ready = false;
    float m_ControlInterval = PLAYER_CONTROL_INTERVAL;
    float m_ControlTimer = 0.0f;
    int32_t m_Bandwidth = 0;
    float m_Rate = 0.0f;
    float m_MinimumInterval = 0.1f;
    int32_t m_Levels = 5;
    float m_BytesSent = 0.0f;
    float m_UpdateInterval = 0.1f;
    float m_UpdateTimer = 0.0f;
    uint32_t m_TickCount = 0;
    TVector3 m_ViewPosition{0, 0, 0};
    int32_t m_CurrentAvatar = -1;
    std::string m_Name;
    int32_t m_AvatarsAdded = 0;
    bool m_Disconnected = false;
    float m_DisconnectTimer = 0.0f;
    std::vector<int32_t> m_Avatars;
    bool m_AvatarRequested = false;
};
