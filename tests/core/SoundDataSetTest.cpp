// The generated sound data set: every table entry and every sound the game asks for by name is there, reads back
// as a WAV file, has a sensible length and does not clip.
#include "core/WaveFile.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string GAME_DIR = VALMORA_SOUND_TEST_GAME_DIR;

// The defaults describe a sound that could not be loaded: ok is false and the peak is at the
// silence value.
struct TLoaded
{
    bool ok = false;
    double seconds = 0.0;
    double peakDb = -200.0;
    TWaveFormat format;
};

// A file that cannot be read or parsed comes back with ok false and the other fields at their
// defaults, so callers check ok before the rest. The peak is taken from the raw data as 16-bit
// samples.
TLoaded Load(const std::string& name)
{
    TLoaded result;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(GAME_DIR + "/" + name, bytes))
        return result;
    CWaveFile wave;
    if (!wave.Parse(bytes, name))
        return result;
    result.ok = true;
    result.seconds = wave.GetDurationSeconds();
    result.format = wave.GetFormat();
    int peak = 0;
    const std::vector<uint8_t>& d = wave.GetData();
    // Samples are joined low byte first, and a lone last byte is left out. The value is widened to
    // int before abs, so -32768 becomes 32768, exactly 0 dB, instead of overflowing.
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(d[i] | (d[i + 1] << 8)))));
    // A silent file has a peak of 0, whose logarithm is minus infinity; -200 stands in for it and
    // fails the lower limit of both checks.
    result.peakDb = peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -200.0;
    return result;
}

// The peak limits mean a largest sample between about 5190 and 17400 of 32768. The ASSERT leaves
// only this function, so a caller's loop goes on to the next sound after a bad one.
void ExpectEffect(const std::string& name, double minSeconds = 0.02, double maxSeconds = 8.0)
{
    SCOPED_TRACE(name);
    const TLoaded s = Load(name);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.format.channels, 1);
    EXPECT_EQ(s.format.bitsPerSample, 16);
    EXPECT_EQ(s.format.samplesPerSec, 22050u);
    EXPECT_GE(s.seconds, minSeconds);
    EXPECT_LE(s.seconds, maxSeconds);
    EXPECT_LE(s.peakDb, -5.5);  // headroom: never near clipping
    EXPECT_GE(s.peakDb, -16.0); // and never inaudible
}

// The upper limit of -9 dB is a largest sample of about 11600, against about 17400 for an effect.
// The length limits are parameters because the title ditty may be shorter.
void ExpectTrack(const std::string& name, double minSeconds = 20.0, double maxSeconds = 40.0)
{
    SCOPED_TRACE(name);
    const TLoaded s = Load(name);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.format.channels, 1);
    EXPECT_GE(s.seconds, minSeconds);
    EXPECT_LE(s.seconds, maxSeconds);
    EXPECT_LE(s.peakDb, -9.0); // music sits below the effects
    EXPECT_GE(s.peakDb, -16.0);
}

std::string SoundsIni() { return GAME_DIR + "/data/sounds/sounds.ini"; }
std::string MusicIni() { return GAME_DIR + "/data/sounds/music.ini"; }

} // namespace

TEST(SoundDataSet, EveryCueNamesAPlayableSound)
{
    // The keys are spelled out again here and have to match those of the cue table; a new cue
    // needs a line in this list to be checked.
    const char* keys[] = {
        "cant_place_structure",
        "placing_structure",
        "destroy_structure",
        "placing_skier",
        "pickup_skier",
        "ui_downclick",
        "ui_rollover",
        "ui_cant_click_here",
        "ui_popup_menu",
        "weather_rain",
        "weather_snow",
        "weather_avalanche_start",
        "weather_avalanche_continuous",
        "machine_groomer",
        "terrain_chop_trees",
        "ingame_rollover",
        "ingame_downclick",
    };
    std::vector<std::string> files;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string file = IniReadString("Sounds", key, "", SoundsIni());
        // rfind from position 0 is a starts-with test. A missing key reads as an empty string,
        // which fails it and ends the test.
        ASSERT_EQ(file.rfind("data/sounds/", 0), 0u) << file;
        // The cue table reads a value into 200 characters, which leaves 199 for the path; a longer
        // one would be cut and not found.
        ASSERT_LT(file.size(), 200u);
        ExpectEffect(file);
        files.push_back(file);
    }
    // Sorting puts equal paths next to each other, the only place adjacent_find looks. The order
    // of the cues is lost, which no longer matters here.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end()) << "two cues share a sound";
}

TEST(SoundDataSet, WeatherAndNightMusic)
{
    for (const char* section : {"snow", "rain"}) {
        SCOPED_TRACE(section);
        // The default of 0 makes a missing section or count fail the next check instead of passing
        // with an empty loop.
        const int count = IniReadInt(section, "num_songs", 0, MusicIni().c_str());
        ASSERT_GE(count, 1);
        // Song keys count from 1, so num_songs=2 means song1 and song2.
        for (int i = 1; i <= count; ++i) {
            const std::string song = IniReadString(section, "song" + std::to_string(i), "", MusicIni());
            // Below data/music but not in it: the jukebox lists data/music itself.
            ASSERT_EQ(song.rfind("data/music/", 0), 0u) << song;
            // The prefix has 11 characters, so the search starts just behind it. A song at
            // data/music/snow/a.wav has its next slash at 15 and passes; data/music/a.wav has none
            // and fails.
            EXPECT_NE(song.find('/', 11), std::string::npos) << song;
            ExpectTrack(song);
        }
    }
    // The night section has one source key instead of a numbered list.
    const std::string night = IniReadString("night", "source", "", MusicIni());
    ASSERT_EQ(night.rfind("data/music/", 0), 0u) << night;
    EXPECT_NE(night.find('/', 11), std::string::npos) << night;
    ExpectTrack(night);
}

TEST(SoundDataSet, JukeboxHasTheDefaultTrack)
{
    // The names found are joined directly to data/music below, so the listing must not reach into
    // the weather and night folders.
    const std::vector<TDirEntry> tracks = ListDirectory(GAME_DIR + "/data/music", "*.wav", false);
    ASSERT_GE(tracks.size(), 2u);
    bool haveDefault = false;
    for (const TDirEntry& t : tracks) {
        haveDefault = haveDefault || t.name == "default.wav";
        ExpectTrack("data/music/" + t.name);
    }
    EXPECT_TRUE(haveDefault);
}

TEST(SoundDataSet, SoundsAskedForByName)
{
    // These are read straight from disk, not through the resource library, so each crash file is
    // checked by its own name although the library treats them as one numbered set.
    const char* effects[] = {
        "data/sounds/other/ram.wav",
        "data/sounds/other/hitbyram.wav",
        "data/sounds/other/sasquatch.wav",
        "data/sounds/other/shootmortor.wav",
        "data/sounds/other/mortorexplosion.wav",
        "data/sounds/other/sweeping.wav",
        "data/sounds/skiing/skiingloop.wav",
        "data/sounds/skiing/turn.wav",
        "data/sounds/skiing/walkinsnowloop.wav",
        "data/sounds/skiing/jump.wav",
        "data/sounds/skiing/crash1.wav",
        "data/sounds/skiing/crash2.wav",
        "data/sounds/skiing/crash3.wav",
        "data/sounds/biplane.wav",
        "data/sounds/planecrash.wav",
        "data/sounds/hit_wall.wav",
        "data/sounds/hard_launch.wav",
        "data/sounds/machine_gun.wav",
        "data/sounds/rocket.wav",
        "data/sounds/explosion.wav",
        "data/sounds/avi.wav",
    };
    for (const char* name : effects)
        ExpectEffect(name);
    // The title ditty plays as the exclusive (music) voice, looped.
    ExpectTrack("data/sounds/skiquennetditty.wav", 10.0, 40.0);
}

TEST(SoundDataSet, OnlyTheVariantSetsEndInDigits)
{
    // A name with digits before ".wav" becomes a numbered sequence in the resource library, found only by its
    // pattern; a single sound named that way could never be found by its own name.
    for (const char* folder : {"/data/sounds", "/data/music"}) {
        for (const TDirEntry& e : ListDirectory(GAME_DIR + folder, "*.wav", true)) {
            // The search pattern guarantees the four characters of ".wav", so the subtraction
            // cannot go below zero. A file called just ".wav" gives an empty stem, which is tested
            // before back() is called.
            const std::string stem = e.name.substr(0, e.name.size() - 4);
            // isdigit is undefined for negative values other than EOF, and a plain char above 127
            // may be negative, hence the cast.
            if (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) {
                EXPECT_EQ(stem.rfind("crash", 0), 0u) << e.path;
            }
        }
    }
}
