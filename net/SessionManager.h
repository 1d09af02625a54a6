// The session: the players and teams of the game, always object id 1.
#pragma once

#include "core/GameObject.h"

#include <vector>

class CPlayer;

class CSessionManager : public CGameObject
{
public:
    const char* GetName() override { return "CSessionManager"; }

    CPlayer* GetLocalPlayer() const;
    bool IsTeamId(int32_t id) const;
    void HandlePlayerDisconnect(int32_t player);

    std::vector<int32_t> m_PlayerIds;
    std::vector<int32_t> m_TeamIds;
    int32_t m_LocalPlayerId = -1;
};
