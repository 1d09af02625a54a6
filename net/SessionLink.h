// The session layer's side of the world's session interface: the object factory, the transports, and the session
// manager's and players' answers to the world.
#pragma once

#include "hub/SessionLink.h"

class CSessionLink : public ISessionLink
{
public:
    CGameObject* CreateObject(uint8_t objectType) override;
    void ClearItemTypes() override;
    INetTransport* CreateTransport(int32_t mode, CGameWorld* world) override;

    CSessionManager* AsSessionManager(CGameObject* object) const override;
    CPlayer* AsPlayer(CGameObject* object) const override;
    CTeam* AsTeam(CGameObject* object) const override;

    bool IsSessionPlayer(const CSessionManager* session, int32_t id) const override;
    bool IsTeamId(const CSessionManager* session, int32_t id) const override;
    int32_t GetLocalAvatarId(const CSessionManager* session) const override;
    void HandlePlayerDisconnect(CSessionManager* session, int32_t player) override;
    std::vector<int32_t> GetBroadcastConnections(const CSessionManager* session) const override;

    int32_t GetConnectionId(const CPlayer* player) const override;
    int32_t GetPlayerId(const CPlayer* player) const override;
    void ReleaseControl(CPlayer* player, int32_t objectId) override;
};

// Installs the session layer as the world's (once per process; later calls keep the same one).
void InstallSessionLink();
