// The 16-bit run-length image: spans, pixel formats, building from DIBs and broken files.
#include "render/HiColorImage.h"
#include "ImageTestUtil.h"
#include "render/DibImage.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> CopySpan(std::initializer_list<uint16_t> pixels)
{
    std::vector<uint8_t> v = {HICOLOR_SPAN_COPY};
    PushU16(v, static_cast<uint16_t>(pixels.size()));
    for (uint16_t p : pixels)
        PushU16(v, p);
    return v;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Skip(uint16_t n)
{
    std::vector<uint8_t> v = {HICOLOR_SPAN_SKIP};
    PushU16(v, n);
    return v;
}

} // namespace

TEST(HiColorImage, PixelKindsBySpan)
{
    const auto file = MakeHiColorFile(6, 1, {Concat({CopySpan({1, 2, 3, 4}), Skip(2), {0}})});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(3, 0), 1792);
    EXPECT_EQ(image->GetPixel(4, 0), -1);
    EXPECT_EQ(image->GetPixel(6, 0), -1);
    EXPECT_EQ(image->GetPitch(), -1);
}

TEST(HiColorImage, DrawingPartOfASpan)
{
    const auto file = MakeHiColorFile(10, 1, {Concat({CopySpan({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), {0}})});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    std::vector<uint16_t> row(4, 0xeeee);
    TSurfaceView view{reinterpret_cast<uint8_t*>(row.data()), 4, 1, 8, 16, {}};
    ASSERT_EQ(image->DrawToSurface(view, TImageRect{3, 0, 4, 0}, TImageRect{1, 0, 2, 0}), 1);
    EXPECT_EQ(row, (std::vector<uint16_t>{0xeeee, 13, 14, 0xeeee}));
}

TEST(HiColorImage, TranslucentSpansBlendPerChannel)
{
    // One translucent white pixel at alpha 16 over black in 5-6-5: 31 x 16 >> 5 = 15, 63 x 16 >> 5 = 31.
    std::vector<uint8_t> blend = {HICOLOR_SPAN_BLEND};
    PushU16(blend, 1);
    PushU16(blend, 0xffff);
    blend.push_back(16);
    blend.push_back(0);
    const auto file = MakeHiColorFile(1, 1, {blend});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    uint16_t pixel = 0;
    TSurfaceView view{reinterpret_cast<uint8_t*>(&pixel), 1, 1, 2, 16, {}};
    image->DrawWhole(view, TImageRect{0, 0, 0, 0});
    EXPECT_EQ(pixel, (15 << 11) | (31 << 5) | 15);
    EXPECT_EQ(image->GetPixel(0, 0), 768);
}

TEST(HiColorImage, PixelFormatConversion)
{
    const auto file = MakeHiColorFile(2, 1, {Concat({CopySpan({0xffff, 0xf800}), {0}})});
    CImageRef image = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->SetPixelFormat(15), 1);
    EXPECT_EQ(image->SetPixelFormat(12), 0);
    std::vector<uint16_t> row(2);
    TSurfaceView view{reinterpret_cast<uint8_t*>(row.data()), 2, 1, 4, 15, {}};
    image->DrawWhole(view, TImageRect{0, 0, 1, 0});
    EXPECT_EQ(row[0], 0x7fff);
    EXPECT_EQ(row[1], 0x7c00);
    ASSERT_EQ(image->SetPixelFormat(16), 1);
    image->DrawWhole(view, TImageRect{0, 0, 1, 0});
    EXPECT_EQ(row[0], 0xffdf); // the lowest green bit is gone
}

TEST(HiColorImage, BuildingFromDibs)
{
    // A 24-bit source without alpha or key: raw rows in 5-6-5.
    CImageRef source = CreateBlankImage(3, 2, 24);
    CDibImage* dib = static_cast<CDibImage*>(source.Get());
    dib->SetPixel(0, 0, 0x0000ff); // red as 0x00BBGGRR
    dib->SetPixel(2, 1, 0xffffff);
    CImageRef target = CHiColorImage::CreateEmpty();
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    CHiColorImage* hi = static_cast<CHiColorImage*>(target.Get());
    EXPECT_FALSE(hi->IsCoded());
    EXPECT_EQ(target->GetDepth(), 16);
    EXPECT_EQ(target->GetPitch(), 6);
    std::vector<uint16_t> rows(6, 0);
    TSurfaceView view{reinterpret_cast<uint8_t*>(rows.data()), 3, 2, 6, 16, {}};
    target->DrawWhole(view, TImageRect{0, 0, 2, 1});
    EXPECT_EQ(rows[0], 0xf800);
    EXPECT_EQ(rows[5], 0xffff);

    // With an alpha plane: coded rows, opaque, translucent and skipped pixels; the trailing skip is dropped.
    dib->SetAlphaPlane({255, 100, 0, 255, 255, 255});
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    EXPECT_TRUE(hi->IsCoded());
    EXPECT_EQ(target->GetPixel(0, 0), 1792);
    EXPECT_EQ(target->GetPixel(1, 0), 768);
    EXPECT_EQ(target->GetPixel(2, 0), -1);
    TImageRect bounds;
    target->GetContentBounds(bounds);
    EXPECT_EQ(bounds.x0, 0);
    EXPECT_EQ(bounds.x1, 2);
    EXPECT_EQ(bounds.y1, 1);
    const std::vector<uint8_t> saved = hi->BuildFileImage();
    CImageRef back = CreateImageFromMemory(saved.data(), saved.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(1, 0), 768);

    // Coded rows need a 24-bit source; an 8-bit one is refused.
    CImageRef keyed = CreateBlankImage(2, 2, 16);
    static_cast<CDibImage*>(keyed.Get())->SetColorKey(0);
    EXPECT_EQ(keyed->DrawAt(target, 0, 0), 0);
    EXPECT_EQ(CreateBlankImage(2, 2, 8)->DrawAt(target, 0, 0), 0);
    EXPECT_EQ(target->GetPixel(1, 0), 768); // unchanged
}

TEST(HiColorImage, BrokenFilesFailCleanly)
{
    const auto good = MakeHiColorFile(4, 2, {Concat({CopySpan({1, 2}), {0}}), Concat({Skip(4), {0}})});
    ASSERT_TRUE(CreateImageFromMemory(good.data(), good.size()));
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        size_t i = at;
        for (uint8_t b : bytes)
            f[i++] = b;
        return f;
    };
    std::vector<uint8_t> raw(55, 0);
    raw[0] = 'Q';
    raw[1] = '2';
    raw[10] = 4;
    raw[14] = 4;
    raw[18] = 16;
    std::vector<uint8_t> alpha = {HICOLOR_SPAN_BLEND};
    PushU16(alpha, 1);
    PushU16(alpha, 1);
    alpha.push_back(200);
    alpha.push_back(0);
    struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"negative width", patched(10, {0xff, 0xff, 0xff, 0xff})},
        {"huge height", patched(14, {0, 0, 0, 0x10})},
        {"format 24", patched(18, {24})},
        {"coding 2", patched(22, {2})},
        {"row offset past the end", patched(55, {0xff, 0xff, 0, 0})},
        {"row cut", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"span past the row", MakeHiColorFile(1, 1, {Concat({CopySpan({1, 2}), {0}})})},
        {"alpha above 31", MakeHiColorFile(1, 1, {alpha})},
        {"raw rows missing", raw},
    };
    for (const auto& c : cases) {
        CLogCapture capture;
        EXPECT_FALSE(CreateImageFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

// Rows are checked one at a time and then converted in place, so a row that shares bytes with the header, the row
// table or another row could change what an earlier check accepted. The last case is one such file: row 0 starts
// inside row 1's pixel, and converting that pixel to 5-6-5 doubles row 0's span length past the end of the file.
TEST(HiColorImage, RowsThatShareBytesAreRefused)
{
    // Rows start at 55 + 2 x 4 = 63.
    const std::vector<uint8_t> blob = {HICOLOR_SPAN_COPY,
                                       1,
                                       0,
                                       HICOLOR_SPAN_COPY,
                                       4,
                                       0, // row 1: one pixel 0x0403
                                       HICOLOR_SPAN_SKIP,
                                       2,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0}; // a row at 69
    auto withRows = [&](uint32_t row0, uint32_t row1) {
        std::vector<uint8_t> f = MakeHiColorFile(8, 2, {blob, {}}, 15);
        memcpy(f.data() + 55, &row0, 4);
        memcpy(f.data() + 59, &row1, 4);
        f.shrink_to_fit();
        return f;
    };
    {
        // The same bytes with rows that do not overlap load.
        const std::vector<uint8_t> separate = withRows(69, 63);
        CLogCapture capture;
        CImageRef image = CreateImageFromMemory(separate.data(), separate.size());
        ASSERT_TRUE(image);
        image->SetPixelFormat(16);
        image->SetPixelFormat(15);
    }
    const struct
    {
        const char* name;
        uint32_t row0, row1;
    } cases[] = {
        {"row inside the header", 22, 63},
        {"row inside the row table", 63, 55},
        {"two rows at one offset", 63, 63},
        {"row inside another row's pixels", 66, 63},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = withRows(c.row0, c.row1);
        CLogCapture capture;
        CImageRef image = CreateImageFromMemory(file.data(), file.size());
        EXPECT_FALSE(image) << c.name;
        EXPECT_TRUE(capture.Contains("overlap")) << c.name << ": " << capture.log;
        if (image) {
            // What the game does with every pack image at start-up, then back.
            image->SetPixelFormat(16);
            image->SetPixelFormat(15);
        }
    }
}
