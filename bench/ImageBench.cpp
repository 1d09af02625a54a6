// 2-D image hot paths: full-screen blits of each run-length kind into a 16-bit target, and the colour reduction.
#include "core/Random.h"
#include "render/ColorReduction.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/ImageBlit.h"
#include "render/RleImage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times drawing run-length images into a 16-bit screen buffer, building such an image from a
// 24-bit source, and reducing a colour histogram to 255 entries. The blit cases differ only in
// image class and source: each draws a MakeSource picture into an empty image and hands it to
// BlitInto16, which holds the timed loop. Both generators seed the random sequence with a fixed
// number, so runs can be compared.
constexpr int kScreenW = 640, kScreenH = 480;

// A 24-bit screen-sized source of at most 200 colours; with alpha, a sprite sheet of opaque blocks, translucent
// rims, shadows and holes.
CImageRef MakeSource(bool withAlpha, bool noisy)
{
    CImageRef image = CreateBlankImage(kScreenW, kScreenH, 24);
    CDibImage* dib = static_cast<CDibImage*>(image.Get());
    std::vector<uint8_t> alpha(kScreenW * kScreenH, 255);
    GameSeedRand(5);
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            uint8_t* p = dib->GetBits() + y * image->GetPitch() + 3 * x;
            // Noise picks a new c for each pixel, which leaves few runs, while the other pattern
            // holds c over 16 x 16 blocks. The factors below are multiples of 8, so colours repeat
            // every 32 values: c = 33 gives 8, 24, 56, just as c = 1 does.
            const int c = noisy ? GameRand() % 200 : ((x / 16) + (y / 16) * 3) % 200;
            p[0] = static_cast<uint8_t>(c * 8 % 256);
            p[1] = static_cast<uint8_t>(c * 24 % 256);
            p[2] = static_cast<uint8_t>(c * 56 % 256);
            // Cuts a diagonal corner from each 64 x 48 tile: x = 2, y = 3 gives 5, a hole, and x =
            // 6, y = 0 gives 6, a translucent rim.
            const int cell = (x % 64) + (y % 48);
            uint8_t& a = alpha[y * kScreenW + x];
            if (cell < 6)
                a = 0;
            else if (cell < 12)
                a = 128;
            else if ((y % 48) > 40) {
                a = 96;
                // The last 7 rows of each tile turn black even when the alpha plane is not
                // attached, so the opaque sources hold long black runs too.
                p[0] = p[1] = p[2] = 0;
            }
        }
    if (withAlpha)
        dib->SetAlphaPlane(std::move(alpha));
    return image;
}

void BlitInto16(benchmark::State& state, CImageRef image)
{
    // Done before the loop, so the change of format is not part of the measured time.
    image->SetPixelFormat(16);
    std::vector<uint16_t> screen(kScreenW * kScreenH, 0x4208);
    TSurfaceView view{reinterpret_cast<uint8_t*>(screen.data()), kScreenW, kScreenH, kScreenW * 2, 16, {}};
    for (auto _ : state) {
        // The rectangle names its last pixel, 639 and 479, not the size. The buffer is not cleared
        // between rounds, so translucent pixels blend over the previous result.
        image->DrawWhole(view, TImageRect{0, 0, kScreenW - 1, kScreenH - 1});
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

void BM_BlitRleRawRows(benchmark::State& state)
{
    CImageRef image = CRleImage::CreateEmpty();
    MakeSource(false, true)->DrawAt(image, 0, 0);
    // Guards the premise of the case: if the noise came out coded, the error keeps the timed loop
    // from running.
    if (static_cast<CRleImage*>(image.Get())->IsCoded())
        state.SkipWithError("expected raw rows");
    BlitInto16(state, image);
}
BENCHMARK(BM_BlitRleRawRows);

void BM_BlitRleCodedRows(benchmark::State& state)
{
    CImageRef image = CRleImage::CreateEmpty();
    MakeSource(true, false)->DrawAt(image, 0, 0);
    BlitInto16(state, image);
}
BENCHMARK(BM_BlitRleCodedRows);

void BM_BlitHiColorRawRows(benchmark::State& state)
{
    CImageRef image = CHiColorImage::CreateEmpty();
    MakeSource(false, true)->DrawAt(image, 0, 0);
    BlitInto16(state, image);
}
BENCHMARK(BM_BlitHiColorRawRows);

void BM_BlitHiColorCodedRows(benchmark::State& state)
{
    CImageRef image = CHiColorImage::CreateEmpty();
    MakeSource(true, false)->DrawAt(image, 0, 0);
    BlitInto16(state, image);
}
BENCHMARK(BM_BlitHiColorCodedRows);

// A 128 x 128 image of many distinct 15-bit colours (a minimap of smooth terrain shades and noise).
std::vector<uint32_t> MinimapHistogram(int distinctTarget)
{
    std::vector<uint32_t> histogram(COLOR_KEY_COUNT, 0);
    GameSeedRand(9);
    int distinct = 0;
    for (int i = 0; i < 128 * 128; ++i) {
        // The operators apply from left to right: a draw of 1999 becomes key 5997. Up to a target
        // of 10000 the largest key is 29997, so nothing wraps and different draws keep different
        // keys.
        const uint16_t key = static_cast<uint16_t>(GameRand() % distinctTarget * 3 % 32768);
        if (histogram[key]++ == 0)
            ++distinct;
    }
    return histogram;
}

void BM_ReduceColors128(benchmark::State& state)
{
    const std::vector<uint32_t> histogram = MinimapHistogram(static_cast<int>(state.range(0)));
    int distinct = 0;
    // Counts the keys really hit, since 16,384 random draws may miss some of the requested ones.
    for (uint32_t c : histogram)
        distinct += c != 0;
    uint16_t palette[256];
    for (auto _ : state) {
        // Each round reduces its own copy of the same histogram; the copying is part of the time.
        std::vector<uint32_t> work = histogram;
        benchmark::DoNotOptimize(ReduceColorKeys(work, 255, 15, palette));
    }
    state.counters["distinct"] = distinct;
}
BENCHMARK(BM_ReduceColors128)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The pairwise algorithm as written (exchange sort of the whole list every round), for comparison on a small case.
void BM_ReduceColorsPairwiseReference(benchmark::State& state)
{
    const std::vector<uint32_t> histogram = MinimapHistogram(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        struct TEntry
        {
            uint16_t key;
            uint32_t count;
            // The key of the nearest colour, not its index, because the sort moves entries. It is
            // -1 until the first search.
            int32_t partner;
            int64_t score;
        };
        std::vector<TEntry> list;
        for (int k = 0; k < COLOR_KEY_COUNT; ++k)
            if (histogram[k])
                list.push_back({static_cast<uint16_t>(k), histogram[k], -1, 0});
        // Matches no key, so the first round searches a partner for every entry.
        int32_t removed = -2;
        while (list.size() > 255) {
            for (size_t p = 0; p < list.size(); ++p) {
                // A partner stays valid until its colour is removed, so only entries that lost
                // theirs search again.
                if (list[p].partner >= 0 && list[p].partner != removed)
                    continue;
                int32_t best = INT32_MAX, partner = -1;
                for (size_t q = 0; q < list.size(); ++q)
                    if (q != p) {
                        const int32_t d = ColorKeyDistance(list[p].key, list[q].key, 15);
                        if (d < best)
                            best = d, partner = list[q].key;
                    }
                list[p].partner = partner;
                list[p].score = int64_t(list[p].count) * best;
            }
            // Sorts by falling score, which puts the cheapest colour last: 3 pixels at distance 10
            // score 30 and go before 1 pixel at distance 40.
            for (size_t i = 0; i < list.size(); ++i)
                for (size_t j = i + 1; j < list.size(); ++j)
                    if (list[j].score > list[i].score)
                        std::swap(list[i], list[j]);
            const TEntry last = list.back();
            list.pop_back();
            removed = last.key;
            // The removed colour's pixels pass to its partner, so the total count is kept.
            for (TEntry& e : list)
                if (e.key == last.partner)
                    e.count += last.count;
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ReduceColorsPairwiseReference)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConvertScreenToRle(benchmark::State& state)
{
    CImageRef source = MakeSource(true, false);
    for (auto _ : state) {
        // A new empty image each round makes every conversion start from nothing.
        CImageRef image = CRleImage::CreateEmpty();
        benchmark::DoNotOptimize(source->DrawAt(image, 0, 0));
    }
}
BENCHMARK(BM_ConvertScreenToRle)->Unit(benchmark::kMillisecond);

} // namespace
