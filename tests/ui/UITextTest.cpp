// The UI text table: definitions, replacement, markup, key case and broken files.
#include "ui/kit/UIText.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Feeds small UI text files, built in memory or in a scratch folder, to the loader and checks what
// GetUIText then returns. Sources are written as UTF-16 literals and turned into bytes, low byte
// first, before loading. The table outlives a single load, so the fixture empties it around each
// test, and tests that loop over several files empty it again for each one. A lookup that finds
// nothing returns its key, which is how the tests recognise a text that was not defined.
std::vector<uint8_t> Utf16(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

void Load(const std::u16string& text)
{
    const std::vector<uint8_t> bytes = Utf16(text);
    LoadUITextFromMemory(bytes.data(), bytes.size());
}

struct UITextTest : ::testing::Test
{
    void SetUp() override { ClearUIText(); }
    void TearDown() override { ClearUIText(); }
};

} // namespace

TEST_F(UITextTest, DefinitionsReplaceAndFallBackToTheKey)
{
    // The second TEXT replaces the first under the same id. Only the upper-case <BR> becomes a
    // line break, and a line may end in \r\n.
    Load(
        u"FIELD_ID=\"A\"\nTEXT=\"first\"\nTEXT=\"second\"\nFIELD_ID=\"B\"\nTEXT=\"line<BR>break <br> kept <VAR>\"\r\n");
    EXPECT_STREQ(GetUIText("A"), "second");
    EXPECT_STREQ(GetUIText("B"), "line\nbreak <br> kept <VAR>");
    const char* missing = "NOT_THERE";
    // Two char pointers are compared by address here; the std::string in the last check makes that
    // one compare contents.
    EXPECT_EQ(GetUIText(missing), missing) << "the caller's own pointer comes back";
    EXPECT_EQ(GetUIText("a"), std::string("a")) << "field ids keep their case";
}

TEST_F(UITextTest, TextBeforeAnyFieldGoesUnderTheEmptyId)
{
    Load(u"TEXT=\"orphan\"\nFIELD_ID=\"X\"\n");
    // The later FIELD_ID does not take over the orphan text, so X has none and gives back its key.
    EXPECT_STREQ(GetUIText(""), "orphan");
    EXPECT_STREQ(GetUIText("X"), "X");
}

TEST_F(UITextTest, KeyNamesIgnoreCaseAndFieldIdsDoNot)
{
    Load(u"field_id=\"Key\"\nText=\"lower\"\nFIELD_ID=\"KEY\"\ntExT=\"upper\"\n");
    EXPECT_STREQ(GetUIText("Key"), "lower");
    EXPECT_STREQ(GetUIText("KEY"), "upper");
    EXPECT_EQ(GetUITextCount(), 2u);
}

TEST_F(UITextTest, LinesWithoutTheFormDefineNothing)
{
    // In turn: no closing quote, spaces around the equals sign, no equals sign, a comment, and an
    // unknown key.
    Load(u"FIELD_ID=\"K\"\nTEXT=\"unterminated\nTEXT = \"spaced\"\nTEXT\"nokey\"\n; comment\nOTHER=\"x\"\n"
         u"TEXT=\"a=\"b\"\n");
    EXPECT_STREQ(GetUIText("K"), "a=") << "only the last line defines: the value ends at the next quote";
}

TEST_F(UITextTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    Load(u"FIELD_ID=\"U\"\nTEXT=\"caf\u00e9 \u20ac5 \u4e2d\"\n");
    // The expected bytes are those of code page 1252, with the euro sign at 0x80. The literal is
    // split because \x805 would be read as a single escape.
    EXPECT_STREQ(GetUIText("U"), "caf\xe9 \x80"
                                 "5 ?");
}

TEST_F(UITextTest, BrokenFilesLoadWhatIsValid)
{
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
        const char* expected;
    };
    std::vector<uint8_t> odd = Utf16(u"FIELD_ID=\"O\"\nTEXT=\"odd\"\n");
    // One byte is only half a UTF-16 unit; the text before it must still load.
    odd.push_back(0x41);
    std::vector<uint8_t> noEnd = Utf16(u"FIELD_ID=\"N\"\nTEXT=\"no line end\"");
    std::vector<uint8_t> nul = Utf16(u"FIELD_ID=\"Z\"\nTEXT=\"be");
    // Two zero bytes make one NUL character in the middle of "before". The next TEXT line must
    // still be read, so "after" is expected.
    nul.push_back(0);
    nul.push_back(0);
    const std::vector<uint8_t> rest = Utf16(u"fore\"\nTEXT=\"after\"\n");
    nul.insert(nul.end(), rest.begin(), rest.end());
    // The overlong TEXT line defines nothing, so the lookup gives back "L".
    std::u16string longLine = u"FIELD_ID=\"L\"\n";
    longLine += u"TEXT=\"" + std::u16string(3000, u'x') + u"\"\n";
    const TCase cases[] = {
        {"odd length", odd, "O", "odd"},
        {"no terminator", noEnd, "N", "no line end"},
        {"NUL inside a line", nul, "Z", "after"},
        {"line longer than the limit", Utf16(longLine), "L", "L"},
        {"one byte", {0x46}, "", ""},
    };
    for (const TCase& c : cases) {
        ClearUIText();
        LoadUITextFromMemory(c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(GetUIText(c.key), c.expected) << c.name;
    }
    // These calls have no expectation of their own: they need only return without crashing.
    LoadUITextFromMemory(nullptr, 10);
    LoadUITextFile("/nonexistent/AttributesWindow.eng");
    LoadUITextFile(nullptr);
}

// A UI text file that cannot be used says why instead of leaving every dialog with its field identifiers.
TEST_F(UITextTest, UnusableFilesSayWhy)
{
    CScratchDir folder;
    const std::vector<uint8_t> good = Utf16(u"FIELD_ID=\"A\"\nTEXT=\"alpha\"\n");
    folder.Write("good.eng", std::string(good.begin(), good.end()));
    // The same text in single bytes: each pair of characters reads as one UTF-16 unit, so no key
    // is recognised.
    folder.Write("ansi.eng", "FIELD_ID=\"A\"\nTEXT=\"alpha\"\n");
    folder.Write("big.eng", "");
    // Two bytes over the limit keep the length even, so only the size is at fault.
    std::filesystem::resize_file(folder / "big.eng", UI_TEXT_MAX_FILE_BYTES + 2);
    const struct
    {
        const char* file;
        const char* line; // null: no line at all
    } cases[] = {
        {"good.eng", nullptr},
        {"missing.eng", "LoadUITextFile: cannot read '"},
        {"big.eng", "more than the 16777216 a UI text file may have; it is not read"},
        {"ansi.eng", "defines no texts (it must be UTF-16LE"},
    };
    for (const auto& c : cases) {
        ClearUIText();
        // A new capture for each file keeps the messages of earlier cases out of the count.
        CDebugCapture log;
        LoadUITextFile((folder / c.file).c_str());
        if (c.line)
            EXPECT_EQ(log.Count(c.line), 1) << c.file << ": " << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << c.file;
        EXPECT_STREQ(GetUIText("A"), c.line ? "A" : "alpha") << c.file;
    }
}
