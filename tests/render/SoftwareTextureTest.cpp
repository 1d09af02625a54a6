// Software textures: palette search, shading table, name hash, conversion, the table and its file.
#include "platform/Files.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"
#include "render/TintedShadeCache.h"
#include "tests/render/ImageTestUtil.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A texture of 8-8-8-8 texels given as 0xAARRGGBB words.
std::unique_ptr<CTexture> MakeTexture(const char* name, uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    auto t = std::make_unique<CTexture>();
    EXPECT_TRUE(t->CreateFromPixels(argb.data(), 4, w, h, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, name));
    return t;
}

CSoftwarePalette SmallPalette()
{
    // Entry 0 holds pure red as well, to show that it is never chosen.
    const uint16_t colors[] = {0x7C00, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0000};
    CSoftwarePalette p;
    p.SetColors(colors, 6);
    p.BuildInverseMap();
    p.BuildShadingTable();
    return p;
}

} // namespace

TEST(SoftwarePalette, SearchNeverReturnsEntryZero)
{
    const CSoftwarePalette p = SmallPalette();
    struct TCase
    {
        uint16_t color;
        uint8_t expected;
    };
    const TCase cases[] = {
        {0x7C00, 3},                      // equal to entry 0 and entry 3: entry 3
        {0x001F, 1},                      // exact
        {0x03E0, 2},                      // exact
        {0x0000, 5},                      // black is entry 5
        {0x7FFF, 4},                      // white
        {0x0010, 1},                      // blue 16 is 15 x 15 from blue, 16 x 16 from black
        {(20 << 10) | (20 << 5) | 20, 4}, // light grey is nearer white (3 * 121) than black (3 * 400)
    };
    for (const TCase& c : cases)
        EXPECT_EQ(p.FindNearest(c.color), c.expected) << std::hex << c.color;
    for (uint32_t c = 0; c < SOFT_INVERSE_ENTRIES; ++c)
        ASSERT_NE(p.MapColor(static_cast<uint16_t>(c)), 0) << c;
    // Fewer than two entries: the answer is 1.
    CSoftwarePalette tiny;
    const uint16_t one[] = {0x1234};
    tiny.SetColors(one, 1);
    EXPECT_EQ(tiny.FindNearest(0x1234), 1);
}

TEST(SoftwarePalette, ShadeRowsScaleThePalette)
{
    CSoftwarePalette p;
    p.MakeBuiltIn();
    for (int32_t i = 0; i < SOFT_PALETTE_ENTRIES; ++i)
        ASSERT_EQ(p.GetShadeRow(31)[i], p.GetColor(i)) << i;
    // Row n holds (n + 1) / 32 of every channel: white (31) in row 15 is 8-bit 248 x 0.5 = 124 -> 15.
    const uint16_t white = p.GetColor(31);
    ASSERT_EQ(white, 0x7FFF);
    EXPECT_EQ(p.GetShadeRow(15)[31], (15 << 10) | (15 << 5) | 15);
    EXPECT_EQ(p.GetShadeRow(0)[31], (0 << 10) | (0 << 5) | 0); // 248 / 32 = 7 -> 0 in 5 bits
    EXPECT_EQ(p.GetShadeRow(3)[31], (3 << 10) | (3 << 5) | 3); // 248 x 4 / 32 = 31 -> 3
}

TEST(TintedShades, TheTintOfALightColourIsEachChannelsShareOfItsMean)
{
    struct TCase
    {
        const char* name;
        uint32_t rgb;
        uint8_t r, g, b;
    };
    const TCase cases[] = {
        {"grey", 0x808080, 16, 16, 16},
        {"white", 0xFFFFFF, 16, 16, 16},
        {"black", 0x000000, 16, 16, 16},
        {"the night's ambient light", 0x08191D, 6, 19, 22}, // 8, 25, 29 of a mean of 20.7
        {"pure blue", 0x00005A, 0, 0, 48},
        {"a lamp's yellow", 0xFFC878, 21, 17, 10},
        {"the alpha byte is no channel", 0xFF202020, 16, 16, 16},
    };
    for (const TCase& c : cases) {
        const TShadeTint t = ShadeTintOf(c.rgb);
        EXPECT_EQ(t.channel[0], c.r) << c.name;
        EXPECT_EQ(t.channel[1], c.g) << c.name;
        EXPECT_EQ(t.channel[2], c.b) << c.name;
        EXPECT_EQ(t.IsNeutral(), c.r == 16 && c.g == 16 && c.b == 16) << c.name;
    }
    // The shares come out as rounded divisions by the channels' sum for every red and green with a spread of blues
    // (every sum from 1 to 765 among them).
    int32_t wrong = 0;
    for (uint32_t blue : {0u, 1u, 2u, 77u, 128u, 200u, 254u, 255u})
        for (uint32_t red = 0; red < 256; ++red)
            for (uint32_t green = 0; green < 256; ++green) {
                const TShadeTint t = ShadeTintOf(red << 16 | green << 8 | blue);
                const uint32_t channel[3] = {red, green, blue};
                const uint32_t sum = red + green + blue;
                for (int32_t i = 0; i < 3; ++i) {
                    const uint32_t expected = (sum == 0 || (red == green && green == blue))
                                                  ? 16u
                                                  : std::min((48 * channel[i] + sum / 2) / sum, 48u);
                    wrong += t.channel[i] != expected ? 1 : 0;
                }
            }
    EXPECT_EQ(wrong, 0);
}

TEST(TintedShades, TintedRowsScaleEachChannelByItsShare)
{
    CSoftwarePalette p;
    p.MakeBuiltIn();
    CTintedShadeCache cache;
    // Neutral light keeps the palette's own shading table.
    EXPECT_EQ(cache.GetRows(p, TShadeTint{}, 0, 31), p.GetShadeRow(0));
    EXPECT_EQ(cache.GetBuiltRows(), 0);
    // Half the red, the green, twice the blue: white (248) in row 15 (x 0.5) is 62 -> 7, 124 -> 15, 248 -> 31.
    const TShadeTint tint{{8, 16, 32}};
    const uint16_t* rows = cache.GetRows(p, tint, 15, 15);
    EXPECT_EQ(rows[15 * 256 + 31], (7 << 10) | (15 << 5) | 31);
    // Row 3 (x 4 / 32): 248 -> 15 -> 8 (1), 31 -> 24 (3), 62 -> 56 (7).
    rows = cache.GetRows(p, tint, 3, 3);
    EXPECT_EQ(rows[3 * 256 + 31], (1 << 10) | (3 << 5) | 7);
    // A channel never passes full brightness.
    rows = cache.GetRows(p, tint, 31, 31);
    EXPECT_EQ(rows[31 * 256 + 31], (15 << 10) | (31 << 5) | 31);
    EXPECT_EQ(cache.GetBuiltRows(), 3);
    // Rows made are kept; asking again makes nothing.
    cache.GetRows(p, tint, 3, 3);
    EXPECT_EQ(cache.GetBuiltRows(), 3);
    // Asked ranges are clamped to the 32 rows.
    cache.GetRows(p, tint, -2, 1);
    EXPECT_EQ(cache.GetBuiltRows(), 5);
    cache.GetRows(p, tint, 30, 40);
    EXPECT_EQ(cache.GetBuiltRows(), 6);
}

TEST(TintedShades, ADimWarmGreyUnderTheNightsBlueLightTakesNoRed)
{
    // The rock's warm grey (18, 14, 13) in the light of the night's ambient (intensity 20, shade row 2) and a shade
    // darker: by intensity alone the red survives where green and blue fall below one step, a dark red.
    const uint16_t colors[] = {0, (18 << 10) | (14 << 5) | 13};
    CSoftwarePalette p;
    p.SetColors(colors, 2);
    p.BuildInverseMap();
    p.BuildShadingTable();
    EXPECT_EQ(p.GetShadeRow(1)[1], 1 << 10) << "the fault the tint mends";
    CTintedShadeCache cache;
    const TShadeTint night = ShadeTintOf(0x08191D);
    const uint16_t* rows = cache.GetRows(p, night, 1, 2);
    for (int32_t level = 1; level <= 2; ++level) {
        const uint16_t c = rows[level * 256 + 1];
        EXPECT_LE((c >> 10) & 31, c & 31) << "row " << level << ": red above blue";
        EXPECT_LE((c >> 10) & 31, (c >> 5) & 31) << "row " << level << ": red above green";
    }
    EXPECT_EQ(rows[2 * 256 + 1], (0 << 10) | (1 << 5) | 1);
}

TEST(TintedShades, TablesFollowPaletteChangesAndTheLeastRecentlyUsedMakesRoom)
{
    CSoftwarePalette p;
    p.MakeBuiltIn();
    CTintedShadeCache cache;
    const TShadeTint blue{{8, 16, 24}};
    EXPECT_EQ(cache.GetRows(p, blue, 31, 31)[31 * 256 + 31], (15 << 10) | (31 << 5) | 31);
    // A palette whose colours change makes the rows again, with the new colours.
    uint16_t colors[SOFT_PALETTE_ENTRIES];
    for (int32_t i = 0; i < SOFT_PALETTE_ENTRIES; ++i)
        colors[i] = p.GetColor(i);
    colors[31] = 16 << 10 | 16 << 5 | 16;
    const uint32_t revision = p.GetRevision();
    p.SetColors(colors, SOFT_PALETTE_ENTRIES);
    p.BuildShadingTable();
    EXPECT_NE(p.GetRevision(), revision);
    EXPECT_EQ(cache.GetRows(p, blue, 31, 31)[31 * 256 + 31], (8 << 10) | (16 << 5) | 24);
    // More tints than tables: each still gets its own rows, the first one made again when it comes back.
    for (int32_t i = 0; i < TINTED_SHADE_TABLES + 1; ++i) {
        // Red and green of the grey entry (16 of 31 in each channel) come out as the tint's channels.
        const uint8_t red = static_cast<uint8_t>(i % 32), green = static_cast<uint8_t>(i / 32 + 1);
        const TShadeTint t{{red, green, 16}};
        const uint16_t* rows = cache.GetRows(p, t, 31, 31);
        EXPECT_EQ((rows[31 * 256 + 31] >> 10) & 31, red) << i;
        EXPECT_EQ((rows[31 * 256 + 31] >> 5) & 31, green) << i;
    }
    // Every tint made room for is still found: only the oldest was made again.
    const int64_t madeAll = cache.GetBuiltRows();
    for (int32_t i = 1; i < TINTED_SHADE_TABLES + 1; ++i)
        cache.GetRows(p, TShadeTint{{static_cast<uint8_t>(i % 32), static_cast<uint8_t>(i / 32 + 1), 16}}, 31, 31);
    EXPECT_EQ(cache.GetBuiltRows(), madeAll);
    const int64_t built = cache.GetBuiltRows();
    const uint16_t* again = cache.GetRows(p, blue, 31, 31);
    EXPECT_EQ(again[31 * 256 + 31], (8 << 10) | (16 << 5) | 24);
    EXPECT_EQ(cache.GetBuiltRows(), built + 1);
}

TEST(TintedShades, AnswersGivenAgainAreTheRowsAFreshCacheMakes)
{
    CSoftwarePalette p;
    p.MakeBuiltIn();
    uint16_t colors[SOFT_PALETTE_ENTRIES];
    for (int32_t i = 0; i < SOFT_PALETTE_ENTRIES; ++i)
        colors[i] = p.GetColor(i);
    CTintedShadeCache cache;
    GameSeedRand(11);
    // More tints than tables, mostly in runs and with ranges inside and around the last one's, so that answers kept
    // from one question meet forgotten tables, rows not made yet and a palette that changed.
    constexpr int32_t TINTS = TINTED_SHADE_TABLES + 24;
    const auto tintOf = [](int32_t i) {
        return TShadeTint{{static_cast<uint8_t>(i % 40 + 1), static_cast<uint8_t>(i / 40 + 10), 16}};
    };
    int32_t tint = 0, first = 10, last = 12, wrong = 0, checked = 0;
    for (int32_t step = 0; step < 4000; ++step) {
        if (step % 700 == 699) {
            colors[40 + step / 700] ^= 0x421;
            p.SetColors(colors, SOFT_PALETTE_ENTRIES);
            p.BuildShadingTable();
        }
        if (GameRand() % 4 == 0)
            tint = GameRand() % TINTS;
        if (GameRand() % 2 == 0) {
            first = GameRand() % 36 - 2;
            last = first + GameRand() % 4;
        } else {
            first += GameRand() % 3 - 1;
            last = std::max(first, last + GameRand() % 3 - 1);
        }
        const uint16_t* rows = cache.GetRows(p, tintOf(tint), first, last);
        CTintedShadeCache fresh;
        const uint16_t* expected = fresh.GetRows(p, tintOf(tint), first, last);
        for (int32_t level = std::max(first, 0); level <= std::min(last, 31); ++level) {
            ++checked;
            if (memcmp(rows + level * 256, expected + level * 256, 256 * sizeof(uint16_t)) != 0)
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << " rows";
    // An answer given again makes nothing and is the same rows.
    const uint16_t* rows = cache.GetRows(p, tintOf(3), 5, 9);
    const int64_t built = cache.GetBuiltRows();
    EXPECT_EQ(cache.GetRows(p, tintOf(3), 6, 8), rows);
    EXPECT_EQ(cache.GetRows(p, tintOf(3), 5, 9), rows);
    EXPECT_EQ(cache.GetBuiltRows(), built);
}

TEST(SoftwarePalette, BuiltInRamps)
{
    CSoftwarePalette p;
    p.MakeBuiltIn();
    EXPECT_EQ(p.GetCount(), 256);
    EXPECT_EQ(p.GetColor(5), (5 << 10) | (5 << 5) | 5);
    EXPECT_EQ(p.GetColor(32 + 7), 7);
    EXPECT_EQ(p.GetColor(64 + 7), 7 << 5);
    EXPECT_EQ(p.GetColor(96 + 7), 7 << 10);
    EXPECT_EQ(p.GetColor(128 + 7), (8 << 10) | (8 << 5) | 7);
    EXPECT_EQ(p.GetColor(160 + 7), (8 << 10) | (7 << 5) | 8);
    EXPECT_EQ(p.GetColor(192 + 7), (7 << 10) | (8 << 5) | 8);
    EXPECT_EQ(p.GetColor(224 + 7), 35);
    // Pure red maps to the red ramp's top.
    EXPECT_EQ(p.GetColor(p.MapColor(0x7C00)), 0x7C00);
}

TEST(SoftwareTextureTable, NameHash)
{
    struct TCase
    {
        const char* name;
        int32_t expected;
    };
    const TCase cases[] = {
        {"", 0 | (7 << 8)},
        {"a", 1 | ((7 + 'A') << 8)},
        {"Ab", 2 | ((7 + 'A' + 2 * 'B') << 8)},
        {"x1", 2 | ((7 + 'X' + 2 * '1') << 8)},
        // Signed characters: 0xE9 counts as -23.
        {"\xE9", 1 | ((7 - 23) << 8)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CSoftwareTextureTable::ComputeNameHash(c.name), c.expected) << c.name;
    EXPECT_EQ(CSoftwareTextureTable::ComputeNameHash("snow06"), CSoftwareTextureTable::ComputeNameHash("SNOW61"));
}

TEST(SoftwareTextureTable, NamesDifferingInCaseShareOneTextureButCollidingHashesDoNot)
{
    CSoftwareTextureTable table;
    table.EnsurePalette();
    std::vector<uint32_t> red(16, 0xFFFF0000), blue(16, 0xFF0000FF);
    auto a = MakeTexture("Grass", 4, 4, red);
    auto b = MakeTexture("GRASS", 4, 4, blue);
    auto c = MakeTexture("snow06", 4, 4, red);
    auto d = MakeTexture("snow61", 4, 4, blue);
    CSoftwareTexture* sa = table.FindOrConvert(a.get());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(table.FindOrConvert(b.get()), sa);
    CSoftwareTexture* sc = table.FindOrConvert(c.get());
    CSoftwareTexture* sd = table.FindOrConvert(d.get());
    ASSERT_NE(sc, nullptr);
    ASSERT_NE(sd, nullptr);
    EXPECT_NE(sc, sd);
    EXPECT_EQ(table.GetCount(), 3);
    uint8_t bgra[4];
    sd->GetTexelColor(bgra, 0.1f, 0.1f);
    EXPECT_EQ(bgra[0], 248);
    EXPECT_EQ(bgra[2], 0);
}

TEST(SoftwareTextureTable, The513thTextureGetsNone)
{
    CSoftwareTextureTable table;
    table.EnsurePalette();
    std::vector<uint32_t> texels(4, 0xFF808080);
    std::vector<std::unique_ptr<CTexture>> textures;
    for (int i = 0; i < MAX_SOFTWARE_TEXTURES; ++i) {
        textures.push_back(MakeTexture(("t" + std::to_string(i)).c_str(), 2, 2, texels));
        ASSERT_NE(table.FindOrConvert(textures.back().get()), nullptr) << i;
    }
    auto extra = MakeTexture("one too many", 2, 2, texels);
    EXPECT_EQ(table.FindOrConvert(extra.get()), nullptr);
    // Textures already in the table are still found.
    EXPECT_NE(table.FindOrConvert(textures[7].get()), nullptr);
    EXPECT_EQ(table.GetCount(), MAX_SOFTWARE_TEXTURES);
}

TEST(SoftwareTexture, GetTexelColorScalesBySidePlusOne)
{
    CSoftwareTextureTable table;
    table.EnsurePalette();
    const CSoftwarePalette& p = table.GetPalette();
    // Columns 0..3 take grey levels 10, 20, 30 and the transparent texel; rows 0 and 1 alike.
    TSoftImage8 img;
    ASSERT_TRUE(img.SetSize(4, 2));
    img.texels = {10, 20, 30, 0, 10, 20, 30, 0};
    CSoftwareTexture* t = table.Add(std::move(img), true, 1, "grey");
    struct TCase
    {
        float u, v;
        int32_t column; // -1: transparent
    };
    const TCase cases[] = {{0.0f, 0.0f, 0},  {0.5f, 0.0f, 2},
                           {1.0f, 0.0f, 1},  {0.3f, 0.9f, 1},
                           {0.7f, 0.0f, -1}, {-0.3f, 0.0f, -1} /* trunc(-1.5) = -1 wraps to column 3 */,
                           {2.0f, 0.0f, 2}};
    for (const TCase& c : cases) {
        uint8_t bgra[4] = {1, 2, 3, 4};
        t->GetTexelColor(bgra, c.u, c.v);
        if (c.column < 0) {
            EXPECT_EQ(bgra[0] | bgra[1] | bgra[2] | bgra[3], 0) << c.u;
            continue;
        }
        const uint16_t col = p.GetColor(10 * (c.column + 1));
        EXPECT_EQ(bgra[0], (col & 31) << 3) << c.u;
        EXPECT_EQ(bgra[1], ((col >> 5) & 31) << 3) << c.u;
        EXPECT_EQ(bgra[2], ((col >> 10) & 31) << 3) << c.u;
        EXPECT_EQ(bgra[3], 255) << c.u;
    }
}

TEST(SoftwareTextureTable, ConversionOfTransparentAndOpaqueTexels)
{
    CSoftwareTextureTable table;
    table.EnsurePalette();
    // Alpha 0x80 and above is kept, below it the texel becomes transparent; opaque black is never index 0.
    auto t = MakeTexture("mix", 4, 1, {0xFF000000, 0x80FF0000, 0x7F00FF00, 0x00FFFFFF});
    ASSERT_TRUE(t->IsTransparent());
    TSoftImage8 img;
    ASSERT_TRUE(table.ConvertTexture(*t, 0, img));
    ASSERT_EQ(img.texels.size(), 4u);
    EXPECT_NE(img.texels[0], 0);
    EXPECT_EQ(table.GetPalette().GetColor(img.texels[0]), 0);
    EXPECT_EQ(table.GetPalette().GetColor(img.texels[1]), 0x7C00);
    EXPECT_EQ(img.texels[2], 0);
    EXPECT_EQ(img.texels[3], 0);
    // A 24-bit texture: bytes blue, green, red.
    CTexture rgb;
    const uint8_t bytes[] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(rgb.CreateFromPixels(bytes, 3, 4, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0, "rgb"));
    ASSERT_TRUE(table.ConvertTexture(rgb, 0, img));
    const CSoftwarePalette& p = table.GetPalette();
    EXPECT_EQ(p.GetColor(img.texels[0]), 0x001F);
    EXPECT_EQ(p.GetColor(img.texels[1]), 0x03E0);
    EXPECT_EQ(p.GetColor(img.texels[2]), 0x7C00);
    EXPECT_EQ(p.GetColor(img.texels[3]), 0x7FFF);
    // A side that is not a power of two is sampled down to one.
    auto odd = MakeTexture("odd", 6, 3, std::vector<uint32_t>(18, 0xFFFFFFFF));
    ASSERT_TRUE(table.ConvertTexture(*odd, 0, img));
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.height, 2u);
    EXPECT_EQ(img.uMask, img.width - 1);
    EXPECT_EQ(1u << img.shift, img.width);
}

TEST(SoftwareTextureTable, FileRoundTripAndReloadAddsNothingTwice)
{
    CSoftwareTextureTable source;
    CSoftwarePalette p = SmallPalette();
    source.SetPalette(p);
    TSoftImage8 a, b;
    ASSERT_TRUE(a.SetSize(2, 4));
    a.texels = {1, 2, 3, 4, 5, 1, 2, 3};
    ASSERT_TRUE(b.SetSize(1, 1));
    b.texels = {4};
    source.Add(std::move(a), false, 0x1234, "");
    source.Add(std::move(b), true, 0x5678, "");
    std::vector<uint8_t> file;
    source.SaveToMemory(file);
    ASSERT_EQ(file.size(), SOFT_TEXTURE_FILE_HEADER_BYTES + 2 * SOFT_TEXTURE_RECORD_HEADER_BYTES + 8 + 1);

    CSoftwareTextureTable loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(file.data(), file.size()));
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.Get(0)->GetNameHash(), 0x1234);
    EXPECT_EQ(loaded.Get(0)->GetWidth(), 2u);
    EXPECT_EQ(loaded.Get(0)->GetHeight(), 4u);
    EXPECT_EQ(loaded.Get(0)->GetImage().shift, 1u);
    EXPECT_EQ(loaded.Get(0)->GetImage().texels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 1, 2, 3}));
    EXPECT_TRUE(loaded.Get(1)->IsTransparent());
    EXPECT_EQ(loaded.GetPalette().GetColor(4), 0x7FFF);
    // Six colours fill a block of 256 entries: the stored count is 256.
    EXPECT_EQ(loaded.GetPalette().GetCount(), 256);
    EXPECT_EQ(file[8 + 512] | file[8 + 513] << 8 | file[8 + 514] << 16 | file[8 + 515] << 24, 256);
    // Loading at the next level start again adds nothing.
    ASSERT_TRUE(loaded.LoadFromMemory(file.data(), file.size()));
    EXPECT_EQ(loaded.GetCount(), 2);
    // Saving what was loaded gives the same bytes.
    std::vector<uint8_t> again;
    loaded.SaveToMemory(again);
    EXPECT_EQ(again, file);
}

TEST(SoftwareTextureTable, BrokenFilesFailAndChangeNothing)
{
    CSoftwareTextureTable source;
    source.SetPalette(SmallPalette());
    TSoftImage8 a;
    ASSERT_TRUE(a.SetSize(4, 2));
    a.texels.assign(8, 3);
    source.Add(std::move(a), false, 77, "");
    std::vector<uint8_t> good;
    source.SaveToMemory(good);
    const size_t record = SOFT_TEXTURE_FILE_HEADER_BYTES;
    auto patchU32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return f;
    };
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> file;
    };
    const TCase cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"short palette", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"count above the table", patchU32(good, 4, 513)},
        {"negative count", patchU32(good, 4, 0xFFFFFFFF)},
        {"count beyond the records", patchU32(good, 4, 2)},
        {"palette entry count 300", patchU32(good, 8 + 512, 300)},
        {"palette entry count 257", patchU32(good, 8 + 512, 257)},
        {"negative palette entry count", patchU32(good, 8 + 512, 0xFFFFFFFF)},
        {"width not a power of two", patchU32(good, record + 12, 3)},
        {"width zero", patchU32(good, record + 12, 0)},
        {"huge height", patchU32(good, record + 16, 1u << 20)},
        {"texels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSoftwareTextureTable table;
        table.EnsurePalette();
        const uint16_t before = table.GetPalette().GetColor(40);
        EXPECT_FALSE(table.LoadFromMemory(c.file.data(), c.file.size()));
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_EQ(table.GetPalette().GetColor(40), before);
    }
    CSoftwareTextureTable table;
    EXPECT_TRUE(table.LoadFromMemory(good.data(), good.size()));
}

TEST(SoftwarePalette, FewerColoursFillTheBlockWithoutChangingAnyMatch)
{
    // The six colours of the small palette searched alone (as a search over the first six entries would) against
    // the filled palette of 256 entries.
    const CSoftwarePalette p = SmallPalette();
    ASSERT_EQ(p.GetCount(), 256);
    const uint16_t six[] = {0x7C00, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0000};
    for (uint32_t c = 0; c < SOFT_INVERSE_ENTRIES; ++c) {
        int32_t best = 1, bestDistance = 0x6000;
        for (int32_t i = 1; i < 6; ++i) {
            const int32_t dr = ((six[i] >> 10) & 31) - static_cast<int32_t>((c >> 10) & 31);
            const int32_t dg = ((six[i] >> 5) & 31) - static_cast<int32_t>((c >> 5) & 31);
            const int32_t db = (six[i] & 31) - static_cast<int32_t>(c & 31);
            const int32_t d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        ASSERT_EQ(p.MapColor(static_cast<uint16_t>(c)), best) << std::hex << c;
    }
}

TEST(SoftwareTextureTable, AFileWithFewerPaletteEntriesStillLoads)
{
    // Earlier files stored the number of colours in use (here 6) and black in the free entries and their shade
    // rows; they load to the same palette as a file of today.
    CSoftwareTextureTable source;
    source.SetPalette(SmallPalette());
    TSoftImage8 a;
    ASSERT_TRUE(a.SetSize(2, 2));
    a.texels = {1, 2, 3, 4};
    source.Add(std::move(a), false, 0x1234, "");
    std::vector<uint8_t> today;
    source.SaveToMemory(today);
    std::vector<uint8_t> earlier = today;
    for (size_t i = 6; i < 256; ++i)
        earlier[8 + 2 * i] = earlier[8 + 2 * i + 1] = 0;
    earlier[8 + 512] = 6;
    earlier[8 + 513] = 0;
    for (size_t row = 0; row < 32; ++row)
        for (size_t i = 6; i < 256; ++i)
            earlier[8 + 516 + 2 * (row * 256 + i)] = earlier[8 + 516 + 2 * (row * 256 + i) + 1] = 0;
    CSoftwareTextureTable loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(earlier.data(), earlier.size()));
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetPalette().GetCount(), 256);
    std::vector<uint8_t> resaved;
    loaded.SaveToMemory(resaved);
    EXPECT_EQ(resaved, today);
    // The shades stored for the colours in use are taken as they are.
    earlier[8 + 516 + 2 * 1] = 0x34;
    earlier[8 + 516 + 2 * 1 + 1] = 0x12;
    ASSERT_TRUE(loaded.LoadFromMemory(earlier.data(), earlier.size()));
    EXPECT_EQ(loaded.GetPalette().GetShadeRow(0)[1], 0x1234);
}

TEST(SoftwareTextureTable, MissingFileMakesTheBuiltInPalette)
{
    CSoftwareTextureTable table;
    table.SetPalette(SmallPalette());
    CLogCapture log;
    EXPECT_FALSE(table.LoadPrecomputedTextures("/nonexistent/dir/", 7));
    EXPECT_TRUE(log.Contains("Error Loading File: '/nonexistent/dir/texture2.bin' - Check Path and File Exists!\n"));
    EXPECT_TRUE(log.Contains("Current Working Directory: "));
    EXPECT_EQ(table.GetPalette().GetCount(), 256);
    EXPECT_EQ(table.GetPalette().GetColor(96 + 31), 0x7C00);
}

TEST(SoftwareTextureTable, ADamagedFileSaysSoAndMakesTheBuiltInPalette)
{
    const std::string dir = testing::TempDir() + "/damaged_soft_textures/";
    std::filesystem::create_directories(dir);
    const uint8_t bytes[] = {0, 0, 0, 0, 1, 0, 0, 0, 7};
    ASSERT_TRUE(WriteFileAtomic(dir + "texture1.bin", bytes, sizeof(bytes)));
    CSoftwareTextureTable table;
    CLogCapture log;
    EXPECT_FALSE(table.LoadPrecomputedTextures(dir.c_str(), 1));
    EXPECT_TRUE(log.Contains("Error Loading File: '" + dir + "texture1.bin' - the converted-texture file is damaged\n"))
        << log.log;
    EXPECT_FALSE(log.Contains("Check Path")) << log.log;
    EXPECT_EQ(table.GetPalette().GetCount(), 256);
    std::filesystem::remove_all(dir);
}

TEST(SoftwareTextureTable, LoadingANewPaletteKeepsTheColoursOfRuntimeConversions)
{
    CSoftwareTextureTable table;
    table.EnsurePalette();
    auto t = MakeTexture("green", 2, 2, std::vector<uint32_t>(4, 0xFF00FF00));
    CSoftwareTexture* soft = table.FindOrConvert(t.get());
    ASSERT_NE(soft, nullptr);
    table.SetPalette(SmallPalette());
    EXPECT_EQ(table.GetPalette().GetColor(soft->GetImage().texels[0]), 0x03E0);
    EXPECT_EQ(soft->GetImage().texels[0], 2);
}
