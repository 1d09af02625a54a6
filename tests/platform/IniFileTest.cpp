// INI tables must read exactly as the classic private-profile functions did: the data set relies on these rules.
#include "platform/IniFile.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const char* const INI_TEXT = "; a comment line\n"
                             "[Weather]\n"
                             "seconds_per_sim_day = 120 \n"
                             "  Name =  \"Fresh Powder\"  \n"
                             "empty=\n"
                             "ratio=0.5\n"
                             "negative=-42abc\n"
                             "plus=+7\n"
                             "dup=first\n"
                             "dup=second\n"
                             ";commented=1\n"
                             "[weather]\n"
                             "late=in a repeated section\n"
                             "[Other]\r\n"
                             "dup=other\r\n";

struct TStringCase
{
    const char* section;
    const char* key;
    const char* defaultText;
    const char* expected;
};

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder.Write("data/scenery/resort.ini", INI_TEXT);
        IniFlushCache();
    }
    std::string File() const { return m_Folder / "data/scenery/resort.ini"; }
    CScratchDir m_Folder;
};

} // namespace

TEST_F(IniFileTest, StringSemantics)
{
    const TStringCase cases[] = {
        {"Weather", "seconds_per_sim_day", "x", "120"},    // value trimmed
        {"WEATHER", "SECONDS_PER_SIM_DAY", "x", "120"},    // sections and keys without case
        {"Weather", "name", "x", "Fresh Powder"},          // matching quotes removed
        {"Weather", "empty", "default", ""},               // present but empty is not the default
        {"Weather", "missing", "default", "default"},      // missing key
        {"Nowhere", "name", "default", "default"},         // missing section
        {"Weather", "dup", "x", "first"},                  // first of duplicate keys wins
        {"Weather", "commented", "none", "none"},          // ";" lines are comments
        {"Weather", "late", "x", "in a repeated section"}, // a repeated section continues the first
        {"Other", "dup", "x", "other"},                    // CRLF line ends
    };
    for (const TStringCase& c : cases)
        EXPECT_EQ(IniReadString(c.section, c.key, c.defaultText, File()), c.expected) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, CopyIsCutToBufferSizeMinusOne)
{
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(IniReadString("Weather", "Name", "", buffer, sizeof(buffer), File().c_str()), 5u);
    EXPECT_STREQ(buffer, "Fresh");
    EXPECT_EQ(IniReadString("Weather", "Name", "", buffer, 1, File().c_str()), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(IniFileTest, IntegersTakeSignAndLeadingDigits)
{
    const struct
    {
        const char* key;
        int32_t expected;
    } cases[] = {{"seconds_per_sim_day", 120},
                 {"ratio", 0},
                 {"negative", -42},
                 {"plus", 7},
                 {"name", 0},
                 {"missing", 99},
                 {"empty", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IniReadInt("Weather", c.key, 99, File().c_str()), c.expected) << c.key;
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndALeadingBackslashMeansTheCurrentFolder)
{
    EXPECT_EQ(IniReadString("Weather", "name", "dflt", m_Folder / "nope.ini"), "dflt");
    EXPECT_EQ(IniReadInt("Weather", "seconds_per_sim_day", 5, (m_Folder / "nope.ini").c_str()), 5);

    const std::string old = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(m_Folder.Path()));
    EXPECT_EQ(IniReadString("weather", "Name", "", "\\DATA\\Scenery\\Resort.INI"), "Fresh Powder");
    SetCurrentDir(old);
}

// A change of the file is seen even when it keeps the size, and even when it keeps the time stamp too (two
// writes within one tick of a file system's clock, or a copy that restores the time).
TEST_F(IniFileTest, ChangedFileIsReadAgain)
{
    const struct
    {
        const char* what;
        bool keepTime;
    } cases[] = {{"same size", false}, {"same size and time stamp", true}};
    for (const auto& c : cases) {
        m_Folder.Write("data/scenery/resort.ini", "[Weather]\nseconds_per_sim_day=120\n");
        EXPECT_EQ(IniReadString("Weather", "seconds_per_sim_day", "", File()), "120") << c.what;
        const auto stamp = std::filesystem::last_write_time(File());
        const auto size = std::filesystem::file_size(File());
        m_Folder.Write("data/scenery/resort.ini", "[Weather]\nseconds_per_sim_day=240\n");
        if (c.keepTime)
            std::filesystem::last_write_time(File(), stamp);
        ASSERT_EQ(std::filesystem::file_size(File()), size) << c.what;
        if (c.keepTime) {
            ASSERT_EQ(std::filesystem::last_write_time(File()), stamp) << c.what;
        }
        EXPECT_EQ(IniReadString("Weather", "seconds_per_sim_day", "", File()), "240") << c.what;
        // Unchanged, it reads the same on the next lookups.
        EXPECT_EQ(IniReadString("Weather", "seconds_per_sim_day", "", File()), "240") << c.what;
    }
    // A change of size as well.
    m_Folder.Write("data/scenery/resort.ini", "[Weather]\nseconds_per_sim_day=240000\n");
    EXPECT_EQ(IniReadString("Weather", "seconds_per_sim_day", "", File()), "240000");
}

TEST_F(IniFileTest, SectionAndKeyListings)
{
    const std::vector<std::string> sections = IniReadSectionNames(File());
    EXPECT_EQ(sections, (std::vector<std::string>{"Weather", "Other"}));
    const std::vector<std::string> keys = IniReadKeys("other", File());
    EXPECT_EQ(keys, (std::vector<std::string>{"dup"}));
}

// Tables that are far larger than any the game ships: every section is found through the maps and a repeated
// section still continues the first one, whatever its distance.
TEST(IniTable, ManySectionsKeepTheRules)
{
    std::string text;
    for (int i = 0; i < 80000; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    text += "[s7]\nk=late\nextra=x\n";
    CIniTable table;
    table.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_NE(table.Find("s79999", "K"), nullptr);
    EXPECT_EQ(*table.Find("s79999", "K"), "79999");
    EXPECT_EQ(*table.Find("S7", "k"), "7"); // the first of duplicate keys wins
    EXPECT_EQ(*table.Find("S7", "extra"), "x");
    EXPECT_EQ(table.Keys("s7"), (std::vector<std::string>{"k", "k", "extra"}));
    const std::vector<std::string> names = table.SectionNames();
    ASSERT_EQ(names.size(), 80000u);
    EXPECT_EQ(names[7], "S7");
    EXPECT_EQ(table.Find("S80000", "k"), nullptr);
}

TEST_F(IniFileTest, AFileOverTheCapIsNotReadAndSaysSo)
{
    std::string text = "[Weather]\nname=big\n";
    text.append(INI_MAX_FILE_BYTES, ';');
    m_Folder.Write("big.ini", text);
    std::string log;
    PlatformSetDebugEcho(false);
    PlatformSetDebugSink([&log](const char* line) { log += line; });
    EXPECT_EQ(IniReadString("Weather", "name", "dflt", m_Folder / "big.ini"), "dflt");
    EXPECT_EQ(IniReadInt("Weather", "name", 3, (m_Folder / "big.ini").c_str()), 3);
    PlatformSetDebugSink({});
    PlatformSetDebugEcho(true);
    EXPECT_NE(log.find("big.ini"), std::string::npos) << log;
    EXPECT_NE(log.find("it is not read"), std::string::npos) << log;
    // Once per change of the file, not once per lookup.
    EXPECT_EQ(log.find("it is not read"), log.rfind("it is not read")) << log;
    // At the cap it is read.
    text.resize(INI_MAX_FILE_BYTES);
    m_Folder.Write("big.ini", text);
    EXPECT_EQ(IniReadString("Weather", "name", "dflt", m_Folder / "big.ini"), "big");
}
