/*
 * Turns the texts of one INI section into bounded numbers and strings. Text fetches a key's string
 * and cuts it; Real and TextInteger pass that string through a leading-number parser and then a
 * clamp, so malformed input ends as a number and not as an error. Integer leaves the parsing to
 * the INI reader. The free helpers keep no state between calls.
 */
#include "world/DefinitionFile.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Any number a table gives fits in this many characters.
constexpr size_t NUMBER_TEXT_CHARS = 1024;

} // namespace

std::string CDefinitionFile::Text(std::string_view key, const char* defaultText, size_t maxChars) const
{
    std::string text = IniReadString(m_Section, key, defaultText, m_File);
    if (text.size() > maxChars)
        text.resize(maxChars);
    return text;
}

float CDefinitionFile::Real(std::string_view key, const char* defaultText, float lo, float hi) const
{
    return TableReal(Text(key, defaultText, NUMBER_TEXT_CHARS), lo, hi);
}

int32_t CDefinitionFile::TextInteger(std::string_view key, const char* defaultText, int32_t lo, int32_t hi) const
{
    // The fallback 0 is clamped as well: with lo 1 and hi 64, a text without digits gives 1.
    return std::clamp(ParseLeadingDigits(Text(key, defaultText, NUMBER_TEXT_CHARS)), lo, hi);
}

int32_t CDefinitionFile::Integer(const std::string& key, int32_t lo, int32_t hi) const
{
    return IniReadInt(m_Section.c_str(), key.c_str(), 0, m_File.c_str(), lo, hi);
}

float TableReal(const std::string& text, float lo, float hi)
{
    return IniCheckedReal(ParseLeadingReal(text), lo, hi, 0.0f);
}

int32_t TableInt(const std::string& text, int32_t lo, int32_t hi)
{
    return IniCheckedInt(ParseLeadingReal(text), lo, hi, 0);
}

int32_t ParseLeadingDigits(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    // from_chars accepts a minus sign but refuses a plus, so only the plus is skipped by hand.
    if (begin < end && *begin == '+')
        ++begin;
    int32_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Trailing text is ignored, so "12abc" gives 12, while "3000000000" overflows and gives 0.
    return result.ec == std::errc() ? value : 0;
}

double ParseLeadingReal(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double value = 0.0;
    // The fixed format stops at an exponent: "1e3" reads as 1.
    const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
    // from_chars also accepts "inf" and "nan", which must not reach the clamps or casts.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

int32_t TruncateToInt32(double value, int32_t fallback)
{
    // Written as a negated range test so that NaN, which fails both comparisons, takes the
    // fallback too. Casting an out-of-range double would be undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return fallback;
    return static_cast<int32_t>(value);
}

int32_t ParseLeadingInt(const std::string& text) { return TruncateToInt32(ParseLeadingReal(text), 0); }

std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Empty pieces are kept so positions stay aligned: "a,,b" gives three pieces, and a
        // trailing comma adds an empty last one.
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return pieces;
        start = comma + 1;
    }
}

std::string NumberedName(const char* stem, int32_t n, const char* suffix)
{
    char name[96];
    // Names longer than 95 characters are cut, leaving room for the terminator.
    std::snprintf(name, sizeof(name), "%s%d%s", stem, n, suffix);
    return name;
}
