// DIB images: the BMP, TGA and TIFF loaders, the BMP writer, pixel operations and blits between images.
#include "render/DibImage.h"
#include "ImageTestUtil.h"
#include "core/ByteWriter.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so it is valid only for references that hold a DIB image. An empty
// reference gives a null pointer.
CDibImage* AsDib(const CImageRef& ref) { return static_cast<CDibImage*>(ref.Get()); }

// Reads a stored 16-bit pixel without any colour conversion. Row y is counted in memory order by
// the pitch. memcpy avoids reading a uint16_t through a byte pointer, and nothing checks the
// coordinates.
uint16_t Pixel16(const CImageRef& image, int x, int y)
{
    uint16_t v;
    memcpy(&v, AsDib(image)->GetBits() + y * image->GetPitch() + 2 * x, 2);
    return v;
}

// Points at the blue, green and red bytes of a pixel, in that order. The pointer goes into the
// image's own memory and is valid only while the image lives.
const uint8_t* Pixel24(const CImageRef& image, int x, int y)
{
    return AsDib(image)->GetBits() + y * image->GetPitch() + 3 * x;
}

// Writes the bytes directly and assumes 24 bits per pixel; on another depth the step of 3 would be
// wrong. Padding at the end of a row is left alone.
void Fill24(const CImageRef& image, uint8_t b, uint8_t g, uint8_t r)
{
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) {
            uint8_t* p = AsDib(image)->GetBits() + y * image->GetPitch() + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
}

// A TIFF with 3 or 4 chunky 8-bit samples; Motorola or Intel order; rows per strip or none.
std::vector<uint8_t> MakeTiff(bool motorola, int w, int h, int samples, const std::vector<uint8_t>& pixels,
                              int compression = 1)
{
    std::vector<uint8_t> f;
    // Both helpers append a number byte by byte in the file's order, so the result does not depend
    // on the byte order of the machine running the test.
    auto u16 = [&](uint16_t v) {
        if (motorola)
            f.insert(f.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (motorola)
            f.insert(f.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    f.push_back(motorola ? 'M' : 'I');
    f.push_back(motorola ? 'M' : 'I');
    u16(42);
    // The header is 8 bytes long and the directory follows it at once.
    u32(8);
    const uint16_t entries = 5;
    u16(entries);
    // Header 8, entry count 2, five entries of 12 bytes and a closing offset of 4 put the pixels
    // at byte 74. The entry count must match the number of entry calls below, or this offset is
    // wrong.
    const uint32_t pixelsAt = 8 + 2 + 12 * entries + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        // A 16-bit value occupies the first two bytes of the 4-byte field. Written as a 32-bit
        // number in Motorola order it would land in the last two, and a reader would find 0.
        if (type == 3) {
            u16(static_cast<uint16_t>(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    // The tags go in ascending order, as TIFF requires. The broken-file test patches values by
    // their position, so a new or moved entry changes its offsets too.
    entry(256, 3, static_cast<uint32_t>(w));
    entry(257, 3, static_cast<uint32_t>(h));
    entry(259, 3, static_cast<uint32_t>(compression));
    entry(273, 4, pixelsAt);
    entry(277, 3, static_cast<uint32_t>(samples));
    // A next-directory offset of 0 ends the chain.
    u32(0);
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

} // namespace

TEST(DibImage, TgaRowsRunBottomUp)
{
    // Stored rows: A B (first), C D (second); as a DIB the first row is C D.
    const std::vector<uint8_t> pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const auto file = MakeTga(2, 2, 24, pixels);
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    // The whole low byte is compared, so a 24-bit file must not raise any further flag in it.
    EXPECT_EQ(image->GetFlags() & 0xff, IMAGE_LOADED | IMAGE_FROM_TGA);
    EXPECT_EQ(Pixel24(image, 0, 0)[0], 3);
    EXPECT_EQ(Pixel24(image, 1, 0)[0], 4);
    EXPECT_EQ(Pixel24(image, 0, 1)[0], 1);
    EXPECT_EQ(Pixel24(image, 1, 1)[0], 2);

    const std::vector<uint8_t> rgba = {1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40};
    const auto file32 = MakeTga(2, 2, 32, rgba);
    CImageRef alpha = CreateImageFromMemory(file32.data(), file32.size());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetFlags() & 0xff, 0x23);
    // The alpha bytes turn over with their rows: the file's second row, 30 and 40, comes first.
    // They live in a plane of their own, which is why the depth below is still 24.
    EXPECT_EQ(AsDib(alpha)->GetAlphaPlane(), (std::vector<uint8_t>{30, 40, 10, 20}));
    EXPECT_EQ(alpha->GetDepth(), 24);
}

TEST(DibImage, TgaOriginAtTheTopOrTheBottomGivesOnePicture)
{
    // Each pair holds one 4 x 4 picture, stored from its bottom row and from its top row (descriptor bit 0x20).
    const struct
    {
        const char* bottomLeft;
        const char* topLeft;
        bool alpha;
    } pairs[] = {
        {"origin_bottom_left.tga", "origin_top_left.tga", false},
        {"origin_bottom_left_rle32.tga", "origin_top_left_rle32.tga", true},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.topLeft);
        std::vector<uint8_t> bottomFile, topFile;
        ASSERT_TRUE(ReadWholeFile(std::string(VALMORA_RENDER_TEST_DATA) + "/" + pair.bottomLeft, bottomFile));
        ASSERT_TRUE(ReadWholeFile(std::string(VALMORA_RENDER_TEST_DATA) + "/" + pair.topLeft, topFile));
        CImageRef bottom = CreateImageFromMemory(bottomFile.data(), bottomFile.size());
        CImageRef top = CreateImageFromMemory(topFile.data(), topFile.size());
        ASSERT_TRUE(bottom && bottom->IsLoaded() && top && top->IsLoaded());
        // The picture's top-left texel (blue 1, green 200, red 40) and its bottom-right one (61, 50, 166).
        for (const CImageRef* image : {&bottom, &top}) {
            // Row 0 in memory holds the top of the picture for both files.
            EXPECT_EQ(Pixel24(*image, 0, 0)[0], 1);
            EXPECT_EQ(Pixel24(*image, 0, 0)[1], 200);
            EXPECT_EQ(Pixel24(*image, 0, 0)[2], 40);
            EXPECT_EQ(Pixel24(*image, 3, 3)[0], 61);
            EXPECT_EQ(Pixel24(*image, 3, 3)[1], 50);
            EXPECT_EQ(Pixel24(*image, 3, 3)[2], 166);
        }
        // 12 bytes are the 4 pixels of a row at 3 bytes each.
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(memcmp(Pixel24(bottom, 0, y), Pixel24(top, 0, y), 12), 0) << "row " << y;
        EXPECT_EQ(AsDib(bottom)->GetAlphaPlane(), AsDib(top)->GetAlphaPlane());
        if (pair.alpha) {
            // The size is asserted first because the lines below index the plane directly, up to
            // its last element, 15.
            ASSERT_EQ(AsDib(top)->GetAlphaPlane().size(), 16u);
            EXPECT_EQ(AsDib(top)->GetAlphaPlane()[0], 255);
            EXPECT_EQ(AsDib(top)->GetAlphaPlane()[15], 15);
        }
    }
}

TEST(DibImage, RunLengthTgaPacketsCrossRows)
{
    // 3 x 2, 24 bits: one run of 4 pixels (crossing into row 2), then 2 raw pixels.
    std::vector<uint8_t> file = MakeTga(3, 2, 24, {0x83, 9, 8, 7, 0x01, 1, 2, 3, 4, 5, 6});
    // Byte 2 is the image type, and 10 stands for run-length true colour.
    file[2] = 10;
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->IsLoaded());
    // The file's first row (all run) is the DIB's last row.
    EXPECT_EQ(Pixel24(image, 2, 1)[0], 9);
    // The file's second row is the last pixel of the run followed by the two raw ones, so its blue
    // bytes are 9, 1 and 4.
    EXPECT_EQ(Pixel24(image, 0, 0)[0], 9);
    EXPECT_EQ(Pixel24(image, 1, 0)[0], 1);
    EXPECT_EQ(Pixel24(image, 2, 0)[0], 4);
    // Colour-mapped run-length data is not loaded.
    std::vector<uint8_t> mapped = file;
    // These two header bytes describe a colour map of 4 entries with 24 bits each. The loader
    // still returns an image object, but one that is not loaded, so both conditions are tested.
    mapped[5] = 4;
    mapped[7] = 24;
    CImageRef refused = CreateImageFromMemory(mapped.data(), mapped.size());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->IsLoaded());
}

TEST(DibImage, BmpRowOrderDepthsAndTheWriter)
{
    // Top row red, bottom row blue, stored bottom-up.
    const std::vector<uint8_t> pixels = {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0};
    const auto file = MakeBmp(2, 2, 24, pixels);
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(0, 0), 0x0000ff); // 0x00BBGGRR: red
    EXPECT_EQ(image->GetPixel(1, 1), 0xff0000);
    // A position outside the image gives -1, which no 24-bit colour can equal.
    EXPECT_EQ(image->GetPixel(2, 0), -1);

    // 16-bit BI_RGB pixels are 5-5-5.
    const auto file16 = MakeBmp(1, 1, 16, {0x00, 0x7c});
    CImageRef image16 = CreateImageFromMemory(file16.data(), file16.size());
    ASSERT_TRUE(image16);
    // The file says 16 bits, but the image reports 15 for the 5-5-5 layout. 0x7c00 has all five
    // red bits set, and GetPixel widens 31 to the full 255.
    EXPECT_EQ(image16->GetDepth(), 15);
    EXPECT_EQ(image16->GetPixel(0, 0), 0x0000ff);

    // 8-bit: the colour table gives the colour.
    const auto file8 = MakeBmp(2, 1, 8, {5, 7});
    CImageRef image8 = CreateImageFromMemory(file8.data(), file8.size());
    ASSERT_TRUE(image8);
    // The stored byte is the index 7, so the expected grey depends on the colour table that
    // MakeBmp writes.
    EXPECT_EQ(image8->GetPixel(1, 0), 0x070707);

    // The writer: a 15-bit 3 x 2 image claims 16 bits and a size of 70, rows top first under a positive height.
    CImageRef small = CreateBlankImage(3, 2, 15);
    const std::vector<uint8_t> bmp = AsDib(small)->BuildBmpFile();
    ASSERT_GE(bmp.size(), 58u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[2] | bmp[3] << 8, 70);
    EXPECT_EQ(bmp[10], 58);
    EXPECT_EQ(bmp[28], 16);
    // Three 2-byte pixels make 6 bytes, padded to 8 per row; with the 58 header bytes the two rows
    // give 74.
    EXPECT_EQ(bmp.size(), 58u + 2 * 8);
    // Saved and loaded back, the image comes back upside down (callers flip first).
    AsDib(image)->FlipVertical();
    const auto again = AsDib(image)->BuildBmpFile();
    CImageRef back = CreateImageFromMemory(again.data(), again.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(0, 0), 0x0000ff);
}

TEST(DibImage, TiffByteOrdersAndSamples)
{
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    // The same pixels in both byte orders must load alike, since single-byte samples are not
    // affected by the order.
    for (bool motorola : {true, false}) {
        const auto tiff = MakeTiff(motorola, 2, 1, 3, rgb);
        CImageRef image = CreateImageFromMemory(tiff.data(), tiff.size());
        ASSERT_TRUE(image) << motorola;
        ASSERT_TRUE(image->IsLoaded());
        EXPECT_EQ(image->GetFlags() & IMAGE_FROM_TIFF, IMAGE_FROM_TIFF);
        EXPECT_EQ(Pixel24(image, 0, 0)[0], 30); // red, green, blue stored as blue, green, red
        EXPECT_EQ(Pixel24(image, 1, 0)[2], 40);
    }
    const auto rgba = MakeTiff(false, 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    CImageRef alpha = CreateImageFromMemory(rgba.data(), rgba.size());
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(AsDib(alpha)->HasAlpha());
    // The TIFF rows keep their file order here, unlike those of a bottom-up TGA: 4 belongs to the
    // first row and 8 to the second.
    EXPECT_EQ(AsDib(alpha)->GetAlphaPlane(), (std::vector<uint8_t>{4, 8}));

    CLogCapture capture;
    // Any compression other than 1 makes the file packed; 5 is used here. The image object exists
    // but stays unloaded, and the user gets exactly one message box.
    const auto packed = MakeTiff(false, 2, 1, 3, rgb, 5);
    CImageRef compressed = CreateImageFromMemory(packed.data(), packed.size());
    ASSERT_TRUE(compressed);
    EXPECT_FALSE(compressed->IsLoaded());
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_NE(capture.boxes[0].find("Compressed Files Not Supproted"), std::string::npos);
}

TEST(DibImage, BrokenFilesFailCleanly)
{
    const auto bmp = MakeBmp(2, 2, 24, std::vector<uint8_t>(12, 1));
    const auto tga = MakeTga(2, 2, 24, std::vector<uint8_t>(12, 1));
    const auto tiff = MakeTiff(false, 2, 1, 3, {1, 2, 3, 4, 5, 6});
    // Takes the file by value, so each case changes its own copy and the good originals stay
    // intact for the next one. It does not check the offset.
    auto patched = [](std::vector<uint8_t> f, size_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            f[at++] = b;
        return f;
    };
    auto cut = [](const std::vector<uint8_t>& f, size_t n) { return std::vector<uint8_t>(f.begin(), f.end() - n); };
    // The header byte 0x82 is a run of 3 pixels, one short of the 4 the image needs, and then the
    // data ends. In the second file 0x84 announces 5 pixels, one more than fits.
    std::vector<uint8_t> rle = MakeTga(2, 2, 24, {0x82, 1, 2, 3});
    rle[2] = 10;
    std::vector<uint8_t> rleOver = MakeTga(2, 2, 24, {0x84, 1, 2, 3, 0});
    rleOver[2] = 10;
    // Each case breaks one thing in a file that is otherwise well formed. The BMP patches hit the
    // data offset at 10, the header size at 14, the width at 18 and the height at 22. The height
    // of -2^31 matters because it has no positive counterpart in 32 bits. In the TIFF, 8 + 2 + 12
    // x 3 + 8 = 54 is the value field of the fourth entry, the strip offset.
    struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bmp header cut", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30)},
        {"bmp pixels cut", cut(bmp, 4)},
        {"bmp data offset past the end", patched(bmp, 10, {0xff, 0xff, 0, 0})},
        {"bmp header size 12", patched(bmp, 14, {12})},
        {"bmp header size past the end", patched(bmp, 14, {0xff, 0xff, 0xff, 0x7f})},
        {"bmp zero width", patched(bmp, 18, {0, 0, 0, 0})},
        {"bmp huge width", patched(bmp, 18, {0, 0, 0, 0x40})},
        {"bmp height of -2^31", patched(bmp, 22, {0, 0, 0, 0x80})},
        {"tga pixels cut", cut(tga, 1)},
        {"tga zero height", patched(tga, 14, {0, 0})},
        {"tga identification past the end", patched(tga, 0, {200})},
        {"tga header cut", std::vector<uint8_t>(tga.begin(), tga.begin() + 10)},
        {"rle tga data cut", rle},
        {"rle tga packet past the image", rleOver},
        {"tiff directory past the end", patched(tiff, 4, {0xff, 0, 0, 0})},
        {"tiff entry count past the end", patched(tiff, 8, {0xff, 0x0f})},
        {"tiff pixels cut", cut(tiff, 1)},
        {"tiff strip offset past the end", patched(tiff, 8 + 2 + 12 * 3 + 8, {0xff, 0xff, 0, 0})},
        {"tiff zero width", patched(tiff, 8 + 2 + 8, {0, 0})},
    };
    for (const auto& c : cases) {
        CLogCapture capture;
        CImageRef image = CreateImageFromMemory(c.bytes.data(), c.bytes.size());
        // A loader may refuse with an empty reference or with an object that is not loaded; both
        // count as a failure reported properly.
        EXPECT_TRUE(!image || !image->IsLoaded()) << c.name;
    }
}

TEST(DibImage, BlitConversionsBetweenDepths)
{
    CImageRef white = CreateBlankImage(2, 2, 24);
    Fill24(white, 255, 255, 255);
    CImageRef t15 = CreateBlankImage(2, 2, 15);
    CImageRef t16 = CreateBlankImage(2, 2, 16);
    ASSERT_EQ(white->DrawAt(t15, 0, 0), 1);
    ASSERT_EQ(white->DrawAt(t16, 0, 0), 1);
    EXPECT_EQ(Pixel16(t15, 1, 1), 0x7fff);
    EXPECT_EQ(Pixel16(t16, 1, 1), 0xffff);

    // 16 -> 15 and 15 -> 16 by the shifts of the routine table.
    CImageRef back15 = CreateBlankImage(2, 2, 15);
    ASSERT_EQ(t16->DrawAt(back15, 0, 0), 1);
    EXPECT_EQ(Pixel16(back15, 0, 0), 0x7fff);
    CImageRef back16 = CreateBlankImage(2, 2, 16);
    ASSERT_EQ(t15->DrawAt(back16, 0, 0), 1);
    // Five green bits move into a field of six, so the lowest one stays 0: 0x7fff becomes 0xffdf
    // and not 0xffff.
    EXPECT_EQ(Pixel16(back16, 0, 0), 0xffdf);
    // 16 -> 24: blue = low byte << 3, green = (p >> 3) & 0xfc, red = high byte & 0xf8.
    CImageRef t24 = CreateBlankImage(2, 2, 24);
    ASSERT_EQ(t16->DrawAt(t24, 0, 0), 1);
    EXPECT_EQ(Pixel24(t24, 0, 0)[0], 0xf8);
    EXPECT_EQ(Pixel24(t24, 0, 0)[1], 0xfc);
    EXPECT_EQ(Pixel24(t24, 0, 0)[2], 0xf8);
    // 24 <-> 32: three bytes, the fourth unchanged.
    CImageRef t32 = CreateBlankImage(2, 2, 32);
    // The marker is set before the blit, so finding it afterwards proves that the fourth byte was
    // skipped and not merely written as 0.
    AsDib(t32)->GetBits()[3] = 0x55;
    ASSERT_EQ(white->DrawAt(t32, 0, 0), 1);
    EXPECT_EQ(AsDib(t32)->GetBits()[0], 255);
    EXPECT_EQ(AsDib(t32)->GetBits()[3], 0x55);
}

TEST(DibImage, AlphaKeyAndMaskBlits)
{
    CImageRef source = CreateBlankImage(2, 1, 24);
    Fill24(source, 200, 200, 200);
    AsDib(source)->SetAlphaPlane({255, 0});
    CImageRef target = CreateBlankImage(2, 1, 24);
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    EXPECT_EQ(Pixel24(target, 0, 0)[0], 199); // 200 x 255 / 256 + 0 - 0
    // Alpha 0 leaves the target pixel as it was, here still black.
    EXPECT_EQ(Pixel24(target, 1, 0)[0], 0);

    // Mask mode: alpha below 128 writes the colour key.
    AsDib(source)->SetAlphaMaskMode(true);
    AsDib(source)->SetColorKey(0x112233);
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    EXPECT_EQ(Pixel24(target, 0, 0)[0], 200);
    // The colour key is 0x00RRGGBB, so 0x33 is the blue byte and 0x11 the red one. SetPixel and
    // GetPixel use the opposite order, where 0x0000ff is red; do not mix the two.
    EXPECT_EQ(Pixel24(target, 1, 0)[0], 0x33);
    EXPECT_EQ(Pixel24(target, 1, 0)[2], 0x11);

    // A colour key skips matching pixels.
    CImageRef keyed = CreateBlankImage(2, 1, 24);
    Fill24(keyed, 0x33, 0x22, 0x11);
    // Pixel 1 becomes red and no longer matches the key. It is therefore the only one copied, and
    // arrives as 0x7c00, while pixel 0 leaves the target at 0.
    AsDib(keyed)->SetPixel(1, 0, 0x0000ff);
    AsDib(keyed)->SetColorKey(0x112233);
    EXPECT_TRUE(AsDib(keyed)->IsColorKeyEnabled());
    CImageRef t15 = CreateBlankImage(2, 1, 15);
    ASSERT_EQ(keyed->DrawAt(t15, 0, 0), 1);
    EXPECT_EQ(Pixel16(t15, 0, 0), 0);
    EXPECT_EQ(Pixel16(t15, 1, 0), 0x7c00);
    // This value switches the key off instead of choosing a colour.
    AsDib(keyed)->SetColorKey(0x01ff00ff);
    EXPECT_FALSE(AsDib(keyed)->IsColorKeyEnabled());

    // 15-bit targets blend alpha sources with Blend555.
    CImageRef alpha15 = CreateBlankImage(1, 1, 24);
    Fill24(alpha15, 255, 255, 255);
    AsDib(alpha15)->SetAlphaPlane({128});
    CImageRef dst15 = CreateBlankImage(1, 1, 15);
    ASSERT_EQ(alpha15->DrawAt(dst15, 0, 0), 1);
    // White at alpha 128 over black gives 31 x 128 / 256 = 15.5 per channel, cut to 15.
    EXPECT_EQ(Pixel16(dst15, 0, 0), (15 << 10) | (15 << 5) | 15);
}

TEST(DibImage, ClippingAndUnsupportedBlits)
{
    CImageRef source = CreateBlankImage(4, 1, 24);
    // The pixels get the values 0x10, 0x20, 0x30 and 0x40, so the result shows which source column
    // each one came from. Rectangles include their last row and column: 0 to 3 is four pixels
    // wide.
    for (int x = 0; x < 4; ++x)
        AsDib(source)->SetPixel(x, 0, static_cast<uint32_t>(x + 1) * 0x10);
    CImageRef target = CreateBlankImage(4, 1, 24);
    // A target rect starting two left of the target: the source starts two right.
    ASSERT_EQ(source->DrawTo(target, TImageRect{0, 0, 3, 0}, TImageRect{-2, 0, 1, 0}), 1);
    EXPECT_EQ(target->GetPixel(0, 0), 0x30);
    EXPECT_EQ(target->GetPixel(1, 0), 0x40);
    EXPECT_EQ(target->GetPixel(2, 0), 0);
    // A target rectangle entirely outside the image leaves nothing to copy, and the call returns
    // 0.
    EXPECT_EQ(source->DrawTo(target, TImageRect{0, 0, 3, 0}, TImageRect{4, 0, 7, 0}), 0);

    CLogCapture capture;
    CImageRef eight = CreateBlankImage(4, 1, 8);
    EXPECT_EQ(source->DrawAt(eight, 0, 0), 0);
    ASSERT_EQ(capture.boxes.size(), 1u);
    // The capture joins the title and the text of a box with a bar.
    EXPECT_EQ(capture.boxes[0], "Unsupported blt|Source Dib = 24 Bpp, Dest Dib = 8 Bpp.");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AsDib(eight)->GetBits()[i], 0);
    CImageRef from15 = CreateBlankImage(4, 1, 15);
    EXPECT_EQ(from15->DrawAt(eight, 0, 0), 0);
    // A 15-bit image is named by its storage size, so the message says 16.
    EXPECT_EQ(capture.boxes.back(), "Unsupported blt|Source Dib = 16 Bpp, Dest Dib = 8 Bpp.");
}

TEST(DibImage, AreaStretchAveragesAndStaysInside)
{
    CImageRef source = CreateBlankImage(2, 2, 24);
    const uint8_t values[4] = {10, 20, 30, 44};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = AsDib(source)->GetBits() + (i / 2) * source->GetPitch() + 3 * (i % 2);
        p[0] = p[1] = p[2] = values[i];
    }
    AsDib(source)->SetAlphaPlane({0, 100, 200, 255});
    CImageRef target = CreateBlankImage(1, 1, 24);
    // With inclusive edges the target rectangle 0 to 0 is one pixel, and all four source pixels
    // fall into it.
    ASSERT_EQ(source->StretchTo(target, TImageRect{0, 0, 1, 1}, TImageRect{0, 0, 0, 0}), 1);
    EXPECT_EQ(Pixel24(target, 0, 0)[0], 26); // (10 + 20 + 30 + 44) / 4
    // The alpha plane is averaged like the colours: (0 + 100 + 200 + 255) / 4 = 138.75, cut to
    // 138.
    EXPECT_EQ(AsDib(target)->GetAlphaPlane()[0], 138);
    // A target rect larger than the target image writes only inside it.
    CImageRef tiny = CreateBlankImage(1, 1, 24);
    // The rectangle asks for 8 x 8 pixels on a 1 x 1 image. The call still succeeds, so the excess
    // has to be clipped and not refused.
    EXPECT_EQ(source->StretchTo(tiny, TImageRect{0, 0, 1, 1}, TImageRect{0, 0, 7, 7}), 1);
    CImageRef t16 = CreateBlankImage(1, 1, 16);
    // The area stretch does not convert between depths: a 16-bit target is turned down with 0.
    EXPECT_EQ(source->StretchTo(t16, TImageRect{0, 0, 1, 1}, TImageRect{0, 0, 0, 0}), 0);
    // Same-depth blits of different sizes take the nearest pixel.
    CImageRef big = CreateBlankImage(4, 4, 24);
    ASSERT_EQ(source->DrawTo(big, TImageRect{0, 0, 1, 1}, TImageRect{0, 0, 3, 3}), 1);
    EXPECT_EQ(Pixel24(big, 3, 3)[0], 44);
    // Column 1 of 4 maps back to column 0 of 2. That source pixel has alpha 0 and its 10 still
    // arrives, so this path copies colours without blending.
    EXPECT_EQ(Pixel24(big, 1, 0)[0], 10);
}

TEST(DibImage, PixelOperations)
{
    CImageRef image = CreateBlankImage(3, 2, 16);
    ASSERT_EQ(image->SetPixel(0, 0, 0x00ff00), 1); // green
    // x = 3 is one past the last column; the call writes nothing and returns 0.
    EXPECT_EQ(image->SetPixel(3, 0, 0), 0);
    EXPECT_EQ(image->GetPixel(0, 0), 0x00ff00);
    image->SetPixel(2, 0, 0x0000ff);
    AsDib(image)->GetBits()[6] = 0xab; // padding byte of row 0 (3 pixels x 2 bytes, pitch 8)
    image->MirrorHorizontal();
    EXPECT_EQ(image->GetPixel(0, 0), 0x0000ff);
    EXPECT_EQ(image->GetPixel(2, 0), 0x00ff00);
    // The mirror swaps the three pixels only. Reversing the whole 8-byte pitch would have moved
    // the padding into the picture.
    EXPECT_EQ(AsDib(image)->GetBits()[6], 0xab);
    image->FlipVertical();
    EXPECT_EQ(image->GetPixel(2, 1), 0x00ff00);
    // The flip exchanges the two rows, so row 0 now holds the old, empty row 1.
    EXPECT_EQ(image->GetPixel(2, 0), 0);

    CImageRef rgb = CreateBlankImage(2, 1, 24);
    rgb->SetPixel(0, 0, 0x404040);
    rgb->ApplyGamma(0.5f);
    EXPECT_EQ(rgb->GetPixel(0, 0), 0x7f7f7f); // trunc(255 x sqrt(64/255))
    EXPECT_EQ(rgb->GetPixel(1, 0), 0);        // black stays
    AsDib(rgb)->SetAlphaPlane({0, 255});
    CImageRef clone = rgb->Clone();
    // Alpha 0 makes GetPixel answer -1, the same value as for a position outside the image. The
    // second pixel has alpha 255 and returns its colour, black, as 0.
    EXPECT_EQ(clone->GetPixel(0, 0), -1); // the alpha test is on in clones
    EXPECT_EQ(clone->GetPixel(1, 0), 0);
}
