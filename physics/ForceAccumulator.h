// Something that adds forces to bodies each time the integrator asks, from their current state.
#pragma once

class CForceAccumulator
{
public:
    virtual ~CForceAccumulator() = default;
    // The base adds nothing.
    virtual void Accumulate() {}
};
