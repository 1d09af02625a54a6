// The widget base: an id, a state of the widget state machine, a focus successor and an enabled byte.
#pragma once

#include <cstdint>

struct TSurfaceView;

// The state of a widget (a signed 32-bit value in every element).
enum UIState : int32_t {
    StateHidden = 0,        // not drawn; pointer and keys are ignored
    StateNormal = 1,        // idle
    StateHover = 2,         // pointer over the widget, button up
    StatePressed = 3,       // button went down over the widget
    StateActivePressed = 4, // an active widget pressed again
    StateActive = 5,        // clicked or activated, focused, selected
    StateActiveHover = 6,   // an active widget with the pointer over it
    StateSubmitted = 7,     // a text field whose Return key was pressed
};

class CUIElement
{
public:
    explicit CUIElement(int32_t id = -1) : m_Id(id) {}
    CUIElement(const CUIElement&) = delete;
    CUIElement& operator=(const CUIElement&) = delete;
    virtual ~CUIElement() = default;

    // The element's id when its state equals the given one, else -1.
    virtual int32_t IdIfInState(int32_t state);
    // view is the locked back buffer; the offsets are added to the widget's own coordinates.
    virtual void Draw(const TSurfaceView& view, int32_t x, int32_t y) = 0;
    // Sets the state when id is the element's id; returns the element's id.
    virtual int32_t SetState(int32_t id, int32_t state);
    // Coordinates are the owner's (already made relative by it); down is the left button's current state.
    virtual void OnMouse(int32_t x, int32_t y, bool down) = 0;
    virtual void OnKey(int32_t virtualKey, int32_t character) = 0;
    virtual void Update(float milliseconds) = 0;
    virtual void SetEnabled(bool enabled);
    // Own state becomes StateNormal; the focus successor, if any, becomes StateActive.
    virtual void PassFocus();

    int32_t GetId() const { return m_Id; }
    int32_t GetState() const { return m_State; }

    int32_t m_Id = -1;
    int32_t m_State = StateNormal;
    CUIElement* m_FocusSuccessor = nullptr;
    uint8_t m_Enabled = 1;
};
