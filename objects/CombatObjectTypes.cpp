// The factory's makers of the combat objects.
#include "objects/CombatObjectTypes.h"

#include "net/GameObjectFactory.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/PickupItem.h"
#include "objects/Shield.h"

void RegisterCombatObjectTypes()
{
    RegisterGameObjectType(STATE_OBJECT_CREATURE, []() -> CGameObject* { return new CCreature(); });
    RegisterGameObjectType(STATE_OBJECT_PICKUP, []() -> CGameObject* { return new CPickupItem(); });
    RegisterGameObjectType(STATE_OBJECT_SHIELD, []() -> CGameObject* { return new CShield(); });
}
