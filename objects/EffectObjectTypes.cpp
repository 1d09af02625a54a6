/*
 * Binds each combat effect's object type to a function that makes an empty object; the object's
 * own HandleMessage then fills it from the creation message.
 */
#include "objects/EffectObjectTypes.h"

#include "net/GameObjectFactory.h"
#include "objects/EffectMessages.h"
#include "objects/Explosion.h"
#include "objects/Fire.h"
#include "objects/FlameSpurt.h"

void RegisterEffectObjectTypes()
{
    RegisterGameObjectType(OBJECT_TYPE_EXPLOSION, []() -> CGameObject* { return new CExplosion(); });
    RegisterGameObjectType(OBJECT_TYPE_FLAME_SPURT, []() -> CGameObject* { return new CFlameSpurt(); });
    RegisterGameObjectType(OBJECT_TYPE_FIRE, []() -> CGameObject* { return new CFire(); });
}
