// Money and count texts.
#include "ui/kit/MoneyText.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Digits of m with "," between every group of three, counted from the right.
std::string GroupDigits(int64_t m)
{
    const std::string digits = std::to_string(m);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        const size_t left = n - 1 - i;
        // The comma follows a digit when a multiple of three digits remains: "1234567" gets one
        // with 6 left and one with 3 left, and none at the end.
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    return out;
}

std::string Scaled(int64_t m, double scale, const char* unit)
{
    char buffer[64];
    // The unit is chosen before rounding, so 1,234,567 gives 1.235 but 999,999,999 gives 1000.000
    // in the smaller unit.
    snprintf(buffer, sizeof(buffer), "%0.3f%s", static_cast<double>(m) * scale, unit);
    return buffer;
}

// m is the magnitude (as 64 bits, so the smallest int32 has one).
std::string FormatMagnitude(int64_t m, bool negative, bool abbreviate, int64_t small, int64_t big,
                            const char* smallUnit, const char* bigUnit)
{
    if (!abbreviate || negative || m < small)
        return GroupDigits(m);
    if (m < big)
        return Scaled(m, 0.000001, smallUnit);
    return Scaled(m, 0.000000001, bigUnit);
}

} // namespace

std::string FormatMoney(int32_t amount, bool abbreviate)
{
    const bool negative = amount < 0;
    // Widened before the negation, because 2147483648, the magnitude of the smallest int32, does
    // not fit 32 bits.
    const int64_t m = negative ? -static_cast<int64_t>(amount) : amount;
    return (negative ? "-$" : "$") + FormatMagnitude(m, negative, abbreviate, 1000000, 1000000000, " Mil.", " Bil.");
}

std::string FormatBigNumber(int32_t value, bool abbreviate)
{
    const bool negative = value < 0;
    const int64_t m = negative ? -static_cast<int64_t>(value) : value;
    // The lower thresholds give 100,000 as "0.100 M" and 100,000,000 as "0.100 B".
    return (negative ? "-" : "") + FormatMagnitude(m, negative, abbreviate, 100000, 100000000, " M", " B");
}

int32_t SaturateToInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, as for
    // values beyond the limits.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
