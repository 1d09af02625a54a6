// Conversion of 24-bit images into paletted images: the colour reduction against the plain pairwise algorithm,
// the span coder and the conversion entry points.
#include "render/ColorReduction.h"
#include "ImageTestUtil.h"
#include "core/Random.h"
#include "render/DibImage.h"
#include "render/RleImage.h"

#include <gtest/gtest.h>

namespace {

// The pairwise reduction written out directly (exchange sort every round); the fast one must match it exactly.
std::vector<uint16_t> ReferenceReduce(const std::vector<uint32_t>& histogram, int32_t limit, int32_t format)
{
    struct TEntry
    {
        uint16_t key;
        uint32_t count;
        // Holds the key of the nearest other entry, not its position, because the list is
        // reordered every round.
        int32_t partner;
        int64_t score;
    };
    std::vector<TEntry> list;
    for (int k = 0; k < 65536; ++k)
        if (histogram[k])
            list.push_back({static_cast<uint16_t>(k), histogram[k], -1, 0});
    // Sorts in descending order. The swaps are not stable, so the order of equal entries follows
    // from this exact sequence of exchanges. That order decides which entry goes next and where it
    // lands in the palette, so a library sort here could change the expected result.
    auto exchange = [&](auto key) {
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j)
                if (key(list[j]) > key(list[i]))
                    std::swap(list[i], list[j]);
    };
    // When everything fits, nothing is merged and the palette is simply ordered by count.
    if (list.size() <= static_cast<size_t>(limit)) {
        exchange([](const TEntry& e) { return int64_t(e.count); });
    } else {
        // No partner is ever -2, so the first round rests on the initial partner of -1 to get
        // every entry scored.
        int32_t removed = -2;
        while (list.size() > static_cast<size_t>(limit)) {
            for (size_t p = 0; p < list.size(); ++p) {
                // Only entries whose partner has just gone are scored again. An entry that gained
                // count in a merge keeps its old score until its own partner is removed, and this
                // affects the order of removal.
                if (list[p].partner >= 0 && list[p].partner != removed)
                    continue;
                int32_t best = INT32_MAX, partner = -1;
                for (size_t q = 0; q < list.size(); ++q) {
                    if (q == p)
                        continue;
                    const int32_t d = ColorKeyDistance(list[p].key, list[q].key, format);
                    // The strict comparison keeps the first of several equally near entries, so
                    // the current list order breaks ties.
                    if (d < best) {
                        best = d;
                        partner = list[q].key;
                    }
                }
                list[p].partner = partner;
                // Rare colours with a close neighbour score lowest: count 1 at distance 4 gives 4,
                // count 3 at the same distance gives 12. The product is taken in 64 bits since
                // count times distance can exceed 32.
                list[p].score = int64_t(list[p].count) * best;
            }
            exchange([](const TEntry& e) { return e.score; });
            const TEntry last = list.back();
            list.pop_back();
            removed = last.key;
            // The partner inherits the count but keeps its own key, so the palette holds only keys
            // that were in the histogram.
            for (TEntry& e : list)
                if (e.key == last.partner)
                    e.count += last.count;
        }
    }
    std::vector<uint16_t> out;
    for (const TEntry& e : list)
        out.push_back(e.key);
    return out;
}

// The cast is unchecked, so pass only references known to hold a CDibImage.
CDibImage* AsDib(const CImageRef& ref) { return static_cast<CDibImage*>(ref.Get()); }

// The callback gets x, y and a pointer to the three bytes of that pixel, in the order blue, green,
// red.
CImageRef Make24(int32_t w, int32_t h, const std::function<void(int, int, uint8_t*)>& pixel)
{
    CImageRef image = CreateBlankImage(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixel(x, y, AsDib(image)->GetBits() + y * image->GetPitch() + 3 * x);
    return image;
}

} // namespace

TEST(ColorReduction, MatchesThePairwiseAlgorithm)
{
    // The fixed seed makes a failing trial repeatable.
    GameSeedRand(777);
    for (int trial = 0; trial < 12; ++trial) {
        const int32_t format = trial % 2 ? 16 : 15;
        std::vector<uint32_t> histogram(65536, 0);
        const int distinct = 120 + GameRand() % 260;
        // Clustered keys with few distinct counts, so equal scores and equal distances are common.
        for (int i = 0; i < distinct; ++i) {
            // Red covers eight neighbouring levels that move with the trial and wrap at 32: trial
            // 10 starts at 30 and goes on through 31 to 0 and up to 5.
            const int r = (trial * 3 + GameRand() % 8) & 31, g = GameRand() % 12, b = GameRand() % 10;
            const uint16_t key = format == 16 ? static_cast<uint16_t>(r << 11 | g << 5 | b)
                                              : static_cast<uint16_t>(r << 10 | g << 5 | b);
            // A key drawn twice is overwritten, not added to, so distinct is only an upper limit
            // on the number of colours.
            histogram[key] = 1 + GameRand() % 3;
        }
        const int32_t limit = 8 + GameRand() % 120;
        const std::vector<uint16_t> want = ReferenceReduce(histogram, limit, format);
        std::vector<uint32_t> work = histogram;
        uint16_t palette[256];
        const int32_t n = ReduceColorKeys(work, limit, format, palette);
        ASSERT_EQ(n, static_cast<int32_t>(want.size())) << trial;
        // Entries are compared by position, so the order among ties has to agree as well as the
        // set of colours.
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(palette[i], want[i]) << "trial " << trial << " entry " << i;
    }
}

TEST(ColorReduction, MatchesThePairwiseAlgorithmOverTheWholeCube)
{
    // Keys spread over the whole colour cube, sparse and far apart, with a few dense clusters.
    GameSeedRand(4242);
    for (int32_t format : {15, 16}) {
        std::vector<uint32_t> histogram(65536, 0);
        // Doubling alone would give only even keys; the second draw supplies the lowest bit. The
        // mask keeps 15-bit keys below 0x8000.
        for (int i = 0; i < 500; ++i)
            histogram[static_cast<uint16_t>((GameRand() * 2 + (GameRand() & 1)) & (format == 15 ? 0x7fff : 0xffff))] =
                1 + GameRand() % 50;
        for (int i = 0; i < 150; ++i)
            histogram[static_cast<uint16_t>(0x4210 + GameRand() % 64)] = 1 + GameRand() % 2;
        // The reference is computed before the same vector is handed to ReduceColorKeys, so it
        // sees the histogram as it was filled.
        const std::vector<uint16_t> want = ReferenceReduce(histogram, 255, format);
        uint16_t palette[256];
        const int32_t n = ReduceColorKeys(histogram, 255, format, palette);
        ASSERT_EQ(n, static_cast<int32_t>(want.size()));
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(palette[i], want[i]) << "format " << format << " entry " << i;
    }
}

TEST(ColorReduction, FewColoursAreKeptMostFrequentFirst)
{
    // 200 distinct colours, colour i used i + 1 times.
    std::vector<uint32_t> histogram(65536, 0);
    for (int i = 0; i < 200; ++i)
        histogram[i * 100] = static_cast<uint32_t>(i + 1);
    uint16_t palette[256];
    ASSERT_EQ(ReduceColorKeys(histogram, 255, 15, palette), 200);
    // Key 19900 has the highest count, 200, and comes first; key 0, used once, comes last.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(palette[i], (199 - i) * 100) << i;
    EXPECT_EQ(ColorKeyFromRGB(255, 0, 0, 15), 0x7c00);
    EXPECT_EQ(ColorKeyFromRGB(255, 255, 255, 16), 0xffff);
    const uint16_t small[3] = {0x7c00, 0x001f, 0x03e0};
    EXPECT_EQ(FindPaletteIndex(small, 3, 0x001f, 15), 1);
    // 0x7800 is red level 30 without green or blue, one step from the red level 31 of 0x7c00.
    EXPECT_EQ(FindPaletteIndex(small, 3, 0x7800, 15), 0); // nearest
}

TEST(ColorReduction, OneColourBecomesRunsOfAtMost63)
{
    CImageRef source = Make24(100, 2, [](int, int, uint8_t* p) { p[0] = 10, p[1] = 200, p[2] = 30; });
    CImageRef target = CRleImage::CreateEmpty();
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    CRleImage* rle = static_cast<CRleImage*>(target.Get());
    EXPECT_EQ(rle->GetPaletteCount(), 1);
    ASSERT_TRUE(rle->IsCoded());
    const uint8_t* row = rle->GetRowData(0);
    // The 100 equal pixels split into runs of 63 and 37. Each run takes two bytes, so the second
    // starts at row[2] and the end byte is at row[4].
    EXPECT_EQ(row[0], 0x80 + 63);
    EXPECT_EQ(row[2], 0x80 + 37);
    EXPECT_EQ(row[4], 0);
    EXPECT_EQ(target->GetPixel(99, 1), ColorKeyFromRGB(30, 200, 10, 15));
}

TEST(ColorReduction, AlphaCodesGiveSkipsBlendsAndShadows)
{
    // Row: alpha 255 x 6, alpha 100 coloured, alpha 4 (skip), alpha 128 black x 5, alpha 0 x 3 (trailing skip).
    const int w = 16;
    CImageRef source = Make24(w, 1, [](int x, int, uint8_t* p) {
        // These are the pixels that get alpha 128 below. Being black as well as translucent makes
        // them a shadow run, while the coloured pixel 6 is coded as a blend.
        const bool black = x >= 8 && x < 13;
        p[0] = black ? 0 : 50;
        p[1] = black ? 0 : 60;
        p[2] = black ? 0 : 70;
    });
    std::vector<uint8_t> alpha(w);
    for (int x = 0; x < w; ++x)
        alpha[x] = x < 6 ? 255 : x == 6 ? 100 : x == 7 ? 4 : x < 13 ? 128 : 0;
    AsDib(source)->SetAlphaPlane(std::move(alpha));
    CImageRef target = CRleImage::CreateEmpty();
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    const uint8_t* row = static_cast<CRleImage*>(target.Get())->GetRowData(0);
    ASSERT_NE(row, nullptr);
    // Six opaque pixels of one index: a run.
    EXPECT_EQ(row[0], 0x80 + 6);
    // One translucent pixel: kind 2, count 1, index, alpha code 100 >> 3.
    EXPECT_EQ(row[2], 2);
    EXPECT_EQ(row[3], 1);
    EXPECT_EQ(row[6], 12);
    // The skip.
    EXPECT_EQ(row[7], 1);
    EXPECT_EQ(row[8], 1);
    // Five black shadow pixels of one alpha: a shadow run.
    EXPECT_EQ(row[10], 5);
    EXPECT_EQ(row[11], 5);
    // The alpha code is 128 >> 3.
    EXPECT_EQ(row[13], 16);
    // The trailing skip is dropped: the end byte follows.
    EXPECT_EQ(row[14], 0);
    TImageRect bounds;
    target->GetContentBounds(bounds);
    // Pixel 12 is the last one drawn, so the right bound is inclusive and leaves out the
    // transparent pixels 13 to 15.
    EXPECT_EQ(bounds.x1, 12);
}

TEST(ColorReduction, SpanCoderKeepsToTheRow)
{
    // A shadow pixel near the end of the row must not look past it.
    const uint8_t colours[12] = {};
    // These are alpha codes already reduced to the 0 to 31 scale, not 8-bit alpha values.
    const uint8_t codes[4] = {10, 10, 10, 10};
    const uint8_t indices[4] = {};
    std::vector<uint8_t> out;
    const size_t length = EncodeRleRow(&out, colours, codes, indices, 4);
    EXPECT_EQ(length, out.size());
    // With a null output the coder only measures, and it must arrive at the same length as when it
    // writes.
    EXPECT_EQ(EncodeRleRow(nullptr, colours, codes, indices, 4), length);
    // Four black pixels of one alpha: the run test reads only bytes inside the row.
    int32_t pixels = 0;
    EXPECT_NE(MeasureRleRow(out.data(), out.size(), 4, &pixels), 0u);
    EXPECT_EQ(pixels, 4);
}

TEST(ColorReduction, RefusedSourcesKeepTheTarget)
{
    // Steps of 12 are wider than one 5-bit level, which spans 8 values, so the gradient yields far
    // more than the 16 colours asked for at the end.
    CImageRef source =
        Make24(20, 20, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x * 12), p[1] = uint8_t(y * 12), p[2] = 0; });
    CImageRef target = CRleImage::CreateEmpty();
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    std::vector<uint8_t> before;
    // The saved bytes serve as the baseline: a refused draw has to leave the whole serialised
    // image unchanged, not just its pixels.
    target->SaveToMemory(&before);
    for (int depth : {8, 15, 16}) {
        CImageRef other = CreateBlankImage(8, 8, depth);
        EXPECT_EQ(other->DrawAt(target, 0, 0), 0) << depth;
        std::vector<uint8_t> after;
        target->SaveToMemory(&after);
        EXPECT_EQ(after, before) << depth;
    }
    // Palette size requests are honoured.
    target->SetPaletteSize(16);
    ASSERT_EQ(source->DrawAt(target, 0, 0), 1);
    EXPECT_EQ(static_cast<CRleImage*>(target.Get())->GetPaletteCount(), 16);
    // Dithering through ConvertTo.
    CImageRef dithered = CRleImage::CreateEmpty();
    ASSERT_EQ(source->ConvertTo(dithered, TImageRect{}, TImageRect{}), 1);
    EXPECT_TRUE(dithered->GetFlags() & IMAGE_DITHER);
}
