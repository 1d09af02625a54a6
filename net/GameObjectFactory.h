// The engine's object factory: a new object for an object type byte of a creation message.
#pragma once

#include <cstdint>

class CGameObject;

// Type 1 is the session manager, 2 a player, 3 a team; the types whose classes live above this library (vehicles,
// creatures, ...) are made by the function their library registers; null for a type nothing is made for.
CGameObject* CreateGameObject(uint8_t objectType);
using GameObjectMaker = CGameObject* (*)();
// Types 1 to 3 are this library's own and cannot be replaced.
void RegisterGameObjectMaker(uint8_t objectType, GameObjectMaker maker);
// Deletes every registered item type: the registry lives with the game objects above this library, which hand
// their clearing function in here when they register their first type.
void ClearRegisteredItemTypes();
void SetItemTypeClearer(void (*clear)());
