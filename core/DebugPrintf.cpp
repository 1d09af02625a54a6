// DebugPrintf on the platform's debugger output.
#include "core/DebugPrintf.h"

#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstdio>

// Formats into a stack buffer, where vsnprintf cuts long text but still zero-terminates it, then
// hands it to the platform output.
void DebugPrintf(const char* format, ...)
{
    char text[DEBUG_PRINTF_MAX_CHARS + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PlatformDebugOutput(text);
}
