// Feeds arbitrary bytes to the WAV reader and plays whatever it accepts through the offline mixer.
#include "core/WaveFile.h"
#include "platform/DebugOutput.h"
#include "platform/NullAudio.h"

#include <cstdint>
#include <vector>

// Seeds the fuzzer with 16-bit mono and stereo files and a hand-made 8-bit one, then parses each
// input as a WAV file. Input the reader rejects ends the run. Accepted sound goes to the offline
// mixer with the format the file claimed, and is finally written out and parsed once more.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CWaveFile mono;
    mono.SetPcm16(22050, 1, {0, 1000, -1000, 32767, -32768, 5});
    seeds.push_back(mono.Write());
    CWaveFile stereo;
    stereo.SetPcm16(44100, 2, {0, 1, 2, 3, 4, 5, 6, 7});
    seeds.push_back(stereo.Write());
    // 8-bit with an extra odd-length chunk before the data.
    const uint8_t eight[] = {'R', 'I', 'F', 'F', 43,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                             ' ', 16,  0,   0,   0,   1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
                             0,   0,   1,   0,   8,   0, 'L', 'I', 'S', 'T',  1,    0,   0,   0,    7,
                             0,   'd', 'a', 't', 'a', 3, 0,   0,   0,   128,  255,  0};
    seeds.emplace_back(eight, eight + sizeof(eight));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    CWaveFile wave;
    if (!wave.Parse(data, size, "fuzz.wav"))
        return 0;
    const TWaveFormat& f = wave.GetFormat();
    CNullAudio audio;
    const TAudioBuffer b = audio.CreateBuffer({f.channels, f.bitsPerSample, static_cast<int>(f.samplesPerSec)},
                                              wave.GetData().data(), wave.GetData().size());
    // The mixer may refuse a format that the reader accepted, so playing depends on getting a
    // buffer.
    if (b != AUDIO_NO_BUFFER) {
        // The parity of the input size sets the flag, so both of its values are reached without
        // spending an input byte.
        audio.Play(b, size % 2 == 0);
        audio.Render(256);
    }
    CWaveFile again;
    // Sends the reader's own output back through it, which exercises the writer with formats and
    // lengths that came from fuzzed input.
    again.Parse(wave.Write(), "again.wav");
    return 0;
}
