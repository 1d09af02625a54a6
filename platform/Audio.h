// The audio service: static sound buffers made from PCM data, played once or looped on one output device, with
// volume and pan in hundredths of a decibel and a per-buffer playback rate.
#pragma once

#include <cstddef>
#include <cstdint>

// The output every device mixes to: 44.1 kHz stereo, float samples in -1..1.
constexpr int AUDIO_OUTPUT_RATE = 44100;
constexpr int AUDIO_OUTPUT_CHANNELS = 2;

// Attenuations in hundredths of a decibel: 0 is full volume, AUDIO_VOLUME_SILENT is exact silence.
constexpr int32_t AUDIO_VOLUME_MAX = 0;
constexpr int32_t AUDIO_VOLUME_SILENT = -10000;
// Pan: negative attenuates the right channel, positive the left, by |pan| hundredths of a decibel.
constexpr int32_t AUDIO_PAN_LEFT = -10000;
constexpr int32_t AUDIO_PAN_CENTER = 0;
constexpr int32_t AUDIO_PAN_RIGHT = 10000;
// Playback rates accepted by SetFrequency lie strictly between these (0 restores the buffer's own rate).
constexpr int32_t AUDIO_FREQUENCY_MIN = 100;
constexpr int32_t AUDIO_FREQUENCY_MAX = 100000;

// Source formats a buffer accepts.
constexpr int AUDIO_MIN_SOURCE_RATE = 1000;
constexpr int AUDIO_MAX_SOURCE_RATE = 192000;
// A cap on one buffer's sample data (about six minutes of 44.1 kHz 16-bit stereo).
constexpr size_t AUDIO_MAX_BUFFER_BYTES = 64u << 20;
// How many buffers (originals and duplicates) a device holds at once.
constexpr int AUDIO_MAX_BUFFERS = 1024;

// Interleaved integer PCM as found in WAV files: 8-bit unsigned or 16-bit signed little-endian, 1 or 2 channels.
struct TPcmFormat
{
    int channels = 1;
    int bitsPerSample = 16;
    int samplesPerSec = 22050;
};

// A buffer handle; AUDIO_NO_BUFFER names none. Handles of released buffers are never reused by a later buffer
// for a long while (a generation count is part of the handle), so a stale handle fails instead of touching
// another sound.
using TAudioBuffer = uint32_t;
constexpr TAudioBuffer AUDIO_NO_BUFFER = 0;

// One output device and the buffers playing on it. Every call is safe against the device's mixing thread; calls
// themselves are made from one thread (the main thread).
class IAudioDevice
{
public:
    virtual ~IAudioDevice() = default;

    // A stopped buffer at full volume, centred, at the data's own rate, position 0. The bytes are converted and
    // copied (the caller may free them). AUDIO_NO_BUFFER for an unsupported format, no whole frame of data, data
    // over AUDIO_MAX_BUFFER_BYTES or a full device.
    virtual TAudioBuffer CreateBuffer(const TPcmFormat& format, const void* data, size_t bytes) = 0;
    // A new stopped buffer at position 0 that shares the source's sample data and starts with its volume, pan and
    // frequency; from then on the two are independent. AUDIO_NO_BUFFER for an unknown source or a full device.
    virtual TAudioBuffer DuplicateBuffer(TAudioBuffer source) = 0;
    // Stops and forgets the buffer; the sample data goes with the last buffer that shares it.
    virtual void ReleaseBuffer(TAudioBuffer buffer) = 0;

    // Starts (or resumes, from the current position) playing; a looping buffer wraps to its start without a gap.
    // A buffer that is already playing only takes the new loop flag. A buffer that plays to its end stops there
    // and goes back to position 0.
    virtual bool Play(TAudioBuffer buffer, bool loop) = 0;
    // Stops, keeping the position.
    virtual bool Stop(TAudioBuffer buffer) = 0;
    // Moves the play position to the first frame.
    virtual bool Rewind(TAudioBuffer buffer) = 0;
    virtual bool IsPlaying(TAudioBuffer buffer) const = 0;

    // Volume clamped to AUDIO_VOLUME_SILENT..AUDIO_VOLUME_MAX: gain 10^(v / 2000), exactly 0 at the bottom.
    virtual bool SetVolume(TAudioBuffer buffer, int32_t volume) = 0;
    // Pan clamped to AUDIO_PAN_LEFT..AUDIO_PAN_RIGHT.
    virtual bool SetPan(TAudioBuffer buffer, int32_t pan) = 0;
    // Samples per second of the source played per second of output. Applied only when AUDIO_FREQUENCY_MIN < f <
    // AUDIO_FREQUENCY_MAX (false otherwise, the rate unchanged); 0 restores the data's own rate.
    virtual bool SetFrequency(TAudioBuffer buffer, int32_t frequency) = 0;

    // The values as applied (after clamping); 0 for an unknown buffer.
    virtual int32_t GetVolume(TAudioBuffer buffer) const = 0;
    virtual int32_t GetPan(TAudioBuffer buffer) const = 0;
    virtual int32_t GetFrequency(TAudioBuffer buffer) const = 0;
    // Play position in frames of the source; length of the sample data in frames. 0 for an unknown buffer.
    virtual uint32_t GetPosition(TAudioBuffer buffer) const = 0;
    virtual uint32_t GetLength(TAudioBuffer buffer) const = 0;

    virtual bool IsValid(TAudioBuffer buffer) const = 0;
    virtual int CountBuffers() const = 0;
    virtual int CountPlaying() const = 0;
};
