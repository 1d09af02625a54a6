// Collects the debugger output of a test's scope.
#pragma once

#include "platform/DebugOutput.h"

#include <string>

// The destructor detaches the sink because it writes into this object's string; copying is barred
// since the sink holds this object's address.
class CDebugCapture
{
public:
    CDebugCapture()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Text += text; });
    }
    ~CDebugCapture()
    {
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;

    const std::string& Text() const { return m_Text; }
    int Count(const std::string& line) const
    {
        int n = 0;
        // The search resumes behind each match, so "aa" counts once in "aaa"; line must not be
        // empty.
        for (size_t at = m_Text.find(line); at != std::string::npos; at = m_Text.find(line, at + line.size()))
            ++n;
        return n;
    }

private:
    std::string m_Text;
};
