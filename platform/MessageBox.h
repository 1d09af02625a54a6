// Message boxes for start-up problems and the few errors that show one.
#pragma once

// Shows a box with an OK button and waits for it; without a display the text goes to the debug output instead.
void PlatformMessageBox(const char* title, const char* text);
// Tests replace the box; an empty function restores it.
void PlatformSetMessageBoxHook(void (*hook)(const char* title, const char* text));
