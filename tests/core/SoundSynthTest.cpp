// The sound synthesiser's recipes: parsing, errors with their line, lengths, levels and seamless loops.
#include "tools/soundsynth/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

// Feeds recipe text to CSoundSynth, renders the parsed sounds to 16-bit samples and checks them by
// length, level, repeatability and smoothness instead of comparing them with stored audio. The
// tests that render assert Parse first, because they then index GetSounds(). The error tests go
// the other way and read GetError() after a Parse that must fail.
TEST(SoundSynth, NoteNames)
{
    const struct
    {
        const char* name;
        float hz;
    } cases[] = {{"A4", 440.0f},    {"A5", 880.0f},    {"C4", 261.626f}, {"C#4", 277.183f}, {"Db4", 277.183f},
                 {"Bb3", 233.082f}, {"G#8", 6644.88f}, {"C0", 16.3516f}, {"H4", 0.0f},      {"A", 0.0f},
                 {"A9", 0.0f},      {"a4", 0.0f},      {"A4x", 0.0f},    {"", 0.0f}};
    // The tolerance is relative, 0.044 Hz at A4. For names that must be refused the expected value
    // is 0, so the tolerance is 0 too and the result must be exactly 0.
    for (const auto& c : cases)
        EXPECT_NEAR(CSoundSynth::NoteFrequency(c.name), c.hz, c.hz * 1e-4f) << c.name;
}

TEST(SoundSynth, LengthsFollowTheRecipe)
{
    CSoundSynth synth;
    ASSERT_TRUE(
        synth.Parse("sound a.wav\n  rate 8000\n  length 0.5\n  layer\n    wave sine\nend\n"
                    "sound b.wav  # a comment\n  layer\n    env 0.01 0.2\n    repeat 3 0.1\nend\n"
                    "sound c.wav\n  tempo 60\n  layer\n    adsr 0.01 0.1 0.5 0.25\n    notes C4:1 R:1 E4+G4:2\nend\n"
                    "sound d.wav\n  tempo 120\n  layer\n    times 3\n    notes F#5:0.5 | Eb4:0.5\nend\n",
                    "t.synth"))
        << synth.GetError();
    ASSERT_EQ(synth.GetSounds().size(), 4u);
    // Sound b starts its last repeat at 0.2 s and that one lasts 0.01 + 0.2 s. Sound c plays 1 + 1
    // + 2 beats of one second, then the 0.25 s release. Sound d plays two half beats of 0.5 s each
    // per beat, so 0.5 s a pass and 1.5 s for three; the bar sign takes no time.
    const double seconds[] = {0.5, 0.2 + 0.01 + 0.2, 4.0 + 0.25, 1.5};
    const int rates[] = {8000, 22050, 22050, 22050};
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<int16_t> s = CSoundSynth::Render(synth.GetSounds()[i]);
        // Two samples of slack allow for rounding of times to whole samples.
        EXPECT_NEAR(static_cast<double>(s.size()) / rates[i], seconds[i], 2.0 / rates[i]) << i;
        const TSynthLevels levels = CSoundSynth::Measure(s, rates[i]);
        EXPECT_NEAR(levels.peakDb, -6.0, 0.05) << i; // the default peak
    }
    const CWaveFile wave = CSoundSynth::RenderWave(synth.GetSounds()[0]);
    CWaveFile back;
    ASSERT_TRUE(back.Parse(wave.Write(), "a.wav"));
    EXPECT_EQ(back.GetFormat().samplesPerSec, 8000u);
    EXPECT_EQ(back.GetFrameCount(), 4000u);
}

TEST(SoundSynth, SameRecipeSameSamples)
{
    const char* recipe = "sound n.wav\n  length 0.2\n  layer\n    wave noise\n    lowpass 2000\nend\n";
    CSoundSynth a, b;
    ASSERT_TRUE(a.Parse(recipe, "a"));
    ASSERT_TRUE(b.Parse(recipe, "b"));
    // Noise must not depend on the instance, the source name or what was rendered before, or the
    // two vectors would differ.
    EXPECT_EQ(CSoundSynth::Render(a.GetSounds()[0]), CSoundSynth::Render(b.GetSounds()[0]));
}

TEST(SoundSynth, LoopJoinsWithoutASeam)
{
    // A loop's last sample must run on into its first no more steeply than the sound moves anywhere else.
    CSoundSynth synth;
    ASSERT_TRUE(synth.Parse("sound l.wav\n  length 1\n  loop 0.2\n  layer\n    wave noise\n    lowpass 300\n"
                            "  layer\n    wave saw\n    freq 97\n    lowpass 800\nend\n",
                            "l"));
    const std::vector<int16_t> s = CSoundSynth::Render(synth.GetSounds()[0]);
    ASSERT_EQ(s.size(), 22050u);
    int steepest = 0;
    // The samples are promoted to int before the subtraction, so even a full-scale jump does not
    // overflow.
    for (size_t i = 1; i < s.size(); ++i)
        steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), steepest);
    // Silence would pass the check above as 0 <= 0, so some movement is required.
    EXPECT_GT(steepest, 0);
}

TEST(SoundSynth, ErrorsNameTheLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"layer\n", "t:1: 'layer' outside a sound"},
        {"sound a.wav\n  layer\n    wave sine\n    freq -3\nend\n", "t:4: bad arguments to 'freq'"},
        {"sound a.wav\n  layer\n    wave hum\nend\n", "t:3: unknown wave 'hum'"},
        {"sound a.wav\n  layer\n    notes C4:1 X9:1\nend\n", "t:3: bad note 'X9:1'"},
        {"sound a.wav\n  layer\n    notes C4\nend\n", "t:3: bad note 'C4'"},
        {"sound a.wav\n  rate 100\n  layer\nend\n", "t:2: bad arguments to 'rate'"},
        {"sound a.wav\n  peak 3\n  layer\nend\n", "t:2: bad arguments to 'peak'"},
        {"sound a.wav\nend\n", "t:2: sound without layers"},
        {"sound a.wav\n  layer\n", "t:3: sound 'a.wav' has no 'end'"},
        {"sound a.wav\n  colour red\n  layer\nend\n", "t:2: unknown sound setting 'colour'"},
        {"sound a.wav\n  layer\n    blur 3\nend\n", "t:3: unknown layer setting 'blur'"},
        {"sound a.wav\n  layer\n    env 0.1 x\nend\n", "t:3: bad arguments to 'env'"},
        {"sound a.wav\n  layer\n    dur 500\nend\n", "t:3: bad arguments to 'dur'"},
        {"end\n", "t:1: 'end' outside a sound"},
    };
    for (const auto& c : cases) {
        CSoundSynth synth;
        EXPECT_FALSE(synth.Parse(c.text, "t")) << c.text;
        EXPECT_EQ(synth.GetError(), c.error) << c.text;
    }
}
