// What a staff member or roaming animal is about: its state, its kind's work step, how it walks and the counters
// the work and walking code time themselves by. Saved as eight 32-bit words in this order.
#pragma once

#include <cstdint>

class CStaffStateMachine
{
public:
    // Starts a state at the sub-state: the counters, timer and move mode start again; the previous sub-state
    // is left as it was.
    void SetState(int32_t state, int32_t subState);
    // Starts a sub-state; with resetMove the member also stops walking (move mode 0).
    void SetSubState(int32_t subState, bool resetMove);
    void SetMoveMode(int32_t mode);

    int32_t m_State = 0;
    int32_t m_PreviousState = 0;
    int32_t m_MoveMode = 0;
    int32_t m_SubState = 0;
    int32_t m_PreviousSubState = 0;
    // Ticks since the last state or sub-state change (the walking code also clears it when it re-aims).
    int32_t m_Ticks = 0;
    float m_Timer = 0.0f;
    int32_t m_MoveCounter = 0;
};
