// The object factory.
#include "net/GameObjectFactory.h"

#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

namespace {
// Turns an object type byte into a new object, with three types built in and the others made
// through a table that has a slot for each byte value, so the index needs no range check.
CGameObject* (*g_Creators[256])() = {};
}

CGameObject* CreateGameObject(uint8_t objectType)
{
    switch (objectType) {
    case 1: return new CSessionManager();
    case 2: return new CPlayer();
    case 3: return new CTeam();
    default: return g_Creators[objectType] ? g_Creators[objectType]() : nullptr;
    }
}

void RegisterGameObjectType(uint8_t objectType, CGameObject* (*create)())
{
    // Type 0 is refused as well, so creating it yields null.
    if (objectType > 3)
        g_Creators[objectType] = create;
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
