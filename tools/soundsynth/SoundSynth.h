// The sound synthesiser: reads sound recipes (a small line-based text format) and renders them to 16-bit mono WAV.
//
// A recipe file holds any number of sounds:
//
//   sound data/sounds/ui/downclick.wav   begins a sound, named by its path below the game folder
//     rate 22050                         samples per second (default 22050)
//     length 0.2                         seconds (default: where the last layer ends)
//     peak -6                            the finished sound is scaled to this peak in dBFS (default -6)
//     tempo 120                          beats per minute for note lengths (default 120)
//     loop 0.1                           cross-fade the last 0.1 s into the start so the sound loops without a seam
//     fadeout 1.5                        fade the last 1.5 s to silence
//     echo 0.3 0.35                      a feedback echo: delay in seconds, feedback 0..1
//     layer                              begins a layer; the layers are summed
//       wave sine                        sine, triangle, square, saw or noise
//       freq 880 440                     Hz, and optionally the end of an exponential glide over the event
//       at 0.05                          start time in seconds
//       dur 0.1                          length in seconds of one event (default: to the end of the sound)
//       env 0.002 0.15                   percussive: attack, then decay to -60 dB in the given seconds
//       adsr 0.01 0.1 0.6 0.3            attack, decay, sustain level 0..1, release (held for the event's length)
//       lowpass 3000 800 0.7             state-variable filter: cutoff Hz, optional glide end, optional Q
//       highpass 200 / bandpass 1200 4000 2
//       vibrato 5 0.3                    rate Hz, depth in semitones
//       tremolo 8 0.5                    rate Hz, depth 0..1
//       fm 3.5 2                         phase modulation: modulator frequency ratio, index
//       drive 3                          soft saturation
//       gain -6                          dB
//       repeat 4 0.12                    the event again n times in all, every 0.12 s
//       gate 0.9                         share of a note's length held before its release (default 0.9)
//       times 2                          play the note list this many times
//       notes C5:1 E5:0.5 R:0.5 C4+G4:2  notes with lengths in beats (R rests, + makes a chord, | is ignored)
//
// A "#" that begins a word starts a comment. Noise comes from the game's random generator, seeded from the sound's
// path, so the same recipe always gives the same file.
#pragma once

#include "core/WaveFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ESynthWave {
    Sine,
    Triangle,
    Square,
    Saw,
    Noise,
};

enum class ESynthFilter {
    None,
    LowPass,
    HighPass,
    BandPass,
};

struct TSynthNote
{
    std::vector<float> frequencies; // empty for a rest
    float beats = 1.0f;
};

struct TSynthLayer
{
    ESynthWave wave = ESynthWave::Sine;
    float freqStart = 440.0f;
    float freqEnd = 0.0f; // 0: no glide
    float at = 0.0f;
    float dur = -1.0f; // < 0: to the end of the sound
    bool adsr = false;
    float attack = 0.005f;
    float decay = 0.2f;
    float sustain = 1.0f;
    float release = 0.05f;
    bool hasEnvelope = false;
    ESynthFilter filter = ESynthFilter::None;
    float cutoffStart = 1000.0f;
    float cutoffEnd = 0.0f;
    float q = 0.707f;
    float vibratoRate = 0.0f;
    float vibratoDepth = 0.0f;
    float tremoloRate = 0.0f;
    float tremoloDepth = 0.0f;
    float fmRatio = 0.0f;
    float fmIndex = 0.0f;
    float drive = 0.0f;
    float gainDb = 0.0f;
    int repeat = 1;
    float interval = 0.0f;
    float gate = 0.9f;
    int times = 1;
    std::vector<TSynthNote> notes;
};

struct TSynthSound
{
    std::string path;
    int line = 0;
    int rate = 22050;
    float length = -1.0f; // < 0: where the last layer ends
    float peakDb = -6.0f;
    float tempo = 120.0f;
    float loop = 0.0f;
    float fadeOut = 0.0f;
    float echoDelay = 0.0f;
    float echoFeedback = 0.0f;
    std::vector<TSynthLayer> layers;
};

// Levels of a rendered sound, in dBFS.
struct TSynthLevels
{
    double peakDb = 0.0;
    double rmsDb = 0.0;
    double seconds = 0.0;
};

class CSoundSynth
{
public:
    // Parses a recipe file; false with the first error in GetError() ("name:line: text").
    bool Parse(std::string_view text, std::string_view name);
    const std::vector<TSynthSound>& GetSounds() const { return m_Sounds; }
    const std::string& GetError() const { return m_Error; }

    // Renders one sound to 16-bit mono samples at its rate, scaled to its peak.
    static std::vector<int16_t> Render(const TSynthSound& sound);
    static CWaveFile RenderWave(const TSynthSound& sound);
    static TSynthLevels Measure(const std::vector<int16_t>& samples, int rate);
    // The frequency of a note name such as "A4" (440), "C#5" or "Eb3"; 0 when it is not one.
    static float NoteFrequency(std::string_view name);

private:
    bool Fail(int line, const std::string& text);

    std::vector<TSynthSound> m_Sounds;
    std::string m_Name;
    std::string m_Error;
};
