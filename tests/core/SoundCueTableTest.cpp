// The sound cue table: keys of the cue file found in the resource library, missing keys, cut values, cue bounds,
// and the default data set's cues playing through the sound manager.
#include "core/SoundCueTable.h"
#include "platform/IniFile.h"
#include "tests/core/SoundFixture.h"

namespace {

class SoundCueTableTest : public SoundFixture
{
protected:
    // Each call writes the cue file anew at the path the table reads, relative to the scratch
    // folder the fixture makes current. A comment line stands before the section header, so
    // loading must cope with text ahead of [Sounds].
    void WriteCueFile(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string text = "; cues\n[Sounds]\n";
        for (const auto& [key, value] : entries)
            text += key + "=" + value + "\n";
        m_Dir.Write("data/sounds/sounds.ini", text);
    }
};

TEST_F(SoundCueTableTest, EveryKeyIsFoundAndAMissingKeyGivesMinusOne)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Expected ids start at -1, so the key skipped below keeps that value and the closing loop
    // checks found and missing cues alike.
    std::vector<int32_t> ids(SOUND_CUE_COUNT, -1);
    for (int32_t cue = 0; cue < SOUND_CUE_COUNT; ++cue) {
        const std::string key = CSoundCueTable::GetCueKey(cue);
        if (key == "ui_popup_menu")
            continue;
        const std::string file = "data/sounds/cues/" + key + ".wav";
        // AddSound writes the WAV file and registers it, so the id kept here is the library's own
        // and the table has to arrive at the same one by path.
        ids[static_cast<size_t>(cue)] = AddSound(file, 100);
        entries.emplace_back(key, file);
    }
    WriteCueFile(entries);
    CSoundCueTable table;
    table.Load(m_Library);
    for (int32_t cue = 0; cue < SOUND_CUE_COUNT; ++cue) {
        SCOPED_TRACE(cue);
        EXPECT_EQ(table.GetCue(cue), ids[static_cast<size_t>(cue)]);
    }
    EXPECT_EQ(table.GetCue(CUE_UI_POPUP_MENU), -1);
    // Valid cues are 0 to 16; 17 is the first past the end, and the negative numbers must not
    // index the table.
    for (int32_t cue : {17, -1, -17, 1000})
        EXPECT_EQ(table.GetCue(cue), -1) << cue;
}

TEST_F(SoundCueTableTest, AnEntryThatNamesNoSoundIsReported)
{
    const int32_t rain = AddSound("data/sounds/rain.wav", 100);
    // Snow has a key but its file was never registered, while the other cues have no key at all.
    // Both give -1, but only the first is worth a debug line.
    WriteCueFile({{"weather_rain", "data/sounds/rain.wav"}, {"weather_snow", "data/sounds/gone.wav"}});
    CSoundCueTable table;
    table.Load(m_Library);
    EXPECT_EQ(table.GetCue(CUE_WEATHER_RAIN), rain);
    EXPECT_EQ(table.GetCue(CUE_WEATHER_SNOW), -1);
    EXPECT_TRUE(HasLine("CSoundCueTable: [Sounds] weather_snow=data/sounds/gone.wav names no loaded sound"));
    EXPECT_FALSE(HasLine("CSoundCueTable: [Sounds] weather_rain=")) << "a found sound is not reported";
    EXPECT_FALSE(HasLine("CSoundCueTable: [Sounds] ui_rollover=")) << "a missing key is not an unreadable entry";
}

TEST_F(SoundCueTableTest, KeysAndNumbers)
{
    // The numbers are literals rather than CUE_ names, so a cue that is renumbered, or a key that
    // is respelled, fails here.
    struct TCase
    {
        int32_t cue;
        const char* key;
    };
    const TCase cases[] = {{0, "cant_place_structure"},
                           {1, "placing_structure"},
                           {2, "destroy_structure"},
                           {3, "placing_skier"},
                           {4, "pickup_skier"},
                           {5, "ui_downclick"},
                           {6, "ui_rollover"},
                           {7, "ui_cant_click_here"},
                           {8, "ui_popup_menu"},
                           {9, "weather_rain"},
                           {10, "weather_snow"},
                           {11, "weather_avalanche_start"},
                           {12, "weather_avalanche_continuous"},
                           {13, "machine_groomer"},
                           {14, "terrain_chop_trees"},
                           {15, "ingame_rollover"},
                           {16, "ingame_downclick"}};
    for (const TCase& c : cases)
        EXPECT_STREQ(CSoundCueTable::GetCueKey(c.cue), c.key);
    EXPECT_EQ(CSoundCueTable::GetCueKey(17), nullptr);
    EXPECT_EQ(CSoundCueTable::GetCueKey(-1), nullptr);
}

TEST_F(SoundCueTableTest, ValuesAreFoundTheWayTheLibraryFindsNames)
{
    const int32_t click = AddSound("data/sounds/ui/click.wav", 100);
    // Read into 200 characters: the junk plus the name fill 199, so the cut drops exactly the tail.
    const std::string name = "data/sounds/ui/click.wav";
    // The name has 24 characters, so 175 of junk go in front and the whole value is 204 long.
    // After the cut the name is the end of the text, and it is still found behind the junk, as it
    // is behind a drive and folder.
    const std::string cutTail = std::string(199 - name.size(), 'x') + name + "EXTRA";
    struct TCase
    {
        const char* what;
        std::string value;
        int32_t id;
    };
    const TCase cases[] = {
        {"as registered", "data/sounds/ui/click.wav", click},
        {"backslashes and capitals", "DATA\\SOUNDS\\UI\\CLICK.WAV", click},
        {"an absolute Windows path", "C:\\game\\data\\sounds\\ui\\click.wav", click},
        {"quoted", "\"data/sounds/ui/click.wav\"", click},
        {"cut to 199 characters", cutTail, click},
        {"a file the library does not know", "data/sounds/ui/nothere.wav", -1},
        {"empty", "", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCueFile({{"ui_downclick", c.value}});
        // Each case rewrites the same path. Without the flush a case could be judged by the text
        // cached for the one before.
        IniFlushCache();
        CSoundCueTable table;
        table.Load(m_Library);
        EXPECT_EQ(table.GetCue(CUE_UI_DOWNCLICK), c.id);
        EXPECT_EQ(table.GetCue(CUE_UI_ROLLOVER), -1);
    }
}

TEST_F(SoundCueTableTest, WithoutTheFileEveryCueIsMinusOne)
{
    AddSound("data/sounds/ui/click.wav", 100);
    CSoundCueTable table;
    table.Load(m_Library);
    for (int32_t cue = 0; cue < SOUND_CUE_COUNT; ++cue)
        EXPECT_EQ(table.GetCue(cue), -1) << cue;
    // The -1 of a missing cue can go straight into Play, which answers -1 as well, so a caller
    // need not test the cue first.
    EXPECT_EQ(m_SoundMan.Play(table.GetCue(CUE_UI_DOWNCLICK), false, false, 0), -1);
}

TEST_F(SoundCueTableTest, TheInstalledTableIsForgottenWhenItGoes)
{
    {
        // The inner scope destroys the table while it is installed. The global pointer must be
        // cleared with it, or later callers would read a dead object.
        CSoundCueTable table;
        SetSoundCueTable(&table);
        EXPECT_EQ(GetSoundCueTable(), &table);
    }
    EXPECT_EQ(GetSoundCueTable(), nullptr);
}

#ifdef VALMORA_SOUND_TEST_GAME_DIR
TEST_F(SoundCueTableTest, TheDefaultDataSetHasEveryCueAndEachPlays)
{
    // The cue file and the sounds are named relative to the game folder, so it has to be current
    // before anything is registered or loaded.
    ASSERT_TRUE(SetCurrentDir(VALMORA_SOUND_TEST_GAME_DIR));
    CResourceLibrary library;
    RegisterGameResources(library);
    CSoundMan sound;
    ASSERT_TRUE(sound.InitWithDevice(&library, &m_Audio, &m_Settings));
    CSoundCueTable table;
    table.Load(library);
    for (int32_t cue = 0; cue < SOUND_CUE_COUNT; ++cue) {
        SCOPED_TRACE(CSoundCueTable::GetCueKey(cue));
        ASSERT_GE(table.GetCue(cue), 0);
        const int32_t slot = sound.Play(table.GetCue(cue), false, false, 0);
        ASSERT_GE(slot, 0);
        EXPECT_GT(m_Audio.GetLength(sound.GetPlaying(slot)->buffer), 0u);
    }
    // Something is heard.
    EXPECT_GT(Peak(m_Audio.Render(4096), 0), 0.01f);
    // This manager plays on the fixture's device, whose buffer count must be zero at TearDown, so
    // it gives its buffers back here.
    sound.Shutdown();
}
#endif

} // namespace
