// Money and count texts, and the saturating conversion of amounts.
#include "ui/kit/MoneyText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Walks tables of amounts through the two text functions and compares exact strings, then narrows
// doubles to 32 bits. In both tables only positive values from a threshold upwards are
// abbreviated; a negative amount is written out in full even when abbreviation is asked for. Each
// threshold is paired with the value just below it.
TEST(MoneyText, FormatMoney)
{
    struct
    {
        int32_t amount;
        bool abbreviate;
        const char* expected;
    } cases[] = {
        {1234567, false, "$1,234,567"},
        {1234567, true, "$1.235 Mil."},
        {-1234567, true, "-$1,234,567"},
        {999, true, "$999"},
        {1000, false, "$1,000"},
        {0, false, "$0"},
        {2000000000, true, "$2.000 Bil."},
        {999999, true, "$999,999"},
        {1000000, true, "$1.000 Mil."},
        {999999999, true, "$1000.000 Mil."},
        {1000000000, true, "$1.000 Bil."},
        {100, false, "$100"},
        {-7, false, "-$7"},
        {INT32_MAX, false, "$2,147,483,647"},
        {INT32_MAX, true, "$2.147 Bil."},
        {INT32_MIN, false, "-$2,147,483,648"},
        {INT32_MIN, true, "-$2,147,483,648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMoney(c.amount, c.abbreviate), c.expected) << c.amount << " " << c.abbreviate;
}

TEST(MoneyText, FormatBigNumber)
{
    // The unit is chosen before rounding: 99,999,999 is still in millions and rounds up to 100.000
    // M, while 100,000,000 becomes 0.100 B.
    struct
    {
        int32_t value;
        bool abbreviate;
        const char* expected;
    } cases[] = {
        {250000, true, "0.250 M"},           {99999, true, "99,999"},       {-5000, false, "-5,000"},
        {100000, true, "0.100 M"},           {99999999, true, "100.000 M"}, {100000000, true, "0.100 B"},
        {250000, false, "250,000"},          {-250000, true, "-250,000"},   {0, true, "0"},
        {INT32_MIN, true, "-2,147,483,648"}, {INT32_MAX, true, "2.147 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBigNumber(c.value, c.abbreviate), c.expected) << c.value << " " << c.abbreviate;
}

TEST(MoneyText, SaturateToInt32)
{
    // The fraction is cut toward zero, so -12.9 gives -12 and not -13.
    EXPECT_EQ(SaturateToInt32(12.9), 12);
    EXPECT_EQ(SaturateToInt32(-12.9), -12);
    EXPECT_EQ(SaturateToInt32(3.0e9), INT32_MAX);
    EXPECT_EQ(SaturateToInt32(-3.0e9), INT32_MIN);
    EXPECT_EQ(SaturateToInt32(std::numeric_limits<double>::infinity()), INT32_MAX);
    // NaN lies on neither side of the range, so it gets 0 instead of a bound.
    EXPECT_EQ(SaturateToInt32(std::nan("")), 0);
    EXPECT_EQ(SaturateToInt32(2147483647.0), INT32_MAX);
}
