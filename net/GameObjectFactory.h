// The engine's object factory: a new object for an object type byte of a creation message.
#pragma once

#include <cstdint>

class CGameObject;

// Type 1 is the session manager, 2 a player, 3 a team; the game objects above this library register their own
// types; null for a type nothing is made for.
CGameObject* CreateGameObject(uint8_t objectType);
// Makes objectType with create from now on (null forgets it); types 1 to 3 stay the session's own.
void RegisterGameObjectType(uint8_t objectType, CGameObject* (*create)());
// Deletes every registered item type: the registry lives with the game objects above this library, which hand
// their clearing function in here when they register their first type.
void ClearRegisteredItemTypes();
void SetItemTypeClearer(void (*clear)());
