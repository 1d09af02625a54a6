// WAV files from memory: the chunk walk over good files of every supported shape, and broken files that must be
// refused with a debug line.
#include "core/WaveFile.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds WAV files byte by byte in memory, feeds them to CWaveFile::Parse and compares what comes
// out, then checks Write against fixed bytes and by parsing its output again. Fmt or Extensible
// makes a format chunk's body, Bytes makes sample data with known values, and Riff joins such
// bodies into a file whose lengths can be made to lie. The two table tests run one file per row,
// each with a fresh CWaveFile and a fresh CDebugLines, so a row sees just its own debug text.
// PlatformSetDebugSink and the echo switch are shared by the process, so CDebugLines must put them
// back before the next user.
struct TChunk
{
    // Riff copies four characters from here whatever the length, so shorter ids need their blanks,
    // as in "fmt " and "cue ".
    std::string id;
    std::vector<uint8_t> body;
    uint32_t claimedSize = UINT32_MAX; // UINT32_MAX: the body's size
    bool pad = true;                   // write the pad byte after an odd body
};

// Gives the 16-byte PCM format body. With blockAlign at -1 the frame size is worked out: 2
// channels of 16 bits give 4. Any value from 0 up is written as given, so 0 is a real, wrong
// alignment and not a request for the default.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1)
{
    CByteWriter w;
    // The division drops fractions: 1 channel of 12 bits gives 1, which is why the 12-bit case
    // passes 2 itself.
    const uint16_t align =
        blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * bits / 8);
    w.WriteU16(tag);
    w.WriteU16(channels);
    w.WriteU32(rate);
    w.WriteU32(rate * align);
    w.WriteU16(align);
    w.WriteU16(bits);
    return w.Bytes();
}

// Extends the 16 bytes of Fmt to a 40-byte body: the extra size, the valid bits, the speaker mask
// and a 16-byte sub-format id whose first two bytes are subFormat. The extra argument changes just
// the stated size. With 10 the body still has all 40 bytes, so the stated size alone must get it
// refused.
std::vector<uint8_t> Extensible(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint16_t extra = 22)
{
    CByteWriter w;
    w.WriteBytes(Fmt(WAVE_FORMAT_EXTENSIBLE, channels, rate, bits).data(), 16);
    w.WriteU16(extra);
    w.WriteU16(bits);
    // Speaker mask: front left and front right for stereo (1 + 2), front centre for anything else.
    w.WriteU32(channels == 2 ? 3 : 4);
    w.WriteU16(subFormat);
    // Together with the two bytes of subFormat these 14 complete the 16-byte id.
    const uint8_t rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    w.WriteBytes(rest, sizeof(rest));
    return w.Bytes();
}

// Counts up from first and wraps after 255, so a shifted, cut or swapped block shows in a
// comparison: Bytes(4, 90) is 90, 91, 92, 93.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(first + i);
    return v;
}

// Writes the 12-byte header and then each chunk as id, length, body and pad. A riffSize of -1 asks
// for the true length; other values let a test store a wrong one.
std::vector<uint8_t> Riff(const std::vector<TChunk>& chunks, const char* form = "WAVE", int riffSize = -1)
{
    CByteWriter w;
    w.WriteBytes("RIFF", 4);
    // Holds the place of the RIFF length, which is known once all chunks are written and is
    // patched in at offset 4.
    w.WriteU32(0);
    w.WriteBytes(form, 4);
    for (const TChunk& c : chunks) {
        w.WriteBytes(c.id.data(), 4);
        // UINT32_MAX cannot itself be claimed as a length, so the huge-length case uses one less.
        w.WriteU32(c.claimedSize == UINT32_MAX ? static_cast<uint32_t>(c.body.size()) : c.claimedSize);
        w.WriteBytes(c.body.data(), c.body.size());
        // Padding goes by the bytes really written, not by the claimed length. The pad byte is
        // left out of the chunk's length but counts in the RIFF length below.
        if (c.pad && (c.body.size() & 1))
            w.WriteU8(0);
    }
    // The RIFF length leaves out its own id and length field, hence 8 less than the file: 52 bytes
    // store 44.
    w.PatchU32(4, riffSize >= 0 ? static_cast<uint32_t>(riffSize) : static_cast<uint32_t>(w.Size() - 8));
    return w.Bytes();
}

// Collects the debug lines written while it lives.
class CDebugLines
{
public:
    // The sink keeps a pointer to this object, so the object has to stay at its address until its
    // destructor takes the sink away. Use one at a time: the destructor clears the sink altogether
    // and does not bring back an earlier one.
    CDebugLines()
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Text += text; });
    }
    ~CDebugLines()
    {
        // Must happen while m_Text still exists, since a later debug line would otherwise be
        // appended to a destroyed string.
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

} // namespace

// One accepted file and what the parse must report. The table gives bits before rate, while Fmt
// takes rate before bits, so watch the order when adding a row.
struct TGoodCase
{
    const char* name;
    std::vector<uint8_t> file;
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;
    // The samples expected after cutting, which can be fewer than the file's data chunk holds.
    std::vector<uint8_t> data;
};

TEST(WaveFile, ParsesGoodFiles)
{
    const std::vector<uint8_t> d8 = Bytes(8);
    // Several rows pin down tolerance. Eleven bytes of 4-byte frames keep 8, a data length of
    // 1000000 with 8 bytes left keeps those 8, and the first of two data chunks wins. Data may
    // come before the format, and a wrong RIFF length in either direction changes nothing.
    const TGoodCase cases[] = {
        {"16-bit mono", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}}), 1, 16, 22050, d8},
        {"8-bit mono", Riff({{"fmt ", Fmt(1, 1, 11025, 8)}, {"data", d8}}), 1, 8, 11025, d8},
        {"8-bit stereo", Riff({{"fmt ", Fmt(1, 2, 8000, 8)}, {"data", d8}}), 2, 8, 8000, d8},
        {"16-bit stereo", Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", d8}}), 2, 16, 44100, d8},
        {"extra chunks",
         Riff({{"LIST", Bytes(10)},
               {"fmt ", Fmt(1, 1, 22050, 16)},
               {"fact", Bytes(4)},
               {"data", d8},
               {"cue ", Bytes(24)}}),
         1, 16, 22050, d8},
        {"odd chunk padded",
         Riff({{"junk", Bytes(3)}, {"fmt ", Fmt(1, 1, 22050, 8)}, {"note", Bytes(5)}, {"data", d8}}), 1, 8, 22050, d8},
        {"odd data with pad", Riff({{"fmt ", Fmt(1, 1, 22050, 8)}, {"data", Bytes(3)}, {"LIST", Bytes(4)}}), 1, 8,
         22050, Bytes(3)},
        {"odd data ends the file", Riff({{"fmt ", Fmt(1, 1, 22050, 8)}, {"data", Bytes(3), UINT32_MAX, false}}), 1, 8,
         22050, Bytes(3)},
        {"longer format chunk",
         Riff({{"fmt ",
                [] {
                    // Two zero bytes after the basic 16 make an 18-byte body, as files with an
                    // empty format extension have; they must not disturb a PCM parse.
                    auto f = Fmt(1, 1, 22050, 16);
                    f.push_back(0);
                    f.push_back(0);
                    return f;
                }()},
               {"data", d8}}),
         1, 16, 22050, d8},
        {"extensible PCM", Riff({{"fmt ", Extensible(1, 2, 48000, 16)}, {"data", d8}}), 2, 16, 48000, d8},
        {"data before format", Riff({{"data", d8}, {"fmt ", Fmt(1, 1, 22050, 16)}}), 1, 16, 22050, d8},
        {"data length past the end is cut", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8, 1000000}}), 1, 16, 22050,
         d8},
        {"huge data length is cut", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8, 0xFFFFFFFFu - 1}}), 1, 16, 22050,
         d8},
        {"partial frame dropped", Riff({{"fmt ", Fmt(1, 2, 22050, 16)}, {"data", Bytes(11)}}), 2, 16, 22050, Bytes(8)},
        {"stale RIFF size", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}}, "WAVE", 4), 1, 16, 22050, d8},
        {"RIFF size past the end", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}}, "WAVE", 0x7FFFFFFF), 1, 16,
         22050, d8},
        {"second data chunk ignored", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}, {"data", Bytes(4, 90)}}), 1,
         16, 22050, d8},
        {"trailing garbage chunk", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}, {"zzzz", Bytes(2), 5000}}), 1,
         16, 22050, d8},
    };
    for (const TGoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDebugLines lines;
        CWaveFile wave;
        // An assertion here ends the whole test at the first refused file, since the checks below
        // mean nothing without a parsed sound.
        ASSERT_TRUE(wave.Parse(c.file, c.name));
        // Holds for the extensible row too: its tag must be reported as plain PCM after the
        // sub-format has been accepted.
        EXPECT_EQ(wave.GetFormat().formatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wave.GetFormat().channels, c.channels);
        EXPECT_EQ(wave.GetFormat().bitsPerSample, c.bits);
        EXPECT_EQ(wave.GetFormat().samplesPerSec, c.rate);
        EXPECT_EQ(wave.GetData(), c.data);
        // A frame is one sample for each channel: the partial-frame row has 8 bytes left at 2 * 16
        // / 8 = 4 bytes, so 2 frames.
        EXPECT_EQ(wave.GetFrameCount(), c.data.size() / (c.channels * c.bits / 8));
        // Cutting data or skipping odd chunks must pass silently; a debug line is for refusals.
        EXPECT_EQ(lines.Text(), "");
    }
}

struct TBrokenCase
{
    const char* name;
    std::vector<uint8_t> file;
    // The exact reason, without the file name before it or the line end after it.
    const char* why;
};

TEST(WaveFile, RefusesBrokenFiles)
{
    const std::vector<uint8_t> d8 = Bytes(8);
    // The layout is 12 bytes of header, 24 of format chunk and 16 of data chunk, 52 in all. The
    // cuts below rely on it: 40 bytes leave the data chunk's id without its length.
    const std::vector<uint8_t> good = Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}});
    // Where a file has more than one defect, the reason fixes the order of the checks. Four-bit
    // ADPCM must fail as not PCM before its bit depth matters, and zero channels must be named
    // before the alignment. A LIST chunk claiming nearly 4 GB ends the walk, so the format behind
    // it is not found.
    const TBrokenCase cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"eleven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), "not a RIFF WAVE file"},
        {"RIFX", [&] { auto f = good; f[3] = 'X'; return f; }(), "not a RIFF WAVE file"},
        {"AVI form", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}}, "AVI "), "not a RIFF WAVE file"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), "no format chunk"},
        {"no format chunk", Riff({{"data", d8}}), "no format chunk"},
        {"no data chunk", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}}), "no data chunk"},
        {"cut inside the data header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "no data chunk"},
        {"short format chunk", Riff({{"fmt ", Bytes(14)}, {"data", d8}}), "format chunk is short"},
        {"format chunk past the end", Riff({{"fmt ", Fmt(1, 1, 22050, 16), 400}}), "format chunk is short"},
        {"chunk past the end before the format", Riff({{"LIST", Bytes(4), 0xFFFFFFF0u}, {"fmt ", Fmt(1, 1, 22050, 16)}, {"data", d8}}),
         "no format chunk"},
        {"float samples", Riff({{"fmt ", Fmt(3, 1, 22050, 32)}, {"data", d8}}), "not PCM"},
        {"ADPCM", Riff({{"fmt ", Fmt(2, 1, 22050, 4, 256)}, {"data", d8}}), "not PCM"},
        {"extensible float", Riff({{"fmt ", Extensible(3, 2, 48000, 32)}, {"data", d8}}), "not PCM"},
        {"extensible too short", Riff({{"fmt ", Fmt(WAVE_FORMAT_EXTENSIBLE, 1, 22050, 16)}, {"data", d8}}),
         "extensible format chunk is short"},
        {"extensible small extra", Riff({{"fmt ", Extensible(1, 1, 22050, 16, 10)}, {"data", d8}}), "extensible format chunk is short"},
        {"no channels", Riff({{"fmt ", Fmt(1, 0, 22050, 16, 2)}, {"data", d8}}), "only mono and stereo are supported"},
        {"six channels", Riff({{"fmt ", Fmt(1, 6, 22050, 16)}, {"data", Bytes(24)}}), "only mono and stereo are supported"},
        {"24-bit", Riff({{"fmt ", Fmt(1, 1, 22050, 24)}, {"data", Bytes(9)}}), "only 8-bit and 16-bit samples are supported"},
        {"12-bit", Riff({{"fmt ", Fmt(1, 1, 22050, 12, 2)}, {"data", d8}}), "only 8-bit and 16-bit samples are supported"},
        {"rate 0", Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", d8}}), "sample rate out of range"},
        {"rate too high", Riff({{"fmt ", Fmt(1, 1, 500000, 16)}, {"data", d8}}), "sample rate out of range"},
        {"block align wrong", Riff({{"fmt ", Fmt(1, 2, 22050, 16, 2)}, {"data", d8}}), "block align does not match the format"},
        {"block align zero", Riff({{"fmt ", Fmt(1, 1, 22050, 16, 0)}, {"data", d8}}), "block align does not match the format"},
        {"empty data", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", {}}}), "no sample data"},
        {"less than a frame", Riff({{"fmt ", Fmt(1, 2, 22050, 16)}, {"data", Bytes(3)}}), "no sample data"},
        {"data cut to nothing", [&] { auto f = Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", {}, 5000}}); return f; }(), "no sample data"},
    };
    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDebugLines lines;
        CWaveFile wave;
        // Unlike in the good-file test a failure does not stop the loop, so one run shows every
        // row that goes wrong.
        EXPECT_FALSE(wave.Parse(c.file, "data/sounds/x.wav"));
        EXPECT_TRUE(wave.IsEmpty());
        EXPECT_EQ(wave.GetFrameCount(), 0u);
        // Comparing the whole text also proves that a refusal writes one line and no second
        // complaint.
        EXPECT_EQ(lines.Text(), std::string("CWaveFile: 'data/sounds/x.wav': ") + c.why + "\n");
    }
}

TEST(WaveFile, FailedParseForgetsTheEarlierSound)
{
    CWaveFile wave;
    ASSERT_TRUE(wave.Parse(Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", Bytes(8)}}), "a"));
    // Made after the good parse to keep the expected refusal of the float file off the test
    // output; its text is not checked.
    CDebugLines lines;
    EXPECT_FALSE(wave.Parse(Riff({{"fmt ", Fmt(3, 1, 22050, 32)}, {"data", Bytes(8)}}), "b"));
    // Without this a caller that ignores the result could go on playing sound "a" under the name
    // "b".
    EXPECT_TRUE(wave.IsEmpty());
}

TEST(WaveFile, WritesTheCanonicalHeader)
{
    CWaveFile wave;
    wave.SetPcm16(22050, 1, {1, -2, 0x7FFF});
    const std::vector<uint8_t> file = wave.Write();
    // Numbers are stored low byte first: 22050 is 0x5622, so 0x22, 0x56, and 44100 bytes a second
    // is 0xAC44. Three samples make 6 data bytes, 50 in the file and 42 as RIFF length. The sample
    // -2 appears as 0xFE, 0xFF.
    const uint8_t expected[] = {
        'R', 'I', 'F', 'F', 42,  0,   0, 0,    'W',  'A', 'V', 'E',  'f',  'm',  't',  ' ',  16,
        0,   0,   0,   1,   0,   1,   0, 0x22, 0x56, 0,   0,   0x44, 0xAC, 0,    0,    2,    0,
        16,  0,   'd', 'a', 't', 'a', 6, 0,    0,    0,   1,   0,    0xFE, 0xFF, 0xFF, 0x7F,
    };
    // Has to stop the test on a mismatch, or memcmp could read past the end of a shorter file.
    ASSERT_EQ(file.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(file.data(), expected, sizeof(expected)), 0);
    EXPECT_EQ(wave.GetFrameCount(), 3u);
    EXPECT_DOUBLE_EQ(wave.GetDurationSeconds(), 3.0 / 22050.0);
}

TEST(WaveFile, OddDataIsPaddedAndRoundTrips)
{
    CWaveFile eight;
    ASSERT_TRUE(eight.Parse(Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", Bytes(5)}}), "odd"));
    const std::vector<uint8_t> file = eight.Write();
    // Five samples and one pad byte follow the header.
    ASSERT_EQ(file.size(), WAVE_CANONICAL_HEADER_BYTES + 6);
    CByteReader r(file);
    r.Seek(4);
    EXPECT_EQ(r.ReadU32(), file.size() - 8); // the RIFF length counts the pad byte
    r.Seek(40);
    EXPECT_EQ(r.ReadU32(), 5u); // the data length does not
    // The last sample is 5, so a zero at the end can only be the pad byte.
    EXPECT_EQ(file.back(), 0);

    CWaveFile again;
    ASSERT_TRUE(again.Parse(file, "again"));
    // Five bytes must come back, not six: the pad byte may not turn into a sample.
    EXPECT_EQ(again.GetData(), eight.GetData());
    EXPECT_EQ(again.GetFormat().samplesPerSec, 8000u);
    EXPECT_EQ(again.GetFormat().bitsPerSample, 8);
}

TEST(WaveFile, StereoRoundTrip)
{
    CWaveFile wave;
    // Four values in two channels are two frames, (100, -100) and (200, -200), of 4 bytes each.
    wave.SetPcm16(44100, 2, {100, -100, 200, -200});
    CWaveFile again;
    ASSERT_TRUE(again.Parse(wave.Write(), "stereo"));
    EXPECT_EQ(again.GetFormat().channels, 2);
    EXPECT_EQ(again.GetFormat().blockAlign, 4);
    EXPECT_EQ(again.GetFormat().avgBytesPerSec, 44100u * 4);
    EXPECT_EQ(again.GetFrameCount(), 2u);
    EXPECT_EQ(again.GetData(), wave.GetData());
}
