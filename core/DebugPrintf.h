// The program's one log: printf-style texts to the debugger output.
#pragma once

constexpr int DEBUG_PRINTF_MAX_CHARS = 1023;

// Formats at most DEBUG_PRINTF_MAX_CHARS characters (longer texts are cut) and writes them. Texts carry their own
// line ends.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
