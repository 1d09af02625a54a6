// The session manager.
#include "net/SessionManager.h"

#include "core/GameWorld.h"
#include "net/Player.h"

#include <algorithm>

CPlayer* CSessionManager::GetLocalPlayer() const
{
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CPlayer*>(world->FindObject(m_LocalPlayerId)) : nullptr;
}

bool CSessionManager::IsTeamId(int32_t id) const
{
    return std::find(m_TeamIds.begin(), m_TeamIds.end(), id) != m_TeamIds.end();
}

void CSessionManager::HandlePlayerDisconnect(int32_t player)
{
    m_PlayerIds.erase(std::remove(m_PlayerIds.begin(), m_PlayerIds.end(), player), m_PlayerIds.end());
}
