// The factory types of the game objects.
#include "objects/ObjectTypes.h"

#include "net/GameObjectFactory.h"
#include "objects/CombatObjectTypes.h"
#include "objects/EffectObjectTypes.h"
#include "objects/Vehicle.h"

namespace {
CGameObject* MakeVehicle() { return new CVehicle(); }
} // namespace

void RegisterObjectTypes()
{
    RegisterGameObjectType(4, &MakeVehicle);
    RegisterCombatObjectTypes();
    RegisterEffectObjectTypes();
}
