// How a moving rigid body looks to the scene's effects, which sit below the physics: where it is and how fast it
// goes. Particles it runs into are pushed along; smoke from its attach objects takes its velocity.
#pragma once

#include "core/Vector3.h"

class IRigidBodyMotion
{
public:
    virtual ~IRigidBodyMotion() = default;
    virtual TVector3 GetBodyPosition() const = 0;
    virtual TVector3 GetBodyVelocity() const = 0;
};
