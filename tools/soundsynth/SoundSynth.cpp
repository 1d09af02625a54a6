// Recipe parsing and rendering for the sound synthesiser.
#include "tools/soundsynth/SoundSynth.h"

#include "core/Random.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Parses recipe text into sounds made of layers, then renders a sound by adding every event of
// every layer into one buffer of doubles. Echo, loop cross-fade and fade-out then work on that
// buffer in this order, and the peak scaling to 16 bits comes last. The rendering code divides by
// and takes powers of recipe values with few checks of its own, so it leans on the ranges enforced
// while parsing. Noise draws from the game's shared random generator, which is reseeded at the
// start of each render.
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
// Every event fades in and out over this long at least, so nothing starts or stops with a click.
constexpr double DECLICK_SECONDS = 0.003;
// The natural logarithm of 1000: exp(-LN_1000) is 0.001, which is -60 dB, the level at which a
// percussive decay ends.
constexpr double LN_1000 = 6.907755278982137;
// Bounds start times, event lengths and the length of a whole sound, and so the size of the mix
// buffer.
constexpr float MAX_SECONDS = 120.0f;

// Splits at spaces, tabs and '\r', so files with CRLF line ends parse the same. The views point
// into the caller's text and are valid only as long as it is.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole token must be a number: "0.5x" fails because parsing stops before the end, and "inf"
// or "nan" fail the finite test. The output may be changed even when the result is false.
bool ToFloat(std::string_view text, float& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

bool ToInt(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// 32-bit FNV-1a. The cast to uint8_t keeps the hash the same whether char is signed or not, and
// with it the noise seeded from it.
uint32_t HashPath(std::string_view path)
{
    uint32_t h = 2166136261u;
    for (char c : path)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Correction that rounds off a waveform's jump at phase 0 to reduce aliasing. t is the phase in
// 0..1 and dt the phase step per sample, so only samples within one step of the wrap are changed.
// At t = 0 it gives -1, which puts a square wave's first sample at 1 - 1 = 0, midway through the
// jump.
double PolyBlep(double t, double dt)
{
    if (dt <= 0.0)
        return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The zero-delay-feedback state-variable filter: stable at any cutoff, so glides may sweep freely.
struct TSvf
{
    double ic1 = 0.0, ic2 = 0.0;
    double Run(double x, double cutoff, double q, int rate, ESynthFilter kind)
    {
        // The tangent below runs to infinity at half the sample rate, so the cutoff is held under
        // it: at 22050 Hz the limit is 9922.5 Hz.
        const double fc = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double g = std::tan(PI * fc / rate);
        const double k = 1.0 / std::max(q, 0.05);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        // v1 is the band-pass and v2 the low-pass output. The input equals low + k * band + high,
        // which is how the high-pass is obtained below.
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        // The integrator states carry over to the next sample, so one filter object must see one
        // event's samples in order.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        switch (kind) {
        case ESynthFilter::LowPass: return v2;
        case ESynthFilter::HighPass: return x - k * v1 - v2;
        case ESynthFilter::BandPass: return v1;
        default: return x;
        }
    }
};

// Maps 0..GAME_RAND_MAX to -1..1. Each call advances the shared generator, so the order in which
// events are rendered decides which noise each one gets.
double Noise() { return GameRand() / (GAME_RAND_MAX / 2.0) - 1.0; }

// Envelope level at time t of an event held for `held` seconds.
double Envelope(const TSynthLayer& l, double t, double held, double length)
{
    double level;
    if (!l.hasEnvelope) {
        level = 1.0;
    } else if (!l.adsr) {
        // Rises linearly to 1, then falls exponentially to 0.001 at attack + decay. The decay must
        // be above zero, which the parser ensures.
        level = t < l.attack ? t / l.attack : std::exp(-(t - l.attack) / l.decay * LN_1000);
    } else {
        auto sustained = [&](double u) {
            if (u < l.attack)
                return u / l.attack;
            if (u < l.attack + l.decay)
                return 1.0 - (1.0 - l.sustain) * ((u - l.attack) / l.decay);
            return static_cast<double>(l.sustain);
        };
        // The release starts from the level reached at the end of the hold, so a note let go
        // during its attack doesn't jump up first. With "adsr 0.01 0.1 0.6 0.3" held for 1 s, the
        // level at 1.15 s is 0.6 * 0.5 = 0.3.
        if (t < held)
            level = sustained(t);
        else
            level = l.release > 0.0 ? sustained(held) * std::max(0.0, 1.0 - (t - held) / l.release) : 0.0;
    }
    // Declick both ends.
    level *= std::min(1.0, std::min(t, length - t) / DECLICK_SECONDS);
    // An event shorter than twice the declick time never reaches full level: one of 4 ms peaks at
    // 2/3. The lower bound catches a time at or just past the end, where the fade factor would
    // turn negative.
    return std::max(0.0, level);
}

// A percussive event ignores the held time: "env 0.002 0.15" always lasts 0.152 s. An ADSR event
// adds its release after the hold, and one without an envelope lasts just as long as it is held.
double EventLength(const TSynthLayer& l, double held)
{
    if (l.hasEnvelope && !l.adsr)
        return l.attack + l.decay;
    if (l.hasEnvelope)
        return held + l.release;
    return held;
}

// Adds one event to the mix sample by sample: oscillator, filter, drive, then envelope and
// tremolo. It adds and never overwrites, so layers, chords and overlapping repeats sum. Oscillator
// phases and filter state are local, so each event starts afresh.
void RenderEvent(const TSynthLayer& l, float frequency, double held, double start, int rate, std::vector<double>& out)
{
    const double length = EventLength(l, held);
    const int64_t first = static_cast<int64_t>(std::llround(start * rate));
    const int64_t count = static_cast<int64_t>(std::ceil(length * rate));
    const double gain = std::pow(10.0, l.gainDb / 20.0);
    // Dividing by tanh(drive) keeps an input of 1 at 1 while raising quieter parts: with drive 3,
    // an input of 0.5 comes out at about 0.91.
    const double driveNorm = l.drive > 0.0f ? std::tanh(static_cast<double>(l.drive)) : 1.0;
    double phase = 0.0, modPhase = 0.0;
    TSvf svf;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = first + i;
        if (at < 0)
            continue;
        // Whatever runs past the end of the buffer is dropped.
        if (at >= static_cast<int64_t>(out.size()))
            break;
        const double t = static_cast<double>(i) / rate;
        // Position within the event from 0 to 1, release included. It drives both the pitch glide
        // and the cutoff glide.
        const double p = length > 0.0 ? t / length : 0.0;
        double f = frequency;
        // Equal times give equal pitch ratios: from 880 to 440 Hz the halfway point is 622 Hz, not
        // 660. Layers with notes take their pitch from the notes and don't glide.
        if (l.freqEnd > 0.0f && l.notes.empty())
            f = frequency * std::pow(l.freqEnd / frequency, p);
        // The depth is in semitones to either side: 0.3 swings the frequency by a factor of at
        // most 2^(0.3/12), about 1.017.
        if (l.vibratoDepth != 0.0f)
            f *= std::pow(2.0, l.vibratoDepth / 12.0 * std::sin(TWO_PI * l.vibratoRate * t));
        const double dt = f / rate;
        double x;
        double ph = phase;
        // The index is in radians, so it is divided by 2 pi to give cycles. Only the local copy of
        // the phase is shifted, which leaves the carrier's own pitch alone. The modulator steps by
        // a multiple of dt and so follows glides and vibrato.
        if (l.fmIndex != 0.0f) {
            ph += l.fmIndex * std::sin(TWO_PI * modPhase) / TWO_PI;
            modPhase += dt * l.fmRatio;
            modPhase -= std::floor(modPhase);
        }
        ph -= std::floor(ph);
        switch (l.wave) {
        case ESynthWave::Sine: x = std::sin(TWO_PI * ph); break;
        // Runs from -1 at phase 0 up to 1 at phase 0.5 and back. It has corners but no jumps, so
        // it gets no correction.
        case ESynthWave::Triangle: x = ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph; break;
        case ESynthWave::Square: {
            // Half a cycle on, the falling edge at phase 0.5 lands on 0, where PolyBlep works. Its
            // correction is subtracted because that jump goes down.
            double h = ph + 0.5;
            h -= std::floor(h);
            x = (ph < 0.5 ? 1.0 : -1.0) + PolyBlep(ph, dt) - PolyBlep(h, dt);
            break;
        }
        case ESynthWave::Saw: x = 2.0 * ph - 1.0 - PolyBlep(ph, dt); break;
        default: x = Noise(); break;
        }
        // The phase is accumulated, not computed from f * t, so a changing frequency bends the
        // wave without breaks. Wrapping it keeps it in 0..1.
        phase += dt;
        phase -= std::floor(phase);
        if (l.filter != ESynthFilter::None) {
            double cutoff = l.cutoffStart;
            // The same exponential glide as for pitch: from 3000 to 800 Hz the halfway point is
            // about 1549 Hz.
            if (l.cutoffEnd > 0.0f)
                cutoff = l.cutoffStart * std::pow(l.cutoffEnd / l.cutoffStart, p);
            x = svf.Run(x, cutoff, l.q, rate, l.filter);
        }
        // Applied before the envelope, so the amount of saturation doesn't fade along with the
        // event.
        if (l.drive > 0.0f)
            x = std::tanh(l.drive * x) / driveNorm;
        double amp = Envelope(l, t, held, length) * gain;
        // Swings the gain between 1 and 1 - depth, starting at 1.
        if (l.tremoloDepth != 0.0f)
            amp *= 1.0 - l.tremoloDepth * (0.5 - 0.5 * std::cos(TWO_PI * l.tremoloRate * t));
        out[static_cast<size_t>(at)] += x * amp;
    }
}

double SecondsPerBeat(const TSynthSound& s) { return 60.0 / s.tempo; }

double NotesSeconds(const TSynthSound& s, const TSynthLayer& l)
{
    double beats = 0.0;
    for (const TSynthNote& n : l.notes)
        beats += n.beats;
    return beats * SecondsPerBeat(s) * l.times;
}

// Where a layer stops sounding, when the sound's own length is `soundEnd` (< 0: not known).
double LayerEnd(const TSynthSound& s, const TSynthLayer& l, double soundEnd)
{
    if (!l.notes.empty())
        return l.at + NotesSeconds(s, l) + (l.adsr ? l.release : 0.0);
    // With neither a duration nor a known end, the event counts as held for 1 s. A layer at 0.5 s
    // without "dur" or an envelope then ends at 1.5 s.
    double held = l.dur >= 0.0f ? l.dur : (soundEnd >= 0.0 ? soundEnd - l.at : 1.0);
    // The last repeat starts repeat - 1 intervals after the first: "repeat 4 0.12" adds 0.36 s.
    return l.at + (l.repeat - 1) * l.interval + EventLength(l, held);
}

} // namespace

// Reads a capital letter, an optional '#' or 'b' and an octave 0..8, then counts semitones from
// A4. For "A4" this is (4 + 1) * 12 + 9 = 69, which gives 440 Hz. Anything else returns 0, which
// the note parser treats as an error.
float CSoundSynth::NoteFrequency(std::string_view name)
{
    static const int SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return 0.0f;
    int semitone = SEMITONES[name[0] - 'A'];
    size_t i = 1;
    // The size check above guarantees a second character. An accidental may cross the octave:
    // "Cb4" becomes 59, the same pitch as B3.
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        --semitone;
        ++i;
    }
    int octave = 0;
    if (i >= name.size() || !ToInt(name.substr(i), octave) || octave < 0 || octave > 8)
        return 0.0f;
    const int midi = (octave + 1) * 12 + semitone;
    return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

// Always returns false, so a caller can record the error and leave in one statement.
bool CSoundSynth::Fail(int line, const std::string& text)
{
    m_Error = m_Name + ":" + std::to_string(line) + ": " + text;
    return false;
}

// Works line by line, with two pointers as its state: the open sound and the open layer. They
// decide whether a keyword is a sound setting, a layer setting or an error. The first error stops
// parsing, and sounds read up to then stay in the list, so the result must be checked before using
// them.
bool CSoundSynth::Parse(std::string_view text, std::string_view name)
{
    m_Sounds.clear();
    m_Error.clear();
    m_Name = std::string(name);
    TSynthSound* sound = nullptr;
    TSynthLayer* layer = nullptr;
    int lineNumber = 0;
    size_t pos = 0;
    // The <= lets a last line without a newline through. Text ending in a newline gives one more,
    // empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // "#" begins a comment where it begins a word (inside a word it is a sharp: F#5).
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line = line.substr(0, i);
                break;
            }
        }
        const std::vector<std::string_view> t = Tokens(line);
        if (t.empty())
            continue;
        const std::string_view key = t[0];
        const size_t argc = t.size() - 1;
        // Optional arguments that are left out stay 0, so the range checks below can test them
        // without looking at the argument count.
        float v[4] = {0, 0, 0, 0};
        auto numbers = [&](size_t least, size_t most) {
            if (argc < least || argc > most)
                return false;
            for (size_t i = 0; i < argc && i < 4; ++i)
                if (!ToFloat(t[i + 1], v[i]))
                    return false;
            return true;
        };
        auto bad = [&]() { return Fail(lineNumber, "bad arguments to '" + std::string(key) + "'"); };

        if (key == "sound") {
            if (argc != 1)
                return bad();
            m_Sounds.emplace_back();
            // Growing the vector can move its elements, so the pointer is taken anew after each
            // insertion and the layer pointer is cleared.
            sound = &m_Sounds.back();
            sound->path = std::string(t[1]);
            sound->line = lineNumber;
            layer = nullptr;
            continue;
        }
        if (key == "end") {
            if (!sound)
                return Fail(lineNumber, "'end' outside a sound");
            if (sound->layers.empty())
                return Fail(lineNumber, "sound without layers");
            sound = nullptr;
            layer = nullptr;
            continue;
        }
        if (!sound)
            return Fail(lineNumber, "'" + std::string(key) + "' outside a sound");
        if (key == "layer") {
            sound->layers.emplace_back();
            layer = &sound->layers.back();
            continue;
        }
        // Sound settings must come before the first layer. After it, a key such as "rate" is
        // rejected as an unknown layer setting.
        if (!layer) {
            // Settings of the sound itself.
            if (key == "rate") {
                int rate = 0;
                if (argc != 1 || !ToInt(t[1], rate) || rate < 8000 || rate > 48000)
                    return bad();
                sound->rate = rate;
            } else if (key == "length") {
                if (!numbers(1, 1) || v[0] <= 0.0f || v[0] > MAX_SECONDS)
                    return bad();
                sound->length = v[0];
            } else if (key == "peak") {
                if (!numbers(1, 1) || v[0] > -0.1f || v[0] < -40.0f)
                    return bad();
                sound->peakDb = v[0];
            } else if (key == "tempo") {
                if (!numbers(1, 1) || v[0] < 20.0f || v[0] > 400.0f)
                    return bad();
                sound->tempo = v[0];
            } else if (key == "loop") {
                if (!numbers(1, 1) || v[0] <= 0.0f || v[0] > 10.0f)
                    return bad();
                sound->loop = v[0];
            } else if (key == "fadeout") {
                if (!numbers(1, 1) || v[0] <= 0.0f)
                    return bad();
                sound->fadeOut = v[0];
            } else if (key == "echo") {
                // Feedback stays below 0.95 so that each echo is quieter than the one before.
                if (!numbers(2, 2) || v[0] <= 0.0f || v[0] > 2.0f || v[1] < 0.0f || v[1] >= 0.95f)
                    return bad();
                sound->echoDelay = v[0];
                sound->echoFeedback = v[1];
            } else {
                return Fail(lineNumber, "unknown sound setting '" + std::string(key) + "'");
            }
            continue;
        }

        TSynthLayer& l = *layer;
        if (key == "wave") {
            if (argc != 1)
                return bad();
            const std::string_view w = t[1];
            if (w == "sine")
                l.wave = ESynthWave::Sine;
            else if (w == "triangle")
                l.wave = ESynthWave::Triangle;
            else if (w == "square")
                l.wave = ESynthWave::Square;
            else if (w == "saw")
                l.wave = ESynthWave::Saw;
            else if (w == "noise")
                l.wave = ESynthWave::Noise;
            else
                return Fail(lineNumber, "unknown wave '" + std::string(w) + "'");
        } else if (key == "freq") {
            if (!numbers(1, 2) || v[0] <= 0.0f || v[1] < 0.0f)
                return bad();
            l.freqStart = v[0];
            l.freqEnd = argc == 2 ? v[1] : 0.0f;
        } else if (key == "at") {
            if (!numbers(1, 1) || v[0] < 0.0f || v[0] > MAX_SECONDS)
                return bad();
            l.at = v[0];
        } else if (key == "dur") {
            if (!numbers(1, 1) || v[0] <= 0.0f || v[0] > MAX_SECONDS)
                return bad();
            l.dur = v[0];
        } else if (key == "env") {
            // Zero decay is refused because the percussive envelope divides by it.
            if (!numbers(2, 2) || v[0] < 0.0f || v[1] <= 0.0f)
                return bad();
            l.hasEnvelope = true;
            l.adsr = false;
            l.attack = std::max(v[0], 0.0005f);
            l.decay = v[1];
        } else if (key == "adsr") {
            if (!numbers(4, 4) || v[0] < 0.0f || v[1] < 0.0f || v[2] < 0.0f || v[2] > 1.0f || v[3] < 0.0f)
                return bad();
            l.hasEnvelope = true;
            l.adsr = true;
            l.attack = std::max(v[0], 0.0005f);
            l.decay = std::max(v[1], 0.0005f);
            l.sustain = v[2];
            l.release = v[3];
        } else if (key == "lowpass" || key == "highpass" || key == "bandpass") {
            // A cutoff glide end of 0 means no glide, but a Q that is given must be positive.
            if (!numbers(1, 3) || v[0] <= 0.0f || v[1] < 0.0f || (argc == 3 && v[2] <= 0.0f))
                return bad();
            l.filter = key == "lowpass"    ? ESynthFilter::LowPass
                       : key == "highpass" ? ESynthFilter::HighPass
                                           : ESynthFilter::BandPass;
            l.cutoffStart = v[0];
            l.cutoffEnd = argc >= 2 ? v[1] : 0.0f;
            l.q = argc == 3 ? v[2] : 0.707f;
        } else if (key == "vibrato") {
            if (!numbers(2, 2) || v[0] < 0.0f)
                return bad();
            l.vibratoRate = v[0];
            l.vibratoDepth = v[1];
        } else if (key == "tremolo") {
            if (!numbers(2, 2) || v[0] < 0.0f || v[1] < 0.0f || v[1] > 1.0f)
                return bad();
            l.tremoloRate = v[0];
            l.tremoloDepth = v[1];
        } else if (key == "fm") {
            if (!numbers(2, 2) || v[0] <= 0.0f)
                return bad();
            l.fmRatio = v[0];
            l.fmIndex = v[1];
        } else if (key == "drive") {
            if (!numbers(1, 1) || v[0] <= 0.0f)
                return bad();
            l.drive = v[0];
        } else if (key == "gain") {
            if (!numbers(1, 1) || v[0] > 24.0f || v[0] < -60.0f)
                return bad();
            l.gainDb = v[0];
        } else if (key == "repeat") {
            int n = 0;
            // An interval of 0 is allowed and stacks the repeats on one another.
            if (argc != 2 || !ToInt(t[1], n) || n < 1 || n > 1000 || !ToFloat(t[2], v[1]) || v[1] < 0.0f)
                return bad();
            l.repeat = n;
            l.interval = v[1];
        } else if (key == "gate") {
            if (!numbers(1, 1) || v[0] <= 0.0f || v[0] > 1.0f)
                return bad();
            l.gate = v[0];
        } else if (key == "times") {
            int n = 0;
            if (argc != 1 || !ToInt(t[1], n) || n < 1 || n > 100)
                return bad();
            l.times = n;
        } else if (key == "notes") {
            // Notes are appended, so a long tune may be spread over several "notes" lines of one
            // layer.
            for (size_t i = 1; i < t.size(); ++i) {
                if (t[i] == "|")
                    continue;
                const size_t colon = t[i].find(':');
                TSynthNote note;
                if (colon == std::string_view::npos || !ToFloat(t[i].substr(colon + 1), note.beats) ||
                    note.beats <= 0.0f)
                    return Fail(lineNumber, "bad note '" + std::string(t[i]) + "'");
                std::string_view pitches = t[i].substr(0, colon);
                // A rest keeps its beats but gets no frequencies, so rendering only moves time on.
                if (pitches != "R") {
                    // Takes one pitch at a time off the front, up to the next '+': "C4+G4" gives
                    // two frequencies in one note.
                    while (!pitches.empty()) {
                        const size_t plus = pitches.find('+');
                        const float f = NoteFrequency(pitches.substr(0, plus));
                        if (f <= 0.0f)
                            return Fail(lineNumber, "bad note '" + std::string(t[i]) + "'");
                        note.frequencies.push_back(f);
                        pitches = plus == std::string_view::npos ? std::string_view() : pitches.substr(plus + 1);
                    }
                }
                l.notes.push_back(note);
            }
        } else {
            return Fail(lineNumber, "unknown layer setting '" + std::string(key) + "'");
        }
    }
    if (sound)
        return Fail(lineNumber, "sound '" + sound->path + "' has no 'end'");
    for (const TSynthSound& s : m_Sounds) {
        // An explicit length is used as it stands. Otherwise the latest layer end decides, worked
        // out in the same way as when rendering. This runs after the last line is read, so errors
        // point to the line where the sound began.
        double end = s.length;
        if (end < 0.0)
            for (const TSynthLayer& l : s.layers)
                end = std::max(end, LayerEnd(s, l, -1.0));
        if (end <= 0.0 || end > MAX_SECONDS)
            return Fail(s.line, "sound '" + s.path + "' has no sensible length");
    }
    return true;
}

std::vector<int16_t> CSoundSynth::Render(const TSynthSound& s)
{
    // Reseeding for each sound makes its noise independent of what was rendered before. A changed
    // path changes the noise.
    GameSeedRand(HashPath(s.path));
    double length = s.length;
    if (length < 0.0) {
        length = 0.0;
        for (const TSynthLayer& l : s.layers)
            length = std::max(length, LayerEnd(s, l, -1.0));
    }
    // A loop renders a little past its end; that overhang is faded into the start.
    const double rendered = length + s.loop;
    // The overhang lies behind the frames that are kept: 0.2 s with a loop of 0.1 s at 22050 Hz
    // gives 4410 frames and 2205 more.
    const size_t frames = static_cast<size_t>(std::llround(length * s.rate));
    const size_t overhang = static_cast<size_t>(std::llround(s.loop * s.rate));
    std::vector<double> mix(frames + overhang, 0.0);

    for (const TSynthLayer& l : s.layers) {
        if (l.notes.empty()) {
            // Without "dur" an event is held through the overhang too, so the cross-fade has sound
            // to work with.
            const double held = l.dur >= 0.0f ? l.dur : rendered - l.at;
            for (int r = 0; r < l.repeat; ++r)
                RenderEvent(l, l.freqStart, held, l.at + r * l.interval, s.rate, mix);
            continue;
        }
        double at = l.at;
        for (int pass = 0; pass < l.times; ++pass) {
            for (const TSynthNote& n : l.notes) {
                // The gate shortens the hold but not the step to the next note: one beat at tempo
                // 120 with gate 0.9 is held for 0.45 s, and the next note starts after 0.5 s.
                const double seconds = n.beats * SecondsPerBeat(s);
                for (float f : n.frequencies)
                    RenderEvent(l, f, seconds * l.gate, at, s.rate, mix);
                at += seconds;
            }
        }
    }

    if (s.echoDelay > 0.0f) {
        // A delay of at least one sample is needed, since with 0 each sample would feed on itself.
        const size_t d = std::max<size_t>(1, static_cast<size_t>(std::llround(s.echoDelay * s.rate)));
        // Going forwards, the earlier sample already contains its own echoes, so they repeat:
        // feedback 0.35 gives 0.35, then 0.1225 and so on. This runs before the cross-fade so that
        // echoes in the overhang are folded into the start.
        for (size_t i = d; i < mix.size(); ++i)
            mix[i] += s.echoFeedback * mix[i - d];
    }
    if (overhang > 0) {
        // Equal-power cross-fade: the overhang fades out over the start as the start fades in, so sample
        // frames - 1 runs on into sample 0 as it ran on into the overhang.
        for (size_t i = 0; i < overhang && i < frames; ++i) {
            // At i = 0 the weight is all on the overhang, and it moves to the start's own samples
            // as i grows.
            const double w = static_cast<double>(i) / overhang * (PI / 2.0);
            mix[i] = mix[i] * std::sin(w) + mix[frames + i] * std::cos(w);
        }
        mix.resize(frames);
    }
    if (s.fadeOut > 0.0f) {
        // Counts back from the end: the last sample is multiplied by 0 and earlier ones by rising
        // factors. A fade longer than the sound covers all of it.
        const size_t n = std::min(frames, static_cast<size_t>(s.fadeOut * s.rate));
        for (size_t i = 0; i < n; ++i)
            mix[frames - 1 - i] *= static_cast<double>(i) / n;
    }

    double peak = 0.0;
    for (double x : mix)
        peak = std::max(peak, std::fabs(x));
    // Silence has no peak to divide by, so it keeps a scale of 0. At -6 dB the loudest sample
    // comes out at about 0.501 * 32767 = 16422.
    const double scale = peak > 0.0 ? std::pow(10.0, s.peakDb / 20.0) / peak : 0.0;
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(mix[i] * scale * 32767.0), -32767L, 32767L));
    return out;
}

// The samples are written as one channel at the sound's own rate.
CWaveFile CSoundSynth::RenderWave(const TSynthSound& sound)
{
    CWaveFile wave;
    wave.SetPcm16(static_cast<uint32_t>(sound.rate), 1, Render(sound));
    return wave;
}

// Levels are relative to 32768, and -200 dB stands for silence or an empty sound, where the
// logarithm has no finite value. The squares are summed as doubles because they would soon
// overflow 32-bit integers.
TSynthLevels CSoundSynth::Measure(const std::vector<int16_t>& samples, int rate)
{
    TSynthLevels levels;
    double peak = 0.0, sum = 0.0;
    for (int16_t s : samples) {
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
        sum += static_cast<double>(s) * s;
    }
    auto db = [](double v) { return v > 0.0 ? 20.0 * std::log10(v / 32768.0) : -200.0; };
    levels.peakDb = db(peak);
    levels.rmsDb = samples.empty() ? -200.0 : db(std::sqrt(sum / samples.size()));
    levels.seconds = rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0;
    return levels;
}
