// The pointer help text: widgets that are hovered long enough hand their text to the world for this tick.
#pragma once

using TUIHelpTextHandler = void (*)(const char* text);

// Hands the text to the installed receiver (the world's pointer help text); nothing without one.
void ShowPointerHelpText(const char* text);
// Installs the receiver; null removes it.
void SetPointerHelpTextHandler(TUIHelpTextHandler handler);
