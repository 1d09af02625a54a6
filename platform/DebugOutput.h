// The debugger output: stderr, an optional log file and, in tests, a sink that sees every line.
#pragma once

#include <functional>

// Writes text as it stands (callers carry their own line ends).
void PlatformDebugOutput(const char* text);
// A sink receives every text written; an empty function removes it.
void PlatformSetDebugSink(std::function<void(const char*)> sink);
// Also append every text to this file; null or "" closes it.
void PlatformSetDebugLogFile(const char* path);
// Whether texts go to stderr (on by default; tests with a sink may turn it off).
void PlatformSetDebugEcho(bool echo);
