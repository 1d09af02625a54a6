// The software mixer behind every audio device: buffers over shared sample data, mixed to stereo float.
#pragma once

#include "platform/Audio.h"

#include <memory>
#include <mutex>
#include <vector>

// Holds the buffers and renders them. The SDL device calls MixInto from its audio thread; the null device and
// tests call it directly to render the mix into memory. One lock guards the buffer table, so a change made on
// the main thread is heard from the next mixed block on.
class CAudioMixer : public IAudioDevice
{
public:
    explicit CAudioMixer(int outputRate = AUDIO_OUTPUT_RATE, int maxBuffers = AUDIO_MAX_BUFFERS);
    ~CAudioMixer() override;
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    TAudioBuffer CreateBuffer(const TPcmFormat& format, const void* data, size_t bytes) override;
    TAudioBuffer DuplicateBuffer(TAudioBuffer source) override;
    void ReleaseBuffer(TAudioBuffer buffer) override;

    bool Play(TAudioBuffer buffer, bool loop) override;
    bool Stop(TAudioBuffer buffer) override;
    bool Rewind(TAudioBuffer buffer) override;
    bool IsPlaying(TAudioBuffer buffer) const override;

    bool SetVolume(TAudioBuffer buffer, int32_t volume) override;
    bool SetPan(TAudioBuffer buffer, int32_t pan) override;
    bool SetFrequency(TAudioBuffer buffer, int32_t frequency) override;

    int32_t GetVolume(TAudioBuffer buffer) const override;
    int32_t GetPan(TAudioBuffer buffer) const override;
    int32_t GetFrequency(TAudioBuffer buffer) const override;
    uint32_t GetPosition(TAudioBuffer buffer) const override;
    uint32_t GetLength(TAudioBuffer buffer) const override;

    bool IsValid(TAudioBuffer buffer) const override;
    int CountBuffers() const override;
    int CountPlaying() const override;

    // Writes frames of interleaved stereo (2 x frames floats) and advances every playing buffer. The output is
    // the sum of the buffers, limited to -1..1.
    void MixInto(float* out, uint32_t frames);
    int GetOutputRate() const { return m_OutputRate; }

    // True when two buffers play from the same sample data (a buffer and its duplicates).
    bool SharesData(TAudioBuffer a, TAudioBuffer b) const;

    // Linear gain of an attenuation in hundredths of a decibel: 10^(v / 2000), exactly 0 at AUDIO_VOLUME_SILENT.
    static float GainOf(int32_t hundredthsDb);

private:
    // Sample data as float, interleaved by channel, at the source's rate.
    struct TSampleData
    {
        std::vector<float> samples;
        uint32_t frames = 0;
        int channels = 1;
        int rate = 0;
    };

    struct TVoice
    {
        std::shared_ptr<const TSampleData> data; // null: the slot is free
        uint16_t generation = 1;
        bool playing = false;
        bool loop = false;
        int32_t volume = AUDIO_VOLUME_MAX;
        int32_t pan = AUDIO_PAN_CENTER;
        int32_t frequency = 0;
        uint64_t position = 0; // frames << POSITION_FRACTION_BITS
        // Gains as last mixed, and how many frames remain to glide toward the targets; a change of volume or
        // pan while playing glides over a few milliseconds instead of stepping (a step clicks).
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        float targetLeft = 0.0f;
        float targetRight = 0.0f;
        uint32_t rampFrames = 0;
    };

    static constexpr int POSITION_FRACTION_BITS = 32;
    static constexpr uint32_t GAIN_RAMP_FRAMES = 128;

    TVoice* Lookup(TAudioBuffer buffer);
    const TVoice* Lookup(TAudioBuffer buffer) const;
    TAudioBuffer AddVoice(std::shared_ptr<const TSampleData> data, int32_t volume, int32_t pan, int32_t frequency);
    void UpdateTargets(TVoice& voice);
    void MixVoice(TVoice& voice, float* out, uint32_t frames);

    mutable std::mutex m_Lock;
    std::vector<TVoice> m_Voices;
    int m_OutputRate;
    int m_MaxBuffers;
    int m_Count = 0;
};
