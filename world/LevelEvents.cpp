#include "world/LevelEvents.h"

CLevelEvents::CLevelEvents() { m_Events.reserve(LEVEL_EVENT_LIMIT); }

bool CLevelEvents::Post(const TLevelEvent& event)
{
    if (m_Events.size() >= LEVEL_EVENT_LIMIT)
        return false;
    m_Events.push_back(event);
    return true;
}

void CLevelEvents::TakeAll(std::vector<TLevelEvent>& list)
{
    list.insert(list.end(), m_Events.begin(), m_Events.end());
    // clear keeps the capacity, so the next tick's posts do not allocate either.
    m_Events.clear();
}
