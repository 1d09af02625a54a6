// The pointer help text.
#include "ui/kit/UIHelpText.h"

namespace {
// Forwards help text to one installed handler, turning null text into an empty string first.
TUIHelpTextHandler g_HelpTextHandler = nullptr;
}

void ShowPointerHelpText(const char* text)
{
    if (g_HelpTextHandler)
        g_HelpTextHandler(text ? text : "");
}

void SetPointerHelpTextHandler(TUIHelpTextHandler handler) { g_HelpTextHandler = handler; }
