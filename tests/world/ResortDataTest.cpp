// The resort tuning of the default data set: present in the game folder, every key set, a rating that can grow.
#include "core/ByteReader.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "play/CorvaneLayer.h"
#include "world/AvalancheManager.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const char* const KEYS[] = {
    "seconds_per_sim_day",      "sim_weeks_per_sim_season",
    "probability_snow",         "probability_rain",
    "probability_hail",         "precipitation_interval",
    "probability_fog",          "min_wind_speed",
    "max_wind_speed",           "min_temperature",
    "max_temperature",          "population_attract_cap",
    "happiness_attract_cap",    "lift_attract_cap",
    "beginner_run_attract_cap", "intermediate_run_attract_cap",
    "advanced_run_attract_cap", "expert_run_attract_cap",
    "lodging_attract_cap",      "food_attract_cap",
    "school_attract_cap",       "rental_attract_cap",
    "retail_attract_cap",       "skitoys_attract_cap",
    "safety_attract_cap",       "snow_condition_attract_cap",
    "entertain_attract_cap",    "clean_snow_attract_cap",
};

TEST(ResortData, TheGameFolderHoldsTheSourceTable)
{
    const std::string built = std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/resort.ini";
    const std::string source = std::string(VALMORA_TEST_SOURCE_DIR) + "/assets/scenery/resort.ini";
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_EQ(std::filesystem::file_size(built), std::filesystem::file_size(source));
}

TEST(ResortData, EveryKeyIsSetAndTheCapsMakeAPlayableResort)
{
    const std::string file = std::string(VALMORA_TEST_SOURCE_DIR) + "/assets/scenery/resort.ini";
    for (const char* key : KEYS)
        EXPECT_NE(IniReadString("INIT", key, "<missing>", file), "<missing>") << key;
    CResortStats stats(file);
    stats.LoadLevelSettings();
    EXPECT_GT(stats.m_SecondsPerDay, 0.0f);
    EXPECT_GT(stats.m_WeeksPerSeason, 0.0f);
    EXPECT_GT(stats.m_PrecipitationInterval, 0.0f);
    EXPECT_LT(stats.m_MinTemperature, stats.m_MaxTemperature);
    EXPECT_LE(stats.m_MinWindSpeed, stats.m_MaxWindSpeed);
    const TAttractionCaps& c = stats.m_Caps;
    for (float cap :
         {c.population, c.happiness, c.lift, c.beginner, c.intermediate, c.advanced, c.expert, c.lodging, c.food,
          c.school, c.rental, c.retail, c.skitoys, c.safety, c.snowCondition, c.entertain, c.cleanSnow})
        EXPECT_GT(cap, 0.0f);
    // A new, empty resort already has a rating (clean snow and happy guests) and so a capacity above the floor.
    TRatingInput empty;
    stats.m_AvgHappiness = 1.0f;
    stats.UpdateRating(empty);
    EXPECT_GT(stats.m_Rating, 0.0f);
    EXPECT_GT(stats.m_GuestCapacity, MIN_GUEST_CAPACITY);
    // A full resort can reach the top of the scale.
    TRatingInput full;
    full.guests = 400;
    for (int32_t g = 0; g < RATING_GROUPS; ++g) {
        full.groupCount[g] = 1;
        full.groupPoints[g] = 100.0f;
    }
    stats.UpdateRating(full);
    EXPECT_GE(stats.m_Rating, 900.0f);
}

} // namespace

TEST(ResortData, TheDefaultLevelsAndHeightMapsLoad)
{
    const struct
    {
        const char* name;
        int32_t size;
    } levels[] = {{"Gentle Valley", 128}, {"Alpine Ridge", 256}, {"Steep Peak", 64}};
    for (const auto& level : levels) {
        const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/" + level.name + ".lev";
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes)) << path;
        CByteReader reader(bytes);
        TLevelRecords records;
        ASSERT_TRUE(CLevelFile::Parse(reader, LEVEL_FILE_VERSION, records)) << path;
        EXPECT_EQ(records.body.vertexColumns, level.size) << path;
        EXPECT_GT(records.params.m_StartingMoney, 0) << path;
        double lowest = 1e9, highest = -1e9;
        for (double h : records.body.heights) {
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        EXPECT_GT(highest - lowest, 100.0) << "a mountain, not a plain: " << path;

        // The height map of the same level starts a resort of the same size with its trees.
        const std::string map = std::string(VALMORA_TEST_GAME_DIR) + "/data/HEIGHT_MAPS/" + level.name + ".bmp";
        CCorvaneLayer layer(nullptr);
        ASSERT_TRUE(layer.StartFromHeightMap(map)) << layer.GetStartError();
        EXPECT_EQ(layer.GetVertexColumns(), level.size);
        int32_t forest = 0;
        for (int32_t i = 0; i < layer.GetColumns() * layer.GetRows(); ++i)
            forest += layer.GetCell(i)->HasFlags(CF_TREES);
        EXPECT_GT(forest, 0) << map;
        // The map keeps the level's shape: the far corner stands well above the entrance.
        EXPECT_GT(layer.Height(level.size - 1, level.size - 1), layer.Height(0, 0) + 50.0) << map;
        // Open steep faces where snow can slide (the storm challenge's avalanches start there).
        const int32_t prone = layer.GetAvalancheManager()->FindProneCells(
            layer.GetCellArray(), layer.GetColumns(), layer.GetRows(), layer.GetVertexArray(), layer.GetVertexColumns(),
            layer.GetVertexRows());
        if (std::string(level.name) == "Steep Peak") {
            EXPECT_GT(prone, 50) << "the cliff band below the summit: " << map;
        }
    }
}
