// The trigger registry.
#include "net/Triggers.h"

#include <cstddef>
#include <vector>

namespace {

std::vector<CTrigger*>& Registry()
{
    // Being a function-local static, the vector is built on the first call, whichever code
    // registers first.
    static std::vector<CTrigger*> registry;
    return registry;
}

int32_t g_TriggerTicks = 0;

} // namespace

CTrigger* FindTrigger(int32_t id)
{
    for (CTrigger* trigger : Registry())
        if (trigger && trigger->m_TriggerId == id)
            return trigger;
    return nullptr;
}

void TickTriggers()
{
    ++g_TriggerTicks;
    // A trigger's tick may change the registry: index it afresh after every call.
    for (size_t i = 0; i < Registry().size(); ++i) {
        CTrigger* trigger = Registry()[i];
        // With mask 2, counts 2, 3, 6 and 7 tick the trigger, since each has that bit set; counts
        // 4 and 5 do not.
        if (trigger && (trigger->m_TickMask == 0 || (trigger->m_TickMask & g_TriggerTicks) != 0))
            trigger->Tick();
    }
}

void AddTrigger(CTrigger* trigger)
{
    if (trigger)
        Registry().push_back(trigger);
}

void RemoveTrigger(CTrigger* trigger)
{
    // Clearing instead of erasing keeps the indices of a running TickTriggers valid.
    for (CTrigger*& entry : Registry())
        if (entry == trigger)
            entry = nullptr;
}

int32_t GetTriggerTickCount() { return g_TriggerTicks; }
