// The object factory.
#include "net/GameObjectFactory.h"

#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

namespace {
GameObjectMaker g_Makers[256] = {};
void (*g_ClearItemTypes)() = nullptr;
} // namespace

void ClearRegisteredItemTypes()
{
    if (g_ClearItemTypes)
        g_ClearItemTypes();
}

void SetItemTypeClearer(void (*clear)()) { g_ClearItemTypes = clear; }

CGameObject* CreateGameObject(uint8_t objectType)
{
    switch (objectType) {
    case 1: return new CSessionManager();
    case 2: return new CPlayer();
    case 3: return new CTeam();
    default: return g_Makers[objectType] ? g_Makers[objectType]() : nullptr;
    }
}

void RegisterGameObjectMaker(uint8_t objectType, GameObjectMaker maker)
{
    if (objectType > 3)
        g_Makers[objectType] = maker;
}
