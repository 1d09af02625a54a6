// The container of a UI layer's widgets: dispatches drawing, pointer, key and time events to its children and lets
// the owner poll for an activated child.
#pragma once

#include "ui/kit/UIElement.h"

#include <cstddef>
#include <vector>

class CUIManager : public CUIElement
{
public:
    // Also (re)builds the image library's blend tables, which the text compositing reads.
    CUIManager();
    ~CUIManager() override;

    // A rotating poll: the scan resumes after the previous hit, so two activated children alternate.
    int32_t IdIfInState(int32_t state) override;
    void Draw(const TSurfaceView& view, int32_t x, int32_t y) override;
    int32_t SetState(int32_t id, int32_t state) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override;
    void Update(float milliseconds) override;
    void SetEnabled(bool enabled) override;
    void PassFocus() override;
    virtual void ResetAll();
    virtual void BlockInput(bool block);

    // Takes ownership and links the element into the focus ring.
    void Add(CUIElement* element);
    // Deletes the first child with this id; the poll restarts at index 1.
    void Remove(int32_t id);
    // Deletes this child (when it is one); the poll restarts at index 1.
    void RemoveElement(CUIElement* element);
    void RemoveAll();
    CUIElement* Find(int32_t id) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_Children.size()); }
    // The id of an activated child or -1; the child keeps its state (the owner resets it).
    int32_t GetClicked() { return IdIfInState(StateActive); }
    // Writes every child's state directly: StateActive for this id, StateNormal for the others.
    void SelectOnly(int32_t id);

    const std::vector<CUIElement*>& GetChildren() const { return m_Children; }
    int32_t GetPollCursor() const { return m_PollCursor; }
    bool IsInputEnabled() const { return m_InputEnabled != 0; }

protected:
    std::vector<CUIElement*> m_Children;
    int32_t m_PollCursor = 1;
    uint8_t m_InputEnabled = 1;
};
