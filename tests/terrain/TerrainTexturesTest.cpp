// The terrain look: the texture and path shape tables, the overlay rules on real cells, composed path textures
// and the default data set's terrain textures.
#include "terrain/TerrainTextures.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "render/Texture.h"
#include "terrain/QuadBucket.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const std::string TEXTURES = std::string(VALMORA_TEST_GAME_DIR) + "/data/textures/";

TEST(TerrainTextureTables, PathShapesByMask)
{
    struct TCase
    {
        uint32_t mask;
        const char* shape;
    };
    const TCase cases[] = {
        {0x00, "dot0"},       {0x0F, "dot0"},      {0x10, "up0"},      {0x2F, "right0"},      {0x30, "up-right0"},
        {0x32, "up-right2"},  {0x3D, "up-right0"}, {0x50, "vert0"},    {0x64, "down-right4"}, {0x76, "t-right6"},
        {0x72, "t-right2"},   {0x79, "t-right0"},  {0x91, "up-left1"}, {0xA7, "horiz0"},      {0xB3, "t-up3"},
        {0xC8, "down-left8"}, {0xD9, "t-left9"},   {0xD1, "t-left1"},  {0xEC, "t-downc"},     {0xE4, "t-down4"},
        {0xF0, "cross0"},     {0xFF, "crossf"},    {0xFA, "crossa"},   {0x1FF, "crossf"},
    };
    for (const TCase& c : cases)
        EXPECT_STREQ(PathShapeName(c.mask), c.shape) << std::hex << c.mask;
    const std::vector<std::string>& names = PathShapeNames();
    EXPECT_EQ(names.size(), static_cast<size_t>(PATH_SHAPE_FILES));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(TerrainTextureTables, TextureNamesAndOverlayRules)
{
    EXPECT_STREQ(TerrainTextureName(TT_PLAIN_SNOW), "PL_snow1");
    EXPECT_STREQ(TerrainTextureName(TT_TREE_SINGLE), "TR_snow_single");
    EXPECT_STREQ(TerrainTextureName(TT_MOGUL_TB), "mogul_tb");
    EXPECT_STREQ(TerrainTextureName(TT_PATH_BASE + 2), "new_paths\\brick1_path");
    EXPECT_STREQ(TerrainTextureName(TT_SNOWY_PATH_BASE + 3), "new_paths\\brick2_path_s");
    EXPECT_STREQ(TerrainTextureName(TT_YELLOW_SNOW), "yellow_snow");
    EXPECT_EQ(TerrainTextureName(-1), nullptr);
    EXPECT_EQ(TerrainTextureName(TERRAIN_TEXTURE_COUNT), nullptr);

    // Top, bottom, left, right -> the overlay's name.
    struct TMogul
    {
        bool t, b, l, r;
        const char* name;
    };
    const TMogul moguls[] = {
        {1, 1, 1, 0, "mogulblnd_r"},  {1, 1, 0, 1, "mogulblnd_l"},  {1, 1, 0, 0, "mogul_tb"},
        {1, 0, 1, 1, "mogulblnd_b"},  {1, 0, 1, 0, "mogulblnd_rb"}, {1, 0, 0, 1, "mogulblnd_lb"},
        {1, 0, 0, 0, "mogul_st"},     {0, 1, 1, 1, "mogulblnd_t"},  {0, 1, 1, 0, "mogulblnd_rt"},
        {0, 1, 0, 1, "mogulblnd_lt"}, {0, 1, 0, 0, "mogul_sb"},     {0, 0, 1, 1, "mogul_lr"},
        {0, 0, 1, 0, "mogul_sl"},     {0, 0, 0, 1, "mogul_sr"},     {0, 0, 0, 0, "mogul_s"},
    };
    for (const TMogul& m : moguls)
        EXPECT_STREQ(TerrainTextureName(MogulOverlayFor(m.t, m.b, m.l, m.r, 0)), m.name) << m.name;
    std::set<int32_t> full;
    for (int32_t variant = 0; variant < 8; ++variant)
        full.insert(MogulOverlayFor(true, true, true, true, variant));
    EXPECT_EQ(full, (std::set<int32_t>{23, 24, 25, 26}));

    struct TWear
    {
        float wear;
        int32_t overlay;
    };
    const TWear wear[] = {{0.0f, TT_NONE},      {20.0f, TT_NONE},     {20.5f, TT_WORN},     {39.9f, TT_WORN},
                          {40.0f, TT_WORN + 1}, {60.0f, TT_WORN + 2}, {80.0f, TT_WORN + 3}, {130.0f, TT_WORN + 3}};
    for (const TWear& w : wear)
        EXPECT_EQ(WearOverlayFor(w.wear), w.overlay) << w.wear;
}

// A small resort whose layer has the default data set's textures.
class TerrainLook : public ::testing::Test
{
protected:
    TerrainLook() : m_Resort(9) { L().BuildTerrainTextures(TEXTURES); }
    CSkiLogicLayer& L() { return m_Resort.PlayLayer(); }
    CQuadBucket& Cell(int32_t c, int32_t r) { return *L().GetCellChecked(c, r); }
    CTexture* T(int32_t index) { return L().GetTerrainTextures()->Get(index); }
    CTestResort m_Resort;
};

TEST_F(TerrainLook, DefaultDataSetHasEveryTerrainTexture)
{
    CTerrainTextures* textures = L().GetTerrainTextures();
    ASSERT_TRUE(textures && textures->IsBuilt());
    for (int32_t i = 0; i < TERRAIN_TEXTURE_COUNT; ++i) {
        const CTexture* t = textures->Get(i);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_TRUE(t->HasPixels()) << TerrainTextureName(i);
        EXPECT_EQ(t->GetWidth(), 64u) << TerrainTextureName(i);
        EXPECT_GT(t->GetMipCount(), 1u) << TerrainTextureName(i);
    }
    for (const std::string& shape : PathShapeNames())
        EXPECT_TRUE(FileExists(TEXTURES + "paths/" + shape + ".bin")) << shape;
    // The marks are drawn over the ground and so are see-through; the ground textures are not.
    EXPECT_TRUE(T(TT_GRIDLINE)->IsTransparent());
    EXPECT_EQ(T(TT_PLAIN_SNOW)->GetTexelColor(0.5f, 0.5f) >> 24, 255u);
    // A second build keeps what it has.
    CTexture* first = T(TT_WORLD_EDGE);
    L().BuildTerrainTextures(TEXTURES);
    EXPECT_EQ(T(TT_WORLD_EDGE), first);
}

TEST_F(TerrainLook, TreesMogulsAndWearPickTheirOverlays)
{
    Cell(2, 2).SetTreeKind(10);
    EXPECT_EQ(Cell(2, 2).m_Overlay, T(TT_TREE_SINGLE));
    Cell(3, 2).SetTreeKind(10);
    EXPECT_EQ(Cell(2, 2).m_Overlay, T(TT_TREE_SINGLE)); // whatever the neighbours
    Cell(2, 2).RemoveTrees();
    EXPECT_EQ(Cell(2, 2).m_Overlay, nullptr);

    // A vertical line of three mogul cells: ends and middle.
    for (int32_t r = 4; r <= 6; ++r)
        ASSERT_TRUE(Cell(5, r).AddMoguls());
    EXPECT_EQ(Cell(5, 5).m_Overlay, T(TT_MOGUL_TB));
    EXPECT_EQ(Cell(5, 6).m_Overlay, T(TT_MOGUL_SB));
    EXPECT_EQ(Cell(5, 4).m_Overlay, T(TT_MOGUL_ST));
    ASSERT_TRUE(Cell(2, 6).AddMoguls());
    EXPECT_EQ(Cell(2, 6).m_Overlay, T(TT_MOGUL_S));
    // At the border the clamped neighbour is the cell itself: the corner cell sees moguls left and below.
    Cell(0, 0).ClearFlags(CF_NO_MOGULS); // the resort's marks keep the corner free
    ASSERT_TRUE(Cell(0, 0).AddMoguls());
    EXPECT_EQ(Cell(0, 0).m_Overlay, T(TT_MOGUL_BLEND_RT));

    CQuadBucket& worn = Cell(6, 1);
    worn.m_SnowWear = 20.0f;
    worn.UpdateWearTexture();
    EXPECT_EQ(worn.m_Overlay, nullptr);
    EXPECT_FALSE(worn.HasFlags(CF_WORN));
    worn.m_SnowWear = 130.0f;
    worn.UpdateWearTexture();
    EXPECT_EQ(worn.m_Overlay, T(TT_WORN + 3));
    EXPECT_EQ(worn.m_SnowWear, 100.0f);
    EXPECT_TRUE(worn.HasFlags(CF_WORN));
    worn.m_SnowWear = 40.0f;
    worn.UpdateWearTexture();
    EXPECT_EQ(worn.m_Overlay, T(TT_WORN + 1));
}

TEST_F(TerrainLook, PathTexturesAreComposedOncePerShape)
{
    CTerrainTextures& textures = *L().GetTerrainTextures();
    // A 3 x 3 block of type 1 with a type 2 cell next to it.
    for (int32_t c = 2; c <= 4; ++c)
        for (int32_t r = 2; r <= 4; ++r)
            Cell(c, r).SetPathType(1);
    Cell(5, 3).SetPathType(2);
    EXPECT_EQ(PathMaskOf(Cell(3, 3), L()), 0xFFu);
    EXPECT_EQ(PathMaskOf(Cell(4, 3), L()),
              static_cast<uint32_t>(PATH_TOP | PATH_BOTTOM | PATH_LEFT | PATH_TOP_LEFT | PATH_BOTTOM_LEFT));
    CTexture* centre = Cell(3, 3).m_PathTexture;
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre, textures.GetPathTexture(0xFF, 1, false));
    EXPECT_NE(Cell(3, 3).m_SnowyPathTexture, centre);
    EXPECT_EQ(Cell(3, 3).m_SnowyPathTexture, textures.GetPathTexture(0xFF, 1, true));
    // Masks of one shape share one texture; another shape or type has its own.
    EXPECT_EQ(textures.GetPathTexture(0x00, 1, false), textures.GetPathTexture(0x0F, 1, false));
    EXPECT_NE(textures.GetPathTexture(0x00, 1, false), textures.GetPathTexture(0x00, 0, false));
    EXPECT_EQ(textures.GetPathTexture(0x00, 4, false), nullptr);
    EXPECT_EQ(textures.GetPathTexture(0x00, -1, false), nullptr);
    // The composed texture is the base's colours with the shape's alpha, and its mips come from that.
    const CTexture* base = T(TT_PATH_BASE + 1);
    CTexture shape;
    TTextureFileRef ref;
    ref.name = TEXTURES + "paths/t-up0.bin";
    ref.valid = true;
    ASSERT_TRUE(shape.Load(&ref, true));
    CTexture* tUp = textures.GetPathTexture(0xB0, 1, false);
    ASSERT_TRUE(tUp && tUp->HasPixels());
    for (float u : {0.1f, 0.5f, 0.9f})
        for (float v : {0.1f, 0.5f, 0.9f}) {
            const uint32_t got = tUp->GetTexelColor(u, v);
            EXPECT_EQ(got & 0xFFFFFF, base->GetTexelColor(u, v) & 0xFFFFFF) << u << ", " << v;
            EXPECT_EQ(got >> 24, shape.GetTexelColor(u, v) >> 24) << u << ", " << v;
        }
    EXPECT_EQ(tUp->GetMipCount(), base->GetMipCount());
    EXPECT_TRUE(tUp->GetFlags() & TEXTURE_CLAMP_U);
    // Taking the path away clears the textures.
    Cell(3, 3).SetPathType(-1);
    EXPECT_EQ(Cell(3, 3).m_PathTexture, nullptr);
    EXPECT_EQ(Cell(3, 3).m_SnowyPathTexture, nullptr);
}

TEST(TerrainTextureFiles, TargaSourcesAreConvertedOnce)
{
    CScratchDir dir("terraintex");
    CreateDirectoryPath(dir / "paths");
    const uint32_t pixels[4] = {0xFF102030u, 0xFF405060u, 0x80708090u, 0x00A0B0C0u};
    CTexture source;
    ASSERT_TRUE(source.CreateFromPixels(pixels, 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "src"));
    ASSERT_TRUE(source.SaveTarga32((dir / "PL_snow2.tga").c_str(), false));
    ASSERT_TRUE(source.SaveTarga32((dir / "paths/dot0.tga").c_str(), false));
    CTerrainTextures textures;
    textures.Build(dir.Path() + "/");
    EXPECT_TRUE(FileExists(dir / "PL_snow2.bin"));
    EXPECT_TRUE(FileExists(dir / "paths/dot0.bin"));
    EXPECT_TRUE(textures.Get(1)->HasPixels());
    // A texture found neither way stays an empty object.
    ASSERT_NE(textures.Get(0), nullptr);
    EXPECT_FALSE(textures.Get(0)->HasPixels());
    // The composition without a base's pixels still gives a texture (nothing to paint on).
    EXPECT_NE(textures.GetPathTexture(0, 0, false), nullptr);
}

} // namespace
