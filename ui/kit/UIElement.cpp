// The widget base.
#include "ui/kit/UIElement.h"

// Default state handling for a single widget: SetState ignores a foreign id, while PassFocus
// writes the successor's state directly.
int32_t CUIElement::IdIfInState(int32_t state) { return m_State == state ? m_Id : -1; }

int32_t CUIElement::SetState(int32_t id, int32_t state)
{
    if (id == m_Id)
        m_State = state;
    return m_Id;
}

void CUIElement::SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }

void CUIElement::PassFocus()
{
    m_State = StateNormal;
    if (m_FocusSuccessor)
        m_FocusSuccessor->m_State = StateActive;
}
