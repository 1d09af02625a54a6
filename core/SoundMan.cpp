// The sound manager: slots of playing sounds, variants, duplicates for overlapping plays, the listener update.
#include "core/SoundMan.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "core/SoundSample.h"
#include "platform/SdlAudio.h"

#include <algorithm>
#include <cmath>

namespace {

// Plays sound samples through an audio device and tracks them in a list of slots, whose index is
// the handle callers get. PlayAt picks a variant, takes the sample's own buffer or a duplicate if
// that is busy, sets it up and stores the record in a slot. Update frees the slots of finished
// sounds and recomputes volume and pan from the listener. A sample's own buffer belongs to the
// sample and a duplicate to its slot, which decides what a stop releases. One of the Init methods
// must run before anything can play.
CSoundMan* g_SoundMan = nullptr;

struct TErrorText
{
    int32_t result;
    const char* text;
};

constexpr TErrorText ERROR_TEXTS[] = {
    {DS_OK, " The request completed successfully. \n"},
    {DSERR_E_NOTIMPL, " The function called is not supported at this time. \n"},
    {DSERR_E_NOINTERFACE, " The requested COM interface is not available. \n"},
    {DSERR_E_FAIL, " An undetermined error occurred inside the DirectSound subsystem. \n"},
    {DSERR_NOAGGREGATION, " The object does not support aggregation. \n"},
    {DSERR_OUTOFMEMORY,
     " The DirectSound subsystem could not allocate sufficient memory to complete the caller's request. \n"},
    {DSERR_INVALIDPARAM, " An invalid parameter was passed to the returning function. \n"},
    {DSERR_ALLOCATED,
     " The request failed because resources, such as a priority level, were already in use by another caller. \n"},
    {DSERR_CONTROLUNAVAIL, " The buffer control (volume, pan, and so on) requested by the caller is not available. \n"},
    {DSERR_INVALIDCALL, " This function is not valid for the current state of this object. \n"},
    {DSERR_PRIOLEVELNEEDED, " The caller does not have the priority level required for the function to succeed. \n"},
    {DSERR_BADFORMAT, " The specified wave format is not supported. \n"},
    {DSERR_NODRIVER, " No sound driver is available for use. \n"},
    {DSERR_ALREADYINITIALIZED, " The object is already initialized. \n"},
    {DSERR_BUFFERLOST, " The buffer memory has been lost and must be restored. \n"},
    {DSERR_OTHERAPPHASPRIO,
     " Another application has a higher priority level, preventing this call from succeeding \n"},
    {DSERR_UNINITIALIZED, " The IDirectSound::Initialize method has not been called or has not been called "
                          "successfully before other methods were called. \n"},
};

// 1 gives 0, full volume, and 0.5 gives half the setting range. Zero is split off so that it lands
// exactly on the silent value Play and PlayAt test for.
int32_t VolumeFromSetting(float v)
{
    if (v == 0.0f)
        return SOUND_VOLUME_SILENT;
    return static_cast<int32_t>((1.0f - v) * SOUND_VOLUME_SETTING_RANGE);
}

} // namespace

CSoundMan* GetSoundMan() { return g_SoundMan; }

// Plays once on the effect channel and drops the slot, so the caller cannot stop the sound. Does
// nothing while no manager is installed.
void PlaySoundById(int32_t soundId, int32_t unused)
{
    if (g_SoundMan)
        g_SoundMan->Play(soundId, false, false, 0);
}

// A code not in the table gets the last text. The texts end in a newline, so log formats that
// finish with one add none.
const char* DSErrorText(int32_t result)
{
    for (const TErrorText& e : ERROR_TEXTS)
        if (e.result == result)
            return e.text;
    return " No error found.\n";
}

CSoundMan::CSoundMan() = default;

// Shutdown works through the library and the device, so both must still exist here unless it has
// already run.
CSoundMan::~CSoundMan()
{
    Shutdown();
    if (g_SoundMan == this)
        g_SoundMan = nullptr;
}

bool CSoundMan::Init(CResourceLibrary* library, void* window, const CSettings* settings)
{
    Shutdown();
    std::unique_ptr<CSdlAudio> device = CSdlAudio::Open();
    IAudioDevice* raw = device.get();
    // Ownership is taken after this call because InitWithDevice may run Shutdown, which resets
    // m_OwnedDevice.
    const bool ok = InitWithDevice(library, raw, settings);
    m_OwnedDevice = std::move(device);
    return ok;
}

// The device stays the caller's and must outlive its use here. A false result still leaves the
// library, loader and volumes set up.
bool CSoundMan::InitWithDevice(CResourceLibrary* library, IAudioDevice* device, const CSettings* settings)
{
    if (m_Device || m_Library)
        Shutdown();
    m_Library = library;
    // Sound ids resolve to samples even without a device, so lookups by name work the same either way.
    if (m_Library)
        m_Library->SetLoader(RESOURCE_SOUND, &m_Loader);
    ApplyVolumes(settings);
    m_Device = device;
    // The first manager initialized becomes the global one; a later one does not replace it.
    if (!g_SoundMan)
        g_SoundMan = this;
    if (!m_Device) {
        DebugPrintf("CSoundMan: no sound device, the game runs silent%s", DSErrorText(DSERR_NODRIVER));
        return false;
    }
    return true;
}

// Goes from the sounds to the device: buffers are released while device and library are still set,
// and the owned device is destroyed last. A second call finds nothing left to do.
void CSoundMan::Shutdown()
{
    ReleaseSoundResources();
    // The library would otherwise keep a pointer to a member of this object. A loader someone else
    // has set since is left alone.
    if (m_Library && m_Library->GetLoader(RESOURCE_SOUND) == &m_Loader)
        m_Library->SetLoader(RESOURCE_SOUND, nullptr);
    m_Library = nullptr;
    m_Playing.clear();
    m_ExclusiveSlot = -1;
    m_Accumulator = 0.0f;
    m_Device = nullptr;
    m_OwnedDevice.reset();
}

// Null means the program's current settings. Sounds already playing take the new volumes at their
// next UpdateSource.
void CSoundMan::ApplyVolumes(const CSettings* settings)
{
    if (!settings)
        settings = GetSettings();
    m_EffectVolume = VolumeFromSetting(settings->m_EffectVolume);
    m_MusicVolume = VolumeFromSetting(settings->m_MusicVolume);
}

int32_t CSoundMan::ChannelVolume(const TPlayingRecord& record) const
{
    return record.music ? m_MusicVolume : m_EffectVolume;
}

// The followed position is read afresh on each call, so what follow points to must live as long as
// the slot uses it.
TVector3 CSoundMan::SourcePosition(const TPlayingRecord& record) const
{
    return record.follow ? *record.follow : record.position;
}

int32_t CSoundMan::Play(int32_t soundId, bool music, bool loop, int32_t volumeOffset)
{
    if (!m_Device || soundId == -1)
        return -1;
    // A loop requested while its channel is silent is not started, so raising the volume later
    // does not bring it in.
    if ((music ? m_MusicVolume : m_EffectVolume) <= SOUND_VOLUME_SILENT)
        return -1;
    TPlayingRecord record;
    record.loop = loop ? 1 : 0;
    record.volumeOffset = volumeOffset;
    record.music = music ? 1 : 0;
    return PlayAt(soundId, record);
}

// Works on a copy of the caller's record and fills in the sound and buffer itself. Returns the
// slot, or -1 when nothing was started.
int32_t CSoundMan::PlayAt(int32_t soundId, const TPlayingRecord& caller)
{
    if (!m_Device || !m_Library || soundId < 0)
        return -1;
    if (ChannelVolume(caller) <= SOUND_VOLUME_SILENT)
        return -1;
    // A one-shot out of earshot would be over before the listener could come near: it is not started. A moving
    // source is judged where it is now, not by a stored position the caller never set.
    if (!caller.loop && caller.radius > 0) {
        // Measured as a true distance: an offset of (3, 4, 0) is 5 away, so radius 4 skips the
        // sound and radius 5 plays it. The listener is the one stored by the last Update that got
        // past its interval.
        const TVector3 d = SourcePosition(caller) - m_Listener.m_Position;
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > static_cast<float>(caller.radius))
            return -1;
    }

    // Anything but a sound sample (a mesh id passed by mistake) plays nothing.
    if (m_Library->GetType(soundId) != RESOURCE_SOUND)
        return -1;
    const int32_t variants = m_Library->GetFrameCount(soundId);
    void* const* frames = m_Library->GetFrames(soundId);
    // Also protects the modulus below from dividing by zero.
    if (variants <= 0 || !frames)
        return -1;
    auto* sample = static_cast<CSoundSample*>(frames[GameRand() % variants]);
    if (!sample)
        return -1;
    // A music track keeps its data: its buffer goes back when it stops (see Stop).
    const TAudioBuffer own = sample->GetBuffer(*m_Device, caller.music != 0);
    if (own == AUDIO_NO_BUFFER)
        return -1;

    TPlayingRecord record = caller;
    record.soundId = soundId;
    record.buffer = own;
    record.ownBuffer = 0;
    // The sample's buffer is busy, so a duplicate lets the earlier play run on beside the new one.
    if (m_Device->IsPlaying(own)) {
        record.buffer = m_Device->DuplicateBuffer(own);
        if (record.buffer == AUDIO_NO_BUFFER) {
            DebugPrintf("Soundman Error in Duplicate Buffer: soundsource = %s, %s", DSErrorText(DSERR_ALLOCATED),
                        m_Library->GetName(soundId));
            DebugPrintf("Failed to dup sound buffer.\n");
            // Without a duplicate the new play takes over the sample's buffer, which cuts the
            // earlier one off.
            record.buffer = own;
        }
    }
    if (record.buffer == own) {
        // The slots are cleared with releaseMusic false, because a music buffer given back here is
        // the very one about to be played.
        record.ownBuffer = 1;
        // Slots that still name the buffer (playing, or finished but not yet noticed by an update) give it up, so
        // no two slots ever drive one buffer.
        for (size_t i = 0; i < m_Playing.size(); ++i)
            if (m_Playing[i].buffer == own)
                StopSlot(static_cast<int32_t>(i), false);
    }

    // A buffer keeps the pan and rate of its last play; a new play starts centred at the sample's own rate.
    m_Device->Rewind(record.buffer);
    m_Device->SetPan(record.buffer, AUDIO_PAN_CENTER);
    m_Device->SetFrequency(record.buffer, 0);
    // Volume and pan are set before Play, so the sound does not begin at the level the buffer was
    // last left with.
    UpdateSource(&record);
    if (!m_Device->Play(record.buffer, record.loop != 0)) {
        DebugPrintf("Soundman Error in Play: %s", DSErrorText(DSERR_INVALIDCALL));
        // A duplicate has no slot yet to release it later, so it must go here. The sample keeps
        // its own buffer.
        if (!record.ownBuffer)
            m_Device->ReleaseBuffer(record.buffer);
        return -1;
    }

    // Freed slots are used first and the others do not move, so handles stay good while their
    // sounds play. An old handle may come to name a newer sound.
    for (size_t i = 0; i < m_Playing.size(); ++i) {
        if (m_Playing[i].buffer == AUDIO_NO_BUFFER) {
            m_Playing[i] = record;
            return static_cast<int32_t>(i);
        }
    }
    m_Playing.push_back(record);
    return static_cast<int32_t>(m_Playing.size()) - 1;
}

// Runs on the music channel. The old track is stopped before the new one is tried, so if that
// fails nothing plays and the slot is -1.
int32_t CSoundMan::PlayExclusive(int32_t soundId, bool loop, int32_t volumeOffset)
{
    if (m_ExclusiveSlot != -1)
        Stop(m_ExclusiveSlot);
    m_ExclusiveSlot = Play(soundId, true, loop, volumeOffset);
    return m_ExclusiveSlot;
}

bool CSoundMan::IsExclusivePlaying() const { return m_ExclusiveSlot != -1 && IsPlaying(m_ExclusiveSlot); }

void CSoundMan::Stop(int32_t slot) { StopSlot(slot, true); }

// Slots out of range or already free are ignored, so stopping twice does no harm.
void CSoundMan::StopSlot(int32_t slot, bool releaseMusic)
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_Playing.size()))
        return;
    TPlayingRecord& record = m_Playing[static_cast<size_t>(slot)];
    if (record.buffer == AUDIO_NO_BUFFER)
        return;
    if (m_Device) {
        if (!m_Device->Stop(record.buffer))
            DebugPrintf("SoundMan Error in Stop: %s", DSErrorText(DSERR_INVALIDCALL));
        // A duplicate is released, an effect's own buffer stays with its sample for the next play,
        // and a music track's own buffer goes back if the caller allows it.
        if (!record.ownBuffer)
            m_Device->ReleaseBuffer(record.buffer);
        else if (record.music && releaseMusic)
            ReleaseMusicBuffer(record);
    }
    // Comes last, because the code above still reads the buffer and flags through this reference.
    // The list keeps its length, so other slots keep their index.
    record = TPlayingRecord();
    if (m_ExclusiveSlot == slot)
        m_ExclusiveSlot = -1;
}

void CSoundMan::ReleaseMusicBuffer(const TPlayingRecord& record)
{
    // A track is megabytes once converted for the mixer, and a session comes to hear every jukebox, night and
    // weather track: one that stopped gives its buffer back when its sample kept the data to make it again.
    if (!m_Library || !m_Library->IsLoaded(record.soundId))
        return;
    const int32_t variants = m_Library->GetFrameCount(record.soundId);
    void* const* frames = m_Library->GetFrames(record.soundId);
    for (int32_t f = 0; frames && f < variants; ++f) {
        // The record does not say which variant was chosen, so the sample owning the buffer is
        // searched for. One without data keeps its buffer, as it could not be made again.
        auto* sample = static_cast<CSoundSample*>(frames[f]);
        if (sample && sample->OwnsBuffer(record.buffer) && sample->HasData())
            sample->ReleaseBuffer();
    }
}

// Unlike single stops, this also empties the list: all handles given out before are void and
// numbering starts again at 0.
void CSoundMan::StopAll()
{
    for (size_t i = 0; i < m_Playing.size(); ++i)
        Stop(static_cast<int32_t>(i));
    m_Playing.clear();
    m_ExclusiveSlot = -1;
}

// The slots stay in the list, so effects that are playing keep their handles.
void CSoundMan::StopMusic()
{
    for (size_t i = 0; i < m_Playing.size(); ++i)
        if (m_Playing[i].music)
            Stop(static_cast<int32_t>(i));
}

// Asks the device, so it turns false when the sound ends, even before an Update has freed the
// slot.
bool CSoundMan::IsPlaying(int32_t slot) const
{
    if (!m_Device || slot < 0 || slot >= static_cast<int32_t>(m_Playing.size()))
        return false;
    const TPlayingRecord& record = m_Playing[static_cast<size_t>(slot)];
    return record.buffer != AUDIO_NO_BUFFER && m_Device->IsPlaying(record.buffer);
}

// Checks the range alone, so the record may be a free slot's. The pointer goes stale when a play
// makes the list grow or StopAll empties it.
TPlayingRecord* CSoundMan::GetPlaying(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_Playing.size()))
        return nullptr;
    return &m_Playing[static_cast<size_t>(slot)];
}

void CSoundMan::SetPlaying(int32_t slot, const TPlayingRecord& record)
{
    TPlayingRecord* target = GetPlaying(slot);
    if (!target)
        return;
    // The slot's buffer and sound are its own: a caller's record cannot swap them (or leak a duplicate).
    const TAudioBuffer buffer = target->buffer;
    const uint8_t ownBuffer = target->ownBuffer;
    const int32_t soundId = target->soundId;
    *target = record;
    // On a free slot this puts back "no buffer", so the slot stays free whatever the caller
    // passed.
    target->buffer = buffer;
    target->ownBuffer = ownBuffer;
    target->soundId = soundId;
    UpdateSource(target);
}

// Both limits are themselves excluded, and a value outside them leaves the buffer's rate as it
// was. The device must have been checked by the caller, as UpdateSource does.
void CSoundMan::ApplyFrequency(const TPlayingRecord& record)
{
    if (record.frequency > AUDIO_FREQUENCY_MIN && record.frequency < AUDIO_FREQUENCY_MAX)
        m_Device->SetFrequency(record.buffer, record.frequency);
}

// A radius below 1 means a sound without a place, with volume offset plus channel. For a placed
// sound the distance sets the level, and the offset matters just when it equals the silent value.
void CSoundMan::UpdateSource(TPlayingRecord* record)
{
    if (!m_Device || !record || record->buffer == AUDIO_NO_BUFFER)
        return;
    const int32_t channel = ChannelVolume(*record);
    if (record->radius < 1) {
        // Volumes add up from 0 (full) downwards, so the sum is held at the silent floor.
        const int32_t volume = std::max(record->volumeOffset + channel, SOUND_VOLUME_SILENT);
        if (!m_Device->SetVolume(record->buffer, volume))
            DebugPrintf("Error In Modify Sound: %s", DSErrorText(DSERR_INVALIDCALL));
        ApplyFrequency(*record);
        return;
    }

    // The distance is octagonal: the largest component plus a quarter of the other two, no square root.
    const TVector3 local = m_Listener.WorldToLocal(SourcePosition(*record));
    const float ax = std::fabs(local.x), ay = std::fabs(local.y), az = std::fabs(local.z);
    const float largest = std::max(ax, std::max(ay, az));
    // For a local offset of (3, 4, 0) this gives 4 + 0.25 x 3 = 4.75, where the true distance is
    // 5.
    float d = largest + 0.25f * (ax + ay + az - largest);
    // At the listener's own position the pan below would be 0 / 0.
    if (d == 0.0f)
        d = SOUND_MIN_DISTANCE;
    // Out of range the buffer is muted but keeps running. With the attenuation set to silent, a
    // source that comes back in range fades in rather than starting at full level.
    if (d > static_cast<float>(record->radius) || record->volumeOffset == SOUND_VOLUME_SILENT) {
        record->pan = AUDIO_PAN_CENTER;
        record->attenuation = SOUND_VOLUME_SILENT;
        m_Device->SetVolume(record->buffer, SOUND_VOLUME_SILENT);
        m_Device->SetPan(record->buffer, AUDIO_PAN_CENTER);
        return;
    }
    // Only sources on the positive lateral side move the pan; the rest play centred.
    if (!record->music)
        record->pan = static_cast<int32_t>(std::clamp(local.y / d, 0.0f, 1.0f) * static_cast<float>(SOUND_PAN_FULL));
    // Linear in distance: at half the radius it is half of SOUND_VOLUME_SILENT. The radius is at
    // least 1 here, so the division is defined.
    const int32_t target =
        static_cast<int32_t>(d * static_cast<float>(SOUND_VOLUME_SILENT) / static_cast<float>(record->radius));
    // Moves one part in SOUND_ATTENUATION_EASING towards the target per call, so the speed of a
    // fade depends on how often this runs; extra calls through SetPlaying hasten it.
    record->attenuation -= (record->attenuation - target) / SOUND_ATTENUATION_EASING;
    const int32_t volume = std::max(record->attenuation + channel, SOUND_VOLUME_SILENT);
    m_Device->SetVolume(record->buffer, volume);
    m_Device->SetPan(record->buffer, record->pan);
    ApplyFrequency(*record);
}

// Changes the rate at once without touching volume or pan. A frequency of 0 or less leaves the
// rate alone.
void CSoundMan::SetSourceFrequency(TPlayingRecord* record)
{
    if (m_Device && record && record->buffer != AUDIO_NO_BUFFER && record->frequency > 0)
        m_Device->SetFrequency(record->buffer, record->frequency);
}

// Counts occupied slots, which includes sounds that have ended but that no Update has noticed yet.
int32_t CSoundMan::CountActive() const
{
    return static_cast<int32_t>(std::count_if(m_Playing.begin(), m_Playing.end(),
                                              [](const TPlayingRecord& r) { return r.buffer != AUDIO_NO_BUFFER; }));
}

// Calls add up their time, and the work is done once the sum exceeds the interval; until then a
// new listener position is ignored too.
void CSoundMan::Update(int32_t milliseconds, const COrientation* listener)
{
    m_Accumulator += static_cast<float>(milliseconds);
    if (m_Accumulator <= SOUND_UPDATE_INTERVAL_MS)
        return;
    // The surplus is dropped, so one long frame causes a single update and no catching up.
    m_Accumulator = 0.0f;
    // A null listener keeps the last known position.
    if (listener)
        m_Listener = *listener;
    if (!m_Device)
        return;
    for (size_t i = 0; i < m_Playing.size(); ++i) {
        TPlayingRecord& record = m_Playing[i];
        if (record.buffer == AUDIO_NO_BUFFER)
            continue;
        // The mixer never loses a buffer; one that stopped has finished, so its slot is free again.
        if (!m_Device->IsPlaying(record.buffer)) {
            // Stop clears the slot without shortening the list, so the loop can go on. For music
            // it also gives the buffer back.
            Stop(static_cast<int32_t>(i));
            continue;
        }
        UpdateSource(&record);
    }
}

// Stopping comes first so that no slot still names a buffer when its sample releases it; the
// duplicates are released there as well.
void CSoundMan::ReleaseSoundResources()
{
    StopAll();
    if (!m_Library)
        return;
    for (int32_t id = 0; id < m_Library->GetCount(); ++id) {
        if (m_Library->GetType(id) != RESOURCE_SOUND || !m_Library->IsLoaded(id))
            continue;
        const int32_t count = m_Library->GetFrameCount(id);
        void* const* frames = m_Library->GetFrames(id);
        for (int32_t f = 0; frames && f < count; ++f)
            if (frames[f])
                static_cast<CSoundSample*>(frames[f])->ReleaseBuffer();
        // Comes after the loop, which still reads the library's frames to return their buffers to
        // the device.
        m_Library->Unload(id);
    }
}
