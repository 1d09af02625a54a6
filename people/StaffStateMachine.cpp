// The staff member's state record and its three changes.
#include "people/StaffStateMachine.h"

// m_MoveCounter is left as it was: of the three changes SetMoveMode alone touches it. Starting the
// current state again makes m_PreviousState equal to m_State.
void CStaffStateMachine::SetState(int32_t state, int32_t subState)
{
    m_PreviousState = m_State;
    m_SubState = subState;
    m_State = state;
    m_Ticks = 0;
    m_Timer = 0.0f;
    m_MoveMode = 0;
}

void CStaffStateMachine::SetSubState(int32_t subState, bool resetMove)
{
    m_PreviousSubState = m_SubState;
    m_SubState = subState;
    m_Ticks = 0;
    m_Timer = 0.0f;
    if (resetMove)
        m_MoveMode = 0;
}

void CStaffStateMachine::SetMoveMode(int32_t mode)
{
    m_MoveCounter = -1;
    m_MoveMode = mode;
}
