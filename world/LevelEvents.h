// What the simulation has to tell the screens. The model posts events while it runs and the heads-up display
// drains them every tick pass and turns them into widgets, so nothing below the screens creates interface objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A level without screens to drain it (a test, a tool) must not grow the queue without end: beyond this many
// waiting events new ones are dropped.
constexpr size_t LEVEL_EVENT_LIMIT = 64;

enum class ELevelEvent : uint8_t { CashSign };

struct TLevelEvent
{
    ELevelEvent kind = ELevelEvent::CashSign;
    // A cash sign: the amount shown, and whether it floats up from the resort entrance (earnings) or from the
    // pointer (spendings).
    int32_t amount = 0;
    bool atEntrance = false;
    // The cell an earning rises from (its corner vertex 1 on screen); -1: the entrance's.
    int32_t cell = -1;
};

class CLevelEvents
{
public:
    // Room for a full queue up front: posting inside the tick never allocates.
    CLevelEvents();

    // False, with the event dropped, when LEVEL_EVENT_LIMIT events are waiting already.
    bool Post(const TLevelEvent& event);
    // Moves every waiting event, in order, to the end of the list; the queue is empty afterwards.
    void TakeAll(std::vector<TLevelEvent>& list);
    const std::vector<TLevelEvent>& Pending() const { return m_Events; }
    void Clear() { m_Events.clear(); }

private:
    std::vector<TLevelEvent> m_Events;
};
