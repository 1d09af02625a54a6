// Hostile numbers in a saved game: every four bytes of the golden saved game in turn hold NaN, the infinities,
// +-1e30 and 1e-30. Each such file is refused, or the resort it gives shows its bar's read-outs and runs 100 ticks
// with every read-out still a number the player can read (the sanitizer builds stop on any undefined behaviour on
// the way).
#include "core/ByteReader.h"
#include "platform/Files.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"
#include "ui/screens/NavigationBar.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Golden()
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(std::string(VALMORA_WORLD_TEST_DATA) + "/resort_v2.sav", bytes));
    return bytes;
}

// What the bar shows of a resort, and whether a player could read it: a week and day from 1 up, cash inside what
// the game ever holds (the bar clamps anything beyond to the int limits), a star frame.
bool ReadoutsAreSane(const CResortStats& stats, std::string& why)
{
    const std::string date = NavDateText(stats);
    const std::string cash = NavCashText(stats);
    why = date + " / " + cash;
    for (int32_t star = 0; star < NAV_STAR_COUNT; ++star)
        if (StarFrame(star, stats.m_Rating) < 0)
            return false;
    return date.find('-') == std::string::npos && cash.find("2,147,483,64") == std::string::npos && stats.m_Hour >= 0 &&
           stats.m_Day >= 0 && stats.m_Season >= 0;
}

} // namespace

TEST(HostileSavedGames, EveryFourBytesHoldingAHostileFloatAreRefusedOrGiveAPlayableResort)
{
    const std::vector<uint8_t> golden = Golden();
    ASSERT_GT(golden.size(), 1000u);
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1.0e30f,
                            -1.0e30f,
                            1.0e-30f};
    CDebugCapture log; // the refusals say why
    auto resort = std::make_unique<CTestResort>(9, nullptr);
    int32_t refused = 0, loaded = 0;
    for (size_t at = 0; at + 4 <= golden.size(); ++at) {
        for (float value : values) {
            std::vector<uint8_t> file = golden;
            std::memcpy(file.data() + at, &value, 4);
            CByteReader reader(file);
            if (!resort->Load(reader)) {
                ++refused;
                continue;
            }
            ++loaded;
            std::string why;
            EXPECT_TRUE(ReadoutsAreSane(resort->Stats(), why)) << "byte " << at << " = " << value << ": " << why;
            resort->Tick(100);
            EXPECT_TRUE(ReadoutsAreSane(resort->Stats(), why))
                << "byte " << at << " = " << value << " after 100 ticks: " << why;
            resort = std::make_unique<CTestResort>(9, nullptr);
        }
    }
    // Both outcomes occur: the walk reached the stats, the records and the terrain.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}
