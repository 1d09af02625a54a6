// Letter-case-blind name comparisons.
#include "core/StringUtil.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringUtil, ComparisonsFoldOnlyAsciiLetters)
{
    struct TCase
    {
        const char* a;
        const char* b;
        bool equal, aStartsWithB, aEndsWithB;
    };
    const TCase cases[] = {
        {"Data/Scenery", "data/scenery", true, true, true},
        {"DATA/x", "data", false, true, false},
        {"dat", "data", false, false, false},
        {"tree.TGA", ".tga", false, false, true},
        {"tga", ".tga", false, false, false},
        {"", "", true, true, true},
        {"abc", "", false, true, true},
        // Neighbours of the letters ("@" before "A", "[" after "Z") are not letters.
        {"@[", "`{", false, false, false},
        // Bytes above 127 stay as they are, whatever the locale.
        {"\xC4", "\xE4", false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.aStartsWithB);
        EXPECT_EQ(EndsWithNoCase(c.a, c.b), c.aEndsWithB);
    }
    // Lengths count, not a terminating zero: names read from records may hold one.
    EXPECT_FALSE(EqualsNoCase(std::string("ab\0c", 4), "ab"));
    EXPECT_TRUE(EqualsNoCase(std::string("AB\0c", 4), std::string("ab\0C", 4)));
}

TEST(StringUtil, FindNoCaseReturnsTheFirstPlace)
{
    const char* text = "C:\\Game\\Data\\x\\DATA\\";
    EXPECT_EQ(FindNoCase(text, "data\\"), text + 8);
    EXPECT_EQ(FindNoCase(text, "data/"), nullptr);
    EXPECT_EQ(FindNoCase(text, ""), text);
    EXPECT_EQ(FindNoCase(text, "\\DATA\\"), text + 7);
    // A part that would run past the end is not found, nor anything in or with a null string.
    EXPECT_EQ(FindNoCase("da", "data"), nullptr);
    const char* empty = "";
    EXPECT_EQ(FindNoCase(empty, ""), empty);
    EXPECT_EQ(FindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(FindNoCase("a", nullptr), nullptr);
}
