// The settings file's layout, its broken forms, bindings, the performance presets and the command line.
#include "core/Settings.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/InputMan.h"
#include "hub/CommandLine.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "scene/MeshRenderer.h"
#include "tests/GoldenFile.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Settings whose hardware probe answers as the test says, kept in a scratch folder.
class CTestSettings : public CSettings
{
public:
    // Takes the file path in the body, so it is set before any Load, Save or ResetToDefaults. With
    // probe left false, the object behaves like a machine on which no Direct3D device was found.
    explicit CTestSettings(const std::string& file, bool probe = false) : m_ProbeAnswer(probe) { SetFileName(file); }
    // Stands in for the hardware probe. On false it leaves m_Display alone, so what the tests then
    // see is the fallback of CSettings itself. On true it fills in adapter 2, depth 32 and
    // renderer 0, all different from the fallback's 0, 16 and 1, so a test can tell which path
    // ran. Width and height equal the fallback's and prove nothing.
    bool ProbeDirect3D() override
    {
        ++m_Probes;
        if (!m_ProbeAnswer)
            return false;
        m_Display.adapter = 2;
        m_Display.depth = 32;
        m_Display.fullScreen = 1;
        m_Display.width = 640;
        m_Display.height = 480;
        m_Display.renderer = 0;
        return true;
    }
    bool m_ProbeAnswer;
    // Shows whether defaults were built: a load that falls back to them probes once, and a load
    // that accepts its file leaves this at 0.
    int m_Probes = 0;
};

// Captures debug output for as long as it lives. The destructor installs an empty sink, not the
// one that was there before, so two of these must not overlap: the end of the inner one would also
// stop the outer one's capture.
class CQuietLog
{
public:
    CQuietLog()
    {
        PlatformSetDebugEcho(false);
        // The sink holds this object's address, so the destructor has to remove it before m_Lines
        // goes away. The text is copied into a string, so the pointer need not outlive the call.
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
    }
    ~CQuietLog()
    {
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    // Compares whole entries, so the expected text must include the closing newline; a part of a
    // line is not found.
    bool Has(const std::string& line) const { return std::find(m_Lines.begin(), m_Lines.end(), line) != m_Lines.end(); }
    std::vector<std::string> m_Lines;
};

// Reads through CByteReader, so the tests use the same number format as the settings code. The
// offset is not checked: the vector must hold at least offset + 4 bytes.
int32_t I32At(const std::vector<uint8_t>& b, size_t offset)
{
    CByteReader r(b.data() + offset, 4);
    return r.ReadI32();
}

float F32At(const std::vector<uint8_t>& b, size_t offset)
{
    CByteReader r(b.data() + offset, 4);
    return r.ReadF32();
}

// A well-formed file of the given version and action count; keyboard and joystick entries hold (action % 9) + 1,
// mouse entries (action % 3) + 1.
std::vector<uint8_t> MakeFile(int32_t version, int32_t actions, float sensitivity = 0.75f)
{
    // The fields go out in file order without padding: eight 4-byte values (32), four bytes (36),
    // five integers (56), two floats (64), four bytes (68) and three 4-byte values (80). Each
    // action then adds five integers, so the size is 80 + actions x 20, which is 1060 for 49
    // actions and 1080 for 50.
    CByteWriter w;
    w.WriteI32(version);
    w.WriteF32(0.5f);
    for (int i = 0; i < 4; ++i)
        w.WriteF32(0.25f * static_cast<float>(i));
    w.WriteF32(0.5f);
    w.WriteU32(0x5);
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteU8(0);
    // The display values 800, 600, 32, adapter 1 and renderer 0 all differ from the defaults, so a
    // test can tell a file that was taken over from one that was refused.
    w.WriteI32(800);
    w.WriteI32(600);
    w.WriteI32(32);
    w.WriteI32(1);
    w.WriteI32(0);
    w.WriteF32(0.3f);
    w.WriteF32(0.4f);
    w.WriteU8(1);
    w.WriteU8(1);
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteF32(sensitivity);
    w.WriteI32(50000);
    w.WriteI32(actions);
    // Device 0 stays unbound, and both formulas stay inside the valid code ranges. Action 49, for
    // example, gets 5 on the keyboard and both joysticks and 2 on the mouse.
    for (int32_t a = 0; a < actions; ++a)
        for (int d = 0; d < 5; ++d)
            w.WriteI32(d == 0 ? 0 : (d == 2 ? (a % 3) + 1 : (a % 9) + 1));
    return w.Bytes();
}

// It returns void because a failing ASSERT returns from the function it stands in. That ends this
// helper only; the calling test runs on with the failure recorded.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(WriteFileAtomic(path, bytes.data(), bytes.size()));
}

} // namespace

// ResetToDefaults also saves, so the test reads the bytes back from disk and holds each one it
// checks against a fixed offset, without going through Deserialize.
TEST(Settings, DefaultFileFollowsTheOffsetTable)
{
    CScratchDir dir;
    CQuietLog log;
    CTestSettings settings(dir / "settings.bin");
    settings.ResetToDefaults();
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(dir / "settings.bin", b));
    // An 80-byte header and 49 actions of 20 bytes. This must be an ASSERT, because the reads
    // below do not check their offsets.
    ASSERT_EQ(b.size(), 1060u);
    EXPECT_EQ(I32At(b, 0), 27);
    EXPECT_EQ(b[32], 1); // full screen
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(b[35], 0);
    // The failed probe: 640 x 480 x 16 on adapter 0, software renderer.
    EXPECT_EQ(I32At(b, 36), 640);
    EXPECT_EQ(I32At(b, 40), 480);
    EXPECT_EQ(I32At(b, 44), 16);
    EXPECT_EQ(I32At(b, 48), 0);
    EXPECT_EQ(I32At(b, 52), 1);
    EXPECT_EQ(b[64], 1);
    EXPECT_EQ(b[65], 0);
    EXPECT_EQ(b[66], 0);
    EXPECT_EQ(b[67], 0);
    EXPECT_FLOAT_EQ(F32At(b, 68), 0.5f);
    EXPECT_EQ(I32At(b, 72), 100000);
    EXPECT_EQ(I32At(b, 76), 49);

    // Entry (action, device) at 80 + action x 20 + device x 4.
    const struct
    {
        // Codes per device; 0 means unbound. Other tests rely on these defaults too, above all on
        // action 19 with 38, 2 and 39.
        int action, keyboard, mouse, joystick;
    } rows[] = {
        {0, 0, 0, 0},    {1, 27, 0, 0},   {8, 0, 0, 0},    {12, 107, 0, 0}, {17, 97, 3, 0},  {19, 38, 2, 39},
        {22, 39, 0, 34}, {27, 83, 9, 35}, {28, 87, 8, 36}, {29, 65, 6, 33}, {30, 68, 7, 34}, {33, 16, 0, 1},
        {42, 13, 1, 1},  {43, 221, 0, 0}, {44, 219, 0, 0}, {48, 52, 0, 5},
    };
    for (const auto& r : rows) {
        // For action 19 the base is 80 + 380 = 460, so its keyboard code lies at 464, its mouse
        // code at 468 and its first joystick code at 472.
        const size_t base = 80 + static_cast<size_t>(r.action) * 20;
        EXPECT_EQ(I32At(b, base + 0), 0) << r.action;
        EXPECT_EQ(I32At(b, base + 4), r.keyboard) << r.action;
        EXPECT_EQ(I32At(b, base + 8), r.mouse) << r.action;
        EXPECT_EQ(I32At(b, base + 12), r.joystick) << r.action;
        EXPECT_EQ(I32At(b, base + 16), 0) << r.action; // no default uses the second joystick
    }
    EXPECT_EQ(settings.m_Probes, 1);
}

// Neighbouring fields get different values, so two fields written in the wrong order show up as a
// mismatch at a definite offset.
TEST(Settings, EveryFieldLandsAtItsOffset)
{
    CSettings s;
    s.m_Display.detailLevel = 0.125f;
    s.m_Display.detailValues[0] = 0.25f;
    s.m_Display.detailValues[1] = 0.375f;
    s.m_Display.detailValues[2] = 0.5f;
    s.m_Display.detailValues[3] = 0.625f;
    s.m_Display.textureDetail = 0.75f;
    // A pattern with the top bit set shows that all 32 bits are kept; I32At returns it as a
    // negative number, hence the cast in the check.
    s.m_Display.qualityFlags = 0xA5A5F00Du;
    s.m_Display.fullScreen = 1;
    s.m_Display.width = 1024;
    s.m_Display.height = 768;
    s.m_Display.depth = 24;
    s.m_Display.adapter = 3;
    s.m_Display.renderer = 0;
    s.m_EffectVolume = 0.2f;
    s.m_MusicVolume = 0.3f;
    // A value other than 0 or 1 shows that the byte is stored as it is and not reduced to a truth
    // value.
    s.m_DefaultOnByte = 7;
    s.m_InvertMouse = 1;
    s.m_MouseSensitivity = 0.9f;
    s.m_BandwidthBudget = 12345;
    std::vector<uint8_t> b;
    s.Serialize(b);
    ASSERT_EQ(b.size(), 1060u);
    EXPECT_FLOAT_EQ(F32At(b, 4), 0.125f);
    EXPECT_FLOAT_EQ(F32At(b, 8), 0.25f);
    EXPECT_FLOAT_EQ(F32At(b, 12), 0.375f);
    EXPECT_FLOAT_EQ(F32At(b, 16), 0.5f);
    EXPECT_FLOAT_EQ(F32At(b, 20), 0.625f);
    EXPECT_FLOAT_EQ(F32At(b, 24), 0.75f);
    EXPECT_EQ(static_cast<uint32_t>(I32At(b, 28)), 0xA5A5F00Du);
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(I32At(b, 36), 1024);
    EXPECT_EQ(I32At(b, 40), 768);
    EXPECT_EQ(I32At(b, 44), 24);
    EXPECT_EQ(I32At(b, 48), 3);
    EXPECT_EQ(I32At(b, 52), 0);
    EXPECT_FLOAT_EQ(F32At(b, 56), 0.2f);
    EXPECT_FLOAT_EQ(F32At(b, 60), 0.3f);
    EXPECT_EQ(b[64], 7);
    EXPECT_EQ(b[65], 1);
    EXPECT_FLOAT_EQ(F32At(b, 68), 0.9f);
    EXPECT_EQ(I32At(b, 72), 12345);

    // And back.
    CSettings t;
    // Comparing the second serialization with the first also covers what the offset checks leave
    // out. The bindings are the defaults on both sides here, so changed bindings are left to the
    // golden file and the fifty-action test.
    ASSERT_TRUE(t.Deserialize(b.data(), b.size()));
    std::vector<uint8_t> again;
    t.Serialize(again);
    EXPECT_EQ(again, b);
}

// The settings file held to checked-in bytes (data/settings.bin): every value of its own, a few bindings changed.
TEST(Settings, GoldenBytes)
{
    const std::string path = std::string(VALMORA_CORE_TEST_DATA) + "/settings.bin";
    CSettings s;
    // The fractions in this test are sums of powers of two, such as 0.8125 = 13/16. A float holds
    // them exactly, so the checks below can use plain equality instead of a tolerance.
    s.m_Display.detailLevel = 0.5f;
    s.m_Display.detailValues[0] = 0.125f;
    s.m_Display.detailValues[1] = 0.25f;
    s.m_Display.detailValues[2] = 0.375f;
    s.m_Display.detailValues[3] = 0.625f;
    s.m_Display.textureDetail = 0.75f;
    s.m_Display.qualityFlags = 0x5;
    s.m_Display.fullScreen = 0;
    s.m_Display.width = 1024;
    s.m_Display.height = 768;
    s.m_Display.depth = 32;
    s.m_Display.adapter = 2;
    s.m_Display.renderer = 0;
    s.m_EffectVolume = 0.8125f;
    s.m_MusicVolume = 0.4375f;
    s.m_DefaultOnByte = 1;
    s.m_InvertMouse = 1;
    s.m_MouseSensitivity = 0.6875f;
    s.m_BandwidthBudget = 56000;
    // The arguments are device, action, code and exclusive. Exclusive has to be false here: action
    // 28 also holds 87 by default, and an exclusive call would hand it the old 38 and so change a
    // second entry of the file.
    s.SetBinding(1, 19, 87, false); // the keyboard's W for action 19
    s.SetBinding(2, 19, 1, false);
    s.SetBinding(3, 48, 44, false);
    std::vector<uint8_t> written;
    s.Serialize(written);
    golden::ExpectSame(written, path);

    // Reading starts from the checked-in bytes, not from what was just written, so a writer and a
    // reader that changed in the same way would still be caught.
    const std::vector<uint8_t> file = golden::Load(path);
    CSettings t;
    ASSERT_TRUE(t.Deserialize(file.data(), file.size()));
    EXPECT_EQ(t.m_Version, SETTINGS_VERSION);
    EXPECT_EQ(t.m_Display.detailLevel, 0.5f);
    EXPECT_EQ(t.m_Display.detailValues[0], 0.125f);
    EXPECT_EQ(t.m_Display.detailValues[3], 0.625f);
    EXPECT_EQ(t.m_Display.textureDetail, 0.75f);
    EXPECT_EQ(t.m_Display.qualityFlags, 0x5u);
    EXPECT_EQ(t.m_Display.fullScreen, 0);
    EXPECT_EQ(t.m_Display.width, 1024);
    EXPECT_EQ(t.m_Display.height, 768);
    EXPECT_EQ(t.m_Display.depth, 32);
    EXPECT_EQ(t.m_Display.adapter, 2);
    EXPECT_EQ(t.m_Display.renderer, 0);
    EXPECT_EQ(t.m_EffectVolume, 0.8125f);
    EXPECT_EQ(t.m_MusicVolume, 0.4375f);
    EXPECT_EQ(t.m_DefaultOnByte, 1);
    EXPECT_EQ(t.m_InvertMouse, 1);
    EXPECT_EQ(t.m_MouseSensitivity, 0.6875f);
    EXPECT_EQ(t.m_BandwidthBudget, 56000);
    EXPECT_EQ(t.GetActionCount(), SETTINGS_DEFAULT_ACTION_COUNT);
    EXPECT_EQ(t.GetBinding(1, 19), 87);
    EXPECT_EQ(t.GetBinding(2, 19), 1);
    // Action 19's joystick code and action 1's keyboard code below were not changed above, so they
    // show that the defaults around the edited entries came through.
    EXPECT_EQ(t.GetBinding(3, 19), 39);
    EXPECT_EQ(t.GetBinding(3, 48), 44);
    EXPECT_EQ(t.GetBinding(1, 1), 27);
    std::vector<uint8_t> again;
    t.Serialize(again);
    EXPECT_EQ(again, file);
}

TEST(Settings, VersionTwentySixIsReplacedByDefaultsAndSaved)
{
    CScratchDir dir;
    CQuietLog log;
    const std::string path = dir / "settings.bin";
    // The file has the right length and layout, so the version number is the only reason to refuse
    // it. Its sensitivity of 0.9 and its code 2 for action 1 differ from the defaults 0.5 and 27,
    // so any value taken from it would show.
    WriteBytes(path, MakeFile(26, 49, 0.9f));
    CTestSettings s(path);
    s.Load();
    EXPECT_EQ(s.m_Version, 27);
    EXPECT_FLOAT_EQ(s.m_MouseSensitivity, 0.5f);
    EXPECT_EQ(s.GetBinding(1, 1), 27);
    EXPECT_EQ(s.m_Probes, 1);
    // The replacement must reach the disk as well, or the next start would meet version 26 again.
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(path, b));
    EXPECT_EQ(b.size(), 1060u);
    EXPECT_EQ(I32At(b, 0), 27);
}

// A refused version still lands in m_Version while every other field checked keeps its default.
// Callers must therefore go by the return value: after a false, m_Version may not be the current
// version.
TEST(Settings, DeserializeOfAnotherVersionTakesOnlyTheVersion)
{
    CSettings s;
    const auto file = MakeFile(26, 49, 0.9f);
    EXPECT_FALSE(s.Deserialize(file.data(), file.size()));
    EXPECT_EQ(s.m_Version, 26);
    EXPECT_FLOAT_EQ(s.m_MouseSensitivity, 0.5f);
    EXPECT_EQ(s.m_Display.width, 640);
}

// The action count comes from the file and is not fixed at 49. A larger table has to be loaded,
// kept and saved again without losing the extra row.
TEST(Settings, FiftyActionsRoundTrip)
{
    CScratchDir dir;
    const std::string path = dir / "settings.bin";
    const auto file = MakeFile(27, 50);
    ASSERT_EQ(file.size(), 1080u);
    WriteBytes(path, file);
    CTestSettings s(path);
    s.Load();
    EXPECT_EQ(s.GetActionCount(), 50);
    EXPECT_EQ(s.GetBinding(1, 49), (49 % 9) + 1);
    EXPECT_EQ(s.m_Display.width, 800);
    // No probe means that the file was accepted and no defaults were built on the way.
    EXPECT_EQ(s.m_Probes, 0);
    ASSERT_TRUE(s.Save());
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(path, b));
    EXPECT_EQ(b, file);
}

TEST(Settings, BrokenFilesGiveDefaultsAndAreSavedAgain)
{
    // Replaces only the count at offset 76 and leaves the 49 rows in place, so count and length
    // disagree. A count of 50 would need 1080 bytes where the file has 1060, and 0x7FFFFFFF x 20
    // does not fit in 32 bits.
    auto withCount = [](int32_t count) {
        auto f = MakeFile(27, 49);
        CByteWriter w;
        w.WriteI32(count);
        std::copy(w.Bytes().begin(), w.Bytes().end(), f.begin() + 76);
        return f;
    };
    // The cut points matter: 30 falls inside the quality flags (28 to 31), 79 leaves the action
    // count one byte short, and 80 keeps the whole header but no rows.
    auto cut = [](size_t n) {
        auto f = MakeFile(27, 49);
        f.resize(n);
        return f;
    };
    // Trailing bytes count as damage too: the length must match the action count exactly, not just
    // be large enough.
    auto grown = [] {
        auto f = MakeFile(27, 49);
        f.push_back(0);
        return f;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"version only", cut(4)},
        {"cut inside the display block", cut(30)},
        {"cut before the action count", cut(79)},
        {"header only", cut(80)},
        {"one byte short", cut(1059)},
        {"one byte too many", grown()},
        {"action count 0", withCount(0)},
        {"negative action count", withCount(-1)},
        {"huge action count", withCount(0x7FFFFFFF)},
        {"action count beyond the limit", withCount(257)},
        {"action count 50 on a 49-action body", withCount(50)},
        {"action count 48 on a 49-action body", withCount(48)},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so the file checked at the end cannot be left over
        // from an earlier case.
        CScratchDir dir;
        CQuietLog log;
        const std::string path = dir / "settings.bin";
        WriteBytes(path, c.bytes);
        CTestSettings s(path);
        // Nothing of a damaged file is taken over.
        CSettings before;
        // For the empty case data() may be null, so Deserialize has to cope with a null pointer
        // and a length of 0.
        EXPECT_FALSE(s.Deserialize(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(s.m_Display.width, before.m_Display.width) << c.what;
        EXPECT_EQ(s.GetActionCount(), 49) << c.what;
        // The direct call above shows that damaged bytes are refused; Load then has to turn that
        // refusal into defaults and write them over the damaged file.
        s.Load();
        EXPECT_EQ(s.m_Version, 27) << c.what;
        EXPECT_EQ(s.GetActionCount(), 49) << c.what;
        EXPECT_EQ(s.GetBinding(1, 19), 38) << c.what;
        EXPECT_FLOAT_EQ(s.m_MouseSensitivity, 0.5f) << c.what;
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(path, b)) << c.what;
        EXPECT_EQ(b.size(), 1060u) << c.what;
    }
}

TEST(Settings, OutOfRangeValuesInAFileAreIgnored)
{
    auto file = MakeFile(27, 49);
    // Both helpers overwrite four bytes in place, so length and action count stay right. The file
    // is accepted as a whole, and only single values are out of range.
    auto put = [&](size_t offset, int32_t v) {
        CByteWriter w;
        w.WriteI32(v);
        std::copy(w.Bytes().begin(), w.Bytes().end(), file.begin() + static_cast<long>(offset));
    };
    auto putF = [&](size_t offset, float v) {
        CByteWriter w;
        w.WriteF32(v);
        std::copy(w.Bytes().begin(), w.Bytes().end(), file.begin() + static_cast<long>(offset));
    };
    auto entry = [](int action, int device) { return 80 + static_cast<size_t>(action) * 20 + device * 4; };
    put(entry(3, 1), 300); // no such virtual key
    put(entry(4, 1), -5);
    put(entry(5, 2), 4);   // mouse codes are 1-3 and 6-9
    put(entry(6, 2), 9);   // valid
    put(entry(7, 3), 45);  // joystick codes end at 44
    put(entry(8, 4), 44);  // valid
    put(entry(9, 1), 255); // valid
    // NaN cannot be brought to the nearer limit because every ordered comparison with it is false,
    // so the sensitivity is expected to return to its default of 0.5.
    putF(68, std::numeric_limits<float>::quiet_NaN());
    putF(24, 7.0f);  // texture detail
    putF(56, -3.0f); // effect volume
    put(36, -640);   // width
    put(44, 12);     // depth
    put(52, 9);      // renderer
    CQuietLog log;
    CSettings s;
    ASSERT_TRUE(s.Deserialize(file.data(), file.size()));
    // A refused code leaves the action unbound; it does not bring back the default or an older
    // code.
    EXPECT_EQ(s.GetBinding(1, 3), 0);
    EXPECT_EQ(s.GetBinding(1, 4), 0);
    EXPECT_EQ(s.GetBinding(2, 5), 0);
    EXPECT_EQ(s.GetBinding(2, 6), 9);
    EXPECT_EQ(s.GetBinding(3, 7), 0);
    EXPECT_EQ(s.GetBinding(4, 8), 44);
    EXPECT_EQ(s.GetBinding(1, 9), 255);
    EXPECT_FLOAT_EQ(s.m_MouseSensitivity, 0.5f);
    // Finite values go to the nearer limit: 7.0 becomes 1.0, and the effect volume of -3.0 becomes
    // 0.0.
    EXPECT_FLOAT_EQ(s.m_Display.textureDetail, 1.0f);
    EXPECT_FLOAT_EQ(s.m_EffectVolume, 0.0f);
    EXPECT_EQ(s.m_Display.width, 640);
    // The file's height of 600 was valid, yet 480 is expected: a bad width resets the pair, so no
    // mixed size such as 640 x 600 can arise.
    EXPECT_EQ(s.m_Display.height, 480);
    EXPECT_EQ(s.m_Display.depth, 16);
    EXPECT_EQ(s.m_Display.renderer, 1);
    // The four are 300, -5, 4 and 45. The bad display, volume and sensitivity values are not part
    // of this count.
    EXPECT_TRUE(log.Has("CSettings: 4 binding codes out of range ignored\n"));
}

TEST(Settings, BindingLookupsOutsideTheTableGiveNothing)
{
    CSettings s;
    // Pairs of device and action. Devices run from 0 to 4 and actions from 0 to 48 here, so the
    // list holds the first value past each end and one far outside.
    const int32_t outside[][2] = {{-1, 1}, {5, 1}, {1, -1}, {1, 49}, {1, 1000000}};
    for (const auto& o : outside) {
        EXPECT_EQ(s.GetBinding(o[0], o[1]), 0);
        // Exclusive is set so that a call outside the table would also be caught if it swapped
        // codes between valid actions.
        s.SetBinding(o[0], o[1], 66, true);
    }
    std::vector<uint8_t> b;
    s.Serialize(b);
    EXPECT_EQ(b.size(), 1060u);
    EXPECT_EQ(s.GetBinding(1, 19), 38);
}

TEST(Settings, SetBindingExclusiveSwapsTheCodes)
{
    CSettings s;
    ASSERT_EQ(s.GetBinding(1, 19), 38);
    ASSERT_EQ(s.GetBinding(1, 20), 40);
    // Action 19 held 38, so it receives action 20's old 40. The swap keeps the code from belonging
    // to both and leaves neither action unbound.
    s.SetBinding(1, 20, 38, true);
    EXPECT_EQ(s.GetBinding(1, 19), 40);
    EXPECT_EQ(s.GetBinding(1, 20), 38);

    // Without exclusive both hold the code.
    s.SetBinding(1, 21, 38, false);
    EXPECT_EQ(s.GetBinding(1, 20), 38);
    EXPECT_EQ(s.GetBinding(1, 21), 38);

    // Only the same device is affected.
    s.SetBinding(3, 19, 34, true); // joystick: action 22 holds 34 (and action 30 too)
    EXPECT_EQ(s.GetBinding(3, 19), 34);
    EXPECT_EQ(s.GetBinding(3, 22), 39);
    EXPECT_EQ(s.GetBinding(3, 30), 39);
    EXPECT_EQ(s.GetBinding(1, 22), 39);

    // Clearing a binding leaves the unbound actions unbound.
    s.SetBinding(1, 1, 0, true);
    EXPECT_EQ(s.GetBinding(1, 1), 0);
    EXPECT_EQ(s.GetBinding(1, 0), 0);
    EXPECT_EQ(s.GetBinding(1, 8), 0);
}

// The two largest times are left out wherever they stand, and the other eight are averaged with
// integer division. In the first row 30 and 40 drop out, leaving 40 / 8 = 5.
TEST(Settings, PerformanceTestTimeDropsTheTwoLargest)
{
    const struct
    {
        int32_t results[10];
        int32_t expected;
    } cases[] = {
        {{5, 5, 5, 5, 5, 5, 5, 5, 30, 40}, 5}, {{40, 5, 5, 5, 30, 5, 5, 5, 5, 5}, 5},
        {{9, 9, 9, 1, 1, 1, 1, 1, 1, 1}, 2},                                         // one 9 stays: (9 + 7) / 8
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4}, // 36 / 8 truncated
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSettings::PerformanceTestTime(c.results, 10), c.expected);
}

// Memory and measured time decide together. The rows sit on both sides of each limit: 35 against
// 36 MB and a time of 9 against 10 separate L from M, while 69 against 70 MB and 5 against 6
// separate M from H.
TEST(Settings, PerformancePresetsTable)
{
    constexpr uint64_t MB = 1000000;
    const struct
    {
        uint64_t memory;
        int32_t time;
        char preset; // 'L', 'M', 'H'
    } cases[] = {
        {40 * MB, 5, 'M'}, {35 * MB, 0, 'L'}, {36 * MB, 9, 'M'},   {36 * MB, 10, 'L'},  {69 * MB, 0, 'M'},
        {70 * MB, 5, 'H'}, {70 * MB, 6, 'M'}, {4000 * MB, 0, 'H'}, {4000 * MB, 9, 'M'},
    };
    for (const auto& c : cases) {
        CSettings s;
        // The flags start at neither 0 nor 0x7, and the volumes at 0.8, so a preset that leaves
        // them alone can be told from one that sets them. Only the lowest preset silences the
        // sound.
        s.m_Display.qualityFlags = 0x6;
        s.m_EffectVolume = s.m_MusicVolume = 0.8f;
        s.ApplyPerformancePreset(c.memory, c.time);
        const TSettingsDisplay& d = s.m_Display;
        switch (c.preset) {
        case 'L':
            EXPECT_FLOAT_EQ(d.detailLevel, 0.0f) << c.memory << " " << c.time;
            EXPECT_FLOAT_EQ(d.detailValues[0], 1.0f);
            EXPECT_FLOAT_EQ(d.detailValues[1], 0.0f);
            EXPECT_FLOAT_EQ(d.detailValues[3], 0.0f);
            EXPECT_FLOAT_EQ(d.textureDetail, 0.0f);
            EXPECT_EQ(d.qualityFlags, 0u);
            EXPECT_FLOAT_EQ(s.m_EffectVolume, 0.0f);
            EXPECT_FLOAT_EQ(s.m_MusicVolume, 0.0f);
            break;
        case 'M':
            EXPECT_FLOAT_EQ(d.detailLevel, 0.5f) << c.memory << " " << c.time;
            EXPECT_FLOAT_EQ(d.detailValues[2], 0.5f);
            EXPECT_FLOAT_EQ(d.detailValues[3], 0.5f);
            EXPECT_FLOAT_EQ(d.textureDetail, 0.5f);
            EXPECT_EQ(d.qualityFlags, 0u);
            EXPECT_FLOAT_EQ(s.m_EffectVolume, 0.8f);
            break;
        case 'H':
            // The overall level and the texture detail equal those of the middle preset; the last
            // two detail values and the quality flags set this one apart.
            EXPECT_FLOAT_EQ(d.detailLevel, 0.5f) << c.memory << " " << c.time;
            EXPECT_FLOAT_EQ(d.detailValues[1], 0.5f);
            EXPECT_FLOAT_EQ(d.detailValues[2], 1.0f);
            EXPECT_FLOAT_EQ(d.detailValues[3], 1.0f);
            EXPECT_FLOAT_EQ(d.textureDetail, 0.5f);
            EXPECT_EQ(d.qualityFlags, 0x7u);
            EXPECT_FLOAT_EQ(s.m_MusicVolume, 0.8f);
            break;
        }
    }
}

TEST(Settings, ProbeDecidesTheRenderer)
{
    CScratchDir dir;
    CQuietLog log;
    CTestSettings failing(dir / "a.bin", false);
    failing.m_Display.qualityFlags = 0x7;
    failing.PerformanceTest();
    EXPECT_EQ(failing.m_Display.renderer, 1);
    EXPECT_EQ(failing.m_Display.depth, 16);
    EXPECT_EQ(failing.m_Display.adapter, 0);
    EXPECT_EQ(failing.m_Display.fullScreen, 1);

    // The same call with a successful probe: its adapter, depth and renderer must still be there
    // once the performance test has finished.
    CTestSettings found(dir / "b.bin", true);
    found.PerformanceTest();
    EXPECT_EQ(found.m_Display.renderer, 0);
    EXPECT_EQ(found.m_Display.depth, 32);
    EXPECT_EQ(found.m_Display.adapter, 2);
    bool timed = false;
    // The line carries a measured time that differs from run to run, so only its fixed ending is
    // searched for, which CQuietLog::Has cannot do.
    for (const std::string& line : log.m_Lines)
        timed = timed || line.find(" ms for performance test.  \n") != std::string::npos;
    EXPECT_TRUE(timed);
}

TEST(Settings, MissingFileWritesTheLinesAndSavesDefaults)
{
    CScratchDir dir;
    CQuietLog log;
    const std::string path = dir / "settings.bin";
    CTestSettings s(path);
    s.Load();
    EXPECT_TRUE(log.Has("Error Loading File: '" + path + "' - Check Path and File Exists!\n"));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(GetFileSize(path), 1060);
}

TEST(Settings, SaveThatCannotCreateTheFileKeepsTheSettings)
{
    CScratchDir dir;
    // A plain file takes the name that the path needs as a folder, so creating the settings file
    // below it has to fail.
    dir.Write("blocker", "a file where a folder should be");
    CQuietLog log;
    CSettings s;
    s.SetFileName(dir / "blocker/settings.bin");
    s.m_MouseSensitivity = 0.7f;
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(
        log.Has("Error Creating File: '" + (dir / "blocker/settings.bin") + "' - Check Path and File Attributes!\n"));
    EXPECT_FLOAT_EQ(s.m_MouseSensitivity, 0.7f);
}

// The inverted mouse is passed on as a negative sign, while the plain sensitivity stays positive.
// With a sensitivity of 0 the sign makes no difference, since -0.0 and 0.0 compare equal.
TEST(Settings, ApplyBindingsGivesTheSignedSensitivityAndEveryBinding)
{
    const struct
    {
        uint8_t invert;
        float sensitivity;
        float expectedSigned;
    } cases[] = {{1, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, {1, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        CSettings s;
        s.m_InvertMouse = c.invert;
        s.m_MouseSensitivity = c.sensitivity;
        CInputMan input;
        input.AddBinding(1, 1, 1); // emptied first
        s.ApplyBindings(input);
        EXPECT_FLOAT_EQ(input.GetSensitivity(), c.sensitivity);
        EXPECT_FLOAT_EQ(input.GetSignedSensitivity(), c.expectedSigned);
        // 45 keyboard, 7 mouse and 21 joystick entries, action by action and device by device.
        ASSERT_EQ(input.GetBindings().size(), 73u);
        // Action 0 has no code on any device and unbound entries are not passed on, so the list
        // begins with action 1.
        const TInputBinding& first = input.GetBindings().front();
        EXPECT_EQ(first.device, 1);
        EXPECT_EQ(first.code, 27);
        EXPECT_EQ(first.action, 1);
        const auto& b = input.GetBindings();
        // Finds the first entry of action 19; its mouse and joystick entries must follow directly,
        // which the indexing below relies on.
        const auto at19 = std::find_if(b.begin(), b.end(), [](const TInputBinding& x) { return x.action == 19; });
        ASSERT_NE(at19, b.end());
        EXPECT_EQ(at19[0].device, 1);
        EXPECT_EQ(at19[1].device, 2);
        EXPECT_EQ(at19[1].code, 2);
        EXPECT_EQ(at19[2].device, 3);
        EXPECT_EQ(at19[2].code, 39);
    }
}

// The rows show that texturedetail accepts an equals sign, spaces or a comma before its number,
// and that 2 and -3 end at 1 and 0 while a plain 0 changes nothing. Upper and lower case are alike
// for texturedetail and tarvel but not for -lowdetail. Tarvel must be a whole word, and words
// after // are ignored.
TEST(CommandLine, SwitchesTable)
{
    const struct
    {
        const char* line;
        float textureBefore;
        float textureAfter;
        bool lowDetail;
        uint8_t lockAfter;
    } cases[] = {
        {"valmora2 texturedetail=2", 0.5f, 1.0f, false, 1},
        {"valmora2 texturedetail=0", 0.5f, 0.5f, false, 1},
        {"valmora2 texturedetail = 0.25", 0.5f, 0.25f, false, 1},
        {"valmora2 TextureDetail,-3", 0.5f, 0.0f, false, 1},
        {"valmora2 -LOWDETAIL", 0.5f, 0.5f, false, 1},
        {"valmora2 -lowdetail", 0.5f, 0.0f, true, 1},
        {"-lowdetail", 0.5f, 0.5f, false, 1}, // the program's own name is skipped
        {"valmora2 TARVEL", 0.5f, 0.5f, false, 0},
        {"valmora2 tarvel", 0.5f, 0.5f, false, 0},
        {"valmora2 tarvels", 0.5f, 0.5f, false, 1},
        {"valmora2 // tarvel", 0.5f, 0.5f, false, 1},
        {"", 0.5f, 0.5f, false, 1},
    };
    for (const auto& c : cases) {
        CSettings s;
        s.m_Display.textureDetail = c.textureBefore;
        s.m_Display.detailLevel = 0.5f;
        CMeshRenderer renderer;
        // No row sets 0.7, so finding it afterwards proves that the renderer was not touched.
        renderer.m_TextureDetail = 0.7f;
        uint8_t lock = 1;
        ApplyCommandLine(c.line, s, &renderer, lock);
        EXPECT_FLOAT_EQ(s.m_Display.textureDetail, c.textureAfter) << c.line;
        EXPECT_FLOAT_EQ(s.m_Display.detailLevel, c.lowDetail ? 0.0f : 0.5f) << c.line;
        EXPECT_EQ(lock, c.lockAfter) << c.line;
        // The renderer follows only a texturedetail value that took effect. With -lowdetail the
        // setting falls to 0 but the renderer keeps its 0.7, so that row is excluded.
        const bool textureGiven = c.textureAfter != c.textureBefore && !c.lowDetail;
        EXPECT_FLOAT_EQ(renderer.m_TextureDetail, textureGiven ? c.textureAfter : 0.7f) << c.line;
    }
    CSettings s;
    uint8_t lock = 1;
    // A null command line and a null renderer are both allowed, and the lock stays as it was.
    ApplyCommandLine(nullptr, s, nullptr, lock);
    EXPECT_EQ(lock, 1);
}
