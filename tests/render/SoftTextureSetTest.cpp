// The converted-texture tool's set: palette choice, detail levels, hash collisions and the default textures.
#include "tools/softtextures/SoftTextureSet.h"

#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The returned pointers borrow from the unique_ptrs, so the vector passed in must outlive the
// list. Order is kept: index i means the same texture in both.
std::vector<const CTexture*> Pointers(const std::vector<std::unique_ptr<CTexture>>& v)
{
    std::vector<const CTexture*> out;
    for (const auto& t : v)
        out.push_back(t.get());
    return out;
}

} // namespace

// One palette, built from the whole set, serves every detail level. Each level is written to a
// file image in memory, loaded back and compared with the matching level of the source textures.
TEST(SoftTextureSet, DefaultSetConvertsFaithfullyAtEveryDetail)
{
    const auto textures = MakeDefaultSoftTextures();
    ASSERT_EQ(textures.size(), 6u);
    const auto list = Pointers(textures);
    const CSoftwarePalette palette = BuildPaletteForTextures(list);
    // The noise textures have fewer distinct 5-5-5 colours than 255; the palette still has 256 entries.
    EXPECT_GT(CountSoftPaletteColors(palette), 50);
    EXPECT_LT(CountSoftPaletteColors(palette), SOFT_PALETTE_ENTRIES - 1);
    EXPECT_EQ(palette.GetCount(), SOFT_PALETTE_ENTRIES);
    for (int32_t detail = 0; detail < SOFT_DETAIL_LEVELS; ++detail) {
        SCOPED_TRACE(detail);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(BuildSoftTextureFile(list, palette, detail, file, error)) << error;
        ASSERT_GT(file.size(), 8u + 516u);
        // Joins bytes 520 to 523, lowest byte first, so 00 01 00 00 reads as 256. The size check
        // above keeps these reads inside the buffer.
        EXPECT_EQ(file[8 + 512] | file[8 + 513] << 8 | file[8 + 514] << 16 | file[8 + 515] << 24, 256);
        CSoftwareTextureTable table;
        ASSERT_TRUE(table.LoadFromMemory(file.data(), file.size()));
        ASSERT_EQ(table.GetCount(), 6);
        for (int32_t i = 0; i < 6; ++i) {
            const CTexture& src = *textures[static_cast<size_t>(i)];
            // The lookup must return the loaded entry i itself, which also shows that the file
            // keeps the list's order.
            CSoftwareTexture* soft = table.FindOrConvert(const_cast<CTexture*>(&src));
            ASSERT_EQ(soft, table.Get(i)) << src.GetName();
            EXPECT_EQ(soft->GetWidth(), src.GetWidth() >> detail);
            EXPECT_EQ(soft->IsTransparent(), src.IsTransparent());
            // Every texel's colour is close to its source (summed channel error under 4 of 31 on average).
            const uint32_t w = soft->GetWidth();
            // This level has the same dimensions as the converted image, so texel k sits at byte 4
            // * k here.
            const uint8_t* level = src.GetLevelPixels(static_cast<uint32_t>(detail));
            ASSERT_NE(level, nullptr);
            int64_t colourError = 0, count = 0;
            for (uint32_t k = 0; k < w * soft->GetHeight(); ++k) {
                const uint8_t texel = soft->GetImage().texels[k];
                const uint8_t* p = level + 4 * k;
                // Source alpha below 128 must map to index 0, and other texels must avoid it.
                // Transparent texels stay out of the average.
                if (p[3] < 128) {
                    EXPECT_EQ(texel, 0);
                    continue;
                }
                ASSERT_NE(texel, 0);
                const uint16_t c = table.GetPalette().GetColor(texel);
                // Source bytes run blue, green, red; the shift by 3 brings them to the palette's 0
                // to 31 range. A red of 200 becomes 25, so a palette red of 24 adds 1.
                colourError += std::abs(((c >> 10) & 31) - (p[2] >> 3)) + std::abs(((c >> 5) & 31) - (p[1] >> 3)) +
                               std::abs((c & 31) - (p[0] >> 3));
                ++count;
            }
            ASSERT_GT(count, 0);
            // Comparing with 4 * count avoids a rounded division: 100 opaque texels allow a total
            // of 399.
            EXPECT_LT(colourError, 4 * count) << src.GetName();
        }
    }
}

TEST(SoftTextureSet, CollidingNamesAreRefused)
{
    // Both textures get the same pixels and size, so only their names differ.
    std::vector<uint32_t> texels(4, 0xFFFFFFFF);
    CTexture a, b;
    ASSERT_TRUE(a.CreateFromPixels(texels.data(), 4, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "snow06"));
    ASSERT_TRUE(b.CreateFromPixels(texels.data(), 4, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "snow61"));
    const std::vector<const CTexture*> list = {&a, &b};
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(BuildSoftTextureFile(list, BuildPaletteForTextures(list), 0, file, error));
    // Checking the message keeps a failure for some other reason from passing.
    EXPECT_NE(error.find("share a hash"), std::string::npos);
}
