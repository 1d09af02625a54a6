// The default data set has every pack, sprite and file the menu screens look up.
#include "platform/Files.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/screens/ChallengeSelect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the test data folder in front of a relative path, so packs load whatever the current
// directory is. The challenge test below changes the current directory instead, because the paths
// inside the challenge records are relative.
std::string GameData(const std::string& path) { return std::string(VALMORA_TEST_GAME_DIR) + "/" + path; }

// The four parts of a vertical scroll bar. They are kept apart from the table below because each
// pack with a scrolling list needs the same four.
const std::vector<const char*> SCROLL = {"scrollup", "scrolldown", "vert_scrollbar", "vert_scrollnub"};

} // namespace

// Each row gives a pack, the sprite names looked up in it, and whether the scroll bar's parts are
// needed as well. Names are spelled as each pack's row has them, Cursor in one and cursor in
// another, so they shouldn't be evened out.
TEST(FrontEndDataTest, EveryScreenPackHasItsSprites)
{
    const struct
    {
        const char* pack;
        std::vector<const char*> sprites;
        bool scroll;
    } packs[] = {
        {"data/ui/splash/open.bin", {"Opening", "NillButton"}, false},
        {"data/ui/splash/splash.bin", {"Splash"}, false},
        {"data/ui/main/main.bin",
         {"main", "MAIN_InstantActionButton", "MAIN_ChallengesButton", "MAIN_LoadGame", "MAIN_MapEditor",
          "MAIN_Settings", "MAIN_Quit", "MAIN_Credits"},
         false},
        {"data/ui/main/credits.bin", {"Background", "OkButton", "CreditsList"}, false},
        {"data/ui/instant_action/instant_action.bin",
         {"background", "INSTANT_Start", "INSTANT_Cancel", "Cursor", "RadioButton"},
         true},
        {"data/ui/challengeselect/challengeselect.bin",
         {"background", "start", "cancel", "Cursor", "RadioButton"},
         true},
        {"data/ui/level_edit/level_edit.bin",
         {"background", "start_button", "cancel_button", "cursor", "RadioButton"},
         true},
        {"data/ui/loading/loading.bin", {"loading"}, false},
        {"data/ui/load_game/load_game.bin", {"background", "load_button", "cancel_button", "cursor"}, true},
        {"data/ui/save_game/save_game.bin",
         {"background", "save_button", "cancel_button", "DeleteButton", "cursor"},
         true},
        {"data/ui/EscapeMenu/escape.bin", {"background", "SaveGame", "AbortGame", "ResumeGame"}, false},
        {"data/ui/pause/pause.bin", {"pause"}, false},
        {"data/ui/settings/settings.bin",
         {"background", "okbutton", "LeftRez", "RightRez", "Rezs", "RadioButton"},
         false},
        {"data/ui/vek/vek.bin",
         {"background", "Ok", "VekButtonNormal", "VekButtonRollover", "VekButtonClicked"},
         false},
    };
    for (const auto& p : packs) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load(GameData(p.pack).c_str())) << p.pack;
        // A copy, since the table is const and the scroll bar's names are added for this pack
        // only.
        std::vector<const char*> names = p.sprites;
        if (p.scroll)
            names.insert(names.end(), SCROLL.begin(), SCROLL.end());
        for (const char* name : names) {
            CSpriteAnim* sprite = set.CreateSprite(name);
            // Stops the whole test at the first missing sprite, which also protects the frame
            // counts further down: they use CreateSprite's result without a null check and ask
            // only for sprites that this loop has already found.
            ASSERT_NE(sprite, nullptr) << p.pack << ": " << name;
            EXPECT_GT(sprite->GetWidth(), 0) << p.pack << ": " << name;
        }
    }
    // Frame counts the code depends on.
    CSpriteSet settings, vek, open;
    ASSERT_TRUE(settings.Load(GameData("data/ui/settings/settings.bin").c_str()));
    // An exact count, unlike the opening's, which only has to be longer than one frame.
    EXPECT_EQ(settings.CreateSprite("Rezs")->GetFrameCount(), 4);
    ASSERT_TRUE(vek.Load(GameData("data/ui/vek/vek.bin").c_str()));
    EXPECT_EQ(vek.CreateSprite("background")->GetFrameCount(), 4);
    ASSERT_TRUE(open.Load(GameData("data/ui/splash/open.bin").c_str()));
    EXPECT_GT(open.CreateSprite("Opening")->GetFrameCount(), 1) << "the opening ends on its last frame";
}

// Follows the challenge file to the levels it names, then checks the folders whose contents the
// screens list.
TEST(FrontEndDataTest, TheNineChallengesNameDefaultLevelsAndTheFoldersAreListed)
{
    // Has to come first: the challenge file, the level paths and the folders below are all looked
    // up relative to the current directory.
    ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
    std::vector<ChallengeRecord> records = ReadChallenges(CHALLENGE_FILE);
    // Compares the number listed, while the loop below goes through the records as read, so a bad
    // record is reported even if the list leaves it out.
    EXPECT_EQ(ListChallenges(records).size(), static_cast<size_t>(CHALLENGE_COUNT));
    for (const ChallengeRecord& r : records) {
        EXPECT_NE(r.title, "Oops");
        EXPECT_NE(r.description, "Oops");
        EXPECT_TRUE(FileExists(ResolvePath(r.level))) << r.level;
    }
    EXPECT_FALSE(ListDirectory(ResolvePath("data/levels"), "*.lev", false).empty());
    EXPECT_FALSE(ListDirectory(ResolvePath("data/HEIGHT_MAPS"), "*.bmp", false).empty());
    // Only the folder has to exist; unlike levels and height maps, it may be empty.
    EXPECT_TRUE(DirectoryExists(ResolvePath("data/saved_games")));
}
