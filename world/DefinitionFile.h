// Reading one section of a scenery definition table (an INI file): texts cut to the size of the field they fill
// and numbers read the way the tables write them (leading digits, no locale). The free helpers below serve the
// readers that build key names or split lists themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The ranges the tables' numbers are clamped into (see IniCheckedReal): money the game adds up and shows in whole
// dollars, every other rate, factor or score, and footprints in cells (loops run over them).
constexpr float TABLE_MONEY_LIMIT = 1.0e7f;
constexpr float TABLE_VALUE_LIMIT = 1.0e6f;
constexpr int32_t TABLE_SIZE_LIMIT = 64;

class CDefinitionFile
{
public:
    CDefinitionFile(std::string file, std::string section) : m_File(std::move(file)), m_Section(std::move(section)) {}

    // The key's text, cut to maxChars (its field's size less the terminator).
    std::string Text(std::string_view key, const char* defaultText, size_t maxChars) const;
    // The leading real number of the key's text, 0 when there is none; clamped into lo .. hi.
    float Real(std::string_view key, const char* defaultText, float lo, float hi) const;
    // An integer given as text: its leading digits (ParseLeadingDigits), clamped into lo .. hi.
    int32_t TextInteger(std::string_view key, const char* defaultText, int32_t lo, int32_t hi) const;
    // An integer read as the INI reader reads one (0 when missing), clamped into lo .. hi.
    int32_t Integer(const std::string& key, int32_t lo, int32_t hi) const;

private:
    std::string m_File;
    std::string m_Section;
};

// The leading real number of a text (blanks, an optional sign, fixed-point digits); 0 when there is none.
double ParseLeadingReal(const std::string& text);
// ParseLeadingReal clamped into lo .. hi: every number a table gives that the game uses passes through here or the
// members above.
float TableReal(const std::string& text, float lo, float hi);
int32_t TableInt(const std::string& text, int32_t lo, int32_t hi);
// The leading whole number of a text (blanks, an optional sign, digits); 0 when there is none or it does not fit.
int32_t ParseLeadingDigits(const std::string& text);
// The value's whole part, or fallback when it has none that fits an int32 (out of range or not a number).
int32_t TruncateToInt32(double value, int32_t fallback);
// The text's leading number as a whole number (0 when there is none or it does not fit).
int32_t ParseLeadingInt(const std::string& text);
// The pieces between the commas, as they stand; an empty text is one empty piece.
std::vector<std::string> SplitAtCommas(const std::string& text);
// stem, n and suffix run together: "Lift3_speed", "object12".
std::string NumberedName(const char* stem, int32_t n, const char* suffix = "");
