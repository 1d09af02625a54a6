// The text scanner's tokens and the key readers, fed from memory.
#include "core/TextScanner.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

// Runs CTextScanner and the key readers on literal strings. For the scanner, Tokens collects a
// text's tokens and Join folds them into one string, so a table row can state the whole expected
// result. The key readers are free functions that get the complete text and a key on each call,
// and Text makes their character output comparable with a literal.
struct TToken
{
    // A copy, so it stays valid after the scanner inside Tokens has gone.
    std::string text;
    bool delimiter;
};

// The size counts the terminating zero, so the longest token is one character shorter: 255 for the
// default.
std::vector<TToken> Tokens(const char* text, const char* delimiters, size_t size = 256)
{
    CTextScanner scanner(text, delimiters, "//", size);
    std::vector<TToken> out;
    // The bound makes a scanner that never reports the end fail a comparison instead of hanging
    // the test run.
    for (int guard = 0; guard < 10000; ++guard) {
        const char* t = scanner.NextToken();
        if (!*t)
            break;
        // WasDelimiter speaks of the token just read, so it has to be asked before the next
        // NextToken.
        out.push_back({t, scanner.WasDelimiter()});
    }
    return out;
}

// Words go in square brackets and delimiters in angle ones, so "a=" becomes "[a]<=>" and a
// delimiter mistaken for a word shows up in the comparison.
std::string Join(const std::vector<TToken>& tokens)
{
    std::string s;
    for (const TToken& t : tokens)
        s += (t.delimiter ? "<" + t.text + ">" : "[" + t.text + "]");
    return s;
}

// The length comes from the vector alone, so a stray terminating zero in a reader's output would
// make the comparison fail.
std::string Text(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

} // namespace

TEST(TextScanner, TokensTable)
{
    const struct
    {
        const char* text;
        const char* delimiters;
        const char* expected;
    } cases[] = {
        {"speed=2.5 // fast\nsize , 3", ",=", "[speed]<=>[2.5][size]<,>[3]"},
        {"a//b", ",=", "[a]"},
        {"a//b\nc", ",=", "[a][c]"},
        {"// only a comment", ",=", ""},
        {"   \t\r\n  ", ",=", ""},
        {"", ",=", ""},
        {"x=,=y", ",=", "[x]<=><,><=>[y]"},
        // Without delimiters "=" is part of the word.
        {"k=v w", "", "[k=v][w]"},
        // A comment marker inside a word ends the word; the rest of the line goes.
        {"path//x y\nz", ",=", "[path][z]"},
        // A single slash is no comment.
        {"a/b / c", ",=", "[a/b][/][c]"},
        {"m = { a }", "={}", "[m]<=><{>[a]<}>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Join(Tokens(c.text, c.delimiters)), c.expected) << c.text;
}

TEST(TextScanner, EndOfTextGivesEmptyTokensAgainAndAgain)
{
    CTextScanner scanner("one", ",=", "//", 256);
    EXPECT_STREQ(scanner.NextToken(), "one");
    // Tokens stops on the empty token, so the end must be reported as an empty string, not as
    // null, however often it is asked for.
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(scanner.NextToken(), "");
        EXPECT_FALSE(scanner.WasDelimiter());
    }
}

TEST(TextScanner, LongWordsAreSplitAtTheBufferSize)
{
    const std::string word300(300, 'w');
    // 300 characters split into 255 and 45; the rest of the word comes as the next token and
    // nothing is lost.
    const auto tokens = Tokens(word300.c_str(), ",=");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text.size(), 255u);
    EXPECT_EQ(tokens[1].text.size(), 45u);

    const std::string word255(255, 'k');
    // A word that exactly fills the buffer must not leave an empty token behind, which would read
    // as the end of the text.
    EXPECT_EQ(Tokens(word255.c_str(), ",=").size(), 1u);
    const std::string word256(256, 'k');
    const auto split = Tokens(word256.c_str(), ",=");
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1].text, "k");

    // A buffer of 4 holds 3 characters.
    EXPECT_EQ(Join(Tokens("abcdefg", ",=", 4)), "[abc][def][g]");
}

TEST(TextScanner, EmptyCommentMarkerMeansNoComments)
{
    CTextScanner scanner("a // b", ",=", "", 256);
    EXPECT_STREQ(scanner.NextToken(), "a");
    EXPECT_STREQ(scanner.NextToken(), "//");
    EXPECT_STREQ(scanner.NextToken(), "b");
}

TEST(TextScanner, SkipCommentLeavesTheLineBreak)
{
    CTextScanner scanner("  // note\nx", ",=", "//", 256);
    // The leading blanks are skipped along with the comment. The second call finds only the line
    // break to skip, so it returns false but still moves on.
    EXPECT_TRUE(scanner.SkipComment());
    EXPECT_EQ(scanner.GetPosition(), 9u); // on the line break
    EXPECT_FALSE(scanner.SkipComment());
    EXPECT_EQ(scanner.GetPosition(), 10u); // on the x
}

TEST(KeyReaders, FloatsBoolsAndStrings)
{
    const struct
    {
        const char* text;
        const char* key;
        float number;
        bool flag;
        const char* string; // null: missing
    } cases[] = {
        {"Speed = 3", "speed", 3.0f, false, "3"},
        {"speed 3", "speed", 0.0f, false, nullptr},
        {"speed , 2.5e1", "SPEED", 25.0f, false, "2.5e1"},
        {"a = 1 speed = -4.5 speed = 9", "speed", -4.5f, false, "-4.5"},
        // Only the first occurrence counts, even when a later one would fit.
        {"speed fast speed = 2", "speed", 0.0f, false, nullptr},
        {"loop = TRUEly", "loop", 0.0f, true, "TRUEly"},
        {"loop = false", "loop", 0.0f, false, "false"},
        {"n = 12abc", "n", 12.0f, false, "12abc"},
        {"n = abc", "n", 0.0f, false, "abc"},
        {"n = +7", "n", 7.0f, false, "+7"},
        {"n = --7", "n", 0.0f, false, "--7"},
        {"n =", "n", 0.0f, false, nullptr},
        {"// n = 5\nm = 1", "n", 0.0f, false, nullptr},
        {"", "n", 0.0f, false, nullptr},
    };
    // All three readers get the same text, which shows how they differ: "n = abc" is 0 as a number
    // and false as a flag but still a string, and only ReadKeyString tells a missing value apart,
    // by null. A flag is true when its value begins with "true" in any case, so "3" is false.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ReadKeyFloat(c.text, c.key), c.number) << c.text;
        EXPECT_EQ(ReadKeyBool(c.text, c.key), c.flag) << c.text;
        const char* s = ReadKeyString(c.text, c.key);
        if (c.string)
            EXPECT_STREQ(s, c.string) << c.text;
        else
            EXPECT_EQ(s, nullptr) << c.text;
    }
}

TEST(KeyReaders, HasKeyComparesWholeTokensWithoutCase)
{
    EXPECT_TRUE(HasKey("game.exe TARVEL", "tarvel"));
    // The comma and "=" end a token just as a blank does.
    EXPECT_TRUE(HasKey("a,tarvel=1", "tarvel"));
    EXPECT_FALSE(HasKey("tarvelx", "tarvel"));
    EXPECT_FALSE(HasKey("// tarvel", "tarvel"));
    EXPECT_FALSE(HasKey(nullptr, "tarvel"));
}

TEST(KeyReaders, VectorsRepeatTheLastComponent)
{
    const struct
    {
        const char* text;
        float x, y, z;
    } cases[] = {
        {"pos = 1, 2", 1, 2, 2},  {"pos = 5", 5, 5, 5},   {"pos = 1, 2, 3, 4", 1, 2, 3},
        {"pos = 1 2 3", 1, 1, 1}, {"other = 1", 0, 0, 0}, {"pos", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The nines show that the reader writes all three components even when the key is missing.
        // Values continue only across commas, so "1 2 3" gives 1 for each, and a fourth value is
        // ignored.
        TVector3 v{9, 9, 9};
        ReadKeyVector(v, c.text, "pos");
        EXPECT_FLOAT_EQ(v.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(v.y, c.y) << c.text;
        EXPECT_FLOAT_EQ(v.z, c.z) << c.text;
    }
}

TEST(KeyReaders, ColoursTakeTheLowEightBits)
{
    struct TRgba
    {
        uint8_t r, g, b, a;
    };
    const struct
    {
        const char* text;
        TRgba expected;
    } cases[] = {
        {"col = 300, 10", {44, 10, 255, 255}},       {"col = 1, 2, 3, 4", {1, 2, 3, 4}},
        {"col = -1", {255, 255, 255, 255}},          {"nothing here", {255, 255, 255, 255}},
        {"col = 99999999999", {255, 255, 255, 255}}, // saturates at 2^31 - 1, whose low byte is 255
    };
    for (const auto& c : cases) {
        // Starting from zero exposes a component left unwritten, since missing ones must become
        // 255 and not repeat the last as vectors do. 300 is 256 + 44, so its low byte is 44.
        TRgba out{0, 0, 0, 0};
        ReadKeyColor(out, c.text, "col");
        EXPECT_EQ(out.r, c.expected.r) << c.text;
        EXPECT_EQ(out.g, c.expected.g) << c.text;
        EXPECT_EQ(out.b, c.expected.b) << c.text;
        EXPECT_EQ(out.a, c.expected.a) << c.text;
    }
}

TEST(KeyReaders, QuotedStrings)
{
    std::vector<char> out;
    // Blanks and the comma inside the quotes belong to the value, and the text after the closing
    // quote is left out.
    EXPECT_TRUE(ReadKeyQuotedString("name = \"Big Hill, East\" x", "name", out));
    EXPECT_EQ(Text(out), "Big Hill, East");

    out.clear();
    // A backslash before a line break continues the value on the next line.
    EXPECT_TRUE(ReadKeyQuotedString("t = \"one\\\r\ntwo\"", "t", out));
    // The backslash, the carriage return and the line feed all disappear from the value.
    EXPECT_EQ(Text(out), "onetwo");

    out.clear();
    // The first occurrence without a quote is passed over.
    EXPECT_TRUE(ReadKeyQuotedString("t = bare t = \"q\"", "t", out));
    EXPECT_EQ(Text(out), "q");

    out.clear();
    // A missing closing quote is no failure; the value ends with the text.
    EXPECT_TRUE(ReadKeyQuotedString("t = \"runs to the end", "t", out));
    EXPECT_EQ(Text(out), "runs to the end");

    out.clear();
    EXPECT_FALSE(ReadKeyQuotedString("t = bare", "t", out));
    EXPECT_TRUE(out.empty());
}

TEST(KeyReaders, BlocksNestAndCountFromZero)
{
    const char* text = "m = { a = { b } e } m = { d }";
    std::vector<char> out;
    // The result begins after the opening brace but keeps the closing one. Nested braces are
    // counted, so the "}" after b does not end block 0.
    EXPECT_TRUE(ReadKeyBlock(text, "m", out, 1));
    EXPECT_EQ(Text(out), " d }");

    out.clear();
    EXPECT_TRUE(ReadKeyBlock(text, "m", out, 0));
    EXPECT_EQ(Text(out), " a = { b } e }");

    out.clear();
    EXPECT_FALSE(ReadKeyBlock(text, "m", out, 2));
    EXPECT_TRUE(out.empty());

    // Occurrences of the key that open no block are not counted.
    out.clear();
    EXPECT_TRUE(ReadKeyBlock("m = 3 m = { x }", "m", out, 0));
    EXPECT_EQ(Text(out), " x }");

    // An unclosed block runs to the end of the text.
    out.clear();
    EXPECT_TRUE(ReadKeyBlock("m = { open", "m", out, 0));
    // No closing brace is added when the text has none.
    EXPECT_EQ(Text(out), " open");
}

TEST(KeyReaders, FindAllKeysCountsEveryTokenAndRecordsWhereItBegins)
{
    const char* text = "emitter = 1\nEmitter=2 // emitter\nx = emitter";
    std::vector<size_t> at;
    // The first line takes 12 characters with its break and the second 21, so the last token
    // begins at 33 + 4 = 37. It counts although it stands as a value, while the one in the comment
    // does not.
    EXPECT_EQ(FindAllKeys(text, "emitter", &at), 3);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 0u);
    EXPECT_EQ(at[1], 12u);
    EXPECT_EQ(at[2], 37u);
    // The list of positions is optional; null asks for the count alone.
    EXPECT_EQ(FindAllKeys(text, "emitter", nullptr), 3);
    EXPECT_EQ(FindAllKeys(text, "missing", &at), 0);
}

TEST(KeyReaders, NumberPrefixesIgnoreTheLocaleAndSaturate)
{
    EXPECT_DOUBLE_EQ(ParseFloatPrefix("  3.25xyz"), 3.25);
    EXPECT_DOUBLE_EQ(ParseFloatPrefix("-.5"), -0.5);
    // Too small a number becomes 0 and too large a one infinity, and a text that does not begin
    // with a number gives 0.
    EXPECT_DOUBLE_EQ(ParseFloatPrefix("1e-400"), 0.0);
    EXPECT_TRUE(std::isinf(ParseFloatPrefix("1e400")));
    EXPECT_DOUBLE_EQ(ParseFloatPrefix("x1"), 0.0);
    EXPECT_EQ(ParseIntPrefix(" -12z"), -12);
    EXPECT_EQ(ParseIntPrefix("99999999999"), 2147483647);
    // 2147483648 does not fit an int, so the literal is a long long before the minus sign applies.
    EXPECT_EQ(ParseIntPrefix("-99999999999"), -2147483648LL);
}
