// The music jukebox: the tracks of the music folder on the sound manager's exclusive slot, the night track while
// it is dark, snow and rain tracks with the jukebox faded out meanwhile, and Ctrl+Right / Ctrl+Left to skip.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CResourceLibrary;
class CSoundMan;

constexpr const char* MUSIC_FILE = "\\data\\sounds\\music.ini";
constexpr const char* MUSIC_FOLDER = "data/music/";
constexpr const char* MUSIC_PATTERN = "*.wav";
// The track that always comes first (compared with case).
constexpr const char* MUSIC_DEFAULT_TRACK = "default.wav";
// A song name is read into a buffer of this size (longer names are cut).
constexpr uint32_t MUSIC_NAME_BUFFER = 200;
// No more weather songs are read from a section than this, whatever its count says.
constexpr int32_t MAX_MUSIC_SONGS = 256;
// The jukebox track's volume offset moves this many hundredths of a decibel per second while fading ...
constexpr float MUSIC_FADE_PER_SECOND = 2000.0f;
// ... down to this while faded out.
constexpr int32_t MUSIC_FADED_OUT_OFFSET = -4000;

enum EMusicState : int32_t {
    MUSIC_STATE_IDLE = 0,
    MUSIC_STATE_JUKEBOX = 1,
    MUSIC_STATE_SNOW = 2,
    MUSIC_STATE_RAIN = 3,
};

enum EMusicFade : int32_t {
    MUSIC_FADE_IN = 0,
    MUSIC_FADE_OUT = 1,
    MUSIC_FADE_FULL = 2,
    MUSIC_FADE_SILENT = 3,
};

class CMusicPlayer
{
public:
    CMusicPlayer();
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // Reads the music file and lists the music folder (both from the current directory), finding every track in
    // the game world's library.
    void Load();
    void Load(CResourceLibrary& library);
    // Every simulation tick, dt in seconds.
    void Update(float dt);

    // The file-name part of jukebox track i, or null outside the list.
    const char* GetTrackName(int32_t i) const;
    // Stops every sound and plays track i.
    void PlayTrack(int32_t i);
    // The next track in list order (wrapping), unless stopped.
    void NextTrack();
    // The previous track, unless stopped or at the first.
    void PreviousTrack();
    // No automatic restarts from now on; the weather tracks stop and the jukebox track fades out.
    void Stop();
    void StartRainMusic();
    void StartSnowMusic();
    void FadeOut();
    void FadeIn();

    // Where the darkness of the running level comes from (the logic layer installs its test); without one it is
    // never dark.
    void SetDarknessTest(std::function<bool()> isDark) { m_IsDark = std::move(isDark); }
    // The sound manager to play through; without one the program's sound manager is used.
    void SetSoundMan(CSoundMan* soundMan) { m_SoundMan = soundMan; }

    int32_t GetTrackCount() const { return static_cast<int32_t>(m_Tracks.size()); }
    int32_t GetTrack(int32_t i) const;
    int32_t GetCurrentTrack() const { return m_CurrentTrack; }
    int32_t GetState() const { return m_State; }
    int32_t GetFade() const { return m_Fade; }
    int32_t GetPlayingSlot() const { return m_PlayingSlot; }
    int32_t GetRainSlot() const { return m_RainSlot; }
    int32_t GetSnowSlot() const { return m_SnowSlot; }
    int32_t GetNightTrack() const { return m_NightTrack; }
    const std::vector<int32_t>& GetRainTracks() const { return m_RainTracks; }
    const std::vector<int32_t>& GetSnowTracks() const { return m_SnowTracks; }
    bool IsNight() const { return m_Night != 0; }

    uint8_t m_Shuffle = 0;

private:
    CSoundMan* SoundMan() const;
    void PlayCurrent();
    // Moves the exclusive track's volume offset one tick along the fade (up only when allowed).
    void StepFade(float dt, bool allowRaise);
    void StartWeather(std::vector<int32_t>& tracks, int32_t& slot, int32_t& soundId, int32_t& otherSlot,
                      int32_t& otherSoundId, int32_t state);
    bool IsWeatherPlaying(int32_t slot, int32_t soundId) const;
    void StopWeather();
    void HandleSkipKeys();

    uint8_t m_Night = 0;
    std::vector<int32_t> m_Tracks;
    std::vector<int32_t> m_RainTracks;
    std::vector<int32_t> m_SnowTracks;
    int32_t m_NightTrack = -1;
    int32_t m_State = MUSIC_STATE_IDLE;
    int32_t m_Fade = MUSIC_FADE_IN;
    int32_t m_RainSlot = -1;
    int32_t m_SnowSlot = -1;
    int32_t m_CurrentTrack = -1;
    int32_t m_PlayingSlot = -1;
    // The sounds the weather slots were started with: a freed slot can be reused by another sound.
    int32_t m_RainSound = -1;
    int32_t m_SnowSound = -1;
    CResourceLibrary* m_Library = nullptr;
    CSoundMan* m_SoundMan = nullptr;
    std::function<bool()> m_IsDark;
};

// The jukebox the program runs with (null until start-up installs one).
CMusicPlayer* GetMusicPlayer();
void SetMusicPlayer(CMusicPlayer* player);
