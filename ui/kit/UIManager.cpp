// The UI manager.
#include "ui/kit/UIManager.h"

#include "render/ImageBlit.h"

// Owns a list of widgets and hands drawing, input, updates and state changes to them in the order
// they were added. Add links the children into a focus ring, PassFocus moves along it and
// RemoveElement closes the gap. The gates differ: OnMouse needs m_InputEnabled, SetState needs
// m_Enabled and OnKey needs both.
CUIManager::CUIManager() : CUIElement(-1) { InitAlphaBlendTables(); }

CUIManager::~CUIManager() { RemoveAll(); }

int32_t CUIManager::IdIfInState(int32_t state)
{
    // A query for StateActive also accepts a child that is active under the pointer.
    const int32_t alt = state == StateActive ? static_cast<int32_t>(StateActiveHover) : state;
    const int32_t count = GetCount();
    // Children may have been removed since the last poll, and a match on the last child leaves the
    // cursor equal to the count.
    if (m_PollCursor >= count)
        m_PollCursor = 0;
    for (int32_t n = 0; n < count; ++n) {
        // With four children and the cursor at 3 the order is 3, 0, 1, 2. An empty list never gets
        // here, so the modulo has no zero divisor.
        const int32_t i = (m_PollCursor + n) % count;
        CUIElement* child = m_Children[static_cast<size_t>(i)];
        const int32_t first = child->IdIfInState(state);
        const int32_t second = child->IdIfInState(alt);
        if (first != -1 || second != -1) {
            // The next poll starts behind this match, so several matching children are reported in
            // turn. A caller that polls until -1 must change the reported states, or the matches
            // come round again.
            m_PollCursor = i + 1;
            return first != -1 ? first : second;
        }
    }
    m_PollCursor = 0;
    return -1;
}

void CUIManager::Draw(const TSurfaceView& view, int32_t x, int32_t y)
{
    for (CUIElement* child : m_Children)
        child->Draw(view, x, y);
}

int32_t CUIManager::SetState(int32_t id, int32_t state)
{
    if (m_Enabled) {
        for (CUIElement* child : m_Children)
            child->SetState(id, state);
    }
    return m_Id;
}

void CUIManager::OnMouse(int32_t x, int32_t y, bool down)
{
    if (!m_InputEnabled)
        return;
    for (CUIElement* child : m_Children)
        child->OnMouse(x, y, down);
}

void CUIManager::OnKey(int32_t virtualKey, int32_t character)
{
    if (!m_Enabled || !m_InputEnabled)
        return;
    for (CUIElement* child : m_Children)
        child->OnKey(virtualKey, character);
}

void CUIManager::Update(float milliseconds)
{
    for (CUIElement* child : m_Children)
        child->Update(milliseconds);
}

void CUIManager::SetEnabled(bool enabled)
{
    for (CUIElement* child : m_Children)
        child->SetEnabled(enabled);
}

void CUIManager::PassFocus()
{
    for (CUIElement* child : m_Children) {
        if (child->m_State == StateActive || child->m_State == StateActiveHover) {
            child->m_State = StateNormal;
            if (child->m_FocusSuccessor)
                child->m_FocusSuccessor->m_State = StateActive;
            // Stopping here moves focus one step; going on would reach the successor just
            // activated and pass focus along again.
            return;
        }
    }
}

void CUIManager::ResetAll()
{
    for (CUIElement* child : m_Children) {
        // Hidden children stay hidden, unlike in SelectOnly, which overwrites every state.
        if (child->m_State != StateHidden)
            child->m_State = StateNormal;
    }
}

void CUIManager::BlockInput(bool block) { m_InputEnabled = block ? 0 : 1; }

void CUIManager::Add(CUIElement* element)
{
    if (!element)
        return;
    // The newest element points to the front and the former last one to it: adding A, B and C
    // gives A to B to C to A. A lone element is its own successor.
    element->m_FocusSuccessor = m_Children.empty() ? element : m_Children.front();
    if (!m_Children.empty())
        m_Children.back()->m_FocusSuccessor = element;
    m_Children.push_back(element);
}

void CUIManager::Remove(int32_t id)
{
    for (CUIElement* child : m_Children) {
        if (child->m_Id == id) {
            // Removal erases from the vector being iterated, so the loop must end at once. Only
            // the first child with the id goes.
            RemoveElement(child);
            return;
        }
    }
}

void CUIManager::RemoveElement(CUIElement* element)
{
    for (size_t i = 0; i < m_Children.size(); ++i) {
        CUIElement* child = m_Children[i];
        // An element that is not in the list is left alone and not deleted.
        if (child != element)
            continue;
        // Whoever passed focus to the removed element passes it to the removed element's successor instead.
        CUIElement* next = child->m_FocusSuccessor == child ? nullptr : child->m_FocusSuccessor;
        for (CUIElement* other : m_Children) {
            if (other != child && other->m_FocusSuccessor == child)
                other->m_FocusSuccessor = next;
        }
        m_Children.erase(m_Children.begin() + static_cast<ptrdiff_t>(i));
        delete child;
        m_PollCursor = 1;
        return;
    }
}

void CUIManager::RemoveAll()
{
    // Every child goes, so the focus links need no repair.
    for (CUIElement* child : m_Children)
        delete child;
    m_Children.clear();
}

CUIElement* CUIManager::Find(int32_t id) const
{
    for (CUIElement* child : m_Children) {
        if (child->m_Id == id)
            return child;
    }
    return nullptr;
}

void CUIManager::SelectOnly(int32_t id)
{
    // An id of -1 selects nothing, even where a child itself has the id -1.
    for (CUIElement* child : m_Children)
        child->m_State = (id != -1 && child->m_Id == id) ? StateActive : StateNormal;
}
