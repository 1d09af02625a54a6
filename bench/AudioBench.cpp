// The mixer's hot path: one second of output with 32 voices playing, in device-sized blocks.
#include "platform/AudioMixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Voices at a spread of rates, pans and volumes, some looped, so every mixing path is taken.
void StartVoices(CAudioMixer& mixer, int voices, int channels)
{
    // One second of 16-bit source at 22050 Hz: 44100 bytes in mono, 88200 in stereo.
    std::vector<uint8_t> bytes(static_cast<size_t>(22050) * 2 * channels);
    // The index counts bytes, so the sine moves on 0.02 radians per sample; each sample is stored
    // low byte first.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.01));
        bytes[i] = static_cast<uint8_t>(v & 0xFF);
        bytes[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    const TAudioBuffer source = mixer.CreateBuffer({channels, 16, 22050}, bytes.data(), bytes.size());
    for (int i = 0; i < voices; ++i) {
        const TAudioBuffer b = i == 0 ? source : mixer.DuplicateBuffer(source);
        mixer.SetVolume(b, -100 * (i % 20));
        // Steps of 1237 wrapped into -10000 to 10000: voice 0 gets -10000, voice 9 gets 1133, and
        // voice 17 wraps round to -8972.
        mixer.SetPan(b, (i * 1237) % 20001 - 10000);
        mixer.SetFrequency(b, 11025 + i * 1000);
        mixer.Play(b, true);
    }
}

void MixOneSecond(benchmark::State& state, int channels)
{
    CAudioMixer mixer;
    // Set up once outside the timed loop, so the voices play on from one iteration to the next.
    StartVoices(mixer, static_cast<int>(state.range(0)), channels);
    constexpr uint32_t BLOCK = 1024;
    std::vector<float> out(2 * BLOCK);
    for (auto _ : state) {
        // Only whole blocks are mixed, so the last may run past the second.
        for (uint32_t done = 0; done < AUDIO_OUTPUT_RATE; done += BLOCK) {
            mixer.MixInto(out.data(), BLOCK);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // An item is one output frame of one voice.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * AUDIO_OUTPUT_RATE * state.range(0));
}

void BM_MixOneSecondMono(benchmark::State& state) { MixOneSecond(state, 1); }
void BM_MixOneSecondStereo(benchmark::State& state) { MixOneSecond(state, 2); }

} // namespace

BENCHMARK(BM_MixOneSecondMono)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOneSecondStereo)->Arg(32)->Unit(benchmark::kMillisecond);
