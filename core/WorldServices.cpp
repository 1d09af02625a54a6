// The current world, as the base services see it.
#include "core/WorldServices.h"

namespace {

IWorldServices* g_WorldServices = nullptr;

} // namespace

IWorldServices* GetWorldServices() { return g_WorldServices; }
void SetWorldServices(IWorldServices* world) { g_WorldServices = world; }
