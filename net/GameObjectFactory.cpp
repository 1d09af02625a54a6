// The object factory.
#include "net/GameObjectFactory.h"

#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

CGameObject* CreateGameObject(uint8_t objectType)
{
    switch (objectType) {
    case 1: return new CSessionManager();
    case 2: return new CPlayer();
    case 3: return new CTeam();
    default: return nullptr;
    }
}

namespace {
void (*g_ClearItemTypes)() = nullptr;
}

void ClearRegisteredItemTypes()
{
    if (g_ClearItemTypes)
        g_ClearItemTypes();
}

void SetItemTypeClearer(void (*clear)()) { g_ClearItemTypes = clear; }
