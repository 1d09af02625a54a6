// Blend tables, blit clipping, format detection and image handles.
#include "render/ImageBlit.h"
#include "ImageTestUtil.h"
#include "render/DibImage.h"
#include "render/Pixel16.h"
#include "render/RleImage.h"

#include <gtest/gtest.h>

// Pins down the pieces that every later image test leans on: the blend and shade lookup tables,
// rectangle clipping, format detection from leading bytes and the counted image handle. Expected
// values are worked out by hand, so a changed rounding rule or an off-by-one edge shows as a plain
// number. The tables must be built by InitAlphaBlendTables before their entries are read; the
// image cases go through CreateBlankImage, LoadImageFile and CreateImageFromMemory and judge the
// handle that comes back.
TEST(BlendTables, EntriesFollowTheFormulas)
{
    InitAlphaBlendTables();
    const TBlendTable& blend = GetBlendTable();
    const TShadeTable& shade = GetShadeTable();
    // The top alpha of 31 divides by 32, so it gives 31 * 31 / 32 = 30 and never quite the full
    // source.
    EXPECT_EQ(blend[31][31][0], 30);
    EXPECT_EQ(shade[0][31], 30);
    for (int d = 0; d < 32; ++d)
        EXPECT_EQ(shade[31][d], 0) << d;
    // Alpha 0 has to return the destination for any source, or transparent pixels would tint the
    // target.
    for (int s = 0; s < 32; ++s)
        for (int d = 0; d < 32; ++d)
            ASSERT_EQ(blend[0][s][d], d) << s << " " << d;
    // A few interior points worked by hand: d + floor(s a / 32) - floor(d a / 32).
    EXPECT_EQ(blend[16][31][0], 15);
    EXPECT_EQ(blend[16][0][31], 16);
    EXPECT_EQ(blend[8][20][10], 10 + 5 - 2);
    EXPECT_EQ(shade[16][31], 15 * 31 / 32);
    // Building again gives the same tables.
    const uint8_t before = blend[13][7][29];
    InitAlphaBlendTables();
    EXPECT_EQ(GetBlendTable()[13][7][29], before);
}

TEST(BlendTables, Blend555ClampsPerChannel)
{
    EXPECT_EQ(Blend555(0x0000, 0x7fff, 31), (30 << 10) | (30 << 5) | 30);
    EXPECT_EQ(Blend555(0x7fff, 0x0000, 0), 0x7fff);
    EXPECT_EQ(Blend555(0x1234, 0x4321, 0), 0x1234);
    // Red only: d = 10, s = 20, a = 16: 10 + 10 - 5 = 15.
    EXPECT_EQ(Blend555(10 << 10, 20 << 10, 16), 15 << 10);
}

// Rectangles are inclusive on both ends, so {0, 0, 9, 9} covers ten by ten pixels. The sizes are
// source width and height, then target width and height.
struct TClipCase
{
    const char* name;
    TImageRect src, dst;
    int sw, sh, dw, dh;
    TImageRect wantSrc, wantDst;
};

TEST(BlitClipping, Table)
{
    // Clipping shifts both rectangles by the same pixel count and does not scale: a target x0 of
    // -4 becomes 0 and the source x0 goes from 0 to 4. A source that is too wide is cut to its
    // last column while the target keeps its x1 of 15.
    const TClipCase cases[] = {
        {"inside", {0, 0, 9, 9}, {5, 5, 14, 14}, 10, 10, 100, 100, {0, 0, 9, 9}, {5, 5, 14, 14}},
        {"negative source x0", {-3, 0, 9, 9}, {10, 0, 30, 9}, 10, 10, 100, 100, {0, 0, 9, 9}, {13, 0, 30, 9}},
        {"negative target x0", {0, 0, 9, 9}, {-4, 0, 5, 9}, 10, 10, 100, 100, {4, 0, 9, 9}, {0, 0, 5, 9}},
        {"right edge", {0, 0, 9, 9}, {95, 0, 104, 9}, 10, 10, 100, 100, {0, 0, 4, 9}, {95, 0, 99, 9}},
        {"source clipped to its size", {0, 0, 10, 10}, {5, 5, 15, 15}, 10, 10, 100, 100, {0, 0, 9, 9}, {5, 5, 15, 15}},
        {"bottom edge", {0, 0, 9, 9}, {0, 97, 9, 106}, 10, 10, 100, 100, {0, 0, 9, 2}, {0, 97, 9, 99}},
    };
    for (const TClipCase& c : cases) {
        // ClipBlitRects changes its rectangles in place, so it works on copies of the case.
        TImageRect s = c.src, d = c.dst;
        ClipBlitRects(s, d, c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(s.x0, c.wantSrc.x0) << c.name;
        EXPECT_EQ(s.y0, c.wantSrc.y0) << c.name;
        EXPECT_EQ(s.x1, c.wantSrc.x1) << c.name;
        EXPECT_EQ(s.y1, c.wantSrc.y1) << c.name;
        EXPECT_EQ(d.x0, c.wantDst.x0) << c.name;
        EXPECT_EQ(d.y0, c.wantDst.y0) << c.name;
    }
}

TEST(ImageFormat, DetectionByFirstBytes)
{
    // TGA has no magic bytes and is recognised by three fields: identification length 0, colour
    // map 0 and type 2 or 10. The empty vector may hand over a null pointer, so the size has to be
    // tested before a byte is read.
    struct
    {
        std::vector<uint8_t> bytes;
        EImageFormat want;
    } cases[] = {
        {{'B', 'M', 0, 0}, IMAGE_FORMAT_BMP},
        {{'Q', 'Z', 0, 0}, IMAGE_FORMAT_RLE},
        {{'M', 'M', 0, 42}, IMAGE_FORMAT_TIFF},
        {{'I', 'I', 42, 0}, IMAGE_FORMAT_TIFF},
        {{'M', 'M', 'x'}, IMAGE_FORMAT_TIFF}, // whatever follows
        {{'Q', '2', 0, 0}, IMAGE_FORMAT_HICOLOR},
        {{0, 0, 2, 0}, IMAGE_FORMAT_TGA},
        {{0, 0, 10, 0}, IMAGE_FORMAT_TGA_RLE},
        {{1, 0, 2, 0}, IMAGE_FORMAT_INVALID}, // identification length not 0
        {{0, 1, 2, 0}, IMAGE_FORMAT_INVALID}, // colour-mapped
        {{0, 0, 3, 0}, IMAGE_FORMAT_INVALID},
        {{'B'}, IMAGE_FORMAT_INVALID},
        {{}, IMAGE_FORMAT_INVALID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectImageFormat(c.bytes.data(), c.bytes.size()), c.want);
}

TEST(ImageRef, CopiesShareOneImageDeletedOnce)
{
    CImageRef first = CreateBlankImage(4, 4, 15);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetRefCount(), 1);
    {
        CImageRef copy = first;
        EXPECT_EQ(first->GetRefCount(), 2);
        // Moving hands the reference over without touching the count and leaves copy empty, so the
        // end of the block releases one reference, not two.
        CImageRef moved = std::move(copy);
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_FALSE(copy);
    }
    EXPECT_EQ(first->GetRefCount(), 1);
    CImageRef other = CreateBlankImage(2, 2, 24);
    other = first; // the old image of other is released, first gains one
    EXPECT_EQ(first->GetRefCount(), 2);
    other = other; // self-assignment keeps the count
    EXPECT_EQ(first->GetRefCount(), 2);
    // ASan reports a double delete or a leak if the counting is wrong.
}

TEST(ImageRef, BlankImagesCarryTheirFlags)
{
    for (int depth : {8, 15, 16, 24, 32}) {
        CImageRef image = CreateBlankImage(3, 2, depth);
        ASSERT_TRUE(image) << depth;
        // The masked value is compared with both flags, since a plain truth test would pass with
        // just one of them set.
        EXPECT_EQ(image->GetFlags() & (IMAGE_LOADED | IMAGE_FROM_BMP), IMAGE_LOADED | IMAGE_FROM_BMP) << depth;
        // Rows are padded to four bytes: three pixels at 24 bits take 9 bytes and need a pitch of
        // 12.
        EXPECT_EQ(image->GetPitch() % 4, 0) << depth;
        EXPECT_EQ(image->GetDepth(), depth);
    }
    // A bad size or depth still yields a handle, so callers must ask IsLoaded and not just test
    // the handle.
    CImageRef bad = CreateBlankImage(0, 5, 24);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->IsLoaded());
    CImageRef badDepth = CreateBlankImage(4, 4, 12);
    EXPECT_FALSE(badDepth->IsLoaded());
}

TEST(ImageFile, MissingFileSaysFailedFileOpen)
{
    CLogCapture capture;
    CImageRef image = LoadImageFile("/nonexistent/dir/none.tga");
    EXPECT_FALSE(image);
    EXPECT_TRUE(capture.Contains("Failed File Open"));
    EXPECT_FALSE(LoadImageFile(nullptr));
    EXPECT_FALSE(LoadImageFile(""));
}

// Both checks share one growing log, so the blank image must come first; after the TGA check the
// line would already be there.
TEST(ImageCheck, InvalidDibLineForUnmarkedImages)
{
    CLogCapture capture;
    CImageRef blank = CreateBlankImage(2, 2, 24);
    blank->CheckValid();
    EXPECT_FALSE(capture.Contains("Invalid DIB"));
    // A TGA-made image carries neither 0x8, 0x10 nor 0x40.
    CImageRef tga = CreateImageFromMemory(MakeTga(1, 1, 24, {1, 2, 3}).data(), 21);
    ASSERT_TRUE(tga);
    tga->CheckValid();
    EXPECT_TRUE(capture.Contains("Invalid DIB"));
}
