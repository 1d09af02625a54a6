// The paletted run-length image: row decoding, bounds, palette operations, saving and broken files.
#include "render/RleImage.h"
#include "ImageTestUtil.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Writes tiny run-length files by hand, loads them with CreateImageFromMemory and compares what is
// drawn, measured, converted and saved. Row spans are given as raw bytes and wrapped by
// MakeRleFile or MakeRawRleFile; DrawRow15 then draws a single row over a fill value, and pixels
// that still hold the fill were transparent. The default fill 0xeeee has its top bit set, which no
// colour of this palette has, so the two cannot be confused.
const std::vector<uint16_t> kPalette = {0x001f, 0x03e0, 0x7c00, 0x7fff, 0x1234};

// The cast is unchecked, so the handle must hold a run-length image, and the pointer is good only
// while a handle keeps that image alive.
CRleImage* AsRle(const CImageRef& ref) { return static_cast<CRleImage*>(ref.Get()); }

// Draws row y of an image into a 15-bit row of width pixels filled with fill, starting at source column x.
std::vector<uint16_t> DrawRow15(const CImageRef& image, int32_t y, int32_t x, int32_t width, uint16_t fill = 0xeeee)
{
    std::vector<uint16_t> row(width, fill);
    TSurfaceView view;
    view.bits = reinterpret_cast<uint8_t*>(row.data());
    view.width = width;
    view.height = 1;
    view.pitch = width * 2;
    view.bitsPerPixel = 15;
    // Callers pass a width equal to the image width minus x, so both rectangles have the same size
    // and the row is drawn one to one.
    image->DrawToSurface(view, TImageRect{x, y, image->GetWidth() - 1, y}, TImageRect{0, 0, width - 1, 0});
    return row;
}

std::vector<uint8_t> Row(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> v;
    for (int b : bytes)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

} // namespace

TEST(RleImage, DrawingFromAnOffsetEntersTheSpan)
{
    // 0xC0 + 8 literal indices 0..4,0,1,2 then a fill of 3 pixels of index 3.
    const auto file = MakeRleFile(11, 1, kPalette, {Row({0xC8, 0, 1, 2, 3, 4, 0, 1, 2, 0x83, 3, 0})});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    // Starting at column 5 means stepping over five index bytes inside the literal span;
    // restarting at the span's first index would shift all the colours.
    const auto row = DrawRow15(image, 0, 5, 6);
    EXPECT_EQ(row[0], kPalette[0]); // source pixel 5
    EXPECT_EQ(row[1], kPalette[1]);
    EXPECT_EQ(row[2], kPalette[2]); // source pixel 7
    EXPECT_EQ(row[3], kPalette[3]);
    EXPECT_EQ(row[5], kPalette[3]);
}

TEST(RleImage, FillRunsAddUpAcrossSpans)
{
    // A short span keeps its length in the low six bits, so 63 is the longest fill: 0x80 + 64
    // would be 0xC0, the code of a literal span. Longer runs are split, here into 63 + 2 = 65
    // pixels.
    const auto file = MakeRleFile(70, 1, kPalette, {Row({0x80 + 63, 2, 0x80 + 2, 2, 0})});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    const auto row = DrawRow15(image, 0, 0, 70);
    for (int x = 0; x < 65; ++x)
        ASSERT_EQ(row[x], kPalette[2]) << x;
    for (int x = 65; x < 70; ++x)
        EXPECT_EQ(row[x], 0xeeee) << x; // past the spans: transparent
    TImageRect bounds;
    image->GetContentBounds(bounds);
    // Bounds are inclusive, so 65 opaque pixels end at column 64 although the image is 70 wide.
    EXPECT_EQ(bounds.x1, 64);
}

TEST(RleImage, LongCountedSpansAtAnOffset)
{
    // Skip 300, 300 literal pixels cycling the palette, then a shade run; drawn from column 290.
    std::vector<uint8_t> row = {1};
    // Code 1 skips pixels and code 3 introduces literal indices. Both take a 16-bit count, since
    // 300 does not fit into six bits.
    PushU16(row, 300);
    row.push_back(3);
    PushU16(row, 300);
    for (int i = 0; i < 300; ++i)
        row.push_back(static_cast<uint8_t>(i % 5));
    row.push_back(0);
    const auto file = MakeRleFile(600, 1, kPalette, {row});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    // From column 290, ten skipped pixels are left, so the first literal, source column 300, lands
    // at out[10].
    const auto out = DrawRow15(image, 0, 290, 310);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(out[x], 0xeeee) << x;
    for (int x = 10; x < 310; ++x)
        ASSERT_EQ(out[x], kPalette[(x - 10) % 5]) << x;
}

TEST(RleImage, EmptyRowsAndBounds)
{
    // A row without pixels still needs its end byte 0.
    const auto empty = MakeRleFile(4, 3, kPalette, {Row({0}), Row({0}), Row({0})});
    CImageRef image = CreateImageFromMemory(empty.data(), empty.size());
    ASSERT_TRUE(image);
    const auto row = DrawRow15(image, 1, 0, 4);
    for (uint16_t p : row)
        EXPECT_EQ(p, 0xeeee);
    // The rectangle starts with ones so that the zeros expected below must have been written by
    // the call.
    TImageRect bounds{1, 1, 1, 1};
    image->GetContentBounds(bounds);
    EXPECT_EQ(bounds.x0 | bounds.y0 | bounds.x1 | bounds.y1, 0);
    EXPECT_EQ(image->FindOpaquePixel(0), -1);
    EXPECT_EQ(image->GetPixel(0, 0), -1);

    // Row 0 empty; row 1: skip 2, two literal pixels; row 2: a blend pixel at 0.
    std::vector<uint8_t> r1 = {1};
    // The row skips columns 0 and 1 and then stores index 1 in columns 2 and 3.
    PushU16(r1, 2);
    r1.insert(r1.end(), {0xC2, 1, 1, 0});
    std::vector<uint8_t> r2 = {2};
    // Code 2 is followed by a count, then an index and an alpha for the pixel: here one pixel of
    // entry 3 at alpha 16.
    PushU16(r2, 1);
    r2.insert(r2.end(), {3, 16, 0});
    const auto file = MakeRleFile(6, 3, kPalette, {Row({0}), r1, r2});
    CImageRef shaped = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(shaped);
    // The bounds join both rows: x0 of 0 comes from the blend pixel in row 2, x1 of 3 from the
    // literals in row 1, and empty row 0 is left out.
    shaped->GetContentBounds(bounds);
    EXPECT_EQ(bounds.x0, 0);
    EXPECT_EQ(bounds.y0, 1);
    EXPECT_EQ(bounds.x1, 3);
    EXPECT_EQ(bounds.y1, 2);
    // The argument is a column and the result a row, or -1 when the column has no pixel. A blend
    // pixel counts as opaque here, as column 0 shows.
    EXPECT_EQ(shaped->FindOpaquePixel(2), 1);
    EXPECT_EQ(shaped->FindOpaquePixel(0), 2);
    EXPECT_EQ(shaped->FindOpaquePixel(5), -1);
    EXPECT_EQ(shaped->GetPixel(2, 1), kPalette[1]);
    EXPECT_EQ(shaped->GetPixel(1, 1), -1);
    // A column past the width of 6 gives -1, the same answer as a transparent pixel.
    EXPECT_EQ(shaped->GetPixel(9, 1), -1);
}

TEST(RleImage, PaletteFormatAndConversions)
{
    auto file = MakeRleFile(1, 1, {0x7fff, 0x0400}, {Row({0xC1, 0, 0})}, 0);
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetDepth(), 15); // a format byte of 0 reads as 15
    EXPECT_EQ(image->SetPixelFormat(16), 1);
    int32_t count = 0;
    const uint16_t* palette = image->GetPalette(&count);
    EXPECT_EQ(count, 2);
    // Green gains a low bit of zero when it grows from five to six bits, so 31 becomes 62 and
    // white turns into 0xffdf, not 0xffff.
    EXPECT_EQ(palette[0], 0xffdf);
    EXPECT_EQ(palette[1], 0x0800);
    EXPECT_EQ(image->SetPixelFormat(15), 1);
    // The pointer fetched before the conversion is still used, so the palette has to be converted
    // in place. Going back loses nothing, because only the added green bit is dropped.
    EXPECT_EQ(palette[0], 0x7fff);
    // A refused format must leave depth and palette as they were.
    EXPECT_EQ(image->SetPixelFormat(24), 0);
    EXPECT_EQ(image->GetDepth(), 15);

    uint8_t rgb[6];
    AsRle(image)->GetPaletteRGB(rgb);
    // Five bits widen to eight by repeating the high bits: 31 gives 248 | 7 = 255.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[3], 8 | 0); // red 1 -> (1 << 3) | (1 >> 2)
    image->ApplyGamma(2.0f);
    EXPECT_EQ(palette[0], 0x7fff); // full channels stay full
    EXPECT_EQ(palette[1], 0);      // trunc(31 x (1/31)^2) = 0
}

TEST(RleImage, PairTableAndColourReplacement)
{
    const auto file = MakeRawRleFile(3, 2, kPalette, {0, 1, 2, 2, 2, 4});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    CRleImage* rle = AsRle(image);
    rle->BuildPairTable();
    // The table has 256 * 256 entries although the palette has five colours, so any pair of index
    // bytes can be looked up. The first index selects the high half of the entry.
    ASSERT_EQ(rle->GetPairTable().size(), 65536u);
    EXPECT_EQ(rle->GetPairTable()[1 * 256 + 2], (uint32_t(kPalette[1]) << 16) | kPalette[2]);
    EXPECT_EQ(image->GetPixel(0, 0), 768);
    // Pure red reduces to 0x7c00 = entry 2.
    EXPECT_EQ(rle->ReplaceColor(0xff0000, 3), 3);
    // Row 1 held the indices 2, 2, 4: the red pixels now draw as entry 3 and the last one keeps
    // its colour.
    const auto row = DrawRow15(image, 1, 0, 3);
    EXPECT_EQ(row[0], kPalette[3]);
    EXPECT_EQ(row[2], kPalette[4]);
    // This colour reduces to 0x08ca, which is not in the palette, so nothing is replaced.
    EXPECT_EQ(rle->ReplaceColor(0x123456, 0), 0);
}

TEST(RleImage, SavedImagesLoadBackPlainAndPacked)
{
    // The first row adds up to the width of 9: three literals, a fill of four and two pixels under
    // code 4, which has one byte for each pixel.
    std::vector<uint8_t> r0 = {0xC3, 0, 1, 2, 0x84, 3};
    std::vector<uint8_t> shade = {4};
    PushU16(shade, 2);
    shade.insert(shade.end(), {10, 20});
    r0.insert(r0.end(), shade.begin(), shade.end());
    r0.push_back(0);
    // Code 5 has a single byte for the whole count, so nine pixels take four bytes before the end
    // byte.
    std::vector<uint8_t> r1 = {5};
    PushU16(r1, 9);
    r1.insert(r1.end(), {7, 0});
    const auto file = MakeRleFile(9, 2, kPalette, {r0, r1});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    for (bool packed : {false, true}) {
        AsRle(image)->SetPacked(packed);
        std::vector<uint8_t> saved;
        const int32_t size = image->SaveToMemory(&saved);
        ASSERT_EQ(size, static_cast<int32_t>(saved.size()));
        // Without a buffer the call only reports the size, which must agree with what a real save
        // writes, packed or not.
        EXPECT_EQ(image->SaveToMemory(nullptr), size);
        EXPECT_EQ(saved[14], packed ? 1 : 0);
        CImageRef back = CreateImageFromMemory(saved.data(), saved.size());
        ASSERT_TRUE(back) << packed;
        // Drawn pixels are compared, not file bytes, because the packed form is stored
        // differently. The fill matters as well: shade spans work on what is already in the
        // target, so both draws need the same background.
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(DrawRow15(back, y, 0, 9, 0x2222), DrawRow15(image, y, 0, 9, 0x2222)) << packed << y;
        TImageRect bounds;
        back->GetContentBounds(bounds);
        EXPECT_EQ(bounds.x1, 8);
        // Row 1 consists of shade pixels alone, so a y1 of 1 shows that they count as content.
        EXPECT_EQ(bounds.y1, 1);
    }
    CImageRef clone = image->Clone();
    ASSERT_TRUE(clone);
    // The clone is converted and the original examined, since a shared palette would change under
    // both.
    clone->SetPixelFormat(16);
    EXPECT_EQ(image->GetPalette(nullptr)[3], 0x7fff); // the clone has its own palette
}

TEST(RleImage, RowAndPaletteDumps)
{
    // The first character of the name becomes the file's digit, so the pattern is given relative to the folder.
    const CScratchCurrentDir dir("rle-dump");
    std::vector<uint8_t> indices(3 * 300, 1);
    const auto file = MakeRawRleFile(3, 300, kPalette, indices);
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    // Rows are split into files of 128, and each row takes 512 bytes whatever the image width: 300
    // rows give 128 + 128 + 44.
    EXPECT_EQ(AsRle(image)->WriteRowFiles("Xrows.bin"), 1);
    EXPECT_EQ(GetFileSize("0rows.bin"), 128 * 512);
    EXPECT_EQ(GetFileSize("1rows.bin"), 128 * 512);
    EXPECT_EQ(GetFileSize("2rows.bin"), 44 * 512);
    EXPECT_EQ(AsRle(image)->WritePaletteFile("pal.bin"), 1);
    std::vector<uint8_t> pal;
    ASSERT_TRUE(ReadWholeFile("pal.bin", pal));
    // The file holds 256 entries of three bytes, red first, and the entries after the five real
    // colours are zero.
    ASSERT_EQ(pal.size(), 768u);
    EXPECT_EQ(pal[2], 255); // entry 0 = 0x001f: blue full
    EXPECT_EQ(pal[3 * 5], 0);
}

TEST(RleImage, BrokenFilesFailCleanly)
{
    const auto good = MakeRleFile(4, 2, kPalette, {Row({0xC2, 0, 1, 0}), Row({0x84, 2, 0})});
    // The unpatched file must load, or the cases derived from it would fail for the wrong reason.
    ASSERT_TRUE(CreateImageFromMemory(good.data(), good.size()));
    // Overwrites bytes in a copy of the good file and keeps its length, so one field is wrong at a
    // time.
    auto patch = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        size_t i = at;
        for (uint8_t b : bytes)
            f[i++] = b;
        return f;
    };
    // With five colours the row table starts at 33 + 10 = 43, and its two offsets end at 51.
    const size_t rowTable = 33 + 2 * kPalette.size();
    std::vector<uint8_t> overlong = MakeRleFile(4, 1, kPalette, {Row({0xC5, 0, 1, 2, 3, 4, 0})});
    std::vector<uint8_t> alphaHigh = MakeRleFile(4, 1, kPalette, {Row({2, 1, 0, 1, 40, 0})});
    // The 0 here is the index of the one literal pixel, not an end byte, so the row runs out of
    // data.
    std::vector<uint8_t> noEnd = MakeRleFile(4, 1, kPalette, {Row({0xC1, 0})});
    std::vector<uint8_t> bigCount = MakeRleFile(4, 1, kPalette, {Row({1, 0xff, 0xff, 0})});
    std::vector<uint8_t> rawShort = MakeRawRleFile(4, 4, kPalette, {0, 1, 2});
    // Cuts and patches follow the file layout: 20 bytes stop inside the header, 38 inside the
    // palette and 48 inside the row table. A palette count of 300 exceeds what a one-byte index
    // can address, and the count 0xffff is far past a row of 4.
    struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"negative width", patch(6, {0xfc, 0xff})},
        {"zero height", patch(8, {0, 0})},
        {"palette of 300", patch(11, {0x2c, 0x01})},
        {"negative palette", patch(11, {0xff, 0xff})},
        {"format 17", patch(13, {17})},
        {"palette past the end", std::vector<uint8_t>(good.begin(), good.begin() + 38)},
        {"row table cut", std::vector<uint8_t>(good.begin(), good.begin() + rowTable + 5)},
        {"row offset past the end", patch(rowTable, {0xff, 0xff, 0, 0})},
        {"row cut", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"run past the row", overlong},
        {"alpha above 31", alphaHigh},
        {"row without end", noEnd},
        {"count past the row", bigCount},
        {"raw rows short", rawShort},
        {"packed flag, no stream", patch(14, {1})},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case takes up the messages of the failed load and is removed
        // before the next one.
        CLogCapture capture;
        EXPECT_FALSE(CreateImageFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

TEST(RleImage, DoubledRowsDrawTwoByTwoBlocks)
{
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 10; ++y) {
        std::vector<uint8_t> r = {0xC0 + 10};
        for (int x = 0; x < 10; ++x)
            r.push_back(static_cast<uint8_t>((x + y) % 5));
        r.push_back(0);
        rows.push_back(r);
    }
    const auto file = MakeRleFile(10, 10, kPalette, rows);
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    // A target one pixel larger than double size is drawn in the same 2 by 2 blocks and not
    // stretched, so row 20 and column 20 keep their fill.
    for (int side : {20, 21}) {
        std::vector<uint16_t> buffer(32 * 32, 0xeeee);
        TSurfaceView view{reinterpret_cast<uint8_t*>(buffer.data()), 32, 32, 64, 15, {}};
        ASSERT_EQ(image->DrawToSurface(view, TImageRect{0, 0, 9, 9}, TImageRect{0, 0, side - 1, side - 1}), 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(buffer[y * 32 + x], kPalette[((x / 2) + (y / 2)) % 5]) << side << " " << x << " " << y;
        EXPECT_EQ(buffer[20 * 32], 0xeeee) << side;
        EXPECT_EQ(buffer[20], 0xeeee) << side;
    }
    // Doubled draws wholly outside the target draw nothing.
    std::vector<uint16_t> untouched(32 * 32, 0xeeee);
    TSurfaceView outside{reinterpret_cast<uint8_t*>(untouched.data()), 32, 32, 64, 15, {}};
    EXPECT_EQ(image->DrawToSurface(outside, TImageRect{0, 0, 9, 9}, TImageRect{-30, 0, -11, 19}), 0);
    EXPECT_EQ(image->DrawToSurface(outside, TImageRect{0, 0, 9, 9}, TImageRect{32, 0, 51, 19}), 0);
    EXPECT_EQ(image->DrawToSurface(outside, TImageRect{0, 0, 9, 9}, TImageRect{0, -40, 19, -21}), 0);
    EXPECT_EQ(untouched, std::vector<uint16_t>(32 * 32, 0xeeee));
    // Half off the left edge: the source starts where the target does.
    EXPECT_EQ(image->DrawToSurface(outside, TImageRect{0, 0, 9, 9}, TImageRect{-4, 0, 15, 19}), 1);
    // Four target columns are cut off at the left, which is two source columns at double size, so
    // the first visible pixel is index (2 + 0) % 5 = 2.
    EXPECT_EQ(untouched[0], kPalette[2]); // source column 2
    // A doubled draw at the target's edge stays inside it.
    std::vector<uint16_t> small(5 * 5 + 1, 0xeeee);
    // The width of 5 is odd, so the last block in each direction is half outside. The extra
    // element behind the last row shows whether the draw wrote past the end.
    TSurfaceView edge{reinterpret_cast<uint8_t*>(small.data()), 5, 5, 10, 15, {}};
    image->DrawToSurface(edge, TImageRect{0, 0, 9, 9}, TImageRect{0, 0, 19, 19});
    EXPECT_EQ(small[25], 0xeeee);
}

TEST(RleImage, DrawAtClipsToTheImage)
{
    const auto file = MakeRawRleFile(10, 10, kPalette, std::vector<uint8_t>(100, 4));
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    CImageRef target = CreateBlankImage(30, 30, 15);
    ASSERT_EQ(image->DrawAt(target, 5, 5), 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // The target starts as zeros, so a pixel outside columns and rows 5 to 14 must still
            // be 0.
            const int32_t want = (x >= 5 && x < 15 && y >= 5 && y < 15) ? kPalette[4] : 0;
            uint8_t r, g, b;
            static_cast<CDibImage*>(target.Get())->ReadRGB(x, y, r, g, b);
            // The pitch counts bytes, so the row address is formed before the cast to 16-bit
            // pixels.
            const uint16_t* row = reinterpret_cast<const uint16_t*>(static_cast<CDibImage*>(target.Get())->GetBits() +
                                                                    y * target->GetPitch());
            ASSERT_EQ(row[x], want) << x << " " << y;
        }
    // A 24-bit DIB target does not take run-length sources.
    CImageRef deep = CreateBlankImage(30, 30, 24);
    EXPECT_EQ(image->DrawAt(deep, 0, 0), 0);
    // A 16-bit target converts the source's palette first.
    CImageRef hi = CreateBlankImage(30, 30, 16);
    EXPECT_EQ(image->DrawAt(hi, 0, 0), 1);
    // The conversion changes the source image itself and not a copy, so other holders of the
    // handle see it at 16 bits too.
    EXPECT_EQ(image->GetDepth(), 16);
}
