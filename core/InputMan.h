// The input manager: keyboard, mouse and joystick input turned into the events the layers receive.
#pragma once

#include "core/InputEvent.h"

#include <vector>

class CInputMan
{
public:
    // The per-tick step: reads the pointer (the world tick calls it first).
    void ReadMouse();
    // Moves every event, in order, to the end of the caller's list and leaves the event list empty.
    void TakeEvents(std::vector<TInputEvent>& list);
    // The pointer position in client coordinates, read first.
    void GetMousePosition(int& x, int& y);
    bool IsMouseButtonDown(int button) const { return button >= 0 && button < 3 && m_ButtonDown[button] != 0; }
    void SetMouseButtonState(int button, bool released);

    std::vector<TInputEvent> m_Events;
    int m_MouseX = 0;
    int m_MouseY = 0;
    unsigned char m_ButtonDown[3] = {};
};

CInputMan* GetInputMan();
