// Each default level run as a small business for a month: a chair lift, a lodge, a snack bar and restrooms next to
// the entrance, the money a challenge on the middle difficulty starts with, and guests left to come and go. The
// resort must sell tickets and food, and end the month richer and better rated than it began. And the entrance's
// ticket price and daily charge, from a new resort and through a saved game.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;
constexpr int32_t DAYS = 30;
// What a challenge or free play adds to the level's money on the middle difficulty.
constexpr double MEDIUM_MONEY = 20000.0;

// The first spot, scanning rows and columns out from the entrance's corner, where the structure can be built.
CStructure* PlaceStructure(CResortModel& L, int32_t type, int32_t first, int32_t last)
{
    for (int32_t r = first; r <= last; ++r)
        for (int32_t c = first; c <= last; ++c) {
            auto s = std::make_unique<CStructure>();
            if (!s->InitFromDefinition(&L, type, 0, c * CELL_SIZE, r * CELL_SIZE))
                return nullptr;
            s->PlaceAt(&L, c * CELL_SIZE, r * CELL_SIZE);
            s->UpdatePlacement(&L);
            if (s->m_Placeable && s->Commit(&L))
                return s.release();
            s->Remove();
        }
    return nullptr;
}

// A chair lift from the foot of the slope by the entrance up the diagonal, as steep as beginners and intermediates
// ride (most guests), and the longest such the definition allows.
CLift* PlaceChairLift(CResortModel& L, int32_t key)
{
    for (int32_t bottom = 6; bottom <= 30; bottom += 2)
        for (int32_t length = 40; length >= 8; length -= 2) {
            const int32_t top = bottom + length;
            if (top >= L.GetColumns() - 2 || top >= L.GetRows() - 2)
                continue;
            const float b = bottom * CELL_SIZE + GRID_ORIGIN, t = top * CELL_SIZE + GRID_ORIGIN;
            const double rise = L.GetHeightAt(t, t, nullptr, false) - L.GetHeightAt(b, b, nullptr, false);
            const double run = (t - b) * std::sqrt(2.0);
            const double steepness = rise / std::sqrt(run * run + rise * rise);
            if (steepness < 0.17 || steepness > 0.28)
                continue;
            std::unique_ptr<CLift> lift(CreateLiftForDefinition(key));
            if (!lift->InitFromDefinition(&L, key, 10.0f, 10.0f))
                return nullptr;
            lift->PlaceAt(&L, bottom * CELL_SIZE, bottom * CELL_SIZE);
            lift->UpdatePlacement(&L);
            if (!lift->Commit(&L)) {
                lift->PlaceAt(&L, top * CELL_SIZE, top * CELL_SIZE);
                lift->UpdatePlacement(&L);
                if (lift->Commit(&L))
                    return lift.release();
            }
            lift->Remove();
        }
    return nullptr;
}

// A money category's total since the level started: the past weeks' balances and this week's.
float CategoryTotal(const CResortStats& stats, int32_t category)
{
    float total = stats.m_Balances[category - 1];
    for (const auto& week : stats.m_WeeklyBalances)
        total += week[static_cast<size_t>(category - 1)];
    return total;
}

struct TBusinessMonth
{
    double startCash = 0.0, builtCash = 0.0, endCash = 0.0;
    float emptyRating = 0.0f, endRating = 0.0f;
    double twoWeeksCash = 0.0;
    float admissions = 0.0f, sales = 0.0f;
    int32_t arrivals = 0;
};

TBusinessMonth RunLevel(const std::string& level)
{
    TBusinessMonth month;
    SkierNameCounter = BoarderNameCounter = SkierSerialCounter = 0;
    ResetThoughtReportCounts();
    GetGuestFacilityHooks() = TGuestFacilityHooks();
    CTestResort resort(5, nullptr, GAME + "/data/scenery/resort.ini", 20261227);
    CResortModel& L = resort.Layer();
    CResortStats& stats = resort.Stats();
    people_test::CDefaultData data(GAME, stats.m_SecondsPerDay);
    // The facilities' answers, as the level start installs them with the factory.
    InstallFacilityHooks();
    EXPECT_TRUE(resort.LoadLevel(GAME + "/data/levels/" + level + ".lev")) << level;
    EXPECT_NE(L.GetEntrance(), nullptr);
    stats.m_Cash = L.GetWorldParams().m_StartingMoney + MEDIUM_MONEY;
    month.startCash = stats.m_Cash;
    // An hour of the empty level gives its rating before there is anything to come for.
    resort.Tick(static_cast<int32_t>(stats.m_SecondsPerDay / 24.0f / TICK_SECONDS) + 1);
    month.emptyRating = stats.m_Rating;

    const int32_t span = std::min(40, std::min(L.GetColumns(), L.GetRows()) - 4);
    EXPECT_NE(PlaceStructure(L, STRUCTURE_RESORT, 3, span), nullptr) << level << ": the lodge";
    EXPECT_NE(PlaceChairLift(L, 1), nullptr) << level << ": the chair lift";
    EXPECT_NE(PlaceStructure(L, STRUCTURE_RESTAURANT, 3, span), nullptr) << level << ": the snack bar";
    EXPECT_NE(PlaceStructure(L, STRUCTURE_BATHROOM, 3, span), nullptr) << level << ": the restrooms";
    // Guests who fall and are hurt badly die without a patrol to fetch them (and their families sue).
    EXPECT_NE(PlaceStructure(L, STRUCTURE_SKI_PATROL, 3, span), nullptr) << level << ": the patrol hut";
    month.builtCash = stats.m_Cash;

    const int32_t ticksPerDay = static_cast<int32_t>(stats.m_SecondsPerDay / TICK_SECONDS);
    for (int32_t day = 1; day <= DAYS; ++day) {
        resort.Tick(ticksPerDay);
        std::printf("%-14s day %2d  cash %10.0f  guests %3d  rating %5.0f\n", level.c_str(), day, stats.m_Cash,
                    L.GetGuestCount(), stats.m_Rating);
        if (day == 14)
            month.twoWeeksCash = stats.m_Cash;
    }
    month.endCash = stats.m_Cash;
    month.endRating = stats.m_Rating;
    month.admissions = CategoryTotal(stats, MONEY_ADMISSIONS);
    month.sales = CategoryTotal(stats, MONEY_SALES);
    for (int32_t category = 1; category <= MONEY_CATEGORIES; ++category)
        std::printf("%-14s category %d: %10.0f\n", level.c_str(), category, CategoryTotal(stats, category));
    month.arrivals = SkierSerialCounter;
    return month;
}

} // namespace

TEST(ResortBusiness, ASmallResortOnEachDefaultLevelSellsTicketsAndFoodAndGainsMoneyAndRatingInAMonth)
{
    for (const char* level : {"Gentle Valley", "Alpine Ridge", "Steep Peak"}) {
        SCOPED_TRACE(level);
        const TBusinessMonth m = RunLevel(level);
        EXPECT_LT(m.builtCash, m.startCash) << "the resort was paid for";
        EXPECT_GT(m.arrivals, 20);
        EXPECT_GT(m.admissions, 0.0f);
        EXPECT_GT(m.sales, 0.0f);
        EXPECT_GT(m.twoWeeksCash, m.builtCash) << "the first two weeks earned more than they cost";
        EXPECT_GT(m.endCash, m.builtCash);
        EXPECT_GT(m.endRating, m.emptyRating);
    }
}

TEST(ResortBusiness, TheEntranceSellsAtItsItemCostChargesItsDailyFeeAndASavedGameGivesItsPriceBack)
{
    std::vector<uint8_t> saved;
    {
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        CTestResort resort(17, nullptr, GAME + "/data/scenery/resort.ini");
        CResortModel& L = resort.Layer();
        people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
        auto* entrance = dynamic_cast<CStructure*>(L.CreateEntrance(0));
        ASSERT_NE(entrance, nullptr);
        const TStructureDefinition& d = entrance->m_Definition;
        EXPECT_GT(d.m_ItemCost, 0.0f) << "the default entrance sells tickets";
        EXPECT_EQ(L.GetEntrancePrice(), static_cast<int32_t>(d.m_ItemCost));
        EXPECT_EQ(entrance->m_Price, d.m_ItemCost);
        // Installed with the facilities, as every level start does: each guest pays the entrance's daily charge.
        ASSERT_NE(GetGuestFacilityHooks().entranceCostPerTick, nullptr);
        EXPECT_GT(d.m_RecurringChargePerTick, 0.0f);
        EXPECT_EQ(GetGuestFacilityHooks().entranceCostPerTick(&L), d.m_RecurringChargePerTick);

        L.SetEntrancePrice(55);
        EXPECT_EQ(entrance->m_Price, 55.0f);
        CByteWriter writer;
        ASSERT_TRUE(resort.Save(writer));
        saved = writer.Bytes();
    }
    CTestResort resort(17, nullptr, GAME + "/data/scenery/resort.ini");
    CResortModel& L = resort.Layer();
    people_test::CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    CByteReader reader(saved);
    ASSERT_TRUE(resort.Load(reader));
    auto* entrance = dynamic_cast<CStructure*>(L.GetEntrance());
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(L.GetEntrancePrice(), 55);
    EXPECT_EQ(entrance->m_Price, 55.0f) << "the guests' price check reads the entrance's own price";
}
