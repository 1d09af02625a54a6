// A game object that a player can take control of.
#pragma once

#include "hub/GameObject.h"

class CControllableObject : public CGameObject
{
public:
    // What a client sends the host every 0.1 s about the avatar its player drives; none by default.
    virtual TMessageHeader* GetControlStateMessage() { return nullptr; }
    // What a host sends the controlling player in place of the full state; none by default.
    virtual TMessageHeader* GetControllerUpdateMessage() { return nullptr; }
    // Hands control back from the owning player, if a player owns it.
    void RemoveControl();
};
