// The damage account of the game objects: one class with the session layer's, which judges bases and avatars by it.
#pragma once

#include "net/DamageInfo.h"
