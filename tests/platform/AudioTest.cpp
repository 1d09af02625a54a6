// The mixer, rendered offline: levels, pan, loops, duplicates, rates and the SDL device on the dummy driver.
#include "platform/AudioMixer.h"
#include "platform/NullAudio.h"
#include "platform/SdlAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Builds small PCM buffers with known samples, plays them through the mixer and checks the frames
// that come out. The helpers turn 16-bit samples into bytes and pass them to CreateBuffer; the
// handle it returns is then set up, played and heard through Render, which gives interleaved
// stereo floats with the left side first. Most tests own a CNullAudio, where sound advances when
// the test renders or advances it, so their results do not depend on the clock. The last three
// involve a second thread: one mixes from a thread of its own, and two open the SDL device.
constexpr double PI = 3.14159265358979323846;

// Writes each sample low byte first, whatever the byte order of the host. For example -8192 is
// 0xE000 and becomes the bytes 00 E0; the masks drop the sign bits that widening to int adds.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
    return bytes;
}

// The byte vector is gone when this returns, while the tests play the buffer afterwards, so they
// rely on CreateBuffer not needing the caller's bytes later. The same holds for Sine and Ramp.
TAudioBuffer Constant(CAudioMixer& mixer, int16_t value, size_t frames, int rate = AUDIO_OUTPUT_RATE)
{
    const std::vector<uint8_t> bytes = Pcm16(std::vector<int16_t>(frames, value));
    return mixer.CreateBuffer({1, 16, rate}, bytes.data(), bytes.size());
}

// A sine of exactly `periods` cycles over `frames` frames, so it loops seamlessly.
TAudioBuffer Sine(CAudioMixer& mixer, size_t frames, int periods, int rate, double amplitude = 16000.0)
{
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * PI * periods * static_cast<double>(i) / frames)));
    const std::vector<uint8_t> bytes = Pcm16(s);
    return mixer.CreateBuffer({1, 16, rate}, bytes.data(), bytes.size());
}

// Sample i has the value i (a ramp), so the output shows which source frame was played.
TAudioBuffer Ramp(CAudioMixer& mixer, size_t frames, int rate = AUDIO_OUTPUT_RATE)
{
    // The value must fit a signed 16-bit sample, so a ramp can have at most 32768 frames; the
    // longest one used here has 20000.
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(i);
    const std::vector<uint8_t> bytes = Pcm16(s);
    return mixer.CreateBuffer({1, 16, rate}, bytes.data(), bytes.size());
}

// Largest absolute sample of one side, 0 for left and 1 for right. The step of 2 skips the other
// side of the interleaved block, and an empty block gives 0.
float Peak(const std::vector<float>& block, int channel)
{
    float peak = 0.0f;
    for (size_t i = static_cast<size_t>(channel); i < block.size(); i += 2)
        peak = std::max(peak, std::fabs(block[i]));
    return peak;
}

// What the largest positive sample becomes after scaling by 1/32768, just under 1.0. Expected
// levels are multiplied by it because the constant buffers hold 32767.
constexpr float FULL = 32767.0f / 32768.0f;

} // namespace

// A requested volume, the value GetVolume must report after clamping to -10000..0, and the linear
// factor expected in the output. The factor is 10^(volume / 2000), so -600 gives 10^-0.3 =
// 0.501187.
struct TVolumeCase
{
    int32_t volume;
    int32_t applied;
    float gain;
};

TEST(AudioMixer, VolumeIsHundredthsOfADecibel)
{
    // The cases at both ends matter most: 700 is clamped to 0 rather than amplifying, and -10000
    // must give zero, not the 1e-5 that the formula would yield.
    const TVolumeCase cases[] = {
        {0, 0, 1.0f},           {-600, -600, 0.501187f}, {-2000, -2000, 0.1f},
        {-4000, -4000, 0.01f},  {-6000, -6000, 0.001f},  {-9999, -9999, 1.0012e-5f},
        {-10000, -10000, 0.0f}, {-25000, -10000, 0.0f},  {700, 0, 1.0f},
    };
    for (const TVolumeCase& c : cases) {
        SCOPED_TRACE(c.volume);
        // A new device per case, so neither a buffer nor a level from the previous case can reach
        // this output.
        CNullAudio audio;
        const TAudioBuffer b = Constant(audio, 32767, 2000);
        ASSERT_NE(b, AUDIO_NO_BUFFER);
        ASSERT_TRUE(audio.SetVolume(b, c.volume));
        EXPECT_EQ(audio.GetVolume(b), c.applied);
        ASSERT_TRUE(audio.Play(b, false));
        const std::vector<float>& out = audio.Render(1000);
        // The tolerance shrinks with the gain. At -9999 it is about 2e-9, still fine enough to
        // tell 1.0012e-5 from silence.
        EXPECT_NEAR(Peak(out, 0), c.gain * FULL, c.gain * 1e-4f + 1e-9f);
        EXPECT_NEAR(Peak(out, 1), c.gain * FULL, c.gain * 1e-4f + 1e-9f);
    }
}

TEST(AudioMixer, BottomVolumeIsExactSilence)
{
    CNullAudio audio;
    const TAudioBuffer b = Sine(audio, 4410, 10, AUDIO_OUTPUT_RATE, 32767.0);
    audio.SetVolume(b, AUDIO_VOLUME_SILENT);
    audio.SetPan(b, -3000);
    audio.Play(b, true);
    // 9000 frames run past two wraps of the 4410-frame loop. The comparison is exact because a
    // tiny remaining gain would pass a tolerance.
    for (float v : audio.Render(9000))
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(audio.IsPlaying(b)); // silent, but still running
}

// A requested pan, the value reported after clamping to -10000..10000, and the factor expected on
// each side.
struct TPanCase
{
    int32_t pan;
    int32_t applied;
    float left;
    float right;
};

TEST(AudioMixer, PanAttenuatesTheOtherSide)
{
    // Positive pan lowers the left side and negative pan the right, in hundredths of a decibel,
    // while the favoured side stays at full level. Pan 2000 therefore gives left 10^-1 = 0.1 and
    // right 1.0.
    const TPanCase cases[] = {
        {0, 0, 1.0f, 1.0f},         {10000, 10000, 0.0f, 1.0f},   {-10000, -10000, 1.0f, 0.0f},
        {2000, 2000, 0.1f, 1.0f},   {-2000, -2000, 1.0f, 0.1f},   {-600, -600, 1.0f, 0.501187f},
        {40000, 10000, 0.0f, 1.0f}, {-40000, -10000, 1.0f, 0.0f},
    };
    for (const TPanCase& c : cases) {
        SCOPED_TRACE(c.pan);
        CNullAudio audio;
        const TAudioBuffer b = Constant(audio, 32767, 2000);
        ASSERT_TRUE(audio.SetPan(b, c.pan));
        EXPECT_EQ(audio.GetPan(b), c.applied);
        audio.Play(b, false);
        const std::vector<float>& out = audio.Render(1000);
        EXPECT_NEAR(Peak(out, 0), c.left * FULL, 1e-4f);
        EXPECT_NEAR(Peak(out, 1), c.right * FULL, 1e-4f);
        // The 1e-4 tolerance above would accept a leftover gain of 1e-5, so a side that must be
        // silent is also compared exactly.
        if (c.left == 0.0f) {
            EXPECT_EQ(Peak(out, 0), 0.0f);
        }
        if (c.right == 0.0f) {
            EXPECT_EQ(Peak(out, 1), 0.0f);
        }
    }
}

TEST(AudioMixer, PanAndVolumeCombine)
{
    CNullAudio audio;
    const TAudioBuffer b = Constant(audio, 32767, 2000);
    audio.SetVolume(b, -2000);
    audio.SetPan(b, 2000);
    audio.Play(b, false);
    const std::vector<float>& out = audio.Render(500);
    // Attenuations add up in decibels: the left side gets -2000 from the volume and -2000 from the
    // pan, which is a factor of 0.01. The right side gets the volume alone, 0.1.
    EXPECT_NEAR(Peak(out, 0), 0.01f * FULL, 1e-5f);
    EXPECT_NEAR(Peak(out, 1), 0.1f * FULL, 1e-5f);
}

TEST(AudioMixer, LoopWrapsWithoutGapOrClick)
{
    // At the output rate the loop must reproduce the continuous sine exactly, frame for frame, across the wraps.
    CNullAudio audio;
    const TAudioBuffer b = Sine(audio, 1000, 10, AUDIO_OUTPUT_RATE);
    audio.Play(b, true);
    // Covers the wraps at frames 1000, 2000 and 3000. The tolerance of 1e-6 is far below one
    // 16-bit step, about 3e-5, so even an error of one sample value fails.
    const std::vector<float> out = audio.Render(3500);
    for (size_t i = 0; i < 3500; ++i) {
        const double want =
            std::lround(16000.0 * std::sin(2.0 * PI * 10.0 * static_cast<double>(i % 1000) / 1000.0)) / 32768.0;
        ASSERT_NEAR(out[2 * i], want, 1e-6) << "frame " << i;
    }
    EXPECT_TRUE(audio.IsPlaying(b));
}

TEST(AudioMixer, ResampledLoopWrapIsSmooth)
{
    // A 22050 Hz loop played at 44.1 kHz is interpolated; across the wrap it must step no more than anywhere else
    // (a gap or a jump to zero would show as a step of the full amplitude).
    CNullAudio audio;
    // At half the output rate, 441 source frames last 882 output frames, so the 4000 frames
    // rendered below cross the wrap four times.
    const int frames = 441;
    const TAudioBuffer b = Sine(audio, frames, 3, 22050, 30000.0);
    audio.Play(b, true);
    const std::vector<float> out = audio.Render(4000);
    // Amplitude times the angle per source frame, halved because one output frame advances half a
    // source frame: about 0.0196. The 5% allowance in the loop leaves room for rounding.
    const double maxStep = 30000.0 / 32768.0 * 2.0 * PI * 3.0 / frames / 2.0; // largest slope per output frame
    for (size_t i = 1; i < 4000; ++i)
        ASSERT_LE(std::fabs(out[2 * i] - out[2 * (i - 1)]), maxStep * 1.05) << "frame " << i;
    float quietest = 1.0f;
    // One cycle takes 294 output frames, so a window of 64 cannot fit between two peaks unnoticed:
    // even centred on a zero crossing it reaches more than half of full scale.
    for (size_t i = 0; i + 64 < 4000; i += 64)
        quietest = std::min(quietest, Peak(std::vector<float>(out.begin() + 2 * i, out.begin() + 2 * (i + 64)), 0));
    EXPECT_GT(quietest, 0.05f); // never a silent stretch
}

TEST(AudioMixer, OneShotStopsAtItsEndAndRewinds)
{
    CNullAudio audio;
    // 16384 / 32768 is exactly 0.5, which makes the last sounding frame easy to tell from the
    // silence after it.
    const TAudioBuffer b = Constant(audio, 16384, 100);
    audio.Play(b, false);
    const std::vector<float> out = audio.Render(300);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], 0.5f) << i;
    for (size_t i = 100; i < 300; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_FALSE(audio.IsPlaying(b));
    EXPECT_EQ(audio.GetPosition(b), 0u);
    EXPECT_EQ(audio.CountPlaying(), 0);
    // Played again, it plays again from the start.
    audio.Play(b, false);
    EXPECT_FLOAT_EQ(audio.Render(1)[0], 0.5f);
}

TEST(AudioMixer, StopKeepsThePositionAndPlayResumes)
{
    CNullAudio audio;
    // The ramp makes the resume point audible: playing on from frame 100 must output the value
    // 100.
    const TAudioBuffer b = Ramp(audio, 1000);
    EXPECT_FALSE(audio.IsPlaying(b));
    audio.Play(b, false);
    EXPECT_TRUE(audio.IsPlaying(b));
    audio.Render(100);
    EXPECT_EQ(audio.GetPosition(b), 100u);
    ASSERT_TRUE(audio.Stop(b));
    EXPECT_FALSE(audio.IsPlaying(b));
    for (float v : audio.Render(50))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(audio.GetPosition(b), 100u);
    audio.Play(b, false);
    EXPECT_FLOAT_EQ(audio.Render(1)[0], 100.0f / 32768.0f);
    // Rewinding a playing buffer moves its position without stopping it.
    ASSERT_TRUE(audio.Rewind(b));
    EXPECT_EQ(audio.GetPosition(b), 0u);
    // Index 2 is the left sample of the second frame. Frame 0 of the ramp is zero and would look
    // the same as silence, so the second one proves that the buffer still plays.
    EXPECT_FLOAT_EQ(audio.Render(2)[2], 1.0f / 32768.0f);
}

TEST(AudioMixer, DuplicatesShareDataAndPlayIndependently)
{
    CNullAudio audio;
    const TAudioBuffer a = Constant(audio, 32767, 5000);
    audio.SetVolume(a, -600);
    audio.SetPan(a, -10000);
    // Differs from the buffer's own rate, so the check on the duplicate shows that the setting was
    // taken over, not the rate the data was created with.
    audio.SetFrequency(a, 30000);
    const TAudioBuffer d = audio.DuplicateBuffer(a);
    ASSERT_NE(d, AUDIO_NO_BUFFER);
    EXPECT_NE(d, a);
    EXPECT_TRUE(audio.SharesData(a, d));
    EXPECT_EQ(audio.CountBuffers(), 2);
    // The duplicate starts with the source's settings, stopped at position 0.
    EXPECT_EQ(audio.GetVolume(d), -600);
    EXPECT_EQ(audio.GetPan(d), -10000);
    EXPECT_EQ(audio.GetFrequency(d), 30000);
    EXPECT_FALSE(audio.IsPlaying(d));

    // From here on each keeps its own settings: a on the left only, d at -2000 on the right only.
    audio.SetVolume(a, 0);
    // Zero returns the buffer to its own rate, here the output rate, which is why 2000 rendered
    // frames put it at position 2000 below.
    audio.SetFrequency(a, 0);
    audio.SetVolume(d, -2000);
    audio.SetPan(d, 10000);
    audio.Play(a, false);
    // Gives a head start of 1000 frames over d, so the two positions must differ if each handle
    // keeps its own.
    audio.Render(1000);
    audio.Play(d, true);
    std::vector<float> out = audio.Render(1000);
    // With the two panned to opposite ends, the left side carries a alone and the right side d
    // alone, and one render can check both.
    EXPECT_NEAR(Peak(out, 0), FULL, 1e-4f);
    EXPECT_NEAR(Peak(out, 1), 0.1f * FULL, 1e-5f);
    EXPECT_EQ(audio.GetPosition(a), 2000u);
    EXPECT_NE(audio.GetPosition(d), audio.GetPosition(a));

    // Stopping and releasing the original leaves the duplicate playing from the shared data.
    audio.Stop(a);
    EXPECT_TRUE(audio.IsPlaying(d));
    audio.ReleaseBuffer(a);
    EXPECT_FALSE(audio.IsValid(a));
    EXPECT_EQ(audio.CountBuffers(), 1);
    out = audio.Render(1000);
    EXPECT_EQ(Peak(out, 0), 0.0f);
    EXPECT_NEAR(Peak(out, 1), 0.1f * FULL, 1e-5f);
    EXPECT_EQ(audio.DuplicateBuffer(a), AUDIO_NO_BUFFER);
}

TEST(AudioMixer, FrequencyChangesTheRate)
{
    CNullAudio audio;
    const TAudioBuffer b = Ramp(audio, 20000, 22050);
    EXPECT_EQ(audio.GetFrequency(b), 22050); // its own rate until told otherwise
    audio.Play(b, false);
    audio.Render(4410);
    EXPECT_EQ(audio.GetPosition(b), 2205u); // half a source frame per output frame
    ASSERT_TRUE(audio.SetFrequency(b, 88200));
    audio.Render(1000);
    // Twice the output rate moves two source frames per output frame: 2205 + 1000 * 2 = 4205. The
    // new rate takes effect from the current position.
    EXPECT_EQ(audio.GetPosition(b), 4205u);
    ASSERT_TRUE(audio.SetFrequency(b, 0));
    EXPECT_EQ(audio.GetFrequency(b), 22050);
}

TEST(AudioMixer, FrequencyOnlyInsideTheOpenRange)
{
    // Both limits, 100 and 100000, are themselves refused. Unlike volume and pan, a value outside
    // is not clamped: the call returns false and the earlier rate, here 11025, stays.
    const struct
    {
        int32_t frequency;
        bool applied;
    } cases[] = {{100, false},    {101, true}, {22050, true},  {99999, true},
                 {100000, false}, {-5, false}, {250000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        CNullAudio audio;
        const TAudioBuffer b = Constant(audio, 100, 100, 11025);
        EXPECT_EQ(audio.SetFrequency(b, c.frequency), c.applied);
        EXPECT_EQ(audio.GetFrequency(b), c.applied ? c.frequency : 11025);
    }
}

TEST(AudioMixer, FrequencyShiftsThePitch)
{
    // A 1000 Hz tone played at half its rate sounds at 500 Hz: count the upward zero crossings in one second.
    CNullAudio audio;
    // 100 cycles in 4410 frames is 44.1 frames per cycle, which is 1000 Hz at the output rate.
    const TAudioBuffer b = Sine(audio, 4410, 100, AUDIO_OUTPUT_RATE);
    audio.SetFrequency(b, AUDIO_OUTPUT_RATE / 2);
    audio.Play(b, true);
    const std::vector<float> out = audio.Render(AUDIO_OUTPUT_RATE);
    int crossings = 0;
    // The cycle that starts at frame 0 has no negative sample before it and is not counted, so the
    // expected count may be off by one.
    for (size_t i = 1; i < static_cast<size_t>(AUDIO_OUTPUT_RATE); ++i)
        crossings += out[2 * (i - 1)] < 0.0f && out[2 * i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(crossings, 500, 1);
}

TEST(AudioMixer, SourceFormatsConvert)
{
    CNullAudio audio;
    // 8-bit unsigned: 128 is silence, 255 nearly full positive, 0 full negative.
    const uint8_t eight[] = {255, 0, 128};
    const TAudioBuffer b8 = audio.CreateBuffer({1, 8, AUDIO_OUTPUT_RATE}, eight, sizeof(eight));
    audio.Play(b8, false);
    std::vector<float> out = audio.Render(3);
    EXPECT_FLOAT_EQ(out[0], 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
    EXPECT_FLOAT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[1], out[0]); // mono goes to both sides

    // 16-bit stereo keeps its sides; a trailing partial frame is dropped.
    const std::vector<uint8_t> stereo = Pcm16({16384, -8192, 16384, -8192});
    // Seven bytes remain of two 4-byte frames, so the length is one frame and the second output
    // frame must be silent. The 8-bit buffer ended within the three frames rendered above and adds
    // nothing here.
    const TAudioBuffer b16 = audio.CreateBuffer({2, 16, AUDIO_OUTPUT_RATE}, stereo.data(), stereo.size() - 1);
    EXPECT_EQ(audio.GetLength(b16), 1u);
    audio.Play(b16, false);
    out = audio.Render(2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -0.25f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(AudioMixer, RefusesUnsupportedFormats)
{
    const uint8_t bytes[16] = {};
    // In order: too many and no channels, two unsupported sample sizes, a rate too low and one too
    // high, three bytes where a stereo frame needs four, and no data at all.
    const struct
    {
        TPcmFormat format;
        size_t size;
    } cases[] = {
        {{3, 16, 22050}, 12}, {{0, 16, 22050}, 12},  {{1, 24, 22050}, 12}, {{1, 32, 22050}, 12},
        {{1, 16, 500}, 12},   {{1, 16, 400000}, 12}, {{2, 16, 22050}, 3},  {{1, 8, 22050}, 0},
    };
    CNullAudio audio;
    for (const auto& c : cases)
        EXPECT_EQ(audio.CreateBuffer(c.format, bytes, c.size), AUDIO_NO_BUFFER)
            << c.format.channels << " " << c.format.bitsPerSample << " " << c.format.samplesPerSec << " " << c.size;
    EXPECT_EQ(audio.CreateBuffer({1, 16, 22050}, nullptr, 8), AUDIO_NO_BUFFER);
    // A refused creation must not leave an entry behind that would count against the buffer limit.
    EXPECT_EQ(audio.CountBuffers(), 0);
}

TEST(AudioMixer, StaleHandlesFail)
{
    CNullAudio audio;
    const TAudioBuffer old = Constant(audio, 1000, 100);
    audio.ReleaseBuffer(old);
    const TAudioBuffer next = Constant(audio, 1000, 100); // takes the same slot
    EXPECT_NE(next, old);
    EXPECT_FALSE(audio.Play(old, false));
    EXPECT_FALSE(audio.SetVolume(old, -100));
    EXPECT_FALSE(audio.IsPlaying(old));
    // Queries on a stale handle answer with zero or false, and the setters above report failure,
    // so the new owner of the slot is not affected.
    EXPECT_EQ(audio.GetLength(old), 0u);
    audio.ReleaseBuffer(old); // harmless
    EXPECT_TRUE(audio.IsValid(next));
    EXPECT_FALSE(audio.Play(AUDIO_NO_BUFFER, false));
    EXPECT_FALSE(audio.IsValid(0xFFFFFFFFu));
}

TEST(AudioMixer, BufferLimitRefusesThenRecovers)
{
    // The second argument is the limit on buffers. Duplicates count towards it although they share
    // their data, so a and b already fill it.
    CNullAudio audio(AUDIO_OUTPUT_RATE, 2);
    const TAudioBuffer a = Constant(audio, 1000, 100);
    const TAudioBuffer b = audio.DuplicateBuffer(a);
    ASSERT_NE(b, AUDIO_NO_BUFFER);
    EXPECT_EQ(audio.DuplicateBuffer(a), AUDIO_NO_BUFFER);
    EXPECT_EQ(Constant(audio, 1000, 100), AUDIO_NO_BUFFER);
    audio.ReleaseBuffer(b);
    EXPECT_NE(audio.DuplicateBuffer(a), AUDIO_NO_BUFFER);
}

TEST(AudioMixer, SumIsLimitedToFullScale)
{
    CNullAudio audio;
    const TAudioBuffer a = Constant(audio, 30000, 100);
    const TAudioBuffer b = audio.DuplicateBuffer(a);
    const TAudioBuffer c = Constant(audio, -30000, 100);
    const TAudioBuffer d = audio.DuplicateBuffer(c);
    audio.Play(a, false);
    audio.Play(b, false);
    std::vector<float> out = audio.Render(10);
    // Two buffers at 30000 add up to 60000 / 32768, about 1.83, which must be held at exactly 1.0
    // and not wrap round.
    EXPECT_EQ(out[0], 1.0f);
    // The positive pair has frames left, so without stopping it the four buffers would cancel out
    // to zero.
    audio.Stop(a);
    audio.Stop(b);
    audio.Play(c, false);
    audio.Play(d, false);
    out = audio.Render(10);
    EXPECT_EQ(out[0], -1.0f);
}

TEST(AudioMixer, VolumeChangeWhilePlayingGlides)
{
    CNullAudio audio;
    const TAudioBuffer b = Constant(audio, 32767, 10000);
    audio.Play(b, false);
    audio.Render(100);
    audio.SetVolume(b, AUDIO_VOLUME_SILENT);
    const std::vector<float> out = audio.Render(400);
    // No single step larger than a small share of full scale, and silent once the glide is over.
    for (size_t i = 1; i < 400; ++i)
        ASSERT_LE(std::fabs(out[2 * i] - out[2 * (i - 1)]), 0.02f) << i;
    // The first frame after the change is still near the old level, so the glide starts from
    // there. An immediate cut would start at zero and pass the step check above.
    EXPECT_GT(out[0], 0.9f);
    for (size_t i = 200; i < 400; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;
}

TEST(AudioMixer, NullDeviceLetsTimePass)
{
    CNullAudio audio(22050);
    const TAudioBuffer b = Constant(audio, 1000, 2205, 22050); // 100 ms
    audio.Play(b, false);
    audio.AdvanceMs(50);
    EXPECT_TRUE(audio.IsPlaying(b));
    // 50 ms at 22050 Hz is 1102.5 frames, and the half frame is not rendered. The next 60 ms carry
    // playback past the 2205 frames of the buffer.
    EXPECT_EQ(audio.GetFramesRendered(), 1102u);
    audio.AdvanceMs(60);
    EXPECT_FALSE(audio.IsPlaying(b));
}

TEST(AudioMixer, ChangesFromAnotherThreadWhileMixing)
{
    // The main thread creates, plays, changes and releases buffers while a device thread mixes; under the
    // sanitizers a missing lock shows up as a use-after-free or a torn table.
    CAudioMixer mixer;
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread device([&] {
        std::vector<float> out(2 * 256);
        while (!done.load()) {
            mixer.MixInto(out.data(), 256);
            blocks.fetch_add(1);
            // A device leaves gaps between blocks; without them this thread would starve the main one.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<TAudioBuffer> live;
    for (int i = 0; i < 600; ++i) {
        // One round in three creates new data and the others duplicate the newest handle, so
        // releases hit both shared and unshared data while the device thread mixes.
        const TAudioBuffer b =
            i % 3 == 0 || live.empty() ? Constant(mixer, 2000, 300 + i) : mixer.DuplicateBuffer(live.back());
        ASSERT_NE(b, AUDIO_NO_BUFFER);
        // Over the 600 rounds the volume stays within -2999..0, the pan within -10000..10000 and
        // the rate within 8000..37950, all inside the accepted ranges.
        mixer.SetVolume(b, -(i * 7 % 3000));
        mixer.SetPan(b, (i * 31 % 20001) - 10000);
        mixer.SetFrequency(b, 8000 + i * 50);
        mixer.Play(b, i % 2 == 0);
        live.push_back(b);
        // The oldest handle goes once 41 are live, often while a duplicate of it is still in use.
        // That leaves 40 at the end, as checked below.
        if (live.size() > 40) {
            mixer.ReleaseBuffer(live.front());
            live.erase(live.begin());
        }
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits for three more blocks, so the device thread also mixes the final set of buffers before
    // it is told to stop.
    const long before = blocks.load();
    while (blocks.load() < before + 3)
        std::this_thread::yield();
    done.store(true);
    device.join();
    EXPECT_EQ(mixer.CountBuffers(), 40);
    EXPECT_GE(blocks.load(), 3);
}

TEST(SdlAudio, DummyDevicePlaysBuffersToTheirEnd)
{
    std::unique_ptr<CSdlAudio> audio = CSdlAudio::Open();
    ASSERT_NE(audio, nullptr) << "SDL_AUDIODRIVER=dummy must give a device";
    EXPECT_EQ(audio->GetOutputRate(), AUDIO_OUTPUT_RATE);
    // 50 ms of sound: the device's own thread must mix it through to the end.
    const TAudioBuffer b = Constant(*audio, 8000, 1102, 22050);
    ASSERT_NE(b, AUDIO_NO_BUFFER);
    ASSERT_TRUE(audio->Play(b, false));
    const auto start = std::chrono::steady_clock::now();
    // The limit of ten seconds keeps a device that does not advance from hanging the test; the
    // check after the loop then fails instead.
    while (audio->IsPlaying(b) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(audio->IsPlaying(b));
    audio->ReleaseBuffer(b);
    EXPECT_EQ(audio->CountBuffers(), 0);
}

TEST(SdlAudio, ReopensAfterClose)
{
    // The second round shows that closing the first device leaves SDL able to open another.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CSdlAudio> audio = CSdlAudio::Open();
        ASSERT_NE(audio, nullptr);
        const TAudioBuffer b = Constant(*audio, 8000, 44100);
        audio->Play(b, true);
    } // destroyed while playing: closing waits for the callback
}
