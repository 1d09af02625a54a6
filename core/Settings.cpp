// The settings and the settings file.
#include "core/Settings.h"

#include "core/ByteArchive.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/WholeFile.h"
#include "platform/Clock.h"
#include "platform/DisplayProbe.h"
#include "platform/Files.h"

#include <cmath>
#include <cstdio>

namespace {

// Keeps the player's settings in one object and moves them to and from a binary file through a
// single templated routine, so loading and saving share one field order. Load reads the whole
// file, deserializes it into a copy and repairs values out of range. If that fails, the defaults
// are set, the machine is timed to choose a detail preset, and the result is saved. Bindings sit
// in a flat table of five codes per action, and the default table, the accessors and the file code
// all use that same index. GetSettings hands out the installed instance, or a static default while
// none is installed.
CSettings* g_Settings = nullptr;

// The device numbers double as column offsets within an action's five entries, so changing one
// moves the codes in existing files.
constexpr int DEVICE_KEYBOARD = 1;
constexpr int DEVICE_MOUSE = 2;
constexpr int DEVICE_JOYSTICK1 = 3;
constexpr int DEVICE_JOYSTICK2 = 4;
constexpr int32_t MAX_KEYBOARD_CODE = 255;
constexpr int32_t MAX_JOYSTICK_CODE = 44;
constexpr int TIMING_FORMAT_COUNT = 200;
constexpr int32_t MAX_DISPLAY_SIZE = 16384;

// A 0 means no code on that device. There is no field for the second joystick, so its defaults
// stay 0, and actions without a row (0, 8, 10 and 11) start unbound.
struct TDefaultBinding
{
    int32_t action;
    int32_t keyboard;
    int32_t mouse;
    int32_t joystick;
};

// Keyboard codes are virtual keys, as the file stores them.
constexpr TDefaultBinding DEFAULT_BINDINGS[] = {
    {1, 27, 0, 0},   {2, 80, 0, 0},   {3, 79, 0, 0},   {4, 35, 0, 0},   {5, 32, 0, 0},   {6, 27, 0, 0},
    {7, 9, 0, 0},    {9, 73, 0, 0},   {12, 107, 0, 0}, {13, 109, 0, 0}, {14, 106, 0, 0}, {15, 34, 0, 0},
    {16, 33, 0, 0},  {17, 97, 3, 0},  {18, 90, 0, 0},  {19, 38, 2, 39}, {20, 40, 0, 40}, {21, 37, 0, 33},
    {22, 39, 0, 34}, {23, 71, 0, 0},  {24, 84, 0, 0},  {25, 88, 0, 8},  {26, 90, 0, 7},  {27, 83, 9, 35},
    {28, 87, 8, 36}, {29, 65, 6, 33}, {30, 68, 7, 34}, {31, 32, 0, 4},  {32, 17, 0, 10}, {33, 16, 0, 1},
    {34, 45, 0, 9},  {35, 17, 0, 0},  {36, 16, 0, 0},  {37, 17, 0, 0},  {38, 46, 0, 0},  {39, 16, 0, 0},
    {40, 75, 0, 2},  {41, 76, 0, 5},  {42, 13, 1, 1},  {43, 221, 0, 0}, {44, 219, 0, 0}, {45, 49, 0, 2},
    {46, 50, 0, 3},  {47, 51, 0, 4},  {48, 52, 0, 5},
};

// The two flags are not plain values: silence set to false leaves the volumes alone, and bit0 set
// to false clears three quality bits, not one.
struct TPreset
{
    float detailLevel;
    float detailValues[4];
    float textureDetail;
    bool bit0;
    bool silence;
};

constexpr TPreset PRESET_LOW = {0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, true};
constexpr TPreset PRESET_MEDIUM = {0.5f, {1.0f, 0.5f, 0.5f, 0.5f}, 0.5f, false, false};
// Differs from the medium preset in the last two detail values and in bit0; the detail level is
// 0.5 in both.
constexpr TPreset PRESET_HIGH = {0.5f, {1.0f, 0.5f, 1.0f, 1.0f}, 0.5f, true, false};

// One timing run: formatting work whose duration says how fast the machine is.
int32_t TimingRun()
{
    // The longest text, for i = 199, is "Timer Ctr = 199, 71.043000": 26 characters, so nothing is
    // cut.
    char buffer[64];
    // Kept unsigned so that the difference below comes out right even if the count wraps between
    // the two readings.
    const uint32_t start = PlatformTimeMs();
    for (int i = 0; i < TIMING_FORMAT_COUNT; ++i)
        snprintf(buffer, sizeof(buffer), "Timer Ctr = %i, %f", i, static_cast<double>(i) * 0.357);
    return static_cast<int32_t>(PlatformTimeMs() - start);
}

// 1.7 gives 1 and -0.2 gives 0, while NaN and both infinities give the fallback. NaN has to be
// caught first: it fails both comparisons and would come back unchanged.
float Clamped01(float v, float fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The order and the padding are the file format: six floats (24), the flags (4), one byte plus 3
// of padding (4) and five integers (20) make the 52 bytes.
template <typename TArchive>
void SerializeDisplay(TArchive& ar, TArchived<TArchive, TSettingsDisplay>& d)
{
    // The settings' floats are clamped into 0 .. 1 after loading (a bad one takes its default): one bad value
    // must not cost the player the whole file.
    ar.F32Unchecked(d.detailLevel);
    for (auto& v : d.detailValues)
        ar.F32Unchecked(v);
    ar.F32Unchecked(d.textureDetail);
    ar.U32(d.qualityFlags);
    ar.U8(d.fullScreen);
    ar.Pad(3);
    ar.I32(d.width);
    ar.I32(d.height);
    ar.I32(d.depth);
    ar.I32(d.adapter);
    ar.I32(d.renderer);
}

// The settings file. Loading fails on another version (s.m_Version then holds it) and on an action count outside
// 1 .. MAX_SETTINGS_ACTIONS or other than the bindings that follow.
template <typename TArchive>
bool SerializeSettings(TArchive& ar, TArchived<TArchive, CSettings>& s)
{
    // The version comes first so that a load can stop before it reads fields another version may
    // lay out differently.
    ar.I32(s.m_Version);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok() || s.m_Version != SETTINGS_VERSION)
            return false;
    }
    SerializeDisplay(ar, s.m_Display);
    ar.F32Unchecked(s.m_EffectVolume);
    ar.F32Unchecked(s.m_MusicVolume);
    ar.U8(s.m_DefaultOnByte);
    ar.U8(s.m_InvertMouse);
    ar.Pad(2);
    ar.F32Unchecked(s.m_MouseSensitivity);
    ar.I32(s.m_BandwidthBudget);
    // The count ends the fixed part: 4 + 52 bytes, two volumes (8), two bytes with padding (4),
    // sensitivity, bandwidth and count (12) make 80.
    if (!ar.Count(s.m_ActionCount, MAX_SETTINGS_ACTIONS, SETTINGS_BYTES_PER_ACTION))
        return false;
    const size_t entries = static_cast<size_t>(s.m_ActionCount) * SETTINGS_DEVICE_COUNT;
    if constexpr (TArchive::LOADING) {
        // The rest must fit exactly, so extra bytes are refused as well as missing ones. With 49
        // actions, 49 x 5 x 4 = 980 bytes have to remain.
        if (s.m_ActionCount < 1 || ar.Reader().Remaining() != entries * 4)
            return false;
    }
    // Action x 5 + device; the table always holds the action count's entries.
    ar.Resize(s.m_Bindings, entries);
    for (auto& code : s.m_Bindings)
        ar.I32(code);
    return ar.Ok();
}

} // namespace

// Touches the six detail floats alone; the quality flags and the display mode stay as they are.
void TSettingsDisplay::SetDefaultDetail()
{
    detailLevel = textureDetail = 1.0f;
    for (float& v : detailValues)
        v = 1.0f;
}

void TSettingsDisplay::SetLowDetail()
{
    detailLevel = textureDetail = 0.0f;
    for (float& v : detailValues)
        v = 0.0f;
}

// Carries the mode and the device choice but not the detail values or quality flags. Any non-zero
// full screen byte counts as true.
TDisplayDescription TSettingsDisplay::ToDescription() const
{
    TDisplayDescription d;
    d.renderer = renderer;
    d.adapter = adapter;
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.fullScreen = fullScreen != 0;
    return d;
}

// 0 is refused on every device although the table uses it for "unbound", so a caller that accepts
// unbound entries must test for 0 first.
bool IsValidBindingCode(int32_t device, int32_t code)
{
    switch (device) {
    case DEVICE_KEYBOARD: return code >= 1 && code <= MAX_KEYBOARD_CODE;
    // Codes 4 and 5 lie in a gap between the two ranges and are refused.
    case DEVICE_MOUSE: return (code >= 1 && code <= 3) || (code >= 6 && code <= 9);
    case DEVICE_JOYSTICK1:
    case DEVICE_JOYSTICK2: return code >= 1 && code <= MAX_JOYSTICK_CODE;
    default: return false;
    }
}

// The member initializers leave the binding table empty, so it is filled here. A virtual call in a
// constructor runs this class's version, even while a derived object is being built.
CSettings::CSettings() { SetDefaultBindings(); }

void CSettings::ApplyBindings(CInputMan& input) const
{
    // Without this, codes that were unbound since the last call would stay active in the input
    // manager.
    input.ClearBindings();
    // The second value carries the mouse inversion as its sign.
    input.SetSensitivity(m_MouseSensitivity, GetSignedSensitivity());
    // Goes action by action and does not look for shared codes: by default actions 1 and 6 both
    // have key 27, and both bindings are added.
    for (int32_t action = 0; action < m_ActionCount; ++action)
        for (int32_t device = 0; device < SETTINGS_DEVICE_COUNT; ++device)
            if (const int32_t code = GetBinding(device, action))
                input.AddBinding(device, code, action);
}

int32_t CSettings::GetBinding(int32_t device, int32_t action) const
{
    if (device < 0 || device >= SETTINGS_DEVICE_COUNT || action < 0 || action >= m_ActionCount)
        return 0;
    // Action 17 on the mouse is 17 x 5 + 2 = 87, which holds 3 by default.
    const size_t index = static_cast<size_t>(action) * SETTINGS_DEVICE_COUNT + static_cast<size_t>(device);
    // The action count and the table are separate public members, so the index is checked against
    // the real size too.
    return index < m_Bindings.size() ? m_Bindings[index] : 0;
}

// With the defaults, giving key 27 exclusively to action 2 (key 80) leaves 27 on action 2 and puts
// 80 on both actions 1 and 6, which held 27. The new code ends up on one action, but the old one
// may be shared.
void CSettings::SetBinding(int32_t device, int32_t action, int32_t code, bool exclusive)
{
    if (device < 0 || device >= SETTINGS_DEVICE_COUNT || action < 0 || action >= m_ActionCount)
        return;
    const size_t index = static_cast<size_t>(action) * SETTINGS_DEVICE_COUNT + static_cast<size_t>(device);
    if (index >= m_Bindings.size())
        return;
    // Must be read before the entry is overwritten, as it is what the other holders receive.
    const int32_t previous = m_Bindings[index];
    // Clearing a binding (code 0) must not hand the old code to every unbound action.
    if (exclusive && code != 0) {
        for (int32_t other = 0; other < m_ActionCount; ++other) {
            const size_t o = static_cast<size_t>(other) * SETTINGS_DEVICE_COUNT + static_cast<size_t>(device);
            if (other != action && m_Bindings[o] == code)
                m_Bindings[o] = previous;
        }
    }
    m_Bindings[index] = code;
}

// m_Display is written on success alone; after a false the caller has to choose a mode itself, as
// PerformanceTest does.
bool CSettings::ProbeDirect3D()
{
    TDisplayProbeResult probe;
    if (!PlatformProbeDisplay(probe)) {
        if (!probe.softwareRendererName.empty())
            DebugPrintf("CSettings: OpenGL draws on the CPU here (%s): the software renderer is faster\n",
                        probe.softwareRendererName.c_str());
        return false;
    }
    m_Display.adapter = probe.adapter;
    m_Display.depth = probe.depth;
    m_Display.fullScreen = probe.fullScreen ? 1 : 0;
    m_Display.width = probe.width;
    m_Display.height = probe.height;
    m_Display.renderer = probe.renderer;
    DebugPrintf("CSettings: hardware display %d found (%d bits): %s\n", probe.adapter, probe.depth,
                probe.rendererName.c_str());
    return true;
}

// For 3, 9, 4, 9, 5 both nines are dropped and (3 + 4 + 5) / 3 = 4 is returned. At least three
// results are needed, since the divisor is count - 2.
int32_t CSettings::PerformanceTestTime(const int32_t* results, int count)
{
    if (!results || count <= 2)
        return 0;
    // The first of equal largest results is the one dropped, then the first largest of the rest.
    int first = 0;
    for (int i = 1; i < count; ++i)
        if (results[i] > results[first])
            first = i;
    // Starts on an index other than first; otherwise the search would begin at the largest value
    // and nothing could exceed it.
    int second = first == 0 ? 1 : 0;
    for (int i = 0; i < count; ++i)
        if (i != first && results[i] > results[second])
            second = i;
    // 64 bits wide so that adding large results cannot overflow; the division then cuts off the
    // fraction.
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        if (i != first && i != second)
            sum += results[i];
    return static_cast<int32_t>(sum / (count - 2));
}

// The slower or smaller measure decides, and the limits themselves belong to the better preset.
// 64000000 bytes with 3 ms gives medium, 9 ms with ample memory also gives medium, and 5 ms with
// 70000000 bytes gives high.
void CSettings::ApplyPerformancePreset(uint64_t memoryBytes, int32_t testTimeMs)
{
    const TPreset* preset = &PRESET_HIGH;
    if (memoryBytes < PERFORMANCE_LOW_MEMORY_BYTES || testTimeMs > PERFORMANCE_LOW_TIME_MS)
        preset = &PRESET_LOW;
    else if (memoryBytes < PERFORMANCE_MEDIUM_MEMORY_BYTES || testTimeMs > PERFORMANCE_MEDIUM_TIME_MS)
        preset = &PRESET_MEDIUM;
    m_Display.detailLevel = preset->detailLevel;
    for (int i = 0; i < 4; ++i)
        m_Display.detailValues[i] = preset->detailValues[i];
    m_Display.textureDetail = preset->textureDetail;
    // Setting adds bit 0 and leaves bits 1 and 2 as they were, while the other branch clears all
    // three. Higher bits survive both.
    if (preset->bit0)
        m_Display.qualityFlags |= QUALITY_FEATURE_BIT0;
    else
        m_Display.qualityFlags &= ~QUALITY_FEATURE_BITS_0_TO_2;
    if (preset->silence)
        m_EffectVolume = m_MusicVolume = 0.0f;
}

// Settles the display mode first, from the probe or a fixed fallback, then lets memory and timing
// choose the detail preset.
void CSettings::PerformanceTest()
{
    if (!ProbeDirect3D()) {
        m_Display.width = 640;
        m_Display.height = 480;
        // Without the hardware path the level must run on the software back end.
        m_Display.renderer = 1;
        m_Display.depth = 16;
        m_Display.fullScreen = 1;
        m_Display.adapter = 0;
        m_Display.qualityFlags &= ~QUALITY_FEATURE_BITS_0_TO_2;
        m_Display.detailLevel = 0.0f;
    }
    // This result is dropped, so first-use costs such as cold caches stay out of the measurement.
    TimingRun();
    int32_t results[PERFORMANCE_TIMING_RUNS];
    for (int32_t& result : results)
        result = TimingRun();
    // Of the ten runs, eight are averaged after the two largest are dropped, so a brief
    // interruption by another program hardly counts.
    const int32_t t = PerformanceTestTime(results, PERFORMANCE_TIMING_RUNS);
    DebugPrintf("%i ms for performance test.  \n", t);
    // A machine whose memory cannot be read is not held to the low preset for it.
    const uint64_t memory = PlatformGetPhysicalMemoryBytes();
    // UINT64_MAX passes both memory limits, which leaves the timing to decide alone.
    ApplyPerformancePreset(memory ? memory : UINT64_MAX, t);
}

// Changes this object but not the input or sound manager; they see new values once ApplyBindings
// and ApplyVolumes are called.
void CSettings::Load()
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_FileName, bytes)) {
        ReportFileNotFound(m_FileName.c_str());
        ResetToDefaults();
        return;
    }
    if (Deserialize(bytes.data(), bytes.size()) && m_Version == SETTINGS_VERSION)
        return;
    DebugPrintf("CSettings: '%s' is of another version or damaged, using the defaults\n", m_FileName.c_str());
    ResetToDefaults();
}

// Also puts the action count back to 49, so extra actions from a loaded file are gone.
void CSettings::SetDefaultBindings()
{
    m_ActionCount = SETTINGS_DEFAULT_ACTION_COUNT;
    m_Bindings.assign(static_cast<size_t>(m_ActionCount) * SETTINGS_DEVICE_COUNT, 0);
    for (const TDefaultBinding& b : DEFAULT_BINDINGS) {
        // The index is not checked: a row's action must be below SETTINGS_DEFAULT_ACTION_COUNT.
        // The largest now is 48.
        const size_t base = static_cast<size_t>(b.action) * SETTINGS_DEVICE_COUNT;
        m_Bindings[base + DEVICE_KEYBOARD] = b.keyboard;
        m_Bindings[base + DEVICE_MOUSE] = b.mouse;
        m_Bindings[base + DEVICE_JOYSTICK1] = b.joystick;
    }
}

bool CSettings::Save()
{
    std::vector<uint8_t> bytes;
    Serialize(bytes);
    // Returns before the write, so an empty result does not replace the file on disk.
    if (bytes.empty())
        return false;
    if (!WriteFileAtomic(m_FileName, bytes.data(), bytes.size())) {
        DebugPrintf("Error Creating File: '%s' - Check Path and File Attributes!\n", m_FileName.c_str());
        return false;
    }
    return true;
}

// A foreign version is kept only when the reader got past its four bytes; shorter input leaves
// m_Version unchanged.
bool CSettings::Deserialize(const uint8_t* bytes, size_t size)
{
    CByteReader r(bytes, size);
    CLoadArchive ar(r);
    // Everything is read into a copy first, so a damaged file changes nothing.
    CSettings loaded(*this);
    // The copy started from this object, so the file name, which is not part of the format,
    // survives the assignment.
    if (SerializeSettings(ar, loaded)) {
        *this = loaded;
        // Values out of range are repaired one by one, after the layout as a whole was accepted.
        SanitizeLoaded();
        return true;
    }
    // Another version is remembered, so that Load can tell it from damage.
    if (r.Tell() >= 4 && loaded.m_Version != SETTINGS_VERSION)
        m_Version = loaded.m_Version;
    return false;
}

// Appends to out without clearing it, so bytes the caller put there stay in front.
void CSettings::Serialize(std::vector<uint8_t>& out) const
{
    CByteWriter w;
    CSaveArchive ar(w);
    SerializeSettings(ar, *this);
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
}

// Expects the table to hold five entries per action, as SerializeSettings ensures on loading,
// because the loop below indexes it unchecked.
void CSettings::SanitizeLoaded()
{
    TSettingsDisplay& d = m_Display;
    // A non-finite detail value falls to 0, the cheapest setting, whereas the volumes below fall
    // back to full.
    d.detailLevel = Clamped01(d.detailLevel, 0.0f);
    for (float& v : d.detailValues)
        v = Clamped01(v, 0.0f);
    d.textureDetail = Clamped01(d.textureDetail, 0.0f);
    // Both sides are replaced together, so a file with 0 x 600 gives 640 x 480 and not a mixed
    // size.
    if (d.width < 1 || d.width > MAX_DISPLAY_SIZE || d.height < 1 || d.height > MAX_DISPLAY_SIZE) {
        d.width = 640;
        d.height = 480;
    }
    if (d.depth != 15 && d.depth != 16 && d.depth != 24 && d.depth != 32)
        d.depth = 16;
    if (d.renderer != 0 && d.renderer != 1)
        d.renderer = 1;
    m_EffectVolume = Clamped01(m_EffectVolume, 1.0f);
    m_MusicVolume = Clamped01(m_MusicVolume, 1.0f);
    // The mouse axis range is 40 - 38 x sensitivity pixels; outside 0..1 it would vanish or turn negative.
    m_MouseSensitivity = Clamped01(m_MouseSensitivity, 0.5f);
    int ignored = 0;
    for (int32_t action = 0; action < m_ActionCount; ++action) {
        // Starts at 1 because IsValidBindingCode refuses all codes for device 0. A mouse code of 4
        // becomes 0, which unbinds that entry and keeps the rest.
        for (int32_t device = 1; device < SETTINGS_DEVICE_COUNT; ++device) {
            int32_t& code =
                m_Bindings[static_cast<size_t>(action) * SETTINGS_DEVICE_COUNT + static_cast<size_t>(device)];
            if (code != 0 && !IsValidBindingCode(device, code)) {
                code = 0;
                ++ignored;
            }
        }
    }
    if (ignored)
        DebugPrintf("CSettings: %d binding codes out of range ignored\n", ignored);
}

void CSettings::ResetToDefaults()
{
    // A failed Deserialize may have left a foreign version here, and Save would write it.
    m_Version = SETTINGS_VERSION;
    m_EffectVolume = 1.0f;
    m_MusicVolume = 1.0f;
    m_DefaultOnByte = 1;
    m_InvertMouse = 0;
    m_MouseSensitivity = 0.5f;
    m_BandwidthBudget = 100000;
    m_Display.fullScreen = 1;
    // Must follow the volumes above, since the low preset sets both to 0 and would otherwise be
    // undone.
    PerformanceTest();
    SetDefaultBindings();
    // Saving lets the next start read the file instead of timing the machine again. If the write
    // fails, the defaults still hold in memory.
    Save();
}

// The result is not null. The fallback is built on first use without reading the file, and changes
// made to it do not pass to an instance installed later.
CSettings* GetSettings()
{
    if (!g_Settings) {
        static CSettings s_Defaults;
        return &s_Defaults;
    }
    return g_Settings;
}

// Ownership stays with the caller. The destructor does not clear the pointer, so install null or
// another instance before destroying this one.
void SetSettings(CSettings* settings) { g_Settings = settings; }
