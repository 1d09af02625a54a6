// The texture resource: file layouts, pixel creation, level drops, JPEG levels and broken files.
#include "render/Texture.h"
#include "ImageTestUtil.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "platform/Files.h"
#include "render/PixelConvert.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// An RGBA buffer (bytes blue, green, red, alpha as a TGA stores them) with smooth colours.
std::vector<uint8_t> MakeArt(uint32_t w, uint32_t h, bool withAlpha)
{
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* t = p.data() + (size_t(y) * w + x) * 4;
            t[0] = static_cast<uint8_t>(x * 255 / (w - 1));
            t[1] = static_cast<uint8_t>(y * 255 / (h - 1));
            t[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y) * 0.02));
            t[3] = withAlpha ? static_cast<uint8_t>(x < w / 4 ? 0 : x < w / 2 ? 128 : 255) : 255;
        }
    return p;
}

void MakeStandard(CTexture& t, uint32_t w, uint32_t h, uint32_t request, bool withAlpha = true)
{
    const auto art = MakeArt(w, h, withAlpha);
    ASSERT_TRUE(t.CreateFromPixels(art.data(), 4, w, h, 0xff0000, 0xff00, 0xff, 0xff000000u, request, "art.tga"));
}

std::vector<uint8_t> WriteBin(CTexture& t, int32_t request)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(t.Write(out, request));
    return out;
}

// In-memory files for the loader.
std::map<std::string, std::vector<uint8_t>> g_Files;
std::map<std::string, int> g_Reads;
bool MemoryReader(const TTextureFileRef& ref, std::vector<uint8_t>& out)
{
    ++g_Reads[ref.name];
    auto it = g_Files.find(ref.name);
    if (it == g_Files.end())
        return false;
    out = it->second;
    return true;
}

class TextureFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Files.clear();
        g_Reads.clear();
        CTexture::SetFileReader(MemoryReader);
        CTexture::SetLoadSettings(1.0f, 0);
    }
    void TearDown() override
    {
        CTexture::SetFileReader(nullptr);
        CTexture::SetLoadSettings(1.0f, 0);
    }
    static TTextureFileRef Ref(const char* name)
    {
        TTextureFileRef ref;
        ref.name = name;
        ref.valid = true;
        return ref;
    }
};

} // namespace

TEST(TextureCreate, RequestTable)
{
    // 24-bit 3 x 5 with 0x113: 8 x 8 (powers of two 4 and 8, then square), 4 levels, standard ARGB, opaque.
    std::vector<uint8_t> rgb(3 * 5 * 3, 0x40);
    CTexture t;
    CLogCapture capture;
    ASSERT_TRUE(t.CreateFromPixels(rgb.data(), 3, 3, 5, 0xff0000, 0xff00, 0xff, 0, 0x113, nullptr));
    EXPECT_EQ(t.GetWidth(), 8u);
    EXPECT_EQ(t.GetHeight(), 8u);
    EXPECT_EQ(t.GetMipCount(), 4u);
    EXPECT_EQ(t.GetBytesPerPixel(), 4u);
    EXPECT_EQ(t.GetAlphaMask(), 0xff000000u);
    EXPECT_EQ(t.GetRedMask(), 0xff0000u);
    EXPECT_STREQ(t.GetName(), "NoName");
    EXPECT_TRUE(capture.Contains("CTexture: Converting input into standard 32bit ARGB format.\n"));
    for (uint32_t i = 0; i < t.GetTotalBytes(); i += 4)
        ASSERT_EQ(t.GetPixels()[i + 3], 255) << i;
    EXPECT_EQ(t.GetMipOffsets(), (std::vector<uint32_t>{0, 256, 320, 336}));
    EXPECT_EQ(t.GetTotalBytes(), 340u);
    EXPECT_FALSE(t.GetFlags() & (TEXTURE_TRANSPARENT | TEXTURE_ALPHA_UNUSED | TEXTURE_EMPTY));
    EXPECT_TRUE(t.GetFlags() & TEXTURE_MIPMAPPED);

    // Alpha analysis.
    std::vector<uint8_t> clear(4 * 4, 0);
    clear[0] = 9; // a transparent texel with colour
    CTexture allClear;
    ASSERT_TRUE(allClear.CreateFromPixels(clear.data(), 4, 2, 2, 0xff, 0xff00, 0xff0000, 0xff000000u, 0, "c"));
    EXPECT_EQ(allClear.GetFlags() & (TEXTURE_ALPHA_ZERO | TEXTURE_ALPHA_PARTIAL | TEXTURE_ALPHA_UNUSED),
              TEXTURE_ALPHA_ZERO | TEXTURE_ALPHA_UNUSED);
    EXPECT_EQ(allClear.GetTransparentColor(), 0u); // the last transparent texel is black
    std::vector<uint8_t> partial = {1, 2, 3, 128, 4, 5, 6, 255, 7, 8, 9, 0, 0, 0, 0, 255};
    CTexture half;
    ASSERT_TRUE(half.CreateFromPixels(partial.data(), 4, 2, 2, 0xff0000, 0xff00, 0xff, 0xff000000u, 0, "h"));
    EXPECT_EQ(half.GetFlags() & TEXTURE_TRANSPARENT, TEXTURE_TRANSPARENT);
    EXPECT_EQ(half.GetTransparentColor(), 0x090807u);
    partial[3] = 255;
    CTexture binary;
    ASSERT_TRUE(binary.CreateFromPixels(partial.data(), 4, 2, 2, 0xff0000, 0xff00, 0xff, 0xff000000u, 0, "b"));
    EXPECT_EQ(binary.GetFlags() & TEXTURE_TRANSPARENT, TEXTURE_ALPHA_ZERO);

    // The cache's placeholder: described only.
    CTexture placeholder;
    ASSERT_TRUE(placeholder.CreateFromPixels(nullptr, 4, 1, 1, 0xff0000, 0xff00, 0xff, 0xff000000u, 0x80, nullptr));
    EXPECT_FALSE(placeholder.HasPixels());
    EXPECT_EQ(placeholder.GetTotalBytes(), 0u);
    EXPECT_TRUE(placeholder.GetFlags() & TEXTURE_ALPHA_ZERO);

    // Without 0x10 one level whatever the size; zero sides are refused.
    CTexture single;
    MakeStandard(single, 64, 64, 0);
    EXPECT_EQ(single.GetMipCount(), 1u);
    CTexture zero;
    EXPECT_FALSE(zero.CreateFromPixels(rgb.data(), 3, 0, 5, 0xff0000, 0xff00, 0xff, 0, 0, nullptr));
    EXPECT_FALSE(zero.HasPixels());
}

TEST(TextureCreate, ConversionsAndMips)
{
    // Masks red 0xff, green 0xff00, blue 0xff0000, no alpha, converted to ARGB: red and blue swap, alpha 255.
    const std::vector<uint8_t> texel = {0x11, 0x22, 0x33, 0x00};
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(texel.data(), 4, 1, 1, 0xff, 0xff00, 0xff0000, 0, 0, "keep me"));
    ASSERT_TRUE(t.ConvertPixelFormat(4, 0xff0000, 0xff00, 0xff, 0xff000000u));
    EXPECT_STREQ(t.GetName(), "keep me");
    const uint8_t* p = t.GetPixels();
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(p[3], 0xff);
    EXPECT_EQ(t.GetTexelColor(0, 0), 0xff112233u);

    // Square power-of-two textures are device-ready: their conversions come back in the standard layout, at
    // least 4 texels a side.
    EXPECT_EQ(t.GetWidth(), 4u);
    ASSERT_TRUE(t.ConvertPixelFormat(2, 0xf800, 0x7e0, 0x1f, 0));
    EXPECT_EQ(t.GetBytesPerPixel(), 4u);

    // Buffer conversions into device formats.
    const uint32_t argb[4] = {0xff0000, 0xff00, 0xff, 0xff000000u};
    const uint8_t source[4] = {0x33, 0x22, 0x11, 0xf0};
    uint8_t out[4] = {};
    const uint32_t m565[4] = {0xf800, 0x7e0, 0x1f, 0};
    ConvertPixelBuffer(source, out, 1, 1, 4, 2, 4, argb, 2, m565);
    EXPECT_EQ(out[0] | out[1] << 8, (0x11 >> 3) << 11 | (0x22 >> 2) << 5 | (0x33 >> 3));
    const uint32_t m555[4] = {0x7c00, 0x3e0, 0x1f, 0};
    ConvertPixelBuffer(source, out, 1, 1, 4, 2, 4, argb, 2, m555);
    EXPECT_EQ(out[0] | out[1] << 8, (0x11 >> 3) << 10 | (0x22 >> 3) << 5 | (0x33 >> 3));
    const uint32_t m4444[4] = {0xf00, 0xf0, 0xf, 0xf000};
    ConvertPixelBuffer(source, out, 1, 1, 4, 2, 4, argb, 2, m4444);
    EXPECT_EQ(out[0] | out[1] << 8, 0xf123);
    // A 16-bit destination whose rows are as long as the 32-bit source's still gets 16-bit texels.
    uint8_t padded[4] = {0xaa, 0xaa, 0xaa, 0xaa};
    ConvertPixelBuffer(source, padded, 1, 1, 4, 4, 4, argb, 2, m565);
    EXPECT_EQ(padded[2], 0xaa);
    // The generic path: 3 bytes with red in the low byte into standard ARGB; no source alpha gives 255.
    const uint32_t rgbLow[4] = {0xff, 0xff00, 0xff0000, 0};
    ConvertPixelBuffer(source, out, 1, 1, 3, 4, 3, rgbLow, 4, argb);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[2], 0x33);
    EXPECT_EQ(out[3], 0xff);

    // The 2 x 2 box averages truncate.
    const std::vector<uint8_t> quad = {0, 0, 1, 255, 0, 0, 2, 255, 0, 0, 2, 255, 0, 0, 2, 255};
    CTexture m;
    ASSERT_TRUE(m.CreateFromPixels(quad.data(), 4, 2, 2, 0xff0000, 0xff00, 0xff, 0xff000000u, 0x10, "m"));
    ASSERT_EQ(m.GetMipCount(), 2u);
    EXPECT_EQ(m.GetLevelPixels(1)[2], 1); // (1 + 2 + 2 + 2) >> 2
}

TEST(TextureCreate, TexelLookups)
{
    std::vector<uint8_t> row(256 * 4 * 2, 0);
    for (int x = 0; x < 256; ++x) {
        row[4 * x] = static_cast<uint8_t>(x); // blue = column
        row[4 * x + 3] = 255;
    }
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(row.data(), 4, 256, 2, 0xff0000, 0xff00, 0xff, 0xff000000u, 0, "row"));
    EXPECT_EQ(t.GetTexelColor(-0.25f, 0) & 0xff, 192u);
    EXPECT_EQ(t.GetTexelColor(0.5f, 0) & 0xff, 128u);
    EXPECT_EQ(t.GetTexelColor(0.5f, 0) >> 24, 255u);
    EXPECT_NE(t.GetTexelAddress(255, 1), nullptr);
    EXPECT_EQ(t.GetTexelAddress(256, 0), nullptr);
    EXPECT_EQ(t.GetTexelAddress(-1, 0), nullptr);
    EXPECT_EQ(t.GetTexelAddress(0, 2), nullptr);
    CTexture none;
    EXPECT_EQ(none.GetTexelColor(0.3f, 0.3f), 0xffffffffu);
}

TEST(TextureCreate, AssignIsADeepCopy)
{
    const auto tgaFile = MakeTga(8, 8, 32, MakeArt(8, 8, true));
    CTexture a;
    ASSERT_TRUE(a.LoadTargaFromMemory(tgaFile.data(), tgaFile.size(), "a.tga", 0x13));
    ASSERT_TRUE(a.GetFlags() & TEXTURE_FROM_TGA);
    CTexture b;
    b.SetName("own");
    b.Assign(a);
    EXPECT_STREQ(b.GetName(), "own");
    EXPECT_EQ(b.GetTotalBytes(), a.GetTotalBytes());
    EXPECT_FALSE(b.GetFlags() & TEXTURE_FROM_TGA);
    b.GetPixels()[0] ^= 0xff;
    EXPECT_NE(b.GetPixels()[0], a.GetPixels()[0]);
    EXPECT_EQ(b.GetDeviceTexture(), nullptr);
}

TEST(TextureBin, LayoutsByVersion)
{
    CTexture t;
    MakeStandard(t, 8, 8, 0x13);
    const auto file = WriteBin(t, 0);
    CByteReader r(file);
    EXPECT_EQ(r.ReadU16(), 0x1003);
    EXPECT_EQ(r.ReadU16(), 0);
    r.Seek(13);
    EXPECT_EQ(r.ReadFixedString(68), "art.tga");
    EXPECT_EQ(r.ReadU32(), 8u);
    r.Seek(13 + 128);
    EXPECT_EQ(r.ReadU32(), t.GetTotalBytes());
    r.Seek(153);
    EXPECT_EQ(r.ReadU32(), 0u); // the first mip offset begins the data section
    EXPECT_EQ(file.size(), 153u + 4 * t.GetMipCount() + t.GetTotalBytes());

    // Version 0x1001: the header at byte 4.
    std::vector<uint8_t> old = {0x01, 0x10, 0, 0};
    old.insert(old.end(), file.begin() + 13, file.end());
    CTexture o;
    ASSERT_TRUE(o.ParseBin(nullptr, old.data(), old.size(), false, true));
    EXPECT_EQ(o.GetWidth(), 8u);
    EXPECT_EQ(0, memcmp(o.GetPixels(), t.GetPixels(), t.GetTotalBytes()));
    EXPECT_EQ(o.GetVersion(), 0x1003);

    // Version 0x1002 with a 5-character extra text: the header at byte 18.
    CByteWriter w;
    w.WriteU16(0x1002);
    w.WriteU16(0);
    w.WriteI32(7);
    w.WriteI32(-9);
    w.WriteBytes("hello", 6);
    std::vector<uint8_t> v2 = w.Bytes();
    ASSERT_EQ(v2.size(), 18u);
    v2.insert(v2.end(), file.begin() + 13, file.end());
    CTexture n;
    ASSERT_TRUE(n.ParseBin(nullptr, v2.data(), v2.size(), false, true));
    EXPECT_EQ(n.GetValueA(), 7);
    EXPECT_EQ(n.GetValueB(), -9);
    EXPECT_EQ(n.GetExtraText(), "hello");
    EXPECT_EQ(0, memcmp(n.GetPixels(), t.GetPixels(), t.GetTotalBytes()));
    // Values A and B are written back, the text is not.
    const auto again = WriteBin(n, 0);
    EXPECT_EQ(again[4], 7);
    EXPECT_EQ(again[12], 0);
    EXPECT_EQ(again.size(), file.size());
}

// A file that describes a texture without its pixels (no data bytes, only the mip offsets) is written back whole.
TEST(TextureBin, AHeaderWithoutPixelsKeepsItsMipOffsetsWhenWrittenBack)
{
    CTexture t;
    MakeStandard(t, 8, 8, 0x13);
    std::vector<uint8_t> file = WriteBin(t, 0);
    const uint32_t mips = t.GetMipCount();
    ASSERT_GT(mips, 1u);
    file.resize(153u + 4 * mips);
    const uint32_t zero = 0;
    std::memcpy(file.data() + 13 + 128, &zero, 4); // no data bytes
    CTexture header;
    ASSERT_TRUE(header.ParseBin(nullptr, file.data(), file.size(), false, false));
    ASSERT_EQ(header.GetTotalBytes(), 0u);
    const auto again = WriteBin(header, 0);
    ASSERT_EQ(again.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 153, again.begin()));
    CTexture back;
    ASSERT_TRUE(back.ParseBin(nullptr, again.data(), again.size(), false, false));
    EXPECT_EQ(back.GetMipCount(), mips);
    EXPECT_EQ(back.GetWidth(), 8u);
}

TEST(TextureBin, DescriptionsAndFlags)
{
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(nullptr, 4, 16, 16, 0xff0000, 0xff00, 0xff, 0xff000000u, 0x80, "d"));
    // Bits 0x8000 and 0x800000 of a texture not read from a ".tga" or ".bmp" are users' marks and are kept.
    t.SetFlags(t.GetFlags() | TEXTURE_FROM_BMP | TEXTURE_EMPTY | TEXTURE_CLAMP_U | 0x7000000u);
    const auto file = WriteBin(t, 0);
    CByteReader r(file);
    r.Seek(13 + 100);
    const uint32_t flags = r.ReadU32();
    EXPECT_EQ(flags & (TEXTURE_EMPTY | TEXTURE_RELEASED), 0u);
    EXPECT_EQ(flags & (TEXTURE_CLAMP_U | TEXTURE_FROM_BMP | 0x7000000u),
              TEXTURE_CLAMP_U | TEXTURE_FROM_BMP | 0x7000000u);
    // A texture read from a ".tga" does not write its source mark: the ".bin" must not send Load to the ".tga".
    const auto art = MakeArt(4, 4, true);
    const auto tgaFile = MakeTga(4, 4, 32, art);
    CTexture fromTga;
    ASSERT_TRUE(fromTga.LoadTargaFromMemory(tgaFile.data(), tgaFile.size(), "t.tga", 0x113));
    ASSERT_TRUE(fromTga.GetFlags() & TEXTURE_FROM_TGA);
    const auto tgaBin = WriteBin(fromTga, 0);
    CByteReader rt(tgaBin);
    rt.Seek(13 + 100);
    EXPECT_FALSE(rt.ReadU32() & TEXTURE_FROM_TGA);
    CTexture d;
    ASSERT_TRUE(d.ParseBin(nullptr, file.data(), file.size(), false, true));
    EXPECT_FALSE(d.HasPixels());
    EXPECT_EQ(d.GetWidth(), 16u);
    EXPECT_TRUE(d.GetFlags() & TEXTURE_CLAMP_U);

    // A 3-byte texture asked for JPEG is written raw.
    std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    CTexture three;
    ASSERT_TRUE(three.CreateFromPixels(rgb.data(), 3, 4, 4, 0xff0000, 0xff00, 0xff, 0, 0, "three"));
    const auto raw = WriteBin(three, 1);
    EXPECT_EQ(raw[2] | raw[3] << 8, 0);
}

TEST(TextureBin, TopLevelDrop)
{
    for (uint32_t side : {4u, 16u}) {
        CTexture t;
        MakeStandard(t, side, side, 0x13);
        const uint32_t levels = t.GetMipCount();
        const auto file = WriteBin(t, 0);
        CTexture d;
        ASSERT_TRUE(d.ParseBin(nullptr, file.data(), file.size(), true, true));
        if (levels <= 3) {
            EXPECT_EQ(d.GetMipCount(), levels);
            EXPECT_EQ(d.GetWidth(), side);
            continue;
        }
        EXPECT_EQ(d.GetMipCount(), levels - 1);
        EXPECT_EQ(d.GetWidth(), side / 2);
        EXPECT_EQ(d.GetLog2Width(), t.GetLog2Width() - 1);
        EXPECT_EQ(d.GetLevel0Bytes(), side * side);
        EXPECT_EQ(d.GetTotalBytes(), t.GetTotalBytes() - t.GetLevel0Bytes());
        EXPECT_EQ(0, memcmp(d.GetPixels(), t.GetLevelPixels(1), d.GetTotalBytes()));
    }
}

TEST(TextureBin, AlphaRunCoding)
{
    std::vector<uint8_t> ten(10, 255);
    EXPECT_EQ(EncodeAlphaRuns(ten), 2u);
    EXPECT_EQ(ten, (std::vector<uint8_t>{255, 10}));
    std::vector<uint8_t> long300(300, 7);
    EXPECT_EQ(EncodeAlphaRuns(long300), 4u);
    EXPECT_EQ(long300, (std::vector<uint8_t>{7, 255, 7, 45}));
    std::vector<uint8_t> alternating(64);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? 0 : 255;
    const auto copy = alternating;
    EXPECT_EQ(EncodeAlphaRuns(alternating), 64u);
    EXPECT_EQ(alternating, copy);
    std::vector<uint8_t> plane;
    ASSERT_TRUE(ReadAlphaRuns(long300.data(), 4, 300, plane));
    EXPECT_EQ(plane, std::vector<uint8_t>(300, 7));
    EXPECT_FALSE(ReadAlphaRuns(long300.data(), 4, 301, plane)); // runs short of the plane
    EXPECT_FALSE(ReadAlphaRuns(long300.data(), 4, 299, plane)); // runs past it
    EXPECT_FALSE(ReadAlphaRuns(long300.data(), 3, 300, plane)); // half a pair
}

TEST(TextureJpeg, AuthoredArtRoundTrips)
{
    CTexture t;
    MakeStandard(t, 256, 256, 0x113);
    ASSERT_TRUE(t.IsTransparent());
    const auto file = WriteBin(t, 1);
    EXPECT_EQ(file[2] | file[3] << 8, 0x1001);
    EXPECT_LT(file.size(), t.GetTotalBytes()); // compressed
    CTexture back;
    ASSERT_TRUE(back.ParseBin(nullptr, file.data(), file.size(), false, true));
    ASSERT_EQ(back.GetTotalBytes(), t.GetTotalBytes());
    ASSERT_EQ(back.GetMipCount(), 9u);
    int maxError = 0;
    double sum = 0;
    for (uint32_t i = 0; i < t.GetTotalBytes(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const int e = std::abs(int(t.GetPixels()[i + c]) - int(back.GetPixels()[i + c]));
            if (i < t.GetLevel0Bytes())
                maxError = std::max(maxError, e);
            sum += e;
        }
        ASSERT_EQ(back.GetPixels()[i + 3], t.GetPixels()[i + 3]) << "alpha at " << i;
    }
    // Level 0 stays close everywhere; the small levels lose some detail to chroma subsampling, not much on average.
    EXPECT_LE(maxError, 24);
    EXPECT_LT(sum / (t.GetTotalBytes() / 4 * 3), 3.0);
    EXPECT_EQ(back.GetFlags(), t.GetFlags());
}

TEST(TextureJpeg, DropSkipsLevelZerosStreamAndOldFilesUseAbsoluteOffsets)
{
    CTexture t;
    MakeStandard(t, 16, 16, 0x113);
    const auto file = WriteBin(t, 1);
    // Find the JPEG offset table: after the mip offsets and the alpha section.
    CByteReader r(file);
    r.Seek(153 + 4 * t.GetMipCount());
    const uint32_t alphaLength = r.ReadU32();
    const size_t jpegTable = 153 + 4 * t.GetMipCount() + 4 + alphaLength;
    const size_t streamBase = jpegTable + 4 * t.GetMipCount();
    // Corrupt level 0's stream: a load that drops the top level never reads it.
    std::vector<uint8_t> broken = file;
    for (size_t i = streamBase; i < streamBase + 40; ++i)
        broken[i] = 0x5a;
    CTexture d;
    CLogCapture capture;
    ASSERT_TRUE(d.ParseBin(nullptr, broken.data(), broken.size(), true, true));
    EXPECT_EQ(d.GetMipCount(), t.GetMipCount() - 1);
    EXPECT_EQ(d.GetWidth(), 8u);
    EXPECT_FALSE(capture.Contains("JPEG Decompression failed"));
    // The levels read are exactly what a full load decodes for levels 1 and on, with their own alpha.
    CTexture full;
    ASSERT_TRUE(full.ParseBin(nullptr, file.data(), file.size(), false, true));
    ASSERT_EQ(d.GetTotalBytes(), full.GetTotalBytes() - full.GetLevel0Bytes());
    EXPECT_EQ(0, memcmp(d.GetPixels(), full.GetLevelPixels(1), d.GetTotalBytes()));
    for (uint32_t i = 0; i < d.GetTotalBytes(); i += 4)
        ASSERT_EQ(d.GetPixels()[i + 3], t.GetLevelPixels(1)[i + 3]);
    // Without the drop the broken level stays unfilled and the others decode.
    CTexture whole;
    ASSERT_TRUE(whole.ParseBin(nullptr, broken.data(), broken.size(), false, true));
    EXPECT_TRUE(capture.Contains("Previous error pertains to: JPEG Decompression failed on image art.tga.\n"));

    // A version-0x1002 file keeps absolute stream positions (here inside a packed file at 1000).
    CByteWriter w;
    w.WriteU16(0x1002);
    w.WriteU16(0x1001);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteU8(0);
    std::vector<uint8_t> v2 = w.Bytes();
    v2.insert(v2.end(), file.begin() + 13, file.end());
    for (uint32_t i = 0; i < t.GetMipCount(); ++i) {
        CByteReader rr(file);
        rr.Seek(jpegTable + 4 * i);
        const uint32_t absolute = static_cast<uint32_t>(rr.ReadU32() + streamBase + 1000);
        memcpy(v2.data() + jpegTable + 4 * i, &absolute, 4);
    }
    TTextureFileRef member;
    member.name = "pack";
    member.memberIndex = 3;
    member.memberOffset = 1000;
    member.valid = true;
    CTexture old;
    ASSERT_TRUE(old.ParseBin(&member, v2.data(), v2.size(), false, true));
    CTexture current;
    ASSERT_TRUE(current.ParseBin(nullptr, file.data(), file.size(), false, true));
    EXPECT_EQ(0, memcmp(old.GetPixels(), current.GetPixels(), current.GetTotalBytes()));
}

TEST(TextureJpeg, OpaqueTexturesStoreNoAlpha)
{
    CTexture t;
    MakeStandard(t, 8, 8, 0x113, false);
    ASSERT_FALSE(t.IsTransparent());
    const auto file = WriteBin(t, 1);
    CTexture back;
    ASSERT_TRUE(back.ParseBin(nullptr, file.data(), file.size(), false, true));
    // The JPEG offsets follow the mip offsets directly: the first is 0.
    CByteReader r(file);
    r.Seek(153 + 4 * t.GetMipCount());
    EXPECT_EQ(r.ReadU32(), 0u);
    for (uint32_t i = 0; i < back.GetTotalBytes(); i += 4)
        ASSERT_EQ(back.GetPixels()[i + 3], 0) << i;
    EXPECT_EQ(back.GetTexelColor(0, 0) >> 24, 255u); // shown opaque
    // An empty texture is refused.
    CTexture empty;
    std::vector<uint8_t> out;
    EXPECT_FALSE(empty.WriteJpegMips(out));
    EXPECT_TRUE(out.empty());
}

TEST(TextureBin, BrokenFilesFailCleanly)
{
    CTexture t;
    MakeStandard(t, 8, 8, 0x113);
    const auto raw = WriteBin(t, 0);
    const auto jpeg = WriteBin(t, 1);
    auto patched = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
        memcpy(f.data() + at, &v, 4);
        return f;
    };
    auto cut = [](const std::vector<uint8_t>& f, size_t n) { return std::vector<uint8_t>(f.begin(), f.begin() + n); };
    std::vector<uint8_t> unterminated = {0x03, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unterminated.insert(unterminated.end(), 200, 'x');
    const size_t alphaAt = 153 + 4 * t.GetMipCount();
    struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"unknown version", patched(raw, 0, 0x00001004), "CTexture: Unknown Texture Data Format!\n"},
        {"unknown compression", patched(raw, 0, 0x00071003), "CTexture: Unknown Texture Compression Format!\n"},
        {"header cut", cut(raw, 100), "CTexture: Unknown Texture Data Format!\n"},
        {"extra text unterminated", unterminated, "CTexture: Unknown Texture Data Format!\n"},
        {"log2 width wrong", patched(raw, 13 + 112, 5), "inconsistent header"},
        {"mip count too large", patched(raw, 13 + 120, 9), "inconsistent header"},
        {"mip count zero", patched(raw, 13 + 120, 0), "inconsistent header"},
        {"total bytes wrong", patched(raw, 13 + 128, 12345), "inconsistent header"},
        {"level-0 bytes wrong", patched(raw, 13 + 124, 64), "inconsistent header"},
        {"width huge", patched(raw, 13 + 68, 0x40000000), "inconsistent header"},
        {"70000 x 8", patched(patched(raw, 13 + 68, 70000), 13 + 72, 8), "inconsistent header"},
        {"bytes per pixel 9", patched(raw, 13 + 76, 9), "inconsistent header"},
        {"pixels cut", cut(raw, raw.size() - 1), "past the end"},
        {"mip offset wrong", patched(raw, 157, 3), "mip offsets do not match"},
        {"jpeg tables cut", cut(jpeg, alphaAt - 2), "past the end"},
        {"jpeg alpha length past the end", patched(jpeg, alphaAt, 0x7fffffff), "alpha section is corrupt"},
        {"jpeg alpha runs short", patched(jpeg, alphaAt, 2), "alpha section is corrupt"},
    };
    for (const auto& c : cases) {
        CLogCapture capture;
        CTexture bad;
        EXPECT_FALSE(bad.ParseBin(nullptr, c.bytes.data(), c.bytes.size(), false, true)) << c.name;
        EXPECT_FALSE(bad.HasPixels()) << c.name;
        EXPECT_TRUE(capture.Contains(c.message)) << c.name << ": " << capture.log;
        // Nothing of the failed file's header stays behind.
        EXPECT_EQ(bad.GetWidth(), 0u) << c.name;
        EXPECT_EQ(bad.GetHeight(), 0u) << c.name;
        EXPECT_EQ(bad.GetMipCount(), 0u) << c.name;
        EXPECT_EQ(bad.GetTotalBytes(), 0u) << c.name;
        EXPECT_STREQ(bad.GetName(), "") << c.name;
    }
    {
        // A loaded texture that reads a broken file keeps its own description.
        CLogCapture capture;
        CTexture kept;
        ASSERT_TRUE(kept.ParseBin(nullptr, raw.data(), raw.size(), false, true));
        const auto broken = patched(patched(raw, 13 + 68, 70000), 13 + 72, 8);
        EXPECT_FALSE(kept.ParseBin(nullptr, broken.data(), broken.size(), false, true));
        EXPECT_EQ(kept.GetWidth(), 8u);
        EXPECT_EQ(kept.GetHeight(), 8u);
        EXPECT_EQ(kept.GetMipCount(), t.GetMipCount());
        EXPECT_FALSE(kept.HasPixels());
    }
    // A stream of the wrong size (level 1's, 4 x 4, where level 0 needs 8 x 8) leaves its level unfilled
    // instead of writing past it.
    std::vector<uint8_t> mixed = jpeg;
    CByteReader r(jpeg);
    r.Seek(alphaAt);
    const uint32_t alphaLength = r.ReadU32();
    const size_t jpegTable = alphaAt + 4 + alphaLength;
    memcpy(mixed.data() + jpegTable, jpeg.data() + jpegTable + 4, 4);
    CLogCapture capture;
    CTexture m;
    ASSERT_TRUE(m.ParseBin(nullptr, mixed.data(), mixed.size(), false, true));
    EXPECT_TRUE(capture.Contains("JPEG stream is 4 x 4 x 3, expected 8 x 8 x 3.\n"));
    for (uint32_t i = 0; i < m.GetLevel0Bytes(); i += 4)
        ASSERT_EQ(m.GetPixels()[i] | m.GetPixels()[i + 1] | m.GetPixels()[i + 2], 0) << i;
}

TEST_F(TextureFiles, LoadPathsAndReloads)
{
    CTexture source;
    MakeStandard(source, 16, 16, 0x113);
    g_Files["a.bin"] = WriteBin(source, 0);

    CTexture t;
    const TTextureFileRef ref = Ref("a.bin");
    ASSERT_TRUE(t.Load(&ref, true));
    EXPECT_TRUE(t.HasPixels());
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.GetFileRef().name, "a.bin");

    // The software back end: a given reference reads the description only; a later Load reads the pixels.
    CTexture::SetLoadSettings(1.0f, 1);
    CTexture s;
    ASSERT_TRUE(s.Load(&ref, true));
    EXPECT_FALSE(s.IsLoaded());
    EXPECT_FALSE(s.HasPixels());
    EXPECT_EQ(s.GetWidth(), 16u);
    ASSERT_TRUE(s.Load(nullptr, true));
    EXPECT_TRUE(s.IsLoaded());
    EXPECT_TRUE(s.HasPixels());

    // Texture detail below 1 drops the top level on load.
    CTexture::SetLoadSettings(0.5f, 0);
    CTexture low;
    ASSERT_TRUE(low.Load(&ref, true));
    EXPECT_EQ(low.GetWidth(), 8u);

    // Long loads give the cursor its redraw.
    static int hookCalls = 0;
    hookCalls = 0;
    CTexture::SetParseHook([] { ++hookCalls; });
    CTexture hooked;
    ASSERT_TRUE(hooked.Load(&ref, true));
    CTexture::SetParseHook(nullptr);
    EXPECT_EQ(hookCalls, 1);

    // A ".bin" whose flags carry 0x800000 as a mark still reloads from the ".bin".
    CTexture marked;
    MakeStandard(marked, 8, 8, 0x113);
    marked.SetFlags(marked.GetFlags() | TEXTURE_FROM_BMP);
    g_Files["marked.bin"] = WriteBin(marked, 0);
    const TTextureFileRef markedRef = Ref("marked.bin");
    CTexture m;
    ASSERT_TRUE(m.Load(&markedRef, true));
    EXPECT_TRUE(m.GetFlags() & TEXTURE_FROM_BMP);
    m.FreePixels();
    ASSERT_TRUE(m.Load(nullptr, true));
    EXPECT_TRUE(m.HasPixels());
    EXPECT_EQ(g_Reads["marked.bin"], 2);

    // No reference and none of its own: false.
    CTexture none;
    EXPECT_FALSE(none.Load(nullptr, true));
    // Unknown data: false, nothing kept.
    g_Files["bad.bin"] = {0x44, 0x44, 0, 0};
    const TTextureFileRef badRef = Ref("bad.bin");
    CLogCapture capture;
    EXPECT_FALSE(none.Load(&badRef, true));
    EXPECT_FALSE(none.HasPixels());
}

TEST_F(TextureFiles, TargaSourcedTexturesReloadFromTheTarga)
{
    const auto art = MakeArt(8, 8, true);
    g_Files["tex.tga"] = MakeTga(8, 8, 32, art);
    g_Files["tex.bin"] = {0, 0};
    CTexture t;
    const TTextureFileRef ref = Ref("data\\textures\\tex.tga");
    g_Files["data\\textures\\tex.tga"] = g_Files["tex.tga"];
    ASSERT_TRUE(t.LoadTarga(&ref, 0x113));
    EXPECT_STREQ(t.GetName(), "tex.tga");
    EXPECT_TRUE(t.GetFlags() & TEXTURE_FROM_TGA);
    // Stored from the bottom row (descriptor 0): texel (0, 0) is the first pixel of the last stored row.
    EXPECT_EQ(t.GetPixels()[1], art[7 * 8 * 4 + 1]);
    EXPECT_EQ(t.GetPixels()[1], 255);
    t.FreePixels();
    ASSERT_TRUE(t.Load(nullptr, true));
    EXPECT_EQ(g_Reads["data\\textures\\tex.tga"], 2);
    EXPECT_EQ(g_Reads["tex.bin"], 0);
    EXPECT_TRUE(t.HasPixels());

    CLogCapture capture;
    CTexture bad;
    std::vector<uint8_t> sixteen = MakeTga(2, 2, 16, std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(bad.LoadTargaFromMemory(sixteen.data(), sixteen.size(), "x.tga", 0x113));
    EXPECT_TRUE(capture.Contains("Error Loading Targa - Must be 24 or 32 bit true color (no palletes)!\n"));
    std::vector<uint8_t> cutTga = MakeTga(8, 8, 32, std::vector<uint8_t>(10, 0));
    EXPECT_FALSE(bad.LoadTargaFromMemory(cutTga.data(), cutTga.size(), "x.tga", 0x113));
    EXPECT_FALSE(bad.HasPixels());
}

TEST(TextureFilesOnDisk, TargaOriginAtTheTopOrTheBottomGivesOneTexture)
{
    // One 4 x 4 picture stored from its bottom row and from its top row (descriptor bit 0x20).
    std::vector<uint8_t> bottomFile, topFile;
    ASSERT_TRUE(ReadWholeFile(std::string(VALMORA_RENDER_TEST_DATA) + "/origin_bottom_left.tga", bottomFile));
    ASSERT_TRUE(ReadWholeFile(std::string(VALMORA_RENDER_TEST_DATA) + "/origin_top_left.tga", topFile));
    CTexture bottom, top;
    ASSERT_TRUE(bottom.LoadTargaFromMemory(bottomFile.data(), bottomFile.size(), "origin_bottom_left.tga", 0));
    ASSERT_TRUE(top.LoadTargaFromMemory(topFile.data(), topFile.size(), "origin_top_left.tga", 0));
    ASSERT_EQ(bottom.GetLevel0Bytes(), top.GetLevel0Bytes());
    EXPECT_EQ(0, memcmp(bottom.GetPixels(), top.GetPixels(), top.GetLevel0Bytes()));
    // Texel (0, 0) is the picture's top-left one: red 40, green 200, blue 1.
    EXPECT_EQ(top.GetTexelColor(0, 0) & 0xffffff, 0x28c801u);
    EXPECT_EQ(bottom.GetTexelColor(0, 0) & 0xffffff, 0x28c801u);
}

TEST(TextureFilesOnDisk, TargaAndBitmapFilesAndTheTerrainConversion)
{
    const CScratchDir dir("tex-files");
    const std::string& base = dir.Path();
    CTexture t;
    MakeStandard(t, 8, 4, 0);
    // SaveTarga32 writes type 2, 32 bits, top-left origin; LoadTarga takes the rows as stored, top row first.
    ASSERT_TRUE(t.SaveTarga32((base + "/out.tga").c_str(), false));
    std::vector<uint8_t> tga;
    ASSERT_TRUE(ReadWholeFile(base + "/out.tga", tga));
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 0x28);
    CTexture back;
    ASSERT_TRUE(back.LoadTargaFromMemory(tga.data(), tga.size(), "out.tga", 0));
    EXPECT_EQ(0, memcmp(back.GetPixels(), t.GetPixels(), t.GetLevel0Bytes()));
    ASSERT_TRUE(t.SaveTarga32((base + "/flip.tga").c_str(), true));
    ASSERT_TRUE(ReadWholeFile(base + "/flip.tga", tga));
    EXPECT_EQ(0, memcmp(tga.data() + 18, t.GetPixels() + 3 * 8 * 4, 8 * 4));

    // The terrain's conversion writes a raw ".bin" beside the ".tga".
    CTexture terrain;
    ASSERT_TRUE(terrain.ConvertTargaToBin((base + "/out.tga").c_str()));
    std::vector<uint8_t> bin;
    ASSERT_TRUE(ReadWholeFile(base + "/out.bin", bin));
    CTexture converted;
    ASSERT_TRUE(converted.ParseBin(nullptr, bin.data(), bin.size(), false, true));
    EXPECT_EQ(converted.GetWidth(), 8u);
    EXPECT_EQ(converted.GetHeight(), 8u); // made square
    EXPECT_FALSE(converted.GetFlags() & TEXTURE_FROM_TGA);
    EXPECT_TRUE(converted.GetFlags() & TEXTURE_MIPMAPPED);

    // ".bmp" textures: 24 bits only.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    const auto bmp = MakeBmp(2, 1, 24, pixels);
    ASSERT_TRUE(WriteFileAtomic(base + "/b.bmp", bmp.data(), bmp.size()));
    CTexture b;
    TTextureFileRef ref;
    ref.name = base + "/b.bmp";
    ref.valid = true;
    ASSERT_TRUE(b.LoadBitmap(&ref, 0));
    EXPECT_TRUE(b.GetFlags() & TEXTURE_FROM_BMP);
    EXPECT_EQ(b.GetTexelColor(0, 0) & 0xffffff, 0x030201u);
    CLogCapture capture;
    const auto bmp8 = MakeBmp(2, 1, 8, {1, 2});
    EXPECT_FALSE(b.LoadBitmapFromMemory(bmp8.data(), bmp8.size(), "b8.bmp", 0));
    EXPECT_TRUE(capture.Contains("Bitmap Must be 24 bit color!"));
    ref.name = base + "/missing.bmp";
    EXPECT_FALSE(b.LoadBitmap(&ref, 0));
    EXPECT_TRUE(capture.Contains("Error Loading Bitmap - Check Path and File Exists!\n"));
    // A file that is there but damaged says so, not that the path is wrong.
    capture.log.clear();
    const std::vector<uint8_t> cutBmp(bmp.begin(), bmp.begin() + 40);
    EXPECT_FALSE(b.LoadBitmapFromMemory(cutBmp.data(), cutBmp.size(), "cut.bmp", 0));
    EXPECT_TRUE(capture.Contains("Error Loading Bitmap - 'cut.bmp' is damaged\n")) << capture.log;
    const std::vector<uint8_t> notBmp = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_FALSE(b.LoadBitmapFromMemory(notBmp.data(), notBmp.size(), "x.bmp", 0));
    EXPECT_TRUE(capture.Contains("Error Loading Bitmap - 'x.bmp' is not a bitmap file\n")) << capture.log;
    EXPECT_FALSE(capture.Contains("Check Path")) << capture.log;
    EXPECT_FALSE(t.SaveBin((base + "/no/such/dir/x.bin").c_str(), 0));
    EXPECT_TRUE(capture.Contains("Error Creating File: '"));

    // A JPEG save that cannot code its levels writes no file at all.
    CTexture odd;
    std::vector<uint8_t> odd24(6 * 3 * 4, 9);
    ASSERT_TRUE(odd.CreateFromPixels(odd24.data(), 4, 6, 3, 0xff0000, 0xff00, 0xff, 0xff000000u, 0, "odd"));
    EXPECT_FALSE(odd.SaveBin((base + "/odd.bin").c_str(), 1));
    EXPECT_FALSE(FileExists(base + "/odd.bin"));
    EXPECT_TRUE(odd.SaveBin((base + "/odd.bin").c_str(), 0));
}
