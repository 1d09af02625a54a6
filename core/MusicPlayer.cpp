// The music jukebox: track lists from the music file and folder, the per-tick fades and the skip keys.
#include "core/MusicPlayer.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "core/WorldServices.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Chooses which music the sound manager plays. Load turns names from the music file and folder
// into sound ids, and Update, called each tick, handles nightfall, then the current state, then
// the skip keys. Jukebox and night tracks use the manager's exclusive slot, while rain and snow
// songs play in slots of their own as the exclusive track fades beneath them. The play, stop and
// fade calls mostly set the state, track index and fade mode that later Updates act on.
CMusicPlayer* g_MusicPlayer = nullptr;

void ReadSongs(CResourceLibrary& library, const char* section, std::vector<int32_t>& tracks)
{
    tracks.clear();
    const int32_t count = IniReadInt(section, "num_songs", 0, MUSIC_FILE);
    if (count > MAX_MUSIC_SONGS)
        DebugPrintf("CMusicPlayer: [%s] num_songs=%d, reading the first %d\n", section, count, MAX_MUSIC_SONGS);
    // Keys count from song1. Names the library does not know are dropped, so the list may be
    // shorter than count, and a song listed twice is picked twice as often.
    for (int32_t i = 1; i <= count && i <= MAX_MUSIC_SONGS; ++i) {
        char key[32];
        snprintf(key, sizeof(key), "song%d", i);
        char name[MUSIC_NAME_BUFFER];
        IniReadString(section, key, "", name, sizeof(name), MUSIC_FILE);
        const int32_t id = library.Find(name);
        if (id >= 0)
            tracks.push_back(id);
        else if (name[0])
            DebugPrintf("CMusicPlayer: [%s] %s=%s names no loaded sound\n", section, key, name);
    }
}

} // namespace

CMusicPlayer* GetMusicPlayer() { return g_MusicPlayer; }
void SetMusicPlayer(CMusicPlayer* player) { g_MusicPlayer = player; }

CMusicPlayer::CMusicPlayer() = default;

CMusicPlayer::~CMusicPlayer()
{
    // Only the registered player clears the pointer; destroying another one must not unregister
    // it, and a destroyed one must not stay reachable.
    if (g_MusicPlayer == this)
        g_MusicPlayer = nullptr;
}

// A manager set on this player wins over the global one. The result can be null and is looked up
// afresh by each method.
CSoundMan* CMusicPlayer::SoundMan() const { return m_SoundMan ? m_SoundMan : GetSoundMan(); }

void CMusicPlayer::Load()
{
    IWorldServices* world = GetWorldServices();
    if (world && world->GetResourceLibrary())
        Load(*world->GetResourceLibrary());
}

void CMusicPlayer::Load(CResourceLibrary& library)
{
    // Only the pointer is kept, and GetTrackName reads through it later, so the library has to
    // outlive that use.
    m_Library = &library;
    ReadSongs(library, "snow", m_SnowTracks);
    ReadSongs(library, "rain", m_RainTracks);
    char night[MUSIC_NAME_BUFFER];
    IniReadString("night", "source", "", night, sizeof(night), MUSIC_FILE);
    m_NightTrack = library.Find(night);
    if (night[0] && m_NightTrack < 0)
        DebugPrintf("CMusicPlayer: [night] source=%s names no loaded sound\n", night);

    m_Tracks.clear();
    for (const TDirEntry& entry : ListDirectory(MUSIC_FOLDER, MUSIC_PATTERN, false)) {
        if (entry.isDirectory)
            continue;
        // Library names include the folder, so it is put before the file name. Files without a
        // loaded sound are left out.
        const int32_t id = library.Find((std::string(MUSIC_FOLDER) + entry.name).c_str());
        if (id < 0)
            continue;
        // The default track goes to the front because Update starts the jukebox at index 0.
        if (entry.name == MUSIC_DEFAULT_TRACK)
            m_Tracks.insert(m_Tracks.begin(), id);
        else
            m_Tracks.push_back(id);
    }
    DebugPrintf("CMusicPlayer: %d jukebox tracks (first '%s'), %d snow, %d rain, night track %s\n", GetTrackCount(),
                m_Tracks.empty() ? "" : GetTrackName(0), static_cast<int>(m_SnowTracks.size()),
                static_cast<int>(m_RainTracks.size()), m_NightTrack >= 0 ? "found" : "missing");
}

int32_t CMusicPlayer::GetTrack(int32_t i) const
{
    // An index of -1, which Stop sets, also ends up as sound id -1.
    return i >= 0 && i < GetTrackCount() ? m_Tracks[static_cast<size_t>(i)] : -1;
}

const char* CMusicPlayer::GetTrackName(int32_t i) const
{
    if (i < 0 || i >= GetTrackCount() || !m_Library)
        return nullptr;
    const char* name = m_Library->GetName(m_Tracks[static_cast<size_t>(i)]);
    if (!name)
        return nullptr;
    // Strips the folder, trying backslashes before forward slashes. The result points into the
    // library's name rather than to a copy.
    if (const char* slash = strrchr(name, '\\'))
        return slash + 1;
    if (const char* slash = strrchr(name, '/'))
        return slash + 1;
    return name;
}

void CMusicPlayer::PlayCurrent()
{
    CSoundMan* sound = SoundMan();
    if (!sound)
        return;
    // The second argument is true only with shuffle off. With shuffle on, Update picks another
    // track once the exclusive sound has ended.
    m_PlayingSlot = sound->PlayExclusive(GetTrack(m_CurrentTrack), m_Shuffle == 0, 0);
    if (m_PlayingSlot >= 0)
        DebugPrintf("CMusicPlayer: playing track %d '%s'\n", m_CurrentTrack, GetTrackName(m_CurrentTrack));
}

void CMusicPlayer::PlayTrack(int32_t i)
{
    // The index comes from a list in the interface; one outside the tracks changes nothing.
    if (i < 0 || i >= GetTrackCount())
        return;
    // Stopping everything comes before PlayCurrent, or the new track would be silenced as well.
    // Setting the jukebox state also ends a rain or snow state.
    m_CurrentTrack = i;
    if (CSoundMan* sound = SoundMan())
        sound->StopAll();
    // Everything was stopped, the weather tracks too.
    m_RainSlot = m_SnowSlot = -1;
    PlayCurrent();
    m_State = MUSIC_STATE_JUKEBOX;
}

void CMusicPlayer::NextTrack()
{
    // After Stop the index is -1, and skipping does not bring the music back.
    if (m_CurrentTrack == -1 || m_Tracks.empty())
        return;
    // Wraps at the end: with 5 tracks, 4 is followed by 0. PreviousTrack does not wrap and stays
    // at 0.
    m_CurrentTrack = (m_CurrentTrack + 1) % GetTrackCount();
    PlayCurrent();
}

void CMusicPlayer::PreviousTrack()
{
    if (m_CurrentTrack == -1 || m_CurrentTrack == 0 || m_Tracks.empty())
        return;
    // Load can shorten the list without touching the index, so it is limited first: index 9 with 5
    // tracks gives min(9, 5) - 1 = 4, the last one.
    m_CurrentTrack = std::min(m_CurrentTrack, GetTrackCount()) - 1;
    PlayCurrent();
}

bool CMusicPlayer::IsWeatherPlaying(int32_t slot, int32_t soundId) const
{
    CSoundMan* sound = SoundMan();
    if (!sound || slot == -1 || !sound->IsPlaying(slot))
        return false;
    const TPlayingRecord* record = sound->GetPlaying(slot);
    // A slot number alone proves nothing, as the slot may hold another sound by now; comparing the
    // id keeps callers from stopping a stranger.
    return record && record->soundId == soundId;
}

void CMusicPlayer::StopWeather()
{
    CSoundMan* sound = SoundMan();
    if (sound && IsWeatherPlaying(m_RainSlot, m_RainSound))
        sound->Stop(m_RainSlot);
    if (sound && IsWeatherPlaying(m_SnowSlot, m_SnowSound))
        sound->Stop(m_SnowSlot);
    // Forgotten even when nothing was stopped, so stale slot numbers are not used again.
    m_RainSlot = m_SnowSlot = -1;
}

void CMusicPlayer::Stop()
{
    // With -1 the jukebox state starts no further track; the one now playing is faded rather than
    // cut off.
    m_CurrentTrack = -1;
    StopWeather();
    m_Fade = MUSIC_FADE_OUT;
}

void CMusicPlayer::FadeOut()
{
    // Unlike Stop, the track index is kept, so the jukebox can carry on from it.
    StopWeather();
    m_Fade = MUSIC_FADE_OUT;
}

void CMusicPlayer::FadeIn() { m_Fade = MUSIC_FADE_IN; }

void CMusicPlayer::StartWeather(std::vector<int32_t>& tracks, int32_t& slot, int32_t& soundId, int32_t& otherSlot,
                                int32_t& otherSoundId, int32_t state)
{
    CSoundMan* sound = SoundMan();
    // Without weather songs the jukebox simply plays on (and nothing picks from an empty list).
    if (!sound || tracks.empty())
        return;
    // Rain and snow exclude each other, so the other kind is stopped if its slot still holds its
    // song.
    if (IsWeatherPlaying(otherSlot, otherSoundId))
        sound->Stop(otherSlot);
    otherSlot = -1;
    soundId = tracks[static_cast<size_t>(GameRand()) % tracks.size()];
    slot = sound->Play(soundId, true, false, 0);
    m_State = state;
    // The exclusive track is lowered, not stopped, so that it can be raised again when the weather
    // song ends.
    m_Fade = MUSIC_FADE_OUT;
}

void CMusicPlayer::StartRainMusic()
{
    StartWeather(m_RainTracks, m_RainSlot, m_RainSound, m_SnowSlot, m_SnowSound, MUSIC_STATE_RAIN);
}

void CMusicPlayer::StartSnowMusic()
{
    StartWeather(m_SnowTracks, m_SnowSlot, m_SnowSound, m_RainSlot, m_RainSound, MUSIC_STATE_SNOW);
}

void CMusicPlayer::StepFade(float dt, bool allowRaise)
{
    // Not checked for null here: Update, the caller, has already returned if there is no manager.
    CSoundMan* sound = SoundMan();
    const int32_t slot = sound->GetExclusiveSlot();
    const TPlayingRecord* playing = sound->GetPlaying(slot);
    if (!playing)
        return;
    // The manager's record is read-only here, so a copy is changed and handed back through
    // SetPlaying.
    TPlayingRecord record = *playing;
    const float step = dt * MUSIC_FADE_PER_SECOND;
    if (allowRaise && m_Fade == MUSIC_FADE_IN) {
        record.volumeOffset = static_cast<int32_t>(static_cast<float>(record.volumeOffset) + step);
        // The offset is negative while lowered and 0 at full volume. With a step of 10, -25 goes
        // to -15, -5 and then 5, which is cut to 0 and ends the fade.
        if (record.volumeOffset > 0) {
            record.volumeOffset = 0;
            m_Fade = MUSIC_FADE_FULL;
        }
    } else if (m_Fade == MUSIC_FADE_OUT) {
        record.volumeOffset = static_cast<int32_t>(static_cast<float>(record.volumeOffset) - step);
        if (record.volumeOffset < MUSIC_FADED_OUT_OFFSET) {
            // Held at the floor, and the mode changes so that later ticks stop lowering it. The
            // track itself is not stopped.
            record.volumeOffset = MUSIC_FADED_OUT_OFFSET;
            m_Fade = MUSIC_FADE_SILENT;
        }
    }
    sound->SetPlaying(slot, record);
}

void CMusicPlayer::Update(float dt)
{
    CSoundMan* sound = SoundMan();
    if (!sound)
        return;

    // Without an m_IsDark function it counts as day.
    const bool dark = m_IsDark && m_IsDark();
    // Acts only when darkness changes, otherwise the night track would restart every tick. It runs
    // before the state switch, which therefore sees the new music in the same tick.
    if (dark && !m_Night) {
        m_Night = 1;
        sound->StopMusic();
        m_PlayingSlot = sound->PlayExclusive(m_NightTrack, true, 0);
    } else if (!dark && m_Night) {
        m_Night = 0;
        // No day track is started here; the jukebox state does that once it finds the exclusive
        // slot idle.
        sound->StopMusic();
    }

    switch (m_State) {
    case MUSIC_STATE_IDLE:
        // Stays idle until Load has found tracks, then starts with the first and runs the jukebox
        // step in the same tick.
        if (m_Tracks.empty())
            break;
        m_CurrentTrack = 0;
        m_State = MUSIC_STATE_JUKEBOX;
        [[fallthrough]];
    case MUSIC_STATE_JUKEBOX:
        if (sound->IsExclusivePlaying()) {
            StepFade(dt, true);
        } else if (m_CurrentTrack != -1) {
            if (m_Night) {
                // At night an ended track is followed by the night track again, and the jukebox
                // index stays put for the morning.
                m_PlayingSlot = sound->PlayExclusive(m_NightTrack, false, 0);
            } else {
                if (m_Shuffle && !m_Tracks.empty()) {
                    int32_t pick = GameRand() % GetTrackCount();
                    // Avoids an immediate repeat by taking the next track: with 5 tracks, a pick
                    // of 4 while 4 was current becomes 0. A single track simply repeats.
                    if (pick == m_CurrentTrack)
                        pick = (pick + 1) % GetTrackCount();
                    m_CurrentTrack = pick;
                }
                PlayCurrent();
            }
        }
        break;
    case MUSIC_STATE_SNOW:
    case MUSIC_STATE_RAIN: {
        // A reference, so that writing -1 below clears the member itself.
        int32_t& slot = m_State == MUSIC_STATE_SNOW ? m_SnowSlot : m_RainSlot;
        const int32_t soundId = m_State == MUSIC_STATE_SNOW ? m_SnowSound : m_RainSound;
        if (IsWeatherPlaying(slot, soundId)) {
            // Raising is not allowed here, so the jukebox stays low for as long as the weather
            // song plays.
            if (m_Fade == MUSIC_FADE_OUT && sound->IsExclusivePlaying())
                StepFade(dt, false);
        } else {
            // The weather song has ended or its slot was taken over, so control returns to the
            // jukebox and its volume climbs back.
            slot = -1;
            m_Fade = MUSIC_FADE_IN;
            m_State = MUSIC_STATE_JUKEBOX;
        }
        break;
    }
    default: break;
    }

    HandleSkipKeys();
}

void CMusicPlayer::HandleSkipKeys()
{
    // Both latches are read every tick, so a press of an arrow key alone is not remembered for a later Ctrl.
    const bool control = (PlatformGetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool right = (PlatformGetAsyncKeyState(VK_RIGHT) & 1) != 0;
    const bool left = (PlatformGetAsyncKeyState(VK_LEFT) & 1) != 0;
    if (control && right)
        NextTrack();
    if (control && left)
        PreviousTrack();
}
