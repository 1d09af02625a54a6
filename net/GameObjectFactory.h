// The engine's object factory: a new object for an object type byte of a creation message.
#pragma once

#include <cstdint>

class CGameObject;

// Type 1 is the session manager, 2 a player, 3 a team; the others are made by the maker their library handed in
// (below); null for a type nothing is made for.
CGameObject* CreateGameObject(uint8_t objectType);
// The objects of the libraries above this one (vehicles, creatures, combat pieces) are made through a function
// each registers for its type; null takes a maker back. Types 1 to 3 stay the session layer's own.
using TGameObjectMaker = CGameObject* (*)();
void SetGameObjectMaker(uint8_t objectType, TGameObjectMaker make);
// Deletes every registered item type: the registry lives with the game objects above this library, which hand
// their clearing function in here when they register their first type.
void ClearRegisteredItemTypes();
void SetItemTypeClearer(void (*clear)());
