// What drives an AI-controlled object: given the object's control interface, updated once per world tick.
#pragma once

class CAIController
{
public:
    virtual ~CAIController() = default;
    virtual void Update(float dt) = 0;
};
