// Debugger output on stderr and an optional log file.
#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Sends each text to stderr, the log file and the sink, whichever are set, under one lock that the
// setters share, so no target is swapped or closed mid-write.
std::mutex g_Lock;
std::function<void(const char*)> g_Sink;
FILE* g_LogFile = nullptr;
bool g_Echo = true;

} // namespace

void PlatformDebugOutput(const char* text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(g_Lock);
    if (g_Echo) {
        fputs(text, stderr);
        fflush(stderr);
    }
    if (g_LogFile) {
        fputs(text, g_LogFile);
        // Flushed per call, so a crash right after loses none of this text from the stream's
        // buffer.
        fflush(g_LogFile);
    }
    // Runs with the lock held, and the mutex is not recursive: a sink must not call back into
    // these functions.
    if (g_Sink)
        g_Sink(text);
}

void PlatformSetDebugSink(std::function<void(const char*)> sink)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Sink = std::move(sink);
}

void PlatformSetDebugLogFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (g_LogFile) {
        fclose(g_LogFile);
        g_LogFile = nullptr;
    }
    // Appends to an existing log; a null or empty path, or a failed open, leaves file logging off.
    if (path && *path)
        g_LogFile = fopen(path, "a");
}

void PlatformSetDebugEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Echo = echo;
}
