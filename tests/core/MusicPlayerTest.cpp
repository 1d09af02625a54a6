// The music jukebox over the sound manager on the null audio device: track order, weather lists, looping and
// shuffle, the rain fade timing, the skip keys, night music and stopping.
#include "core/MusicPlayer.h"
#include "platform/IniFile.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "tests/core/SoundFixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// The same 33 ms tick in seconds for the fades and in milliseconds for the audio clock. The two
// must be changed together, or the expected fade offsets and track ends no longer fall on the same
// ticks.
constexpr float DT = 0.033f;
constexpr uint32_t TICK_AUDIO_MS = 33;

// Removes waiting messages until none is left. The key tests call it between injecting a key and
// updating the player.
void PumpInput()
{
    TWindowMessage m;
    while (PlatformPeekMessage(m, true)) {
    }
}

// The key is pressed and released before the player gets its next update, so a skip has to be
// noticed from the press itself and not from a key that is still held down.
void Tap(int vk)
{
    PlatformInjectKey(vk, true);
    PlatformInjectKey(vk, false);
    PumpInput();
}

// The player keeps working on the inherited sound manager. As a member of the derived class it is
// destroyed before the members of the base, so the manager it was given outlives it.
class MusicPlayerTest : public SoundFixture
{
protected:
    // The base goes first because it prepares the sound manager passed on below. Key state and
    // cached INI files are cleared since several tests write their own data/sounds/music.ini under
    // the same path and must not see an earlier one.
    void SetUp() override
    {
        SoundFixture::SetUp();
        PlatformResetInputState();
        IniFlushCache();
        m_Player.SetSoundMan(&m_SoundMan);
    }
    // The skip test ends with Ctrl still held down, which would otherwise leak into the next test.
    void TearDown() override
    {
        PlatformResetInputState();
        SoundFixture::TearDown();
    }
    // A music file in data/music (or below), registered with the library unless told otherwise.
    int32_t AddTrack(const std::string& path, uint32_t ms, bool registered = true)
    {
        // The file has to exist on disk as well as in the library, because the jukebox lists only
        // tracks found in both. Unregistered files return -1.
        WriteWave(path, FramesOfMs(ms));
        return registered ? m_Library.Add(path.c_str()) : -1;
    }
    // One simulation tick: the jukebox's update, then a tick's worth of playing time.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The update comes before the audio advances, so a track that runs out during one tick
            // is first noticed by the update of the following tick. The tick numbers in the fade
            // test count on this.
            m_Player.Update(DT);
            m_Audio.AdvanceMs(TICK_AUDIO_MS);
        }
    }
    const TPlayingRecord* Exclusive() { return m_SoundMan.GetPlaying(m_SoundMan.GetExclusiveSlot()); }
    // Returns 1 when there is no exclusive record. The fades here use offsets of 0 and below, so 1
    // cannot be taken for a real one, and checks for 0 or a negative offset both fail on it.
    int32_t ExclusiveOffset()
    {
        const TPlayingRecord* r = Exclusive();
        return r ? r->volumeOffset : 1;
    }
    // A record can still be there after its sound has ended, so it counts only while the exclusive
    // sound is really playing; otherwise the result is -1.
    int32_t ExclusiveSound()
    {
        const TPlayingRecord* r = Exclusive();
        return r && m_SoundMan.IsExclusivePlaying() ? r->soundId : -1;
    }

    CMusicPlayer m_Player;
};

TEST_F(MusicPlayerTest, DefaultTrackFirstThenTheFolderInOrder)
{
    struct TCase
    {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> order;
    };
    // The order is by name, with an exact "default.wav" moved to the front. In the second case
    // a.wav precedes DEFAULT.WAV although 'D' comes before 'a' in byte order, so the sorting is
    // not a plain byte comparison, while the match for the default track does depend on case.
    const TCase cases[] = {
        {"default first", {"a.wav", "default.wav", "b.wav"}, {"default.wav", "a.wav", "b.wav"}},
        {"the name is compared with case", {"a.wav", "DEFAULT.WAV"}, {"a.wav", "DEFAULT.WAV"}},
        {"no default", {"c.wav", "b.wav"}, {"b.wav", "c.wav"}},
        {"only default", {"default.wav"}, {"default.wav"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case are cleared away, so the folder holds just what this
        // case writes. The library is new for each case for the same reason.
        std::filesystem::remove_all("data/music");
        CResourceLibrary library;
        for (const std::string& f : c.files) {
            WriteWave("data/music/" + f, 100);
            library.Add(("data/music/" + f).c_str());
        }
        // Neither a track of a subfolder, nor a file the library does not know, nor another kind of file.
        WriteWave("data/music/weather/storm.wav", 100);
        library.Add("data/music/weather/storm.wav");
        WriteWave("data/music/unlisted.wav", 100);
        m_Dir.Write("data/music/notes.txt", "x");
        // Listing the tracks needs no sound manager, so none is set on this player.
        CMusicPlayer player;
        player.Load(library);
        // Three extra files were written above and none may be counted. A wrong count ends the
        // test here, before the loop would ask for names that do not exist.
        ASSERT_EQ(player.GetTrackCount(), static_cast<int32_t>(c.order.size()));
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_STREQ(player.GetTrackName(static_cast<int32_t>(i)), c.order[i].c_str());
            EXPECT_EQ(player.GetTrack(static_cast<int32_t>(i)), library.Find(("data/music/" + c.order[i]).c_str()));
        }
        // The index equal to the count is the first invalid one; it and negative indices give a
        // null name, which callers must check before use.
        EXPECT_EQ(player.GetTrackName(static_cast<int32_t>(c.order.size())), nullptr);
        EXPECT_EQ(player.GetTrackName(-1), nullptr);
    }
}

TEST_F(MusicPlayerTest, TrackNamesAreTheFilePart)
{
    WriteWave("data/music/plain.wav", 100);
    WriteWave("data/music/back.wav", 100);
    m_Library.Add("data/music/plain.wav");
    // This track is registered with backslashes, yet it must match the file found in the folder
    // and lose its path in the name. It is added second but listed first, so registration order
    // does not decide.
    m_Library.Add("data\\music\\back.wav");
    m_Player.Load(m_Library);
    ASSERT_EQ(m_Player.GetTrackCount(), 2);
    EXPECT_STREQ(m_Player.GetTrackName(0), "back.wav");
    EXPECT_STREQ(m_Player.GetTrackName(1), "plain.wav");
}

TEST_F(MusicPlayerTest, WeatherAndNightTracksFromTheMusicFile)
{
    const int32_t flurry = AddTrack("data/music/weather/flurry.wav", 100);
    const int32_t blizzard = AddTrack("data/music/weather/blizzard.wav", 100);
    const int32_t drizzle = AddTrack("data/music/weather/drizzle.wav", 100);
    const int32_t night = AddTrack("data/music/night/owls.wav", 100);
    // The snow list asks for three songs: the second has no sound and is skipped without leaving a
    // gap, the third uses backslashes, and the fourth lies beyond num_songs. The rain count is
    // absurdly large with a single key present, so reading must not run on for as long as it says.
    m_Dir.Write("data/sounds/music.ini",
                "[snow]\nnum_songs=3\nsong1=data/music/weather/flurry.wav\n"
                "song2=data/music/weather/missing.wav\nsong3=data\\music\\weather\\blizzard.wav\n"
                "song4=data/music/weather/drizzle.wav\n"
                "[rain]\nnum_songs=2000000000\nsong1=data/music/weather/drizzle.wav\n"
                "[night]\nsource=data/music/night/owls.wav\n");
    m_Player.Load(m_Library);
    EXPECT_EQ(m_Player.GetSnowTracks(), (std::vector<int32_t>{flurry, blizzard})) << "only num_songs are read";
    EXPECT_EQ(m_Player.GetRainTracks(), (std::vector<int32_t>{drizzle})) << "a huge count is capped";
    EXPECT_TRUE(HasLine("CMusicPlayer: [rain] num_songs=2000000000"));
    // An entry that names no sound says which one.
    EXPECT_TRUE(HasLine("CMusicPlayer: [snow] song2=data/music/weather/missing.wav names no loaded sound"));
    // Only a key that is present but matches no sound is reported. Otherwise the inflated count
    // would fill the log with a line per absent key.
    EXPECT_FALSE(HasLine("CMusicPlayer: [rain] song2=")) << "a missing key is not an unreadable entry";
    EXPECT_EQ(m_Player.GetNightTrack(), night);
    EXPECT_EQ(m_Player.GetTrackCount(), 0) << "the subfolders are not the jukebox";
}

TEST_F(MusicPlayerTest, ANightSourceThatIsNoSoundIsReported)
{
    m_Dir.Write("data/sounds/music.ini", "[night]\nsource=data/music/night/gone.wav\n");
    m_Player.Load(m_Library);
    // -1 means that there is no night track, the same value as when the file has no such entry at
    // all.
    EXPECT_EQ(m_Player.GetNightTrack(), -1);
    EXPECT_TRUE(HasLine("CMusicPlayer: [night] source=data/music/night/gone.wav names no loaded sound"));
}

TEST_F(MusicPlayerTest, WithoutTheMusicFileOrFolderThePlayerStaysIdle)
{
    m_Player.Load(m_Library);
    EXPECT_TRUE(m_Player.GetSnowTracks().empty());
    EXPECT_TRUE(m_Player.GetRainTracks().empty());
    EXPECT_EQ(m_Player.GetNightTrack(), -1);
    // Ten updates without a track must neither start a sound nor leave the idle state.
    Tick(10);
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_IDLE);
    EXPECT_EQ(m_Player.GetCurrentTrack(), -1);
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
    // An empty weather list picks nothing and leaves the state.
    m_Player.StartRainMusic();
    // Starting weather music without a list may not begin a fade-out either: there would be no
    // weather track whose end brings the jukebox back.
    m_Player.StartSnowMusic();
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_IDLE);
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_IN);
    EXPECT_EQ(m_SoundMan.CountActive(), 0);
}

TEST_F(MusicPlayerTest, WithShuffleOffTheFirstTrackLoops)
{
    const int32_t first = AddTrack("data/music/default.wav", 300);
    AddTrack("data/music/other.wav", 300);
    m_Player.Load(m_Library);
    Tick();
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX);
    EXPECT_EQ(m_Player.GetCurrentTrack(), 0);
    ASSERT_EQ(ExclusiveSound(), first);
    EXPECT_EQ(Exclusive()->loop, 1);
    EXPECT_EQ(Exclusive()->music, 1);
    // The buffer is remembered to tell a looping track from one that is started anew; the sound id
    // alone would be the same in both cases.
    const TAudioBuffer buffer = Exclusive()->buffer;
    Tick(100); // 3.3 s, eleven times the track
    EXPECT_EQ(m_Player.GetCurrentTrack(), 0);
    EXPECT_EQ(ExclusiveSound(), first);
    EXPECT_EQ(Exclusive()->buffer, buffer) << "never restarted";
    // The first track starts at full volume, without fading in from silence.
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_FULL);
    EXPECT_EQ(ExclusiveOffset(), 0);
}

TEST_F(MusicPlayerTest, WithShuffleOnTwoTracksAlternate)
{
    const int32_t a = AddTrack("data/music/default.wav", 200);
    const int32_t b = AddTrack("data/music/other.wav", 200);
    m_Player.Load(m_Library);
    // Shuffling also switches looping off: a track has to end before the next can be picked.
    m_Player.m_Shuffle = 1;
    std::vector<int32_t> started;
    // A 200 ms track runs out in its seventh tick of 33 ms, so 100 ticks leave room for about 14
    // starts. The eight asked for below leave some slack.
    for (int i = 0; i < 100; ++i) {
        // The captured lines are cleared before each tick, so each start is counted once. Starts
        // are read from the log because the track number alone would not show a track being
        // started again.
        m_Lines.clear();
        Tick();
        for (const std::string& line : m_Lines) {
            int track = -1;
            if (sscanf(line.c_str(), "CMusicPlayer: playing track %d", &track) == 1)
                started.push_back(track);
        }
        if (const TPlayingRecord* r = Exclusive()) {
            EXPECT_EQ(r->loop, 0) << "shuffled tracks play once";
        }
    }
    ASSERT_GE(started.size(), 8u);
    for (size_t i = 1; i < started.size(); ++i)
        EXPECT_NE(started[i], started[i - 1]) << "at start " << i;
    // The current track is 0 before anything has played, and a pick must differ from the current
    // one. With two tracks that leaves 1, and from then on they alternate.
    EXPECT_EQ(started.front(), 1) << "the first pick may not be the current track 0";
    EXPECT_EQ(m_Player.GetTrack(0), a);
    EXPECT_EQ(m_Player.GetTrack(1), b);
}

TEST_F(MusicPlayerTest, RainFadesTheJukeboxOutInTwoSecondsAndBackInAfterwards)
{
    // The test covers 216 ticks, about 7.1 seconds, so a track of 20 seconds cannot end in the
    // middle of a fade.
    const int32_t track = AddTrack("data/music/default.wav", 20000);
    const int32_t rain = AddTrack("data/music/weather/rain.wav", 5000);
    m_Dir.Write("data/sounds/music.ini", "[rain]\nnum_songs=1\nsong1=data/music/weather/rain.wav\n");
    m_Player.Load(m_Library);
    Tick(2);
    ASSERT_EQ(ExclusiveSound(), track);
    ASSERT_EQ(ExclusiveOffset(), 0);
    ASSERT_EQ(m_Player.GetFade(), MUSIC_FADE_FULL);

    m_Player.StartRainMusic();
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_RAIN);
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_OUT);
    // The weather track plays in a slot of its own next to the exclusive jukebox track, which goes
    // on silently instead of being stopped. That is what lets the same track return later.
    const TPlayingRecord* weather = m_SoundMan.GetPlaying(m_Player.GetRainSlot());
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->soundId, rain);
    EXPECT_EQ(weather->music, 1);
    EXPECT_EQ(weather->loop, 0);

    // 2000 hundredths of a decibel per second: 66 a tick.
    struct TPoint
    {
        int ticks;
        int32_t offset;
        int32_t fade;
    };
    int done = 0;
    // The ticks are counted from the start of the rain. After 60 ticks the offset is -60 * 66 =
    // -3960; the next step would pass the floor and is held at -4000, where the state turns to
    // silent.
    for (const TPoint& p :
         {TPoint{1, -66, MUSIC_FADE_OUT}, TPoint{30, -1980, MUSIC_FADE_OUT}, TPoint{60, -3960, MUSIC_FADE_OUT},
          TPoint{61, -4000, MUSIC_FADE_SILENT}, TPoint{140, -4000, MUSIC_FADE_SILENT}}) {
        // The points hold running totals, so only the difference to the ticks already done is
        // played.
        Tick(p.ticks - done);
        done = p.ticks;
        SCOPED_TRACE(p.ticks);
        EXPECT_EQ(ExclusiveOffset(), p.offset);
        EXPECT_EQ(m_Player.GetFade(), p.fade);
        EXPECT_EQ(m_Audio.GetVolume(Exclusive()->buffer), p.offset) << "applied to the buffer at once";
        EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_RAIN) << "the rain track still plays";
    }

    // The rain track (5 s) ends during tick 152; the tick after that turns back to the jukebox.
    Tick(153 - done);
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX);
    EXPECT_EQ(m_Player.GetRainSlot(), -1);
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_IN);
    // The update that returns to the jukebox only changes the state; the volume does not rise
    // until the next tick.
    EXPECT_EQ(ExclusiveOffset(), -4000);
    done = 153;
    // One step up from -4000 is -3934, thirty steps give -2020 and sixty give -40. The step at
    // tick 214 would overshoot and is held at 0, which ends the fade.
    for (const TPoint& p : {TPoint{154, -3934, MUSIC_FADE_IN}, TPoint{183, -2020, MUSIC_FADE_IN},
                            TPoint{213, -40, MUSIC_FADE_IN}, TPoint{214, 0, MUSIC_FADE_FULL}}) {
        Tick(p.ticks - done);
        done = p.ticks;
        SCOPED_TRACE(p.ticks);
        EXPECT_EQ(ExclusiveOffset(), p.offset);
        EXPECT_EQ(m_Player.GetFade(), p.fade);
    }
    EXPECT_EQ(ExclusiveOffset(), 0);
    EXPECT_EQ(ExclusiveSound(), track) << "the same track faded back in";
}

TEST_F(MusicPlayerTest, SnowReplacesRainAndFadeOutStopsTheWeather)
{
    AddTrack("data/music/default.wav", 20000);
    const int32_t rain = AddTrack("data/music/weather/rain.wav", 5000);
    const int32_t snow = AddTrack("data/music/weather/snow.wav", 5000);
    m_Dir.Write("data/sounds/music.ini", "[rain]\nnum_songs=1\nsong1=data/music/weather/rain.wav\n"
                                         "[snow]\nnum_songs=1\nsong1=data/music/weather/snow.wav\n");
    m_Player.Load(m_Library);
    Tick(2);
    m_Player.StartRainMusic();
    // The slot is saved now because the player forgets it as soon as snow takes over.
    const int32_t rainSlot = m_Player.GetRainSlot();
    ASSERT_TRUE(m_SoundMan.IsPlaying(rainSlot));
    Tick(5);
    m_Player.StartSnowMusic();
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_SNOW);
    EXPECT_EQ(m_Player.GetRainSlot(), -1);
    const TPlayingRecord* s = m_SoundMan.GetPlaying(m_Player.GetSnowSlot());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->soundId, snow);
    EXPECT_TRUE(m_SoundMan.IsPlaying(m_Player.GetSnowSlot()));
    int rainsPlaying = 0;
    // All slots are searched, since the snow track may have been given the slot that the rain
    // left. Looking at the old slot number alone would prove nothing.
    for (int32_t slot = 0; slot < m_SoundMan.GetSlotCount(); ++slot)
        if (m_SoundMan.IsPlaying(slot) && m_SoundMan.GetPlaying(slot)->soundId == rain)
            ++rainsPlaying;
    EXPECT_EQ(rainsPlaying, 0);

    // This stops the weather track at once, but the jukebox track only begins to fade and keeps
    // its slot.
    m_Player.FadeOut();
    EXPECT_EQ(m_SoundMan.CountActive(), 1) << "only the jukebox track is left";
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_OUT);
    m_Player.FadeIn();
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_IN);
}

TEST_F(MusicPlayerTest, WeatherWaitsForItsOwnSoundNotAReusedSlot)
{
    AddTrack("data/music/default.wav", 20000);
    AddTrack("data/music/weather/rain.wav", 300);
    // An effect with a sound id different from the rain track, so that the two can be told apart
    // even in the same slot.
    const int32_t hum = AddSound("data/sounds/hum.wav", FramesOfMs(100));
    m_Dir.Write("data/sounds/music.ini", "[rain]\nnum_songs=1\nsong1=data/music/weather/rain.wav\n");
    m_Player.Load(m_Library);
    Tick(2);
    m_Player.StartRainMusic();
    const int32_t rainSlot = m_Player.GetRainSlot();
    // The rain track ends and the sound manager frees its slot before the jukebox looks again.
    m_Audio.AdvanceMs(400);
    // The rain lasts 300 ms and 400 have passed, so this update finds it finished and releases the
    // slot. The player itself is not updated here and still remembers the old slot number.
    m_SoundMan.Update(401, nullptr);
    ASSERT_FALSE(m_SoundMan.IsPlaying(rainSlot));
    // A looping effect takes the freed slot before the jukebox looks again.
    ASSERT_EQ(m_SoundMan.Play(hum, false, true, 0), rainSlot);
    // The hum loops, so a player that asked only whether the slot is busy would stay in the rain
    // state for good. It has to recognise that the slot now holds something else.
    Tick();
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX);
}

TEST_F(MusicPlayerTest, CtrlLeftOnTheFirstTrackDoesNothingAndTheArrowsSkip)
{
    const int32_t t0 = AddTrack("data/music/default.wav", 5000);
    const int32_t t1 = AddTrack("data/music/one.wav", 5000);
    const int32_t t2 = AddTrack("data/music/two.wav", 5000);
    m_Player.Load(m_Library);
    Tick(5);
    ASSERT_EQ(ExclusiveSound(), t0);
    const TAudioBuffer buffer = Exclusive()->buffer;
    const uint32_t position = m_Audio.GetPosition(buffer);
    ASSERT_GT(position, 0u);

    PlatformInjectKey(VK_CONTROL, true);
    PumpInput();
    Tap(VK_LEFT);
    // Update is called directly instead of Tick, so the audio clock stands still. The playing
    // position can then be compared exactly, and a restart would show as a jump back to the start.
    m_Player.Update(DT);
    EXPECT_EQ(m_Player.GetCurrentTrack(), 0);
    EXPECT_EQ(Exclusive()->buffer, buffer);
    EXPECT_EQ(m_Audio.GetPosition(buffer), position) << "not restarted";

    struct TStep
    {
        int vk;
        int32_t track;
        int32_t sound;
    };
    // The ends behave differently: going right from the last track wraps round to the first, while
    // going left on the first stays there. Ctrl is still held from above throughout these steps.
    for (const TStep& s : {TStep{VK_RIGHT, 1, t1}, TStep{VK_RIGHT, 2, t2}, TStep{VK_RIGHT, 0, t0},
                           TStep{VK_LEFT, 0, t0}, TStep{VK_RIGHT, 1, t1}, TStep{VK_LEFT, 0, t0}}) {
        Tap(s.vk);
        m_Player.Update(DT);
        EXPECT_EQ(m_Player.GetCurrentTrack(), s.track);
        EXPECT_EQ(ExclusiveSound(), s.sound);
        // A skipped-to track begins at full volume instead of fading in.
        EXPECT_EQ(ExclusiveOffset(), 0);
    }
    EXPECT_EQ(m_SoundMan.CountActive(), 1) << "a skip replaces the exclusive track";

    // An arrow pressed without Ctrl is not kept for a later Ctrl.
    PlatformInjectKey(VK_CONTROL, false);
    PumpInput();
    Tap(VK_RIGHT);
    // This update sees the arrow without Ctrl and must discard it. If the press were kept, the
    // update after Ctrl goes down would move on to track 1.
    m_Player.Update(DT);
    PlatformInjectKey(VK_CONTROL, true);
    PumpInput();
    m_Player.Update(DT);
    EXPECT_EQ(m_Player.GetCurrentTrack(), 0);
}

TEST_F(MusicPlayerTest, PlayTrackStopsEverySoundAndIgnoresIndicesOutsideTheList)
{
    AddTrack("data/music/default.wav", 5000);
    const int32_t t1 = AddTrack("data/music/one.wav", 5000);
    const int32_t hum = AddSound("data/sounds/hum.wav", FramesOfMs(100));
    m_Player.Load(m_Library);
    // The flags after the sound are music and loop: this is a looping effect, which would not end
    // by itself during the test.
    const int32_t effect = m_SoundMan.Play(hum, false, true, 0);
    ASSERT_GE(effect, 0);
    m_Player.PlayTrack(1);
    // The new track may have been put into the effect's old slot. The slot being busy is fine as
    // long as it no longer plays the hum.
    EXPECT_FALSE(m_SoundMan.IsPlaying(effect) && m_SoundMan.GetPlaying(effect)->soundId == hum);
    EXPECT_EQ(ExclusiveSound(), t1);
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX);
    EXPECT_EQ(Exclusive()->loop, 1);
    // One below the list, exactly its size, and far beyond it. Each leaves both the current track
    // and the sound as they were, without wrapping or stopping anything.
    for (int32_t i : {-1, 2, 100}) {
        m_Player.PlayTrack(i);
        EXPECT_EQ(m_Player.GetCurrentTrack(), 1);
        EXPECT_EQ(ExclusiveSound(), t1);
    }
}

TEST_F(MusicPlayerTest, StopEndsTheAutomaticRestarts)
{
    AddTrack("data/music/default.wav", 200);
    AddTrack("data/music/one.wav", 200);
    m_Player.Load(m_Library);
    // With shuffle on the tracks do not loop, so the player would normally start another one soon
    // after 200 ms. That is the restart which Stop has to prevent.
    m_Player.m_Shuffle = 1;
    Tick(2);
    ASSERT_TRUE(m_SoundMan.IsExclusivePlaying());
    // The current track becomes -1 at once, but the sound is left to fade and is not cut off.
    m_Player.Stop();
    EXPECT_EQ(m_Player.GetCurrentTrack(), -1);
    EXPECT_EQ(m_Player.GetFade(), MUSIC_FADE_OUT);
    Tick(3);
    EXPECT_LT(ExclusiveOffset(), 0) << "the stopped track fades out";
    // These 30 ticks last 990 ms, far longer than the 200 ms track, so a restart would be heard
    // here.
    Tick(30);
    EXPECT_FALSE(m_SoundMan.IsExclusivePlaying());
    EXPECT_EQ(m_Audio.CountPlaying(), 0);
    // Stepping has no starting point while the current track is -1, so neither call may bring the
    // music back.
    m_Player.NextTrack();
    m_Player.PreviousTrack();
    Tick();
    EXPECT_EQ(m_Audio.CountPlaying(), 0);
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX) << "the state stays";
}

TEST_F(MusicPlayerTest, NightTrackWhileItIsDark)
{
    const int32_t day = AddTrack("data/music/default.wav", 5000);
    const int32_t night = AddTrack("data/music/night/night.wav", 300);
    const int32_t hum = AddSound("data/sounds/hum.wav", FramesOfMs(100));
    m_Dir.Write("data/sounds/music.ini", "[night]\nsource=data/music/night/night.wav\n");
    m_Player.Load(m_Library);
    bool dark = false;
    // The test captures the variable by reference, so changing dark is enough for the next update
    // to see it. The function must not be called after this test's body has ended.
    m_Player.SetDarknessTest([&dark] { return dark; });
    Tick(2);
    ASSERT_EQ(ExclusiveSound(), day);
    // The same sound is played once as an effect and once as music, so the flag alone decides
    // which of the two survives nightfall.
    const int32_t effect = m_SoundMan.Play(hum, false, true, 0);
    const int32_t music = m_SoundMan.Play(hum, true, true, 0);

    dark = true;
    Tick();
    EXPECT_TRUE(m_Player.IsNight());
    EXPECT_EQ(ExclusiveSound(), night);
    EXPECT_EQ(Exclusive()->loop, 1);
    EXPECT_TRUE(m_SoundMan.IsPlaying(effect));
    // The night track may reuse the freed slot, so the check asks whether the hum is still the
    // sound in it.
    EXPECT_FALSE(m_SoundMan.IsPlaying(music) && m_SoundMan.GetPlaying(music)->soundId == hum);
    // 30 ticks are 990 ms, more than three times the length of the night track.
    Tick(30);
    EXPECT_EQ(ExclusiveSound(), night) << "the night track loops";

    dark = false;
    // Returning to day takes two updates: the first leaves the night state, the second starts the
    // jukebox track. A test that looked after one update would be too early.
    m_Player.Update(DT);
    EXPECT_FALSE(m_Player.IsNight());
    m_Player.Update(DT);
    EXPECT_EQ(ExclusiveSound(), day) << "the jukebox takes over again";
}

TEST_F(MusicPlayerTest, SilentMusicChannelPlaysNoTrack)
{
    AddTrack("data/music/default.wav", 5000);
    m_Settings.m_MusicVolume = 0.0f;
    // The changed setting reaches the sound manager only through this call, which is made before
    // the player starts anything.
    m_SoundMan.ApplyVolumes(&m_Settings);
    m_Player.Load(m_Library);
    Tick(10);
    // The state says what the player is meant to be doing, not whether a sound can be heard, so it
    // becomes the jukebox although no track plays.
    EXPECT_EQ(m_Player.GetState(), MUSIC_STATE_JUKEBOX);
    EXPECT_EQ(m_Audio.CountPlaying(), 0);
}

#ifdef VALMORA_SOUND_TEST_GAME_DIR
TEST_F(MusicPlayerTest, TheDefaultDataSetStartsWithDefaultAndHasWeatherAndNightMusic)
{
    // Resource and music paths such as data/music are relative, so the working directory has to be
    // set before anything is registered or loaded.
    ASSERT_TRUE(SetCurrentDir(VALMORA_SOUND_TEST_GAME_DIR));
    CResourceLibrary library;
    RegisterGameResources(library);
    CSoundMan sound;
    // This second sound manager shares the fixture's null device, so the audio can still be
    // advanced and rendered by the test. It is shut down at the end, while the device belongs to
    // the fixture.
    ASSERT_TRUE(sound.InitWithDevice(&library, &m_Audio, &m_Settings));
    CMusicPlayer player;
    player.SetSoundMan(&sound);
    player.Load(library);
    ASSERT_GE(player.GetTrackCount(), 1);
    EXPECT_STREQ(player.GetTrackName(0), "default.wav");
    EXPECT_FALSE(player.GetSnowTracks().empty());
    EXPECT_FALSE(player.GetRainTracks().empty());
    EXPECT_GE(player.GetNightTrack(), 0);
    for (int32_t i = 0; i < player.GetTrackCount(); ++i) {
        SCOPED_TRACE(player.GetTrackName(i));
        // PlayTrack stops what was playing before, so each pass shows that this one file can be
        // loaded and started by itself.
        player.PlayTrack(i);
        ASSERT_TRUE(sound.IsExclusivePlaying());
    }
    player.StartRainMusic();
    ASSERT_TRUE(sound.IsPlaying(player.GetRainSlot()));
    player.StartSnowMusic();
    ASSERT_TRUE(sound.IsPlaying(player.GetSnowSlot()));
    // Playing flags would be set for a silent file too; the rendered samples show that something
    // can really be heard.
    EXPECT_GT(Peak(m_Audio.Render(8192), 0), 0.01f);
    sound.Shutdown();
}

TEST_F(MusicPlayerTest, TheJukeboxPlaysThroughTheAudioDevice)
{
    ASSERT_TRUE(SetCurrentDir(VALMORA_SOUND_TEST_GAME_DIR));
    CResourceLibrary library;
    RegisterGameResources(library);
    CSoundMan sound;
    if (!sound.Init(&library, nullptr, &m_Settings))
        GTEST_SKIP() << "no audio device here (the tests run with SDL_AUDIODRIVER=dummy)";
    CMusicPlayer player;
    player.SetSoundMan(&sound);
    player.Load(library);
    player.Update(DT);
    ASSERT_TRUE(sound.IsExclusivePlaying());
    const TAudioBuffer buffer = sound.GetPlaying(sound.GetExclusiveSlot())->buffer;
    // The device's own thread plays it: the position moves on in real time.
    const uint32_t before = sound.GetDevice()->GetPosition(buffer);
    uint32_t after = before;
    // Waits up to 100 times 10 ms, about a second, and leaves as soon as the position has moved on
    // by 2000. A fixed sleep would be slower on a fast machine and unreliable on a busy one.
    for (int i = 0; i < 100 && after < before + 2000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = sound.GetDevice()->GetPosition(buffer);
    }
    EXPECT_GE(after, before + 2000);
    // After the shutdown the manager has given up its device, so the buffer and device used above
    // must not be touched any more.
    sound.Shutdown();
    EXPECT_EQ(sound.GetDevice(), nullptr);
}
#endif

} // namespace
