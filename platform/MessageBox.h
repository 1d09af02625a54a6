// Message boxes for start-up problems and the few errors that show one.
#pragma once

// Shows a box with an OK button and waits for it; without a display the text goes to the debug output instead.
void PlatformMessageBox(const char* title, const char* text);
// Tests replace the box; an empty function restores it.
void PlatformSetMessageBoxHook(void (*hook)(const char* title, const char* text));

// Runs a modal step that holds the main thread (a box waiting for its OK). A close asked for meanwhile (SIGINT or
// SIGTERM; the frame loop that would act on it is blocked) ends the program from a watcher thread, as a close
// would end it: the file flusher first writes out what it holds, then the process exits with status 0.
void PlatformRunModal(void (*modal)(void* context), void* context);
// Tests replace the exit; null restores it.
void PlatformSetModalCloseExit(void (*exit)(int status));
