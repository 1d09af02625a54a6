// The trigger registry: triggers that attach objects look up by id to gate their effects, ticked once per session
// update. Nothing registers a trigger by default, so every lookup fails and the attach objects run on their
// carrier's trigger value alone.
#pragma once

#include <cstdint>

class CTrigger
{
public:
    virtual ~CTrigger() = default;
    virtual void Tick() {}

    int32_t m_TriggerId = 0;
    float m_Value = 0.0f;
    // Ticked on the calls whose running count shares a bit with the mask; 0 ticks on every call.
    int32_t m_TickMask = 0;
};

// The first registered trigger with this id, or null.
CTrigger* FindTrigger(int32_t id);
// Counts one tick and ticks every trigger whose mask is 0 or shares a bit with the new count.
void TickTriggers();
// Registration (the registry does not own the triggers); removing leaves a null entry, which is skipped.
void AddTrigger(CTrigger* trigger);
void RemoveTrigger(CTrigger* trigger);
// The running tick count.
int32_t GetTriggerTickCount();
