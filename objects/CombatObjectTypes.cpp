// The factory's makers of the combat objects.
#include "objects/CombatObjectTypes.h"

#include "net/GameObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/Mine.h"
#include "objects/Missile.h"
#include "objects/MortarShell.h"
#include "objects/PickupItem.h"
#include "objects/Shield.h"
#include "objects/Turret.h"

// Registers one maker per combat object type with the game object factory, keyed by the type
// numbers the state messages carry. Each maker captures nothing and returns a new default
// constructed object as a CGameObject pointer. A creature made this way has no model yet; the
// create message it handles next supplies the mesh, the position and the owner through Init.
void RegisterCombatObjectTypes()
{
    RegisterGameObjectType(STATE_OBJECT_CREATURE, []() -> CGameObject* { return new CCreature(); });
    RegisterGameObjectType(STATE_OBJECT_PICKUP, []() -> CGameObject* { return new CPickupItem(); });
    RegisterGameObjectType(STATE_OBJECT_SHIELD, []() -> CGameObject* { return new CShield(); });
    RegisterGameObjectType(STATE_OBJECT_MORTAR_SHELL, []() -> CGameObject* { return new CMortarShell(); });
    RegisterGameObjectType(STATE_OBJECT_BULLET, []() -> CGameObject* { return new CBullet(); });
    RegisterGameObjectType(STATE_OBJECT_MISSILE, []() -> CGameObject* { return new CMissile(); });
    RegisterGameObjectType(STATE_OBJECT_MINE, []() -> CGameObject* { return new CMine(); });
    RegisterGameObjectType(STATE_OBJECT_TURRET, []() -> CGameObject* { return new CTurret(); });
}
