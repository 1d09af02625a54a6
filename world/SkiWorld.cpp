// The ski world.
#include "world/SkiWorld.h"

CSkiWorld::CSkiWorld(void* window, void* instance) : CGameWorld(window, instance) {}
