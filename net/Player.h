// A player of the session.
#pragma once

#include "core/GameObject.h"

class CPlayer : public CGameObject
{
public:
    const char* GetName() override { return "CPlayer"; }
    // Gives up control of the object with this id.
    void ReleaseControl(int32_t objectId);

    int32_t m_ConnectionId = 0;      // 0 or -2: no connection
    uint8_t m_ExcludeFromSends = 0;  // while set, the world sends nothing to the player
    int32_t m_AvatarId = 0;          // object the player controls
};
