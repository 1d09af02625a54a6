// The input manager.
#include "core/InputMan.h"

#include "platform/Window.h"

void CInputMan::ReadMouse() { PlatformGetCursorPos(m_MouseX, m_MouseY); }

void CInputMan::TakeEvents(std::vector<TInputEvent>& list)
{
    list.insert(list.end(), m_Events.begin(), m_Events.end());
    m_Events.clear();
}

void CInputMan::GetMousePosition(int& x, int& y)
{
    PlatformGetCursorPos(m_MouseX, m_MouseY);
    x = m_MouseX;
    y = m_MouseY;
}

void CInputMan::SetMouseButtonState(int button, bool released)
{
    if (button >= 0 && button < 3)
        m_ButtonDown[button] = released ? 0 : 1;
}

CInputMan* GetInputMan()
{
    static CInputMan s_InputMan;
    return &s_InputMan;
}
