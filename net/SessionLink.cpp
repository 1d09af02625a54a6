// The session layer's answers to the world.
#include "net/SessionLink.h"

#include "hub/GameWorld.h"
#include "net/GameObjectFactory.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

#include <algorithm>

CGameObject* CSessionLink::CreateObject(uint8_t objectType) { return CreateGameObject(objectType); }

void CSessionLink::ClearItemTypes() { ClearRegisteredItemTypes(); }

// Binds the world as receiver before handing the transport out, because CNetTransport silently
// discards messages while it has no receiver. Modes other than 2 and 4 get null and work without a
// transport.
INetTransport* CSessionLink::CreateTransport(int32_t mode, CGameWorld* world)
{
    if (mode == 2) {
        auto* server = new CNetServer();
        server->Bind(world);
        return server;
    }
    if (mode == 4) {
        auto* client = new CNetClient();
        client->Bind(world);
        return client;
    }
    return nullptr;
}

CSessionManager* CSessionLink::AsSessionManager(CGameObject* object) const
{
    return dynamic_cast<CSessionManager*>(object);
}

CPlayer* CSessionLink::AsPlayer(CGameObject* object) const { return dynamic_cast<CPlayer*>(object); }

CTeam* CSessionLink::AsTeam(CGameObject* object) const { return dynamic_cast<CTeam*>(object); }

bool CSessionLink::IsSessionPlayer(const CSessionManager* session, int32_t id) const
{
    return session &&
           std::find(session->m_PlayerIds.begin(), session->m_PlayerIds.end(), id) != session->m_PlayerIds.end();
}

bool CSessionLink::IsTeamId(const CSessionManager* session, int32_t id) const
{
    return session && session->IsTeamId(id);
}

// The result 0 covers a missing session, a missing local player and a local player without an
// avatar.
int32_t CSessionLink::GetLocalAvatarId(const CSessionManager* session) const
{
    const CPlayer* local = session ? session->GetLocalPlayer() : nullptr;
    return local ? local->GetCurrentAvatarId() : 0;
}

void CSessionLink::HandlePlayerDisconnect(CSessionManager* session, int32_t player)
{
    if (session)
        session->HandlePlayerDisconnect(player);
}

// Lists the connections a host's broadcast goes to. The local player is left out because it lives
// on this machine.
std::vector<int32_t> CSessionLink::GetBroadcastConnections(const CSessionManager* session) const
{
    std::vector<int32_t> connections;
    CGameWorld* world = GetGameWorld();
    if (!session || !world)
        return connections;
    const CPlayer* local = session->GetLocalPlayer();
    for (int32_t playerId : session->m_PlayerIds) {
        // The cast also skips ids whose object is gone, so a stale entry in the list does not stop
        // the loop.
        auto* player = dynamic_cast<CPlayer*>(world->FindObject(playerId));
        if (!player || player == local || player->m_Disconnected)
            continue;
        // 0 and -2 are CONNECTION_LOCAL and CONNECTION_LOST, neither of which has a peer to send
        // to.
        if (player->m_ConnectionId == 0 || player->m_ConnectionId == -2)
            continue;
        connections.push_back(player->m_ConnectionId);
    }
    return connections;
}

int32_t CSessionLink::GetConnectionId(const CPlayer* player) const { return player ? player->m_ConnectionId : 0; }

int32_t CSessionLink::GetPlayerId(const CPlayer* player) const { return player ? player->m_Id : 0; }

void CSessionLink::ReleaseControl(CPlayer* player, int32_t objectId)
{
    if (player)
        player->ReleaseControl(objectId);
}

void InstallSessionLink()
{
    // A function-local static is constructed once and lives until the process ends, so the pointer
    // handed to the world stays valid and repeated calls install the same object.
    static CSessionLink link;
    SetSessionLink(&link);
}
