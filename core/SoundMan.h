// The sound manager: sound ids of the resource library played flat or at a position in the world, on the effect
// or the music channel, through one audio device.
#pragma once

#include "core/Orientation.h"
#include "core/SoundSampleLoader.h"
#include "core/Vector3.h"
#include "platform/Audio.h"

#include <cstdint>
#include <deque>
#include <memory>

class CResourceLibrary;
class CSettings;

// Volumes are attenuations in hundredths of a decibel, as the audio device takes them.
constexpr int32_t SOUND_VOLUME_SILENT = AUDIO_VOLUME_SILENT;
// Both channels start here until the settings are applied.
constexpr int32_t SOUND_VOLUME_DEFAULT = -1500;
// A volume setting v in 0..1 gives (1 - v) times this; a setting of exactly 0 is silence.
constexpr float SOUND_VOLUME_SETTING_RANGE = -3000.0f;
// Positional sounds follow the listener this often; in between their volume and pan stay as they are.
constexpr float SOUND_UPDATE_INTERVAL_MS = 400.0f;
// A positional sound's attenuation moves this fraction (1 / n) of the way to its target at every source update.
constexpr int32_t SOUND_ATTENUATION_EASING = 3;
// Full pan to one side.
constexpr int32_t SOUND_PAN_FULL = AUDIO_PAN_RIGHT;
// A source exactly at the listener counts as this far away, so the pan's division by the distance stays defined.
constexpr float SOUND_MIN_DISTANCE = 0.1f;

// Results of the sound layer, with the codes the debug texts have always been keyed by.
constexpr int32_t DS_OK = 0;
constexpr int32_t DSERR_E_NOTIMPL = static_cast<int32_t>(0x80004001u);
constexpr int32_t DSERR_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t DSERR_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t DSERR_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr int32_t DSERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DSERR_ALLOCATED = static_cast<int32_t>(0x8878000Au);
constexpr int32_t DSERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t DSERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t DSERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t DSERR_ALREADYINITIALIZED = static_cast<int32_t>(0x88780082u);
constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
constexpr int32_t DSERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x887800A0u);
constexpr int32_t DSERR_UNINITIALIZED = static_cast<int32_t>(0x887800AAu);

// One playing sound. Callers fill one for a positional play; the manager keeps its own copy in the slot.
struct TPlayingRecord
{
    TAudioBuffer buffer = AUDIO_NO_BUFFER; // none while the slot is free
    int32_t volumeOffset = 0;              // added to the channel volume of flat sounds; SILENT mutes a positional one
    int32_t frequency = 0;                 // samples per second; 0 keeps the sample's own
    int32_t loop = 0;
    int32_t radius = 0;                 // 0 or less plays flat; otherwise heard within this distance
    const TVector3* follow = nullptr;   // a position to follow, or null for the stored position
    const TVector3* velocity = nullptr; // the caller's; the manager leaves it alone
    int32_t pan = 0;                    // as applied
    int32_t attenuation = 0;            // the eased distance attenuation of a positional sound
    uint8_t music = 0;                  // on the music channel
    uint8_t ownBuffer = 0;              // the sample's own buffer (not a duplicate): not released on stop
    TVector3 position;
    int32_t soundId = -1; // set by the manager
};

// One instance lives for the run; the first one initialised is the one PlaySoundById and the jukebox use. A slot
// index names a playing sound from its start until it is stopped or found finished by an update; freed slots are
// reused, so a caller that keeps a slot past that may find another sound in it.
class CSoundMan
{
public:
    CSoundMan();
    ~CSoundMan();
    CSoundMan(const CSoundMan&) = delete;
    CSoundMan& operator=(const CSoundMan&) = delete;

    // Stores the library (and plugs the WAV loader into it), applies the volumes and opens the output device.
    // False when there is no device; every play then returns -1.
    bool Init(CResourceLibrary* library, void* window, const CSettings* settings);
    // The same on a device the caller owns (tests, the null device); it must outlive Shutdown.
    bool InitWithDevice(CResourceLibrary* library, IAudioDevice* device, const CSettings* settings);
    // Stops everything, gives every sample buffer back and lets the device go (before the platform shuts down);
    // the library is forgotten. Init may follow again.
    void Shutdown();

    void ApplyVolumes(const CSettings* settings);

    // Plays flat; the slot, or -1.
    int32_t Play(int32_t soundId, bool music, bool loop, int32_t volumeOffset);
    // Plays the caller's record, positional when its radius is above 0; the slot, or -1.
    int32_t PlayAt(int32_t soundId, const TPlayingRecord& record);
    // Replaces the exclusive sound with this one on the music channel; the slot, or -1.
    int32_t PlayExclusive(int32_t soundId, bool loop, int32_t volumeOffset);
    bool IsExclusivePlaying() const;
    int32_t GetExclusiveSlot() const { return m_ExclusiveSlot; }

    void Stop(int32_t slot);
    void StopAll();
    void StopMusic();
    bool IsPlaying(int32_t slot) const;
    // The slot's record, or null outside the table. The pointer stays valid while the slot is not stopped.
    TPlayingRecord* GetPlaying(int32_t slot);
    // Replaces the slot's record (its buffer and sound stay) and applies volume, pan and frequency at once.
    void SetPlaying(int32_t slot, const TPlayingRecord& record);
    // Applies a record's volume, pan and frequency to its buffer (a record changed through GetPlaying).
    void UpdateSource(TPlayingRecord* record);
    void SetSourceFrequency(TPlayingRecord* record);
    int32_t CountActive() const;
    int32_t GetSlotCount() const { return static_cast<int32_t>(m_Playing.size()); }

    // Every world tick: every SOUND_UPDATE_INTERVAL_MS the listener is taken (null keeps the last one), finished
    // sounds free their slots and positional sounds follow.
    void Update(int32_t milliseconds, const COrientation* listener);
    // Stops every sound and unloads every loaded sound resource with its buffers (the environment reset).
    void ReleaseSoundResources();

    int32_t GetEffectVolume() const { return m_EffectVolume; }
    int32_t GetMusicVolume() const { return m_MusicVolume; }
    const COrientation& GetListener() const { return m_Listener; }
    IAudioDevice* GetDevice() const { return m_Device; }
    CResourceLibrary* GetResourceLibrary() const { return m_Library; }

private:
    int32_t ChannelVolume(const TPlayingRecord& record) const;
    TVector3 SourcePosition(const TPlayingRecord& record) const;
    void ApplyFrequency(const TPlayingRecord& record);
    // Stop, with a music record's own buffer given back (releaseMusic) or kept for the play that takes it over.
    void StopSlot(int32_t slot, bool releaseMusic);
    // The stopped music record's own buffer back to the device, when its sample can make it again.
    void ReleaseMusicBuffer(const TPlayingRecord& record);

    std::deque<TPlayingRecord> m_Playing;
    int32_t m_EffectVolume = SOUND_VOLUME_DEFAULT;
    int32_t m_MusicVolume = SOUND_VOLUME_DEFAULT;
    CResourceLibrary* m_Library = nullptr;
    COrientation m_Listener;
    float m_Accumulator = 0.0f;
    int32_t m_ExclusiveSlot = -1;
    IAudioDevice* m_Device = nullptr;
    std::unique_ptr<IAudioDevice> m_OwnedDevice;
    CSoundSampleLoader m_Loader;
};

// The first sound manager initialised (null before).
CSoundMan* GetSoundMan();
// Plays a sound once, flat, on the effect channel of the sound manager; nothing without one. Some callers pass a
// second value, which plays no part.
void PlaySoundById(int32_t soundId, int32_t unused = 0);
// The debug text of a result.
const char* DSErrorText(int32_t result);
