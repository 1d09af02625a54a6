// The button group.
#include "ui/kit/UIButtonGroup.h"

// Runs toggle and radio rules on top of a manager's children. Pointer and key events go to the
// children first, and only then do AfterMouse and AfterKey rewrite child states, so the rules see
// what each child made of the event. Both passes end by storing the position of the first active
// child in m_ActiveIndex, which the next key pass compares against to spot a newly activated
// child.
void CUIButtonGroup::Draw(const TSurfaceView& view, int32_t x, int32_t y)
{
    if (m_OffsetEnabled)
        CUIManager::Draw(view, x + m_OffsetX, y + m_OffsetY);
    else
        CUIManager::Draw(view, x, y);
}

int32_t CUIButtonGroup::SetState(int32_t id, int32_t state)
{
    if (state == StateActive)
        state = StatePressed;
    for (CUIElement* child : m_Children) {
        if (child->m_Id == id)
            return child->SetState(id, state);
    }
    // Without a matching child the result is the group's own id, not -1.
    return m_Id;
}

void CUIButtonGroup::OnMouse(int32_t x, int32_t y, bool down)
{
    // Draw adds the offset, so it is taken off here and children test in their own coordinates:
    // with an offset of 10, a pointer at 110 reaches them as 100.
    if (m_OffsetEnabled) {
        x -= m_OffsetX;
        y -= m_OffsetY;
    }
    for (CUIElement* child : m_Children)
        child->OnMouse(x, y, down);
    AfterMouse();
}

void CUIButtonGroup::OnKey(int32_t virtualKey, int32_t character)
{
    for (CUIElement* child : m_Children)
        child->OnKey(virtualKey, character);
    AfterKey();
}

void CUIButtonGroup::MakeRadio()
{
    m_KeepActive = 1;
    m_Exclusive = 1;
}

int32_t CUIButtonGroup::GetActiveId() const
{
    // m_ActiveIndex is a position from the last event pass, so it is checked against the current
    // child count before use.
    if (m_ActiveIndex < 0 || m_ActiveIndex >= GetCount())
        return -1;
    return m_Children[static_cast<size_t>(m_ActiveIndex)]->m_Id;
}

void CUIButtonGroup::SetHidden(bool hide)
{
    for (CUIElement* child : m_Children) {
        if (hide)
            child->SetState(child->m_Id, StateHidden);
        else
            child->SetState(child->m_Id,
                            m_ActiveIndex != -1 && child->m_Id == m_ActiveIndex ? StateActive : StateNormal);
    }
}

void CUIButtonGroup::SetOffset(int32_t x, int32_t y)
{
    m_OffsetEnabled = 1;
    m_OffsetX = x;
    m_OffsetY = y;
}

int32_t CUIButtonGroup::FindActiveIndex() const
{
    for (size_t i = 0; i < m_Children.size(); ++i) {
        const int32_t state = m_Children[i]->m_State;
        if (state == StateActive || state == StateActiveHover)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void CUIButtonGroup::AfterMouse()
{
    // Pressing an active member again leaves it active instead of switching it off.
    if (m_KeepActive) {
        for (CUIElement* child : m_Children) {
            if (child->m_State == StateActivePressed)
                child->m_State = StateActive;
        }
    }
    if (m_Exclusive) {
        CUIElement* pressed = nullptr;
        for (CUIElement* child : m_Children) {
            if (child->m_State == StatePressed) {
                pressed = child;
                break;
            }
        }
        // The first pressed child in list order wins. Without a press nothing is cleared, so the
        // current choice stays.
        if (pressed) {
            for (CUIElement* child : m_Children) {
                if (child != pressed && (child->m_State == StateActive || child->m_State == StatePressed))
                    child->m_State = StateNormal;
            }
        }
    }
    m_ActiveIndex = FindActiveIndex();
}

void CUIButtonGroup::AfterKey()
{
    const int32_t count = GetCount();
    // A key that returned the remembered member to normal is undone here, before exclusivity is
    // judged.
    if (m_KeepActive && m_ActiveIndex >= 0 && m_ActiveIndex < count &&
        m_Children[static_cast<size_t>(m_ActiveIndex)]->m_State == StateNormal)
        m_Children[static_cast<size_t>(m_ActiveIndex)]->m_State = StateActive;
    if (m_Exclusive) {
        // The newcomer is an active child other than the remembered one, so m_ActiveIndex must
        // keep its old value until the end. With 0 remembered and a key activating child 2, child
        // 0 becomes normal and 2 is stored.
        int32_t newcomer = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (m_Children[static_cast<size_t>(i)]->m_State == StateActive && i != m_ActiveIndex) {
                newcomer = i;
                break;
            }
        }
        if (newcomer != -1) {
            for (int32_t i = 0; i < count; ++i) {
                CUIElement* child = m_Children[static_cast<size_t>(i)];
                if (i != newcomer && (child->m_State == StatePressed || child->m_State == StateActive ||
                                      child->m_State == StateActiveHover))
                    child->m_State = StateNormal;
            }
        }
    }
    m_ActiveIndex = FindActiveIndex();
}
