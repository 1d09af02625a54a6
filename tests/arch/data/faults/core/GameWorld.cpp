#include "core/GameWorld.h"
