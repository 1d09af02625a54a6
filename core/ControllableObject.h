// A game object that a player can take control of.
#pragma once

#include "core/GameObject.h"

class CControllableObject : public CGameObject
{
public:
    // Hands control back from the owning player, if a player owns it.
    void RemoveControl();
};
