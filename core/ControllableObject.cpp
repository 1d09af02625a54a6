// Control of an object by a player.
#include "core/ControllableObject.h"

#include "core/DebugPrintf.h"
#include "core/GameWorld.h"
#include "net/Player.h"

// Finds the owner through m_OwnerId, has that player release this object, then resets the id to
// -1. Without a world or a matching player, m_OwnerId stays as it was.
void CControllableObject::RemoveControl()
{
    CGameWorld* world = GetGameWorld();
    auto* player = world ? dynamic_cast<CPlayer*>(world->FindObject(m_OwnerId)) : nullptr;
    if (!player)
        return;
    DebugPrintf("CControllableObject: Removing Control by Player ID %d! (this ID = %d)\n", player->m_Id, m_Id);
    player->ReleaseControl(m_Id);
    m_OwnerId = -1;
}
