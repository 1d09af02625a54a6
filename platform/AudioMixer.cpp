// The software mixer: linear-interpolated resampling of each playing buffer into a stereo float block.
#include "platform/AudioMixer.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns integer PCM into shared float data and adds the voices playing from it into a stereo
// block. Public calls take m_Lock, turn a handle into a voice with Lookup and change its state;
// MixInto takes the same lock and runs MixVoice over the voices that play. The private helpers
// expect the lock to be held already, and since the mutex is not recursive, no public method may
// call another locking one. A handle carries its slot number plus one in the low 16 bits and the
// slot's generation above them: slot 0 at generation 1 is 0x00010001.
constexpr uint32_t HANDLE_INDEX_BITS = 16;
constexpr uint32_t HANDLE_INDEX_MASK = (1u << HANDLE_INDEX_BITS) - 1;

void Report(const char* text) { PlatformDebugOutput(text); }

} // namespace

// A rate of zero or less falls back to the default, because MixVoice divides by it. The buffer
// limit stays below the index mask so that slot number plus one fits in 16 bits and cannot spill
// into the generation.
CAudioMixer::CAudioMixer(int outputRate, int maxBuffers)
    : m_OutputRate(outputRate > 0 ? outputRate : AUDIO_OUTPUT_RATE),
      m_MaxBuffers(std::clamp(maxBuffers, 1, static_cast<int>(HANDLE_INDEX_MASK) - 1))
{}

CAudioMixer::~CAudioMixer() = default;

// Every 2000 units down divide the amplitude by ten: -2000 gives 0.1 and -600 about 0.501. The
// bottom is cut to exact zero, where the formula would still give 0.00001, and positive values do
// not amplify.
float CAudioMixer::GainOf(int32_t hundredthsDb)
{
    if (hundredthsDb <= AUDIO_VOLUME_SILENT)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Returns null for a handle whose slot is free or has been released since. The pointer is good
// only while the lock is held, as AddVoice may grow the table and move the voices.
CAudioMixer::TVoice* CAudioMixer::Lookup(TAudioBuffer buffer)
{
    const uint32_t index = (buffer & HANDLE_INDEX_MASK);
    if (index == 0 || index > m_Voices.size())
        return nullptr;
    TVoice& voice = m_Voices[index - 1];
    if (!voice.data || voice.generation != (buffer >> HANDLE_INDEX_BITS))
        return nullptr;
    return &voice;
}

const CAudioMixer::TVoice* CAudioMixer::Lookup(TAudioBuffer buffer) const
{
    // The cast is sound because the other overload changes nothing itself.
    return const_cast<CAudioMixer*>(this)->Lookup(buffer);
}

TAudioBuffer CAudioMixer::AddVoice(std::shared_ptr<const TSampleData> data, int32_t volume, int32_t pan,
                                   int32_t frequency)
{
    // Checked before the search, so the table never grows past m_MaxBuffers slots.
    if (m_Count >= m_MaxBuffers) {
        Report("CAudioMixer: too many sound buffers\n");
        return AUDIO_NO_BUFFER;
    }
    size_t index = 0;
    // The lowest free slot is reused before the table grows.
    while (index < m_Voices.size() && m_Voices[index].data)
        ++index;
    if (index == m_Voices.size())
        m_Voices.emplace_back();
    TVoice& voice = m_Voices[index];
    // The generation outlives the reset of the slot; starting again at 1 would let handles of
    // earlier buffers match the new one.
    const uint16_t generation = voice.generation;
    voice = TVoice();
    voice.generation = generation;
    voice.data = std::move(data);
    voice.volume = volume;
    voice.pan = pan;
    voice.frequency = frequency;
    // The fresh voice is not playing, so its gains are set at once, without a glide.
    UpdateTargets(voice);
    ++m_Count;
    return (static_cast<uint32_t>(generation) << HANDLE_INDEX_BITS) | static_cast<uint32_t>(index + 1);
}

TAudioBuffer CAudioMixer::CreateBuffer(const TPcmFormat& format, const void* data, size_t bytes)
{
    if ((format.channels != 1 && format.channels != 2) || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        format.samplesPerSec < AUDIO_MIN_SOURCE_RATE || format.samplesPerSec > AUDIO_MAX_SOURCE_RATE) {
        char text[160];
        snprintf(text, sizeof(text), "CAudioMixer: unsupported format (%d channels, %d bits, %d Hz)\n", format.channels,
                 format.bitsPerSample, format.samplesPerSec);
        Report(text);
        return AUDIO_NO_BUFFER;
    }
    const size_t frameBytes = static_cast<size_t>(format.channels) * (format.bitsPerSample / 8);
    if (!data || bytes < frameBytes || bytes > AUDIO_MAX_BUFFER_BYTES) {
        Report("CAudioMixer: no sample data or too much of it\n");
        return AUDIO_NO_BUFFER;
    }

    // Converted outside the lock: the mixing thread never waits for a conversion.
    auto sample = std::make_shared<TSampleData>();
    // An incomplete frame at the end is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // make 2 frames.
    sample->frames = static_cast<uint32_t>(bytes / frameBytes);
    sample->channels = format.channels;
    sample->rate = format.samplesPerSec;
    const size_t count = static_cast<size_t>(sample->frames) * format.channels;
    sample->samples.resize(count);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // Unsigned 8-bit samples are centred on 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
    if (format.bitsPerSample == 8) {
        for (size_t i = 0; i < count; ++i)
            sample->samples[i] = (static_cast<int>(src[i]) - 128) / 128.0f;
    } else {
        for (size_t i = 0; i < count; ++i) {
            // Assembled byte by byte, so neither the alignment of the source nor the byte order of
            // the machine matters. Bytes 00 80 give -32768, which scales to -1.
            const int16_t v = static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8));
            sample->samples[i] = v / 32768.0f;
        }
    }

    std::lock_guard<std::mutex> lock(m_Lock);
    // Frequency 0 stands for the data's own rate.
    return AddVoice(std::move(sample), AUDIO_VOLUME_MAX, AUDIO_PAN_CENTER, 0);
}

TAudioBuffer CAudioMixer::DuplicateBuffer(TAudioBuffer source)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(source);
    if (!voice)
        return AUDIO_NO_BUFFER;
    // Copied before AddVoice, which may move the table.
    std::shared_ptr<const TSampleData> data = voice->data;
    const int32_t volume = voice->volume, pan = voice->pan, frequency = voice->frequency;
    return AddVoice(std::move(data), volume, pan, frequency);
}

void CAudioMixer::ReleaseBuffer(TAudioBuffer buffer)
{
    std::shared_ptr<const TSampleData> last;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        TVoice* voice = Lookup(buffer);
        if (!voice)
            return;
        // The data is freed after the lock is dropped, so the mixing thread never waits on the allocator.
        last = std::move(voice->data);
        voice->data.reset();
        voice->playing = false;
        // From here on the old handle fails in Lookup, even once the slot is taken again. Zero is
        // skipped when the counter wraps, so 65535 is followed by 1.
        voice->generation = static_cast<uint16_t>(voice->generation + 1);
        if (voice->generation == 0)
            voice->generation = 1;
        --m_Count;
    }
}

bool CAudioMixer::Play(TAudioBuffer buffer, bool loop)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    // Set even when the buffer already plays, so a running loop can be told to finish at its end;
    // position and any glide under way are left alone.
    voice->loop = loop;
    if (!voice->playing) {
        // A start takes its gains at once; only changes during play glide.
        voice->gainLeft = voice->targetLeft;
        voice->gainRight = voice->targetRight;
        voice->rampFrames = 0;
        voice->playing = true;
    }
    return true;
}

bool CAudioMixer::Stop(TAudioBuffer buffer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    voice->playing = false;
    return true;
}

bool CAudioMixer::Rewind(TAudioBuffer buffer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    // Leaves the playing flag as it is: a playing buffer carries on from its first frame.
    voice->position = 0;
    return true;
}

bool CAudioMixer::IsPlaying(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    return voice && voice->playing;
}

// Must follow each change of volume or pan. Pan only lowers the opposite channel: at volume 0 and
// pan 600 the left target is about 0.501 and the right stays 1.
void CAudioMixer::UpdateTargets(TVoice& voice)
{
    const float gain = GainOf(voice.volume);
    voice.targetLeft = voice.pan > 0 ? gain * GainOf(-voice.pan) : gain;
    voice.targetRight = voice.pan < 0 ? gain * GainOf(voice.pan) : gain;
    if (voice.playing) {
        // A change in mid-glide starts a full new glide from the gains reached so far, so the
        // level does not jump.
        voice.rampFrames = GAIN_RAMP_FRAMES;
    } else {
        voice.gainLeft = voice.targetLeft;
        voice.gainRight = voice.targetRight;
        voice.rampFrames = 0;
    }
}

bool CAudioMixer::SetVolume(TAudioBuffer buffer, int32_t volume)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    voice->volume = std::clamp(volume, AUDIO_VOLUME_SILENT, AUDIO_VOLUME_MAX);
    UpdateTargets(*voice);
    return true;
}

bool CAudioMixer::SetPan(TAudioBuffer buffer, int32_t pan)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    voice->pan = std::clamp(pan, AUDIO_PAN_LEFT, AUDIO_PAN_RIGHT);
    UpdateTargets(*voice);
    return true;
}

bool CAudioMixer::SetFrequency(TAudioBuffer buffer, int32_t frequency)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    TVoice* voice = Lookup(buffer);
    if (!voice)
        return false;
    if (frequency != 0 && (frequency <= AUDIO_FREQUENCY_MIN || frequency >= AUDIO_FREQUENCY_MAX))
        return false;
    // Takes effect with the next mixed block, since MixVoice works out its step once per call.
    voice->frequency = frequency;
    return true;
}

int32_t CAudioMixer::GetVolume(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    return voice ? voice->volume : 0;
}

int32_t CAudioMixer::GetPan(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    return voice ? voice->pan : 0;
}

int32_t CAudioMixer::GetFrequency(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    if (!voice)
        return 0;
    // Zero is resolved to the rate actually played, so a valid buffer does not report 0.
    return voice->frequency != 0 ? voice->frequency : voice->data->rate;
}

uint32_t CAudioMixer::GetPosition(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    return voice ? static_cast<uint32_t>(voice->position >> POSITION_FRACTION_BITS) : 0;
}

uint32_t CAudioMixer::GetLength(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* voice = Lookup(buffer);
    return voice ? voice->data->frames : 0;
}

bool CAudioMixer::IsValid(TAudioBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return Lookup(buffer) != nullptr;
}

int CAudioMixer::CountBuffers() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
}

int CAudioMixer::CountPlaying() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int playing = 0;
    for (const TVoice& voice : m_Voices)
        playing += voice.data && voice.playing ? 1 : 0;
    return playing;
}

bool CAudioMixer::SharesData(TAudioBuffer a, TAudioBuffer b) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const TVoice* va = Lookup(a);
    const TVoice* vb = Lookup(b);
    // Compares the pointers, not the samples: two buffers created separately from equal bytes do
    // not share.
    return va && vb && va->data == vb->data;
}

// Adds one voice to the block and advances it. Relies on at least one frame of data, which
// CreateBuffer ensures, and on a position below the length, which the end handling keeps.
void CAudioMixer::MixVoice(TVoice& voice, float* out, uint32_t frames)
{
    const TSampleData& data = *voice.data;
    const uint64_t length = static_cast<uint64_t>(data.frames) << POSITION_FRACTION_BITS;
    const uint64_t rate = static_cast<uint64_t>(voice.frequency != 0 ? voice.frequency : data.rate);
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives 2^31, half
    // a frame, so each source frame spans two output frames.
    const uint64_t step = (rate << POSITION_FRACTION_BITS) / static_cast<uint64_t>(m_OutputRate);
    const uint32_t last = data.frames - 1;
    const float* s = data.samples.data();
    const int channels = data.channels;
    constexpr float FRACTION_SCALE = 1.0f / 4294967296.0f;

    float stepLeft = 0.0f, stepRight = 0.0f;
    if (voice.rampFrames > 0) {
        // Divided by the frames still left, so a glide cut by the end of a block continues at the
        // same slope in the next.
        stepLeft = (voice.targetLeft - voice.gainLeft) / static_cast<float>(voice.rampFrames);
        stepRight = (voice.targetRight - voice.gainRight) / static_cast<float>(voice.rampFrames);
    }

    for (uint32_t i = 0; i < frames; ++i) {
        if (voice.rampFrames > 0) {
            voice.gainLeft += stepLeft;
            voice.gainRight += stepRight;
            if (--voice.rampFrames == 0) {
                // Lands exactly on the target, clearing the rounding error of the repeated
                // additions.
                voice.gainLeft = voice.targetLeft;
                voice.gainRight = voice.targetRight;
            }
        }
        const uint32_t index = static_cast<uint32_t>(voice.position >> POSITION_FRACTION_BITS);
        // The frame after the last is the first for a loop (so the wrap is as smooth as any other step) and the
        // last itself otherwise.
        const uint32_t next = index < last ? index + 1 : (voice.loop ? 0 : last);
        // The low 32 bits are the way from this frame to the next, scaled to 0..1.
        const float fraction = static_cast<float>(voice.position & 0xFFFFFFFFu) * FRACTION_SCALE;
        float left, right;
        if (channels == 1) {
            left = s[index] + (s[next] - s[index]) * fraction;
            right = left;
        } else {
            left = s[2 * index] + (s[2 * next] - s[2 * index]) * fraction;
            right = s[2 * index + 1] + (s[2 * next + 1] - s[2 * index + 1]) * fraction;
        }
        out[2 * i] += left * voice.gainLeft;
        out[2 * i + 1] += right * voice.gainRight;

        voice.position += step;
        if (voice.position >= length) {
            if (voice.loop) {
                // A remainder rather than one subtraction, because a step can exceed a very short
                // loop: with one frame of data and a step of 2.25, position 2.25 becomes 0.25.
                voice.position %= length;
            } else {
                voice.playing = false;
                voice.position = 0;
                // The rest of the block gets nothing from this voice, so it stays silent or keeps
                // what other voices added.
                return;
            }
        }
    }
}

void CAudioMixer::MixInto(float* out, uint32_t frames)
{
    // Cleared first because MixVoice only adds; with nothing playing the block is silence.
    std::memset(out, 0, sizeof(float) * AUDIO_OUTPUT_CHANNELS * frames);
    std::lock_guard<std::mutex> lock(m_Lock);
    for (TVoice& voice : m_Voices) {
        if (voice.data && voice.playing)
            MixVoice(voice, out, frames);
    }
    // Limited after the whole sum, not per voice: 0.8 + 0.7 - 0.6 comes out as 0.9, whereas
    // clamping along the way would give 0.4.
    for (uint32_t i = 0; i < AUDIO_OUTPUT_CHANNELS * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}
