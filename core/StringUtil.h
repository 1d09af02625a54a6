// Names from data files, settings and the file system compare without letter case, ASCII only: bytes above 127 are
// left as they are, whatever the locale says.
#pragma once

#include <cstddef>
#include <string_view>

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// The first place of part in text, or null (also when either is null); an empty part is found at the start.
const char* FindNoCase(const char* text, const char* part);
