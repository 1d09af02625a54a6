// The object factory.
#include "net/GameObjectFactory.h"

#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

namespace {
void (*g_ClearItemTypes)() = nullptr;
TGameObjectMaker g_Makers[256] = {};
} // namespace

CGameObject* CreateGameObject(uint8_t objectType)
{
    switch (objectType) {
    case 1: return new CSessionManager();
    case 2: return new CPlayer();
    case 3: return new CTeam();
    default: return g_Makers[objectType] ? g_Makers[objectType]() : nullptr;
    }
}

void SetGameObjectMaker(uint8_t objectType, TGameObjectMaker make)
{
    if (objectType > 3)
        g_Makers[objectType] = make;
}

void ClearRegisteredItemTypes()
{
    if (g_ClearItemTypes)
        g_ClearItemTypes();
}

void SetItemTypeClearer(void (*clear)()) { g_ClearItemTypes = clear; }
