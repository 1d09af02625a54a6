// INI tables read with the classic private-profile rules: sections and keys without regard to case, the value
// after "=" trimmed with matching quotes removed, the default text for a missing file, section or key, "" for a
// present but empty key, ";" comment lines, the first of duplicate keys wins. A path that begins with "\" is taken
// from the current directory. Numbers never depend on the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Copies the value into buffer, cut to size - 1 characters and terminated; returns the number of characters copied.
uint32_t IniReadString(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                       const char* file);
std::string IniReadString(std::string_view section, std::string_view key, std::string_view defaultText,
                          std::string_view file);
// An optional sign and the leading decimal digits of the value ("0.5" gives 0, "abc" gives 0); the default when
// the key is missing.
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file);
// The section names of a file, in file order (duplicates once).
std::vector<std::string> IniReadSectionNames(std::string_view file);
// The keys of one section, in file order.
std::vector<std::string> IniReadKeys(std::string_view section, std::string_view file);
// Parsed files are cached and re-read when their size or modification time changes; this drops the cache.
void IniFlushCache();
