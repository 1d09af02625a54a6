// The written formats held to checked-in bytes: an authored 8 x 8 RGBA sprite (data/sprite8.tga) as a "QZ" image
// and as a raw ".bin" texture.
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/RleImage.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> Fixture(const char* name)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(std::string(VALMORA_RENDER_TEST_DATA) + "/" + name, bytes)) << name;
    return bytes;
}

} // namespace

TEST(GoldenFiles, PalettedImageOfTheSprite)
{
    const std::vector<uint8_t> tga = Fixture("sprite8.tga");
    ASSERT_TRUE(CDibImage::IsTargaTopDown(tga.data(), tga.size()));
    CImageRef art = CreateImageFromMemory(tga.data(), tga.size());
    ASSERT_TRUE(art);
    CImageRef image = CRleImage::CreateEmpty();
    ASSERT_EQ(art->DrawAt(image, 0, 0), 1);
    std::vector<uint8_t> written;
    ASSERT_GT(image->SaveToMemory(&written), 0);
    EXPECT_EQ(written, Fixture("sprite8.qz"));
    // The top-left texel is transparent, the body opaque.
    EXPECT_EQ(image->GetPixel(0, 0), -1);
    EXPECT_NE(image->GetPixel(3, 3), -1);
}

TEST(GoldenFiles, RawTextureOfTheSprite)
{
    const std::vector<uint8_t> tga = Fixture("sprite8.tga");
    CTexture texture;
    ASSERT_TRUE(texture.LoadTargaFromMemory(tga.data(), tga.size(), "sprite8.tga", 0x113));
    std::vector<uint8_t> written;
    ASSERT_TRUE(texture.Write(written, 0));
    EXPECT_EQ(written, Fixture("sprite8.bin"));
}
