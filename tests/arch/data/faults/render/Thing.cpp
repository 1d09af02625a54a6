// A render file that reaches up into the world hub.
#include "render/Thing.h"
#include "core/GameWorld.h"
