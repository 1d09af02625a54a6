// The texture cache's logic over a fake surface allocator: pool sizing, format scoring, level choice,
// downgrades, promotions and their messages.
#include "render/FixedTextureCache.h"
#include "render/Texture.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// These tests drive the texture cache against a fake allocator that creates surface objects
// without a device, so slot counts and levels follow from plain arithmetic. Most cache tests size
// the pools from a chosen amount of memory, create single-colour textures, start a frame and ask
// for handles, then read the resulting level from the texture's record. The frame number passed in
// decides how stale a record looks, so the order of frames, size requests and lookups is part of
// each scenario. Format scoring is checked separately and needs no cache.
const TTexturePixelFormat F565{PIXEL_FORMAT_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0};
const TTexturePixelFormat F1555{PIXEL_FORMAT_RGB | PIXEL_FORMAT_ALPHA_PIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0, 1};
const TTexturePixelFormat F4444{PIXEL_FORMAT_RGB | PIXEL_FORMAT_ALPHA_PIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000, 0, 2};
const TTexturePixelFormat F8888{
    PIXEL_FORMAT_RGB | PIXEL_FORMAT_ALPHA_PIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 3};

// Video surfaces made here carry only a format, side, level count and device number. System
// surfaces come from the real helper, so texel reads through a record still see converted pixels.
class CFakeAllocator : public ITextureSurfaceAllocator
{
public:
    uint32_t m_Free = 0;
    int32_t m_Desktop = 24;
    uint32_t m_Next = 1;
    int32_t m_VideoMade = 0;
    int32_t m_Blts = 0;
    // Negative means video surfaces never fail, zero means each one fails, and a positive count is
    // how many succeed before failures begin.
    int32_t m_FailVideoAfter = -1;

    void EnumerateFormats(std::vector<TTexturePixelFormat>& out) override { out = {F565, F1555, F4444, F8888}; }
    int32_t DesktopBitsPerPixel() override { return m_Desktop; }
    bool GetTextureMemory(uint32_t& total, uint32_t& free) override
    {
        total = free = m_Free;
        return true;
    }
    std::unique_ptr<CTextureSurface> CreateSurface(const TTexturePixelFormat& format, int32_t side, bool mipChain,
                                                   bool video) override
    {
        // System surfaces return before the failure countdown, so a test can refuse video memory
        // while records still get their system copies.
        if (!video)
            return MakeSystemSurface(format, side);
        if (m_FailVideoAfter == 0)
            return nullptr;
        if (m_FailVideoAfter > 0)
            --m_FailVideoAfter;
        auto s = std::make_unique<CTextureSurface>();
        s->m_Format = format;
        s->m_Side = side;
        s->m_Levels = mipChain ? MipChainLevels(side) : 1;
        s->m_Video = true;
        // Numbering starts at 1 because the tests read a handle of 0 as no texture.
        s->m_Device = m_Next++;
        ++m_VideoMade;
        return s;
    }
    bool Blt(const CTextureSurface& system, CTextureSurface& video, int32_t level) override
    {
        ++m_Blts;
        // No pixels are copied; the call only checks that the system surface fits the target
        // level. For a video side of 8, level 1 accepts a system side of 4.
        return (video.m_Side >> level) == system.m_Side;
    }
};

struct CacheFixture : ::testing::Test
{
    // Members are destroyed in reverse order, so the allocator, declared first, outlives the cache
    // that holds a pointer to it.
    CFakeAllocator allocator;
    // Declared before the cache: the cache lets go of its records while the textures still exist.
    std::vector<std::unique_ptr<CTexture>> textures;
    CFixedTextureCache cache;
    CDebugCapture capture;

    // Ratios by level; the memory is chosen so that the scale lands between 1 and 2 (one slot per unit ratio).
    void Pools(const std::vector<float>& ratios, uint32_t freeBytes, uint32_t minTotal = 1, uint32_t maxTotal = 100)
    {
        allocator.m_Free = freeBytes;
        cache.Init(&allocator, true, minTotal, maxTotal, ratios, {1, 1, 1, 1, 1}, false);
        cache.BuildAll();
    }
    // The fixture owns the texture, and the returned pointer stays valid when the vector grows
    // because only the unique_ptr moves.
    CTexture* Tex(uint32_t side, uint32_t color = 0xFF4080C0u, uint32_t request = 0x113)
    {
        std::vector<uint32_t> texels(side * side, color);
        textures.push_back(std::make_unique<CTexture>());
        // ASSERT macros need a function returning void, so a failed creation is recorded here and
        // the test continues.
        EXPECT_TRUE(textures.back()->CreateFromPixels(texels.data(), 4, side, side, 0xFF0000, 0xFF00, 0xFF, 0xFF000000,
                                                      request, "t"));
        return textures.back().get();
    }
};

TEST(TextureFormatScore, ColourTexturesPreferTheirLayoutAndAlpha)
{
    TTextureFormatQuery opaque{4, 0xFF0000, 0xFF00, 0xFF, 0, TEXTURE_HAS_COLOR};
    TTextureFormatQuery transparent{4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, TEXTURE_HAS_COLOR | TEXTURE_ALPHA_PARTIAL};
    TTextureFormatQuery grey{4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, TEXTURE_ALPHA_PARTIAL};
    // The sums rank the formats per texture. Opaque colour gives 5-6-5 136, 8-8-8-8 130 and
    // 1-5-5-5 115. Partial alpha gives 8-8-8-8 190, 4-4-4-4 178, 1-5-5-5 169 and 5-6-5 116.
    // Without the colour flag the colour layout adds nothing, so 4-4-4-4 falls from 178 to 66.
    struct Case
    {
        const TTextureFormatQuery* texture;
        const TTexturePixelFormat* format;
        int32_t score;
    } cases[] = {
        {&opaque, &F565, 105 + 6 + 5 + 20},
        {&opaque, &F1555, 105 + 5 + 5},
        {&opaque, &F8888, 110 + 10 + 10},
        {&transparent, &F565, 116},
        {&transparent, &F1555, 115 + 50 + 4},
        {&transparent, &F4444, 112 + 50 + 16},
        {&transparent, &F8888, 130 + 60},
        {&grey, &F565, 0},
        {&grey, &F4444, 50 + 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFixedTextureCache::ScoreFormat(*c.texture, *c.format), c.score);
    // At 100 an alpha-only format beats the 66 that 4-4-4-4 gets for the same colourless texture.
    TTexturePixelFormat alphaOnly{PIXEL_FORMAT_ALPHA_ONLY, 8, 0, 0, 0, 0xFF, 4, 0};
    EXPECT_EQ(CFixedTextureCache::ScoreFormat(grey, alphaOnly), 100 + 4 - 4);
}

TEST_F(CacheFixture, PoolsFromTheMemoryWithTheFormatsUpToTheDesktopDepth)
{
    // Sides 1..16 with ratios 0, 0, 1, 1, 0: 80 texels of two bytes per unit of scale.
    Pools({0, 0, 1, 1, 0}, 300);
    EXPECT_EQ(cache.GetPoolFormat(), F565) << "the 32-bit format is above the 24-bit desktop";
    ASSERT_EQ(cache.GetLevelCount(), 5);
    EXPECT_EQ(cache.GetSlotCount(2), 1);
    EXPECT_EQ(cache.GetSlotCount(3), 1);
    EXPECT_EQ(cache.GetSlotCount(4), 0);
    EXPECT_EQ(cache.GetProceduralSlotCount(4), 1);
    EXPECT_EQ(capture.Count("Texture Memory Report: Total - 300 bytes, Free - 300 bytes.\n"), 1);
    EXPECT_EQ(capture.Count("Texture Pixel Size: 2 bytes.\n"), 1);
    EXPECT_EQ(capture.Count("Standard Ratio: ( 0 0 1 1 0 )\nTotal Standard Textures: 2"), 1);
}

TEST_F(CacheFixture, TooLittleMemoryGivesFourLevelsAtTheFiveLevelScaleAndFourRatiosGiveNoSlots)
{
    // Nothing reaches the minimum: the loop stops at four levels with the scale made for five.
    Pools({1000, 1000, 1000, 1000, 1000, 1000}, 20000, 1000000);
    ASSERT_EQ(cache.GetLevelCount(), 4);
    // Five levels: sum = (1 + 4 + 16 + 64 + 256) * 2 * 1000, scale = 20000 / sum * 0.675 = 0.0198 -> 19 each.
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(cache.GetSlotCount(level), 19) << level;

    // Four levels at ratio 100 need 85 * 2 * 100 = 17000 bytes, far below the megabyte given, so
    // the zero counts do not come from a lack of memory.
    Pools({100, 100, 100, 100}, 1u << 20);
    ASSERT_EQ(cache.GetLevelCount(), 4);
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(cache.GetSlotCount(level), 0);
    CTexture* t = Tex(8);
    EXPECT_EQ(cache.GetHandle(t), 0u) << "every standard request fails its level choice";
}

TEST_F(CacheFixture, WantedSizeIsTheNaturalSideUntilReportedAndAtLeastOne)
{
    Pools({1, 1, 1, 1, 1}, 100000);
    CTexture* a = Tex(8);
    CTexture* b = Tex(8);
    cache.BeginFrame(1);
    ASSERT_NE(cache.GetHandle(a), 0u);
    CCachedTexture* ra = CFixedTextureCache::RecordOf(a);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->m_NaturalSide, 8);
    EXPECT_EQ(ra->m_Wanted, 8.0f);
    EXPECT_EQ(ra->m_Level, 3);
    EXPECT_EQ(ra->m_Surfaces.size(), 4u) << "sides 8, 4, 2, 1";
    // Creating the record ahead of the first lookup lets a screen size be reported before a level
    // is chosen.
    ASSERT_NE(cache.EnsureRecord(b), nullptr);
    CFixedTextureCache::RecordOf(b)->RequestScreenSize(0.3f);
    CFixedTextureCache::RecordOf(b)->RequestScreenSize(0.1f);
    ASSERT_NE(cache.GetHandle(b), 0u);
    // Both reports are below one texel, so the wanted size is raised to 1, which is level 0.
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Wanted, 1.0f);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 0);
    // The memo answers a repeated lookup without work.
    const int32_t blts = allocator.m_Blts;
    EXPECT_EQ(cache.GetHandle(b), cache.GetHandle(b));
    EXPECT_EQ(allocator.m_Blts, blts);
    // A texture larger than the largest pool side keeps the mip levels that fit.
    CCachedTexture* large = cache.EnsureRecord(Tex(64, 0xFF20C060u));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->m_NaturalSide, 16);
    ASSERT_EQ(large->m_Surfaces.size(), 5u) << "sides 16 down to 1";
    EXPECT_EQ(large->m_Surfaces[0]->m_Side, 16);
    uint8_t bgra[4] = {};
    large->GetTexelColor(bgra, 0.25f, 0.75f);
    // The bytes come back as blue, green, red, alpha. The three colour values differ, so swapped
    // channels would show, and none has bits that 5-6-5 drops.
    EXPECT_EQ(bgra[2], 0x20 & 0xF8);
    EXPECT_EQ(bgra[1], 0xC0 & 0xFC);
    EXPECT_EQ(bgra[0], 0x60 & 0xF8);
    EXPECT_EQ(bgra[3], 255) << "an opaque texture in 5-6-5";
    // A flagged texture gets nothing.
    CTexture* empty = Tex(8);
    empty->SetFlags(empty->GetFlags() | TEXTURE_EMPTY);
    EXPECT_EQ(cache.GetHandle(empty), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(empty), nullptr);
}

TEST_F(CacheFixture, ARecentlyUsedTextureThatLosesItsSlotMovesDownOrIsLeftWithout)
{
    Pools({0, 0, 1, 1, 0}, 300);
    CTexture* a = Tex(8);
    CTexture* b = Tex(8);
    cache.BeginFrame(1);
    ASSERT_NE(cache.EnsureRecord(a), nullptr);
    CFixedTextureCache::RecordOf(a)->RequestScreenSize(4.0f);
    ASSERT_NE(cache.GetHandle(a), 0u);
    // Side 4 wanted: level 2.
    EXPECT_EQ(CFixedTextureCache::RecordOf(a)->m_Level, 2);
    // The texture is not looked up in frame 2, so this larger request moves nothing: b takes the
    // free side 8 slot and a stays at level 2.
    CFixedTextureCache::RecordOf(a)->m_Requested = 8.0f;
    cache.BeginFrame(2);
    ASSERT_NE(cache.GetHandle(b), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 3);
    EXPECT_EQ(CFixedTextureCache::RecordOf(a)->m_Level, 2);

    // Only side 8: the displaced texture has nowhere to go (new pools evict every record).
    Pools({0, 0, 0, 1, 0}, 200);
    cache.BeginFrame(10);
    CCachedTexture* ra = cache.EnsureRecord(a);
    ASSERT_NE(ra, nullptr);
    // Side 4 has no slots in these pools, so the lookup settles for the side 8 slot although less
    // is wanted.
    ra->m_Requested = 4.0f;
    ASSERT_NE(cache.GetHandle(a), 0u);
    EXPECT_EQ(ra->m_Level, 3);
    cache.BeginFrame(11);
    ASSERT_NE(cache.GetHandle(b), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 3);
    // The record outlives the loss of its slot, which is why the pointer can still be read here.
    EXPECT_FALSE(ra->IsResident());
    EXPECT_EQ(capture.Count("CFixedTextureCache: Not enough small textures!\n"), 1);

    // With a smaller level the displaced texture is downgraded.
    Pools({0, 0, 1, 1, 0}, 300);
    cache.BeginFrame(20);
    ASSERT_NE(cache.GetHandle(a), 0u);
    ra = CFixedTextureCache::RecordOf(a);
    EXPECT_EQ(ra->m_Level, 3);
    ra->m_Requested = 4.0f;
    cache.BeginFrame(21);
    ASSERT_NE(cache.GetHandle(a), 0u);
    // Wanting a smaller size does not move a resident texture down by itself; it keeps level 3
    // until another texture needs the slot.
    EXPECT_EQ(ra->m_Level, 3);
    cache.BeginFrame(22);
    ASSERT_NE(cache.GetHandle(b), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 3);
    EXPECT_EQ(ra->m_Level, 2);
    // The capture covers the whole test, so a count of one also shows that the earlier pool setups
    // downgraded nothing.
    EXPECT_EQ(capture.Count("Downgrading Texture..."), 1);
}

TEST_F(CacheFixture, AtMostOnePromotionPerFrame)
{
    // Two slots of side 4 and two of side 8.
    Pools({0, 0, 2, 2, 0}, 600);
    ASSERT_EQ(cache.GetSlotCount(2), 2);
    ASSERT_EQ(cache.GetSlotCount(3), 2);
    CTexture *a = Tex(8), *b = Tex(8), *c = Tex(8), *d = Tex(8);
    cache.BeginFrame(1);
    for (CTexture* t : {a, b}) {
        cache.EnsureRecord(t)->RequestScreenSize(4.0f);
        ASSERT_NE(cache.GetHandle(t), 0u);
        EXPECT_EQ(CFixedTextureCache::RecordOf(t)->m_Level, 2);
    }
    // No size is reported for these two, so their natural side of 8 puts them in the level 3 slots
    // and fills that pool.
    for (CTexture* t : {c, d}) {
        ASSERT_NE(cache.GetHandle(t), 0u);
        EXPECT_EQ(CFixedTextureCache::RecordOf(t)->m_Level, 3);
    }
    // c and d go stale; a and b now want side 8.
    cache.BeginFrame(7);
    CFixedTextureCache::RecordOf(a)->RequestScreenSize(8.0f);
    CFixedTextureCache::RecordOf(b)->RequestScreenSize(8.0f);
    ASSERT_NE(cache.GetHandle(a), 0u);
    // The first lookup has used up this frame's promotion, so b still gets a valid handle but from
    // its old side 4 slot.
    ASSERT_NE(cache.GetHandle(b), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(a)->m_Level, 3);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 2);
    EXPECT_EQ(cache.GetUpgradesThisFrame(), 1u);
    cache.BeginFrame(8);
    // The request made in frame 7 still stands, so b is promoted without a new report. It takes
    // the remaining stale slot and leaves a in place.
    ASSERT_NE(cache.GetHandle(b), 0u);
    EXPECT_EQ(CFixedTextureCache::RecordOf(b)->m_Level, 3);
    EXPECT_EQ(CFixedTextureCache::RecordOf(a)->m_Level, 3);
}

TEST_F(CacheFixture, ProceduralTexturesAndFailedSurfaceRecreation)
{
    Pools({1, 1, 1, 1, 1}, 100000);
    // A procedural record: one empty system surface, served from the procedural pools.
    CCachedTexture* record = cache.CreateProceduralRecord(Tex(16, 0xFF000000u, 0x3));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsProcedural());
    ASSERT_NE(cache.MakeResident(record), nullptr);
    EXPECT_EQ(record->m_Level, 4);
    // 32 has no procedural level.
    CCachedTexture* largeRecord = cache.CreateProceduralRecord(Tex(32, 0xFF000000u, 0x3));
    ASSERT_NE(largeRecord, nullptr);
    EXPECT_EQ(cache.MakeResident(largeRecord), nullptr);
    EXPECT_EQ(capture.Count("CFixedTextureCache: Cannot Load Proceedural Texture!\n"), 1);

    // A transparent texture needs a slot in another format; when that cannot be made the cache is rebuilt.
    CTexture* glass = Tex(8, 0x80FFFFFFu);
    ASSERT_TRUE(glass->IsTransparent());
    // Set after the pools are built, so that only the replacement of a slot's surface fails.
    allocator.m_FailVideoAfter = 0;
    cache.BeginFrame(3);
    EXPECT_EQ(cache.GetHandle(glass), 0u);
    EXPECT_EQ(capture.Count("Unexpexted error in Surface Recreation! Rebuilding Hardware Cache List!\n"), 1);
    // The rebuild reaches the procedural pools too, so this unrelated record also loses its slot.
    EXPECT_FALSE(record->IsResident());
    allocator.m_FailVideoAfter = -1;
    // The rebuild ran while video surfaces were being refused, so the pools are made anew once
    // creation works again.
    Pools({1, 1, 1, 1, 1}, 100000);
    cache.BeginFrame(4);
    ASSERT_NE(cache.GetHandle(glass), 0u);
    CCachedTexture* glassRecord = CFixedTextureCache::RecordOf(glass);
    // 4-4-4-4 scores 178 against 169 for 1-5-5-5. The 32-bit format would score 190 but lies above
    // the 24-bit desktop.
    EXPECT_EQ(glassRecord->m_Format, F4444);
    const TTextureSlot* slot = cache.GetStandardSlot(glassRecord->m_Level, glassRecord->m_Index);
    ASSERT_NE(slot, nullptr);
    // The slot's surface must change along with the record, since the pool was built in 5-6-5,
    // which has no alpha.
    EXPECT_EQ(slot->m_Surface->m_Format, F4444);
    uint8_t bgra[4] = {};
    glassRecord->GetTexelColor(bgra, 0.5f, 0.5f);
    EXPECT_EQ(bgra[3], 0x80);
    // Four-bit channels are widened with zero low bits, so a full 0xFF reads back as 0xF0, while
    // alpha 0x80 survives exactly.
    EXPECT_EQ(bgra[2], 0xF0);
    // Eviction unhooks the record.
    cache.Evict(glassRecord);
    EXPECT_EQ(glass->GetDeviceTexture(), nullptr);
}

} // namespace
