// Control of an object by a player.
#include "hub/ControllableObject.h"

#include "core/DebugPrintf.h"
#include "hub/GameWorld.h"
#include "hub/SessionLink.h"

// Resolves the owner id to a player and has the session link release control before the id becomes
// -1; without a world, a link or an owning player nothing changes.
void CControllableObject::RemoveControl()
{
    CGameWorld* world = GetGameWorld();
    ISessionLink* link = GetSessionLink();
    CPlayer* player = world && link ? link->AsPlayer(world->FindObject(m_OwnerId)) : nullptr;
    if (!player)
        return;
    DebugPrintf("CControllableObject: Removing Control by Player ID %d! (this ID = %d)\n", link->GetPlayerId(player),
                m_Id);
    link->ReleaseControl(player, m_Id);
    m_OwnerId = -1;
}
