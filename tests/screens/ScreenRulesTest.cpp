// The menu screens' rules: the challenge list's order, the editor's map size, save names, the settings screen's
// steps and selections.
#include "tests/TestScratchDir.h"
#include "ui/kit/UIListBox.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/screens/ChallengeSelect.h"
#include "ui/screens/GameSettings.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/LoadGame.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/SaveGameScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(ChallengeListTest, RowsFollowThePositionTheHigherNumberFirstOnATieAndOnlyZeroTo99999)
{
    const struct
    {
        bool available;
        int32_t position;
    } records[CHALLENGE_COUNT] = {
        {true, 50},     // 1
        {true, 10},     // 2
        {true, 10},     // 3: ties with 2 and wins
        {false, 0},     // 4: hidden
        {true, 99999},  // 5: the last position listed
        {true, 100000}, // 6: above the range
        {true, -1},     // 7: negative counts as above the range
        {true, 0},      // 8
        {true, 50},     // 9: ties with 1 and wins
    };
    std::vector<ChallengeRecord> list(CHALLENGE_COUNT);
    for (int32_t i = 0; i < CHALLENGE_COUNT; ++i) {
        list[static_cast<size_t>(i)].available = records[i].available;
        list[static_cast<size_t>(i)].position = records[i].position;
    }
    const std::vector<int32_t> order = ListChallenges(list);
    EXPECT_EQ(order, (std::vector<int32_t>{7, 2, 1, 8, 0, 4}));
    for (size_t row = 0; row < order.size(); ++row) {
        EXPECT_TRUE(list[static_cast<size_t>(order[row])].listed);
        EXPECT_EQ(list[static_cast<size_t>(order[row])].row, static_cast<int32_t>(row));
    }
    for (int32_t unlisted : {3, 5, 6})
        EXPECT_FALSE(list[static_cast<size_t>(unlisted)].listed) << unlisted + 1;
}

TEST(ChallengeListTest, AMissingOrDamagedFileGivesNineOopsRowsFromTheLastToTheFirst)
{
    CScratchDir dir("challenges");
    const std::string damaged = dir.Write("challenges.ini", std::string("\x01\xff[Challenge_\n=\n\x00zz", 14));
    for (const std::string& file : {dir / "missing.ini", damaged}) {
        SCOPED_TRACE(file);
        std::vector<ChallengeRecord> records = ReadChallenges(file.c_str());
        ASSERT_EQ(records.size(), static_cast<size_t>(CHALLENGE_COUNT));
        for (const ChallengeRecord& r : records) {
            EXPECT_EQ(r.title, "Oops");
            EXPECT_EQ(r.level, "Oops");
            EXPECT_EQ(r.description, "Oops");
            EXPECT_TRUE(r.available);
        }
        EXPECT_EQ(ListChallenges(records), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    }
}

TEST(ChallengeListTest, TheFileGivesEachKeyOfItsSection)
{
    CScratchDir dir("challenges");
    const std::string file = dir.Write("challenges.ini", "[Challenge_2]\nTitle=Two\nLevel=data\\levels\\x.sav\n"
                                                         "Description=Second\navailable=0\nlistbox_position=7\n");
    const std::vector<ChallengeRecord> records = ReadChallenges(file.c_str());
    EXPECT_EQ(records[1].title, "Two");
    EXPECT_EQ(records[1].level, "data\\levels\\x.sav");
    EXPECT_EQ(records[1].description, "Second");
    EXPECT_FALSE(records[1].available);
    EXPECT_EQ(records[1].position, 7);
    EXPECT_EQ(records[0].title, "Oops");
}

TEST(LevelStartRulesTest, MapSizeFieldAndDifficultyMoney)
{
    const struct
    {
        const char* text;
        int32_t size;
    } sizes[] = {{"0", 32}, {"33", 33}, {"255", 255}, {"999", 256}, {"", 32}, {"32", 32}, {"256", 256}, {"12x", 32}};
    for (const auto& c : sizes)
        EXPECT_EQ(ClampMapSize(c.text), c.size) << '"' << c.text << '"';
    // With a level bonus of 5,000 the three difficulties start with 55,000, 25,000 and 15,000.
    const int32_t bonus = 5000;
    EXPECT_EQ(bonus + DifficultyMoney(0), 55000);
    EXPECT_EQ(bonus + DifficultyMoney(1), 25000);
    EXPECT_EQ(bonus + DifficultyMoney(2), 15000);
    EXPECT_EQ(DifficultyMoney(-1), -1) << "nothing selected keeps the file's cash";
}

TEST(FileListsTest, ListsNameFilesAsTheirScreensSayAndLeaveTreeMapsOut)
{
    const CScratchCurrentDir dir("file-lists");
    for (const char* file : {"data/saved_games/Ridge 2.sav", "data/saved_games/a.b.sav", "data/levels/valley.lev",
                             "data/HEIGHT_MAPS/Alps.bmp", "data/HEIGHT_MAPS/alps_FOLIAGE.bmp",
                             "data/HEIGHT_MAPS/lone_foliage.bmp", "data/HEIGHT_MAPS/fjord.bmp"})
        dir.Write(file, "x");
    auto rows = [](const CUIListBox& list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetItem(i).substr(0, list.GetItem(i).size() - 1));
        return out;
    };
    // The load screen lists the saved games' files, the save screen the names they were saved under.
    CLoadGame load;
    load.OnAdded(false);
    CSaveGameScreen save;
    save.OnAdded(false);
    ASSERT_NE(load.m_List, nullptr);
    ASSERT_NE(save.m_List, nullptr);
    EXPECT_EQ(rows(*load.m_List), (std::vector<std::string>{"a.b.sav", "Ridge 2.sav"}));
    EXPECT_EQ(rows(*save.m_List), (std::vector<std::string>{"a.b", "Ridge 2"}));
    // The editor's lists: levels, and height maps without the tree map beside a map (one alone is a map).
    CUIListBox list(1, nullptr, nullptr, 0, 0, 100, 100, 0, 0, 0);
    FillFileList(list, ListLevelFiles("data/levels", "*.lev"));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"valley.lev"}));
    FillFileList(list, ListHeightMaps());
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Alps.bmp", "fjord.bmp", "lone_foliage.bmp"}));
    EXPECT_EQ(FileRowName("noext"), "noext");
    EXPECT_EQ(FileRowName(".sav"), ".sav");
}

TEST(SaveNameTest, CharactersAFileNameMayNotHoldBecomeUnderscores)
{
    const struct
    {
        std::string typed;
        std::string saved;
    } cases[] = {
        {"<Enter Name>", "_Enter Name_"},
        {"a/b:c", "a_b_c"},
        {"..\\..\\etc/passwd", ".._.._etc_passwd"},
        {"x*y?z;w|\"q\"", "x_y_z_w__q_"},
        {std::string("tab\there\x01\x7f\0", 11), "tab_here___"}, // a NUL too
        {"", ""},
        {"     ", ""},
        {" a ", " a "},
        {"Plain name 2", "Plain name 2"},
    };
    for (const auto& c : cases) {
        const std::string out = SanitiseSaveName(c.typed);
        EXPECT_EQ(out, c.saved) << c.typed;
        EXPECT_EQ(out.find('/'), std::string::npos);
        EXPECT_EQ(out.find('\\'), std::string::npos);
    }
}

TEST(SettingsScreenTest, ScreenSizeSteps)
{
    const struct
    {
        int32_t width, height, direction;
        bool ctrl, shift;
        int32_t newWidth, newHeight;
    } steps[] = {
        {640, 480, -1, false, false, 640, 480},  {640, 480, 1, false, false, 800, 600},
        {800, 600, -1, false, false, 640, 480},  {800, 600, 1, false, false, 1024, 768},
        {1024, 768, 1, false, false, 1024, 768}, {1024, 768, 1, true, false, 1280, 960},
        {1024, 768, 1, false, true, 1280, 1024}, {1024, 768, 1, true, true, 1280, 1024},
        {1024, 768, -1, true, true, 800, 600},   {1280, 1024, -1, false, false, 1024, 768},
        {1280, 960, 1, true, true, 1280, 960},   {1100, 700, 1, false, false, 640, 480},
    };
    for (const auto& s : steps) {
        int32_t w = s.width, h = s.height;
        StepScreenSize(w, h, s.direction, s.ctrl, s.shift);
        EXPECT_EQ(w, s.newWidth) << s.width << " " << s.direction << " " << s.ctrl << s.shift;
        EXPECT_EQ(h, s.newHeight) << s.width << " " << s.direction << " " << s.ctrl << s.shift;
    }
    int32_t w = 1366, h = 768;
    EXPECT_EQ(ScreenSizeFrame(w, h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    w = 1280, h = 960;
    EXPECT_EQ(ScreenSizeFrame(w, h), 3);
}

TEST(SettingsScreenTest, StoredVolumesSelectTheirButtons)
{
    const struct
    {
        float volume;
        int32_t index;
    } cases[] = {{0.0f, 0}, {0.1f, 1}, {0.4f, 2}, {0.5f, 3}, {0.7f, 3}, {0.9f, 4}, {1.0f, 5}, {0.2f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(VolumeButtonIndex(c.volume), c.index) << c.volume;
    // A stored 0.5 shows the 0.7 button, which is what leaving the screen stores.
    EXPECT_FLOAT_EQ(VOLUME_STEPS[VolumeButtonIndex(0.5f)], 0.7f);
}

// The minimap's picture, its marks and its clicks share one mapping per quarter-turn; the click's inverse lands
// within one cell of where the picture put the cell.
TEST(MiniMapRules, TheClickRuleInvertsTheDrawRuleForEveryTurnAndGridSize)
{
    for (int32_t size : {33, 65, 129, 257})
        for (int32_t r = 0; r < 4; ++r)
            for (float gx : {0.0f, 7.0f, 16.5f, static_cast<float>(size - 2)})
                for (float gy : {0.0f, 3.0f, 20.25f, static_cast<float>(size - 2)}) {
                    float px = 0.0f, py = 0.0f, u = 0.0f, v = 0.0f;
                    MiniMapGridToPixel(r, size, gx, gy, px, py);
                    EXPECT_GE(px, -0.01f);
                    EXPECT_LE(px, 128.01f);
                    EXPECT_GE(py, -0.01f);
                    EXPECT_LE(py, 128.01f);
                    // Inside the diamond, whose half-diagonal is 64 around (64, 64).
                    EXPECT_LE(std::abs(px - 64.0f) + std::abs(py - 64.0f), 64.01f);
                    MiniMapPixelToGrid(r, size, px, 128.0f - py, u, v);
                    EXPECT_NEAR(u, gx, 1.01f) << size << " r" << r << " " << gx << "," << gy;
                    EXPECT_NEAR(v, gy, 1.01f) << size << " r" << r << " " << gx << "," << gy;
                }
    // Each quarter-turn puts the grid's origin at another corner of the diamond.
    const float corners[4][2] = {{64, 128}, {128, 64}, {64, 0}, {0, 64}};
    for (int32_t r = 0; r < 4; ++r) {
        float px = 0.0f, py = 0.0f;
        MiniMapGridToPixel(r, 129, 0.0f, 0.0f, px, py);
        EXPECT_FLOAT_EQ(px, corners[r][0]) << r;
        EXPECT_FLOAT_EQ(py, corners[r][1]) << r;
    }
}

TEST(MiniMapRules, SampleAverageAndTheViewSquare)
{
    // 2 x 2 picture: the average of the four, per channel, unweighted wherever the point lies between them.
    const std::vector<uint32_t> picture = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    EXPECT_EQ(CMiniMapWindow::SampleAverage(picture, 2, 2, 0.5f, 0.5f), 0x3F3F3Fu);
    EXPECT_EQ(CMiniMapWindow::SampleAverage(picture, 2, 2, 0.1f, 0.9f), 0x3F3F3Fu);
    // On a whole pixel the four are that pixel.
    EXPECT_EQ(CMiniMapWindow::SampleAverage(picture, 2, 2, 1.0f, 1.0f), 0xFF0000u);
    // Outside the picture the edge pixels count; a short picture gives black rather than a read past its end.
    EXPECT_EQ(CMiniMapWindow::SampleAverage(picture, 2, 2, 5.0f, -3.0f), 0x0000FFu);
    EXPECT_EQ(CMiniMapWindow::SampleAverage(picture, 3, 3, 1.0f, 1.0f), 0u);
    const int32_t cells[] = {10, 24, 64, 130};
    for (int32_t zoom = 0; zoom < 4; ++zoom)
        EXPECT_EQ(MiniMapViewCells(zoom), cells[zoom]);
    EXPECT_EQ(MiniMapViewCells(-1), 10);
    EXPECT_EQ(MiniMapViewCells(9), 130);
}
