// INI tables read with the classic private-profile rules: sections and keys without regard to case, the value
// after "=" trimmed with matching quotes removed, the default text for a missing file, section or key, "" for a
// present but empty key, ";" comment lines, the first of duplicate keys wins. A path that begins with "\" is taken
// from the current directory. Numbers never depend on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Larger files are not read (a debug line says so, and every lookup gets its default): a table is a few kilobytes,
// and a damaged or wrong file of many megabytes must not stall start-up.
constexpr size_t INI_MAX_FILE_BYTES = 4u * 1024 * 1024;

// One parsed file, as the functions below use it: sections and keys are found through maps, so reading is linear
// in the file's size however many sections it has.
class CIniTable
{
public:
    void Parse(const uint8_t* data, size_t size);
    // The value of the first such key of the section (repeated sections continue the first), or null.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // Section names in file order, each once, as first written.
    std::vector<std::string> SectionNames() const;
    // The keys of one section in file order, duplicates included.
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct TSection
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const TSection* FindSection(std::string_view section) const;

    std::vector<TSection> m_Sections;
    std::unordered_map<std::string, size_t> m_SectionIndex; // lower-case name -> index
    // Lower-case section, '\n', lower-case key (neither holds a line feed) -> the first such entry.
    std::unordered_map<std::string, std::pair<size_t, size_t>> m_KeyIndex;
};

// Copies the value into buffer, cut to size - 1 characters and terminated; returns the number of characters copied.
uint32_t IniReadString(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                       const char* file);
std::string IniReadString(std::string_view section, std::string_view key, std::string_view defaultText,
                          std::string_view file);
// An optional sign and the leading decimal digits of the value ("0.5" gives 0, "abc" gives 0); the default when
// the key is missing.
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file);
// The same with the range the caller can use: a value outside lo .. hi is clamped into it.
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file, int32_t lo,
                   int32_t hi);
// Every number a table gives reaches the game through one of these two, with the range the game can use (a
// division, an integer conversion or a count it sizes): NaN and the infinities give the fallback, any other value
// is clamped into lo .. hi.
float IniCheckedReal(double value, float lo, float hi, float fallback);
int32_t IniCheckedInt(double value, int32_t lo, int32_t hi, int32_t fallback);
// The section names of a file, in file order (duplicates once).
std::vector<std::string> IniReadSectionNames(std::string_view file);
// The keys of one section, in file order.
std::vector<std::string> IniReadKeys(std::string_view section, std::string_view file);
// Parsed files are cached and re-read when their size or modification time changes; this drops the cache.
void IniFlushCache();
