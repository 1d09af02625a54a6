// soundsynth: renders the sound recipes into WAV files below a game folder.
//   soundsynth --out <game folder> [--stamp <file>] <recipe>...
// Prints the length, peak and RMS level of every file it writes.
#include "core/WaveFile.h"
#include "platform/Files.h"
#include "tools/soundsynth/SoundSynth.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Each recipe is read whole and parsed into a list of sounds; each sound is rendered to 16-bit
// samples, saved as a mono WAV file below the output folder and then measured for its printed
// line. The first failure ends the run with exit code 1 and leaves the files already written in
// place, while missing arguments give 2. The stamp is written only after every sound has been
// saved, so a run that fails on a recipe leaves an earlier stamp as it was.
int main(int argc, char** argv)
{
    std::string outDir;
    std::string stamp;
    std::vector<std::string> recipes;
    for (int i = 1; i < argc; ++i) {
        // The i + 1 < argc test keeps argv[++i] in range; an --out or --stamp that ends the
        // command line falls through and is taken as a recipe path.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outDir = argv[++i];
        else if (std::strcmp(argv[i], "--stamp") == 0 && i + 1 < argc)
            stamp = argv[++i];
        else
            recipes.emplace_back(argv[i]);
    }
    if (outDir.empty() || recipes.empty()) {
        std::fprintf(stderr, "usage: soundsynth --out <game folder> [--stamp <file>] <recipe>...\n");
        return 2;
    }

    int written = 0;
    for (const std::string& recipe : recipes) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(recipe, bytes)) {
            std::fprintf(stderr, "soundsynth: cannot read %s\n", recipe.c_str());
            return 1;
        }
        CSoundSynth synth;
        if (!synth.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), recipe)) {
            std::fprintf(stderr, "%s\n", synth.GetError().c_str());
            return 1;
        }
        for (const TSynthSound& sound : synth.GetSounds()) {
            const std::vector<int16_t> samples = CSoundSynth::Render(sound);
            CWaveFile wave;
            wave.SetPcm16(static_cast<uint32_t>(sound.rate), 1, samples);
            const std::string path = outDir + "/" + sound.path;
            // The slash joined on after outDir guarantees a match, so substr yields the folder
            // part, including subfolders named in the sound's own path.
            const size_t slash = path.find_last_of('/');
            if (!CreateDirectoryPath(path.substr(0, slash)) || !wave.Save(path)) {
                std::fprintf(stderr, "soundsynth: cannot write %s\n", path.c_str());
                return 1;
            }
            const TSynthLevels levels = CSoundSynth::Measure(samples, sound.rate);
            std::printf("%-46s %6.2f s  peak %6.1f dBFS  rms %6.1f dBFS\n", sound.path.c_str(), levels.seconds,
                        levels.peakDb, levels.rmsDb);
            ++written;
        }
    }
    if (!stamp.empty()) {
        const std::string text = std::to_string(written) + " sounds\n";
        if (!WriteFileAtomic(stamp, text.data(), text.size()))
            return 1;
    }
    return 0;
}
