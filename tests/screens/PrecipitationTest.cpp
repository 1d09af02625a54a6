// The weather overlay's motion and end, the thought icons, and the avalanche check a precipitation ends with.
#include "ui/screens/Precipitation.h"
#include "platform/Files.h"
#include "tests/world/WorldFixture.h"
#include "ui/kit/SpriteAnim.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/ResortStats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The packs are read from the game folder, as the game does.
class PrecipitationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
        LoadPrecipitationSprites();
        LoadThoughtIcons();
    }
    void TearDown() override
    {
        UnloadThoughtIcons();
        UnloadPrecipitationSprites();
        SetCurrentDir(m_Saved);
    }
    std::string m_Saved;
};

} // namespace

TEST_F(PrecipitationTest, SnowDriftsDownAndRightAndRepeatsAfterItsHeight)
{
    CPrecipitation snow(0, -5.0f, -5.0f, 10000);
    snow.Update(0.033f);
    EXPECT_FLOAT_EQ(snow.m_X, -4.7f);
    EXPECT_FLOAT_EQ(snow.m_Y, -4.0f);
    // From the top of the tile: as many updates as the tile is high bring the pattern back.
    CPrecipitation again(0, -100.0f, -128.0f, 10000);
    for (int32_t i = 0; i < 128; ++i)
        again.Update(0.033f);
    EXPECT_FLOAT_EQ(again.m_Y, -128.0f);
    EXPECT_LT(again.m_X, 0.0f);
    // Rain and hail fall faster.
    CPrecipitation rain(1, -100.0f, -100.0f, 10000), hail(2, -100.0f, -100.0f, 10000);
    rain.Update(0.033f);
    hail.Update(0.033f);
    EXPECT_FLOAT_EQ(rain.m_Y, -96.0f);
    EXPECT_FLOAT_EQ(hail.m_Y, -95.0f);
    EXPECT_FLOAT_EQ(hail.m_X, -99.4f);
}

TEST_F(PrecipitationTest, AnOverlayOfOneUpdateEndsOnItsFirst)
{
    CPrecipitation once(0, 0.0f, 0.0f, 1);
    once.Update(0.033f);
    EXPECT_EQ(once.GetUpdatesLeft(), 0);
    EXPECT_NE(once.m_Flags & OBJECT_PENDING_DELETE, 0u);
}

TEST_F(PrecipitationTest, TheEightThoughtIconsAndNothingOutsideThem)
{
    for (int32_t i = 0; i < THOUGHT_ICON_COUNT; ++i) {
        ASSERT_NE(GetThoughtIcon(i), nullptr) << i;
        EXPECT_GT(GetThoughtIcon(i)->GetWidth(), 0) << i;
    }
    EXPECT_EQ(GetThoughtIcon(-1), nullptr);
    EXPECT_EQ(GetThoughtIcon(THOUGHT_ICON_COUNT), nullptr);
    UnloadThoughtIcons();
    EXPECT_EQ(GetThoughtIcon(0), nullptr);
}

// A precipitation's end may bring an avalanche down: with the layer's chance, or 0.3 while an avalanche control
// building stands, whatever the layer's chance is. The release looks for the prone cells first, which rebuilds the
// manager's list (empty on this flat map): a marker entry left in the list shows the check did not fire.
TEST(PrecipitationEnd, TheAvalancheCheckTakesTheControlBuildingsOdds)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CResortStats& s = resort.Stats();
    CAvalancheManager* avalanches = L.GetAvalancheManager();
    ASSERT_NE(avalanches, nullptr);
    // Seeds whose first number lies below and above 0.3 of the range.
    uint32_t low = 0, high = 0;
    for (uint32_t i = 1; i < 1000 && (!low || !high); ++i) {
        const uint32_t seed = i * 2654435761u;
        GameSeedRand(seed);
        const float u = static_cast<float>(GameRand()) / 32767.0f;
        if (u < 0.2f && !low)
            low = seed;
        if (u > 0.4f && !high)
            high = seed;
    }
    ASSERT_TRUE(low && high);
    auto fires = [&](uint32_t seed, float chance) {
        L.SetPrecipitationAvalancheChance(chance);
        avalanches->m_ProneCells.assign(1, &L.Cells()[0]);
        GameSeedRand(seed);
        s.AvalancheCheckAfterPrecipitation(avalanches, L);
        return avalanches->m_ProneCells.empty();
    };
    EXPECT_FALSE(fires(low, 0.0f));
    EXPECT_TRUE(fires(high, 1.0f));
    auto* building = new CCorvaneElement();
    building->SetName("Avalanche Control Building 1");
    L.AddElement(building);
    EXPECT_TRUE(fires(low, 0.0f)) << "0.3 with the building";
    EXPECT_FALSE(fires(high, 1.0f)) << "the layer's chance no longer counts";
}
