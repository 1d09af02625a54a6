// A game object that a player can take control of.
#pragma once

#include "core/Orientation.h"
#include "hub/GameObject.h"

class CControllableObject : public CGameObject
{
public:
    // What a client sends the host every 0.1 s about the avatar its player drives; none by default.
    virtual TMessageHeader* GetControlStateMessage() { return nullptr; }
    // What a host sends the controlling player in place of the full state; none by default.
    virtual TMessageHeader* GetControllerUpdateMessage() { return nullptr; }
    // Sets up a new avatar from the resource its player asked for at its start position; false when the resource
    // cannot make one (the player then drops it). Objects that need nothing accept.
    virtual bool InitAvatar(int32_t /*resourceId*/, const COrientation& /*start*/) { return true; }
    // Hands control back from the owning player, if a player owns it.
    void RemoveControl();
};
