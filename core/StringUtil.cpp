// Letter-case-blind comparisons of names.
#include "core/StringUtil.h"

#include <cstring>

// Compares text without ASCII letter case; the prefix, suffix and search functions cut a slice of
// the right length and leave the comparing to EqualsNoCase.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test must come first, because the unsigned subtraction would wrap for a longer
    // suffix.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

const char* FindNoCase(const char* text, const char* part)
{
    if (!text || !part)
        return nullptr;
    const std::string_view wanted(part);
    const size_t length = strlen(text);
    // Written as a sum so that a part longer than the text ends the loop at once.
    for (size_t at = 0; at + wanted.size() <= length; ++at)
        if (EqualsNoCase(std::string_view(text + at, wanted.size()), wanted))
            return text + at;
    return nullptr;
}
