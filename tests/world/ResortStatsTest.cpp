// Resort stats: money by category, the cash sign rule, rating, capacity, arrivals, news, histories, the record.
#include "world/ResortStats.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "tests/world/WorldFixture.h"
#include "world/LevelEvents.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// The path names a file that does not exist, so each tuning value falls back to its built-in
// default. Many expected numbers below rest on that, above all the default day of 50 seconds.
CResortStats MakeStats() { return CResortStats("/nonexistent/resort.ini"); }

// Gives all 17 caps one value, so that a test can work out a rating by hand. A cap that is missing
// from the list keeps its default and would shift those sums.
void SetAllCaps(CResortStats& s, float cap)
{
    TAttractionCaps& c = s.m_Caps;
    // The list holds pointers because a list of the floats themselves would hold copies, and the
    // assignment would not reach the stats object.
    for (float* v : {&c.population, &c.happiness, &c.lift, &c.beginner, &c.intermediate, &c.advanced, &c.expert,
                     &c.lodging, &c.food, &c.school, &c.rental, &c.entertain, &c.retail, &c.skitoys, &c.snowCondition,
                     &c.safety, &c.cleanSnow})
        *v = cap;
}

// Checks one booking at a time on fresh stats. Spend takes a positive amount: it lowers the cash
// and the category's balance but raises the day's expenses, which stay positive.
TEST(ResortStats, SpendAndEarnByCategory)
{
    struct TCase
    {
        bool earn;
        float amount;
        int32_t category;
        double cash;
        float income, expenses, balance; // balance of the category (or of category 1 when it is outside)
    };
    // Categories count from 1 while the balances count from 0, so category 7 lands in
    // m_Balances[6] and category 10 in the last slot. The rows with 0, 11 and -3 must not index
    // the array at all.
    const TCase cases[] = {
        {false, 50.0f, 7, -50.0, 0.0f, 50.0f, -50.0f},
        {true, 120.0f, 5, 120.0, 120.0f, 0.0f, 120.0f},
        {true, 10.0f, 10, 10.0, 10.0f, 0.0f, 10.0f},
        {false, 30.0f, 0, -30.0, 0.0f, 30.0f, 0.0f}, // outside 1..10: cash and the day only
        {true, 30.0f, 11, 30.0, 30.0f, 0.0f, 0.0f},
        {false, 5.0f, -3, -5.0, 0.0f, 5.0f, 0.0f},
    };
    for (const TCase& c : cases) {
        CResortStats s = MakeStats();
        if (c.earn)
            s.Earn(c.amount, c.category, false);
        else
            s.Spend(c.amount, c.category, false);
        EXPECT_DOUBLE_EQ(s.m_Cash, c.cash);
        EXPECT_FLOAT_EQ(s.m_TodayIncome, c.income);
        EXPECT_FLOAT_EQ(s.m_TodayExpenses, c.expenses);
        const bool inside = c.category >= 1 && c.category <= 10;
        // For a category outside the range this looks at slot 0 and expects 0, which catches a bad
        // category that was clamped to the first one.
        EXPECT_FLOAT_EQ(inside ? s.m_Balances[c.category - 1] : s.m_Balances[0], c.balance);
        // The remaining slots must still be exactly 0, so a booking touches one category at most.
        // The inside category is skipped because the line above has checked it.
        for (int32_t k = 0; k < MONEY_CATEGORIES; ++k)
            if (!inside || k != c.category - 1) {
                EXPECT_EQ(s.m_Balances[k], 0.0f) << k;
            }
    }
}

// Follows a booking from the stats into the attached event queue. The queue gets an event only
// when the sign is asked for, and a spending of zero posts none while an earning of zero does.
TEST(ResortStats, CashSignRule)
{
    CResortStats s = MakeStats();
    CLevelEvents events;
    s.SetEvents(&events);
    struct TCase
    {
        bool earn;
        float amount;
        bool show;
        bool posted;
        int32_t shown;
        const char* why;
    };
    // The shown amount is a whole number with the sign of the cash change: 12.9 becomes 12, and
    // 1.0e12 is held at INT32_MAX because a plain conversion to int32 would be undefined.
    const TCase cases[] = {
        {false, 50.0f, true, true, -50, "a spending shows its negated amount at the pointer"},
        {false, 0.0f, true, false, 0, "spending nothing shows nothing"},
        {true, 0.0f, true, true, 0, "earning nothing still shows a sign"},
        {true, 12.9f, true, true, 12, "an earning shows its truncated amount at the entrance"},
        {false, 20.0f, false, false, 0, "a booking without the sign shows none"},
        {true, 1.0e12f, true, true, INT32_MAX, "beyond the int32 range: saturated"},
    };
    for (const TCase& c : cases) {
        // One stats object and one queue serve all the rows, so the queue has to be emptied first
        // for the size check and Pending()[0] to speak of this row alone.
        events.Clear();
        if (c.earn)
            s.Earn(c.amount, MONEY_SALES, c.show);
        else
            s.Spend(c.amount, MONEY_WAGES, c.show);
        ASSERT_EQ(events.Pending().size(), c.posted ? 1u : 0u) << c.why;
        // With nothing posted the list is empty, and reading its first element below would be out
        // of bounds.
        if (!c.posted)
            continue;
        const TLevelEvent& e = events.Pending()[0];
        EXPECT_EQ(e.kind, ELevelEvent::CashSign) << c.why;
        EXPECT_EQ(e.amount, c.shown) << c.why;
        // The place of the sign follows from the kind of booking alone: earnings at the entrance,
        // spendings elsewhere, whatever the amount.
        EXPECT_EQ(e.atEntrance, c.earn) << c.why;
    }
    // Without a queue (no level) the booking still happens and nothing is posted anywhere.
    CResortStats alone = MakeStats();
    alone.Spend(5.0f, MONEY_WAGES, true);
    EXPECT_DOUBLE_EQ(alone.m_Cash, -5.0);
}

// Fills the queue to its limit, overfills it by one and drains it. Post reports a dropped event
// through its return value, and what was queued earlier is not pushed out to make room.
TEST(ResortStats, TheEventQueueIsBoundedAndKeepsOrder)
{
    CLevelEvents events;
    for (size_t i = 0; i < LEVEL_EVENT_LIMIT; ++i)
        ASSERT_TRUE(events.Post({ELevelEvent::CashSign, static_cast<int32_t>(i), false}));
    EXPECT_FALSE(events.Post({ELevelEvent::CashSign, -1, false})) << "a full queue drops what comes";
    // The receiving list starts with one entry of its own, so the test can tell appending from
    // replacing: the queue's event i must end up at index i + 1.
    std::vector<TLevelEvent> taken{{ELevelEvent::CashSign, 99, true}};
    events.TakeAll(taken);
    ASSERT_EQ(taken.size(), LEVEL_EVENT_LIMIT + 1);
    EXPECT_EQ(taken[0].amount, 99) << "appended after what the list held";
    for (size_t i = 0; i < LEVEL_EVENT_LIMIT; ++i)
        ASSERT_EQ(taken[i + 1].amount, static_cast<int32_t>(i));
    EXPECT_TRUE(events.Pending().empty());
    EXPECT_TRUE(events.Post({ELevelEvent::CashSign, 7, false})) << "room again once drained";
}

// A float could not pass this: near 20,000,000 its neighbouring values lie 2 apart, so taking off
// 0.25 would round back to the same number a thousand times. In a double each step is exact, and
// the total of 250 arrives.
TEST(ResortStats, CashKeepsDoublePrecision)
{
    CResortStats s = MakeStats();
    s.m_Cash = 20000000.0;
    for (int i = 0; i < 1000; ++i)
        s.Spend(0.25f, MONEY_OPERATIONS, false);
    EXPECT_DOUBLE_EQ(s.m_Cash, 20000000.0 - 250.0);
}

// Sets the caps, happiness and inputs by hand and calls UpdateRating directly, so each row
// isolates one term of the sum. The result is held between 0 and 1000.
TEST(ResortStats, RatingTable)
{
    struct TCase
    {
        const char* what;
        float cap;
        int32_t special, guests;
        float todayHappiness;
        // Oldest day first, as the histories grow at the back. In the row with {0, 1, 1, 1} the
        // leading 0 is the fourth newest day and has to drop out of the result.
        std::vector<float> history;
        int32_t liftCount;
        float liftPoints;
        float expected;
    };
    // With caps of 100 the empty resort's 230 is 100 for clean snow plus 130 that rests on
    // happiness. 30 special cells take 30 off, and 300 of them take only the 100. 200 guests add
    // 50 and 800 add 100, the whole cap; lift points add their own value up to 100.
    const TCase cases[] = {
        {"empty resort, caps 100", 100, 0, 0, 1.0f, {}, 0, 0, 230.0f},
        {"litter lowers the clean snow", 100, 30, 0, 1.0f, {}, 0, 0, 200.0f},
        {"clean snow never below 0", 100, 300, 0, 1.0f, {}, 0, 0, 130.0f},
        {"200 guests give half the population", 100, 0, 200, 1.0f, {}, 0, 0, 280.0f},
        {"800 guests give the whole population", 100, 0, 800, 1.0f, {}, 0, 0, 330.0f},
        {"unhappy guests still bring the happiness cap", 100, 0, 0, 0.1f, {0.1f, 0.1f}, 0, 0, 200.0f},
        {"the newest three history days count", 100, 0, 0, 1.0f, {0.0f, 1.0f, 1.0f, 1.0f}, 0, 0, 230.0f},
        {"lifts up to their cap", 100, 0, 0, 1.0f, {}, 2, 50.0f, 280.0f},
        {"lift points above the cap", 100, 0, 0, 1.0f, {}, 3, 500.0f, 330.0f},
        {"above 1000 is 1000", 1000, 0, 800, 1.0f, {}, 1, 900.0f, 1000.0f},
        {"negative is 0", -5, 0, 0, 1.0f, {}, 0, 0, 0.0f},
    };
    for (const TCase& c : cases) {
        CResortStats s = MakeStats();
        SetAllCaps(s, c.cap);
        s.m_AvgHappiness = c.todayHappiness;
        // The rating mixes today's average, set above, with the stored days, so a row has to fix
        // both to have one expected result.
        s.m_HappinessHistory.assign(c.history.begin(), c.history.end());
        TRatingInput in;
        in.specialCells = c.special;
        in.guests = c.guests;
        in.groupCount[RATING_LIFT] = c.liftCount;
        in.groupPoints[RATING_LIFT] = c.liftPoints;
        s.UpdateRating(in);
        EXPECT_NEAR(s.m_Rating, c.expected, 1e-3f) << c.what;
    }
}

// Checks the capacity formula with its limits. The rating brings 0.4 guests per point, while
// lodging and lift seats bring one guest per unit, up to 300 each.
TEST(ResortStats, GuestCapacityIsClampedBetweenTenAndTheMaximum)
{
    // The skier settings are shared by the whole program. The copy is put back at the end, or the
    // lowered maximum would leak into tests that run later in the same process.
    TSkierSettings saved = GetSkierSettings();
    GetSkierSettings().maxSkiers = 500;
    struct TCase
    {
        float rating, lodging, seats;
        int32_t daycares, expected;
    };
    // The last row passes each limit in turn: 1000 beds and 1000 seats count as 300 each, the sum
    // loses its fifth to become 800, and the maximum of 500 set above cuts that down.
    const TCase cases[] = {
        {0, 0, 0, 0, 10},          // never below 10
        {100, 0, 0, 0, 32},        // 400 x 0.1 = 40, less a fifth
        {500, 100, 50, 0, 280},    // 200 + 100 + 50 = 350, less 70
        {500, 100, 50, 3, 350},    // three daycares cancel the 20 % loss
        {1000, 1000, 1000, 0, 500} // 400 + 300 + 300 = 1000, less 200 = 800 > 500
    };
    for (const TCase& c : cases) {
        CResortStats s = MakeStats();
        s.m_Rating = c.rating;
        TRatingInput in;
        in.lodgingOccupancy = c.lodging;
        in.liftSeats = c.seats;
        in.daycares = c.daycares;
        s.UpdateGuestCapacity(in);
        EXPECT_EQ(s.m_GuestCapacity, c.expected) << c.rating << " " << c.lodging;
    }
    // The loop uses EXPECT and not ASSERT, since a failed ASSERT would return from the test before
    // this line and leave the changed maximum in place.
    GetSkierSettings() = saved;
}

// The rate falls in a straight line from 0.2 in an empty resort to 0 in a full one: 25 of 100
// guests give 0.2 x 0.75 = 0.15. More guests than the capacity give 0 and not a negative rate.
TEST(ResortStats, ArrivalRateTable)
{
    CResortStats s = MakeStats();
    s.m_GuestCapacity = 100;
    struct TCase
    {
        int32_t present, marketing;
        float rate;
    };
    // Marketing multiplies the rate by 1.3 - 0.3 / (1 + m / 2). With m = 2 that is 1.15, so 0.2
    // becomes 0.23; with m = 1 it is 1.1, so 0.1 becomes 0.11; with m = 0 it is 1. The gain
    // flattens out below 1.3.
    const TCase cases[] = {
        {0, 0, 0.2f},
        {25, 0, 0.15f},
        {50, 0, 0.1f},
        {75, 0, 0.05f},
        {100, 0, 0.0f},
        {150, 0, 0.0f},
        {0, 2, 0.2f * (1.3f - 0.3f / 2.0f)},
        {50, 1, 0.1f * (1.3f - 0.3f / 1.5f)},
    };
    for (const TCase& c : cases) {
        EXPECT_NEAR(s.ComputeArrivalRate(c.present, c.marketing), c.rate, 1e-6f) << c.present << " " << c.marketing;
    }
    // The share of places taken divides by the capacity, so zero and negative capacities need an
    // answer of their own: no arrivals.
    s.m_GuestCapacity = 0;
    EXPECT_EQ(s.ComputeArrivalRate(0, 0), 0.0f);
    s.m_GuestCapacity = -4;
    EXPECT_EQ(s.ComputeArrivalRate(0, 0), 0.0f);
}

// The first pair stays under the ceiling and shows the plain score of 13; the second would go past
// it and must stop at exactly 50.
TEST(ResortStats, LiftRunScoreIsCappedAtFifty)
{
    CResortStats s = MakeStats();
    s.SetLiftRunScore(2, 3);
    EXPECT_EQ(s.m_LiftRunScore, 13.0f);
    s.SetLiftRunScore(10, 20);
    EXPECT_EQ(s.m_LiftRunScore, 50.0f);
}

// News goes in at the front, so index 0 is the newest entry. An index from 0 up only looks an
// entry up, while -1 hands out the latest message and marks it as taken until more news arrives.
TEST(ResortStats, NewsKeepsTheNewest150AndHandsTheLatestOutOnce)
{
    CResortStats s = MakeStats();
    EXPECT_EQ(s.GetNewsMessage(-1), nullptr);
    // 151 entries are one more than the list keeps. Each carries its own number as its time, which
    // shows which entry fell out.
    for (int32_t i = 0; i < 151; ++i) {
        s.m_GameSeconds = static_cast<float>(i);
        s.AddNews(i % NEWS_MESSAGES);
    }
    ASSERT_EQ(s.m_News.size(), 150u);
    EXPECT_EQ(s.m_News.front().gameTime, 150.0f);
    EXPECT_EQ(s.m_News.back().gameTime, 1.0f); // entry 0 was pushed out
    EXPECT_EQ(s.m_NewsCountdown, NEWS_COUNTDOWN_TICKS);
    EXPECT_STREQ(s.GetNewsMessage(0), GetNewsText(150 % NEWS_MESSAGES));
    EXPECT_EQ(s.GetNewsMessage(150), nullptr);
    // The lookup with index 0 above has not used up the message, so the first call with -1 still
    // gets it and the second gets null.
    EXPECT_STREQ(s.GetNewsMessage(-1), GetNewsText(150 % NEWS_MESSAGES));
    EXPECT_EQ(s.GetNewsMessage(-1), nullptr);
    EXPECT_STREQ(GetNewsText(18), "A V A L A N C H E ! ! !");
    EXPECT_EQ(GetNewsText(20), nullptr);
    EXPECT_EQ(GetNewsText(-1), nullptr);
}

// Sets the clock directly and calls UpdateCalendar with no elapsed time, so that the dates are
// worked out from m_GameSeconds alone.
TEST(ResortStats, CalendarTable)
{
    struct TCase
    {
        float seconds;
        int32_t day, week, hour;
    };
    // With 50 seconds a day an hour lasts 50 / 24 seconds. 49.9 s is hour 23.95, cut to 23. The
    // hour runs on from the start of the game and does not wrap at midnight, so 350 s is day 7,
    // week 1, hour 168.
    const TCase cases[] = {
        {49.9f, 0, 0, 23}, {50.0f, 1, 0, 24}, {25.0f, 0, 0, 12}, {349.9f, 6, 0, 167}, {350.0f, 7, 1, 168}};
    for (const TCase& c : cases) {
        CResortStats s = MakeStats();
        s.m_GameSeconds = c.seconds;
        s.UpdateCalendar(0.0f);
        EXPECT_EQ(s.m_Day, c.day) << c.seconds;
        EXPECT_EQ(s.m_Week, c.week) << c.seconds;
        EXPECT_EQ(s.m_Hour, c.hour) << c.seconds;
        EXPECT_EQ(s.m_Season, 0);
    }
    CResortStats s = MakeStats();
    // This is 7000 s, day 140 and week 20, where the default season length gives season 1.
    s.m_GameSeconds = 50.0f * 7.0f * 20.0f;
    s.UpdateCalendar(0.0f);
    EXPECT_EQ(s.m_Season, 1);
}

// Runs the calendar tick by tick through more days than the daily histories hold. 48600 ticks of
// 0.033 s are about 1604 s, which is a little over 32 days.
TEST(ResortStats, RolloversKeepThirtyDaysAndSixWeeks)
{
    CResortStats s = MakeStats();
    TRatingInput in;
    int32_t ratings = 0;
    int32_t hoursSeen = 0;
    for (int32_t tick = 0; tick < 48600; ++tick) {
        // The calendar has to move before the rollovers, because RunRollovers compares the current
        // hour, day and week with the last ones it handled.
        s.UpdateCalendar(0.033f);
        // Taken before the call, since RunRollovers moves m_LastHour on. A tick is much shorter
        // than the 2.08 s of an hour, so no hour can be skipped and the changes can be counted one
        // by one.
        const int32_t lastHour = s.m_LastHour;
        s.RunRollovers(in, 3);
        if (s.m_LastHour != lastHour)
            ++hoursSeen;
        ASSERT_LE(s.m_HappinessHistory.size(), MAX_DAILY_HISTORY);
        ASSERT_LE(s.m_WeeklyBalances.size(), MAX_WEEKLY_HISTORY);
        ratings = hoursSeen;
    }
    EXPECT_EQ(s.m_Day, 32);
    for (const auto* list : {&s.m_HappinessHistory, &s.m_GuestHistory, &s.m_CashHistory, &s.m_AssetHistory,
                             &s.m_RatingHistory, &s.m_SnowDepthHistory})
        EXPECT_EQ(list->size(), MAX_DAILY_HISTORY);
    // The guest count passed to RunRollovers is what the day change stores, with the newest day at
    // the back.
    EXPECT_EQ(s.m_GuestHistory.back(), 3.0f);
    // 32 days hold four full weeks, so this list has not reached its cap yet.
    EXPECT_EQ(s.m_WeeklyBalances.size(), 4u);
    // One rating per game hour: 24 a day.
    EXPECT_EQ(ratings, s.m_Hour);
}

// The news and the histories live in rings with room for their caps from the start: however long the resort runs,
// adding to them never grows their storage (the tick would allocate), and a copy keeps that room.
TEST(ResortStats, NewsAndHistoriesStayInTheRoomTheyStartWith)
{
    // The rooms are read before anything is added, so that the later comparisons show whether any
    // list has grown since construction.
    CResortStats s = MakeStats();
    const size_t newsRoom = s.m_News.capacity();
    const size_t dailyRoom = s.m_RatingHistory.capacity();
    const size_t weeklyRoom = s.m_WeeklyBalances.capacity();
    EXPECT_EQ(newsRoom, MAX_NEWS_ENTRIES + 1);
    EXPECT_EQ(dailyRoom, MAX_DAILY_HISTORY);
    EXPECT_EQ(weeklyRoom, MAX_WEEKLY_HISTORY);
    TRatingInput in;
    // Twice the run above: about 64 days and 9 weeks, with 972 news entries at one per 100 ticks.
    // All the lists therefore pass their caps and have to drop old entries.
    for (int32_t tick = 0; tick < 2 * 48600; ++tick) {
        s.UpdateCalendar(0.033f);
        s.RunRollovers(in, tick);
        if (tick % 100 == 0)
            s.AddNews(tick % NEWS_MESSAGES);
    }
    EXPECT_EQ(s.m_News.size(), MAX_NEWS_ENTRIES);
    EXPECT_EQ(s.m_RatingHistory.size(), MAX_DAILY_HISTORY);
    EXPECT_EQ(s.m_WeeklyBalances.size(), MAX_WEEKLY_HISTORY);
    for (const auto* list : {&s.m_HappinessHistory, &s.m_GuestHistory, &s.m_CashHistory, &s.m_AssetHistory,
                             &s.m_RatingHistory, &s.m_SnowDepthHistory})
        EXPECT_EQ(list->capacity(), dailyRoom);
    EXPECT_EQ(s.m_News.capacity(), newsRoom);
    EXPECT_EQ(s.m_WeeklyBalances.capacity(), weeklyRoom);
    // Copying a plain vector need not keep its spare capacity. The copy must keep it here, or its
    // next news entry could allocate.
    const CResortStats copy = s;
    EXPECT_EQ(copy.m_News.capacity(), newsRoom);
    ASSERT_EQ(copy.m_News.size(), MAX_NEWS_ENTRIES);
    EXPECT_EQ(copy.m_News.front().gameTime, s.m_News.front().gameTime);
    EXPECT_EQ(copy.m_News.back().message, s.m_News.back().message);
    EXPECT_EQ(copy.m_RatingHistory, s.m_RatingHistory);
}

// Day totals and category balances have different lifetimes: a day change clears income and
// expenses, while the balances run on until the week is stored.
TEST(ResortStats, ADayChangeClearsTheDayTotalsAndAWeekChangeTheBalances)
{
    CResortStats s = MakeStats();
    TRatingInput in;
    s.Earn(100.0f, MONEY_SALES, false);
    s.Spend(40.0f, MONEY_WAGES, false);
    s.m_GameSeconds = 50.0f;
    s.UpdateCalendar(0.0f);
    s.RunRollovers(in, 0);
    EXPECT_EQ(s.m_NewDay, 1);
    EXPECT_EQ(s.m_TodayIncome, 0.0f);
    EXPECT_EQ(s.m_TodayExpenses, 0.0f);
    EXPECT_EQ(s.m_Balances[MONEY_SALES - 1], 100.0f);
    EXPECT_DOUBLE_EQ(s.m_CashHistory.back(), 60.0f);
    // The second call falls on the same day, so m_NewDay drops back to 0. The flag is up only for
    // the call that saw the change.
    s.RunRollovers(in, 0);
    EXPECT_EQ(s.m_NewDay, 0);
    // 350 s is day 7 and so the first day of week 1. The clock jumps over several days here, and
    // the rollover still stores one week.
    s.m_GameSeconds = 350.0f;
    s.UpdateCalendar(0.0f);
    s.RunRollovers(in, 0);
    ASSERT_EQ(s.m_WeeklyBalances.size(), 1u);
    // The stored week must hold the balances as they were before the reset, so RunRollovers has to
    // save them first and clear them second.
    EXPECT_EQ(s.m_WeeklyBalances[0][MONEY_SALES - 1], 100.0f);
    EXPECT_EQ(s.m_WeeklyBalances[0][MONEY_WAGES - 1], -40.0f);
    EXPECT_EQ(s.m_Balances[MONEY_SALES - 1], 0.0f);
}

// The tuning is read in two steps: the constructor takes the calendar keys, and LoadLevelSettings
// takes the caps and the weather. The first two checks come before that second call to show it.
TEST(ResortStats, TuningFileKeysAndDefaults)
{
    CScratchFile ini("resort.ini", "[INIT]\nseconds_per_sim_day=30\nsim_weeks_per_sim_season=4\n"
                                   "lift_attract_cap=77.5\nmin_temperature=10\nmax_temperature=10\n"
                                   "precipitation_interval=\n");
    CResortStats s(ini.Path());
    EXPECT_FLOAT_EQ(s.m_SecondsPerDay, 30.0f);
    EXPECT_FLOAT_EQ(s.m_WeeksPerSeason, 4.0f);
    s.LoadLevelSettings();
    EXPECT_FLOAT_EQ(s.m_Caps.lift, 77.5f);
    EXPECT_FLOAT_EQ(s.m_Caps.population, 0.0f);
    EXPECT_FLOAT_EQ(s.m_ProbabilityFog, 0.01f);
    EXPECT_FLOAT_EQ(s.m_MaxWindSpeed, 0.0f);
    // Equal temperatures give a reciprocal of 1; the empty interval reads as 0.
    EXPECT_FLOAT_EQ(s.m_InvTemperatureRange, 1.0f);
    // A key that is there but empty gives 0, while a key that is absent gives its default, 120 for
    // this one as the missing file shows below.
    EXPECT_FLOAT_EQ(s.m_PrecipitationInterval, 0.0f);

    CResortStats missing("/nonexistent/resort.ini");
    missing.LoadLevelSettings();
    EXPECT_FLOAT_EQ(missing.m_SecondsPerDay, 50.0f);
    EXPECT_FLOAT_EQ(missing.m_PrecipitationInterval, 120.0f);
    EXPECT_FLOAT_EQ(missing.m_MinTemperature, -20.0f);
    EXPECT_FLOAT_EQ(missing.m_MaxTemperature, 45.0f);
    EXPECT_NEAR(missing.m_InvTemperatureRange, 1.0f / 65.0f, 1e-7f);
}

// The tuning's calendar keys are clamped into what the calendar's integers count: a tiny day or season, or a huge
// one, still gives whole days and hours from 0 up.
TEST(ResortStats, TinyOrHugeCalendarKeysAreClampedIntoTheirRange)
{
    // A finite value outside the range moves to the nearest limit, but NaN and infinity have no
    // sensible nearest value and go back to the default. A value inside the range passes
    // unchanged, fraction included.
    const struct
    {
        const char* text;
        float secondsPerDay, weeksPerSeason;
    } cases[] = {
        {"[INIT]\nseconds_per_sim_day=1e-30\nsim_weeks_per_sim_season=1e-30\n", MIN_SECONDS_PER_DAY,
         MIN_WEEKS_PER_SEASON},
        {"[INIT]\nseconds_per_sim_day=1e30\nsim_weeks_per_sim_season=1e30\n", MAX_SECONDS_PER_DAY,
         MAX_WEEKS_PER_SEASON},
        {"[INIT]\nseconds_per_sim_day=nan\nsim_weeks_per_sim_season=inf\n", DEFAULT_SECONDS_PER_DAY,
         DEFAULT_WEEKS_PER_SEASON},
        {"[INIT]\nseconds_per_sim_day=30.5\nsim_weeks_per_sim_season=4\n", 30.5f, 4.0f},
    };
    for (const auto& c : cases) {
        CScratchFile ini("resort.ini", c.text);
        CResortStats s(ini.Path());
        EXPECT_EQ(s.m_SecondsPerDay, c.secondsPerDay) << c.text;
        EXPECT_EQ(s.m_WeeksPerSeason, c.weeksPerSeason) << c.text;
        // The latest clock time together with the shortest day gives the largest hour count the
        // calendar can meet. The bound of 2^30 below keeps it well inside an int32.
        s.m_GameSeconds = MAX_GAME_SECONDS;
        s.UpdateCalendar(0.033f);
        EXPECT_GE(s.m_Hour, 0) << c.text;
        EXPECT_GE(s.m_Day, 0) << c.text;
        EXPECT_GE(s.m_Week, 0) << c.text;
        EXPECT_GE(s.m_Season, 0) << c.text;
        EXPECT_LE(s.m_Hour, 1 << 30) << c.text;
    }
}

// Zero, negative, empty and unreadable calendar keys give the default and not the lower limit: 100
// s then makes day 2, as it does with 50 seconds a day.
TEST(ResortStats, EmptyOrZeroCalendarKeysNeverDivideByZero)
{
    for (const char* text :
         {"[INIT]\nseconds_per_sim_day=\nsim_weeks_per_sim_season=\n",
          "[INIT]\nseconds_per_sim_day=0\nsim_weeks_per_sim_season=-3\n", "[INIT]\nseconds_per_sim_day=abc\n"}) {
        CScratchFile ini("resort.ini", text);
        CResortStats s(ini.Path());
        s.UpdateCalendar(100.0f);
        EXPECT_EQ(s.m_Day, 2) << text;
        EXPECT_EQ(s.m_Season, 0) << text;
        s.LoadLevelSettings();
        // Set by hand after loading, because the files here do not name the key and the default
        // would hide the zero. The weather must then stay finite and bring no precipitation, also
        // without the two optional pointers.
        s.m_PrecipitationInterval = 0.0f;
        for (int32_t i = 0; i < 100; ++i)
            s.UpdateWeather(0.033f, nullptr, nullptr);
        EXPECT_TRUE(std::isfinite(s.m_Temperature));
        EXPECT_EQ(s.m_PrecipitationKind, PRECIPITATION_NONE) << text;
    }
}

// A stats object with something in every field, for the record tests.
CResortStats FilledStats()
{
    CResortStats s = MakeStats();
    // Loading comes before SetAllCaps, since it would otherwise overwrite the caps of 42 with the
    // defaults.
    s.LoadLevelSettings();
    SetAllCaps(s, 42.0f);
    s.m_Cash = 12345.5;
    // Adds to the cash set above, so the records hold 12355.5, and puts 10 into m_Balances[2].
    s.Earn(10.0f, 3, false);
    s.m_Rating = 321.0f;
    s.m_GameSeconds = 777.25f;
    s.UpdateCalendar(0.0f);
    // No rollover runs here, so the last day is set by hand. 777.25 s falls in day 15, and the two
    // agree.
    s.m_LastDay = 15;
    for (int32_t i = 0; i < 5; ++i) {
        s.m_HappinessHistory.push_back(0.1f * i);
        s.m_RatingHistory.push_back(10.0f * i);
    }
    s.m_WeeklyBalances.push_back({});
    s.m_WeeklyBalances[0][4] = 99.0f;
    s.AddNews(4);
    s.AddNews(18);
    s.m_SkyState = 3;
    s.m_TemperaturePhase = 1.25f;
    s.m_SnowDepth = 55.0f;
    return s;
}

// Writes filled stats and reads them into fresh ones. Nothing may be left over at the end, as
// Write and Read have to agree on the length of each field.
TEST(ResortStats, RecordRoundTrip)
{
    const CResortStats a = FilledStats();
    CByteWriter w;
    ASSERT_TRUE(a.Write(w));
    CResortStats b = MakeStats();
    CByteReader r(w.Bytes());
    ASSERT_TRUE(b.Read(r));
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_DOUBLE_EQ(b.m_Cash, 12345.5 + 10.0);
    EXPECT_EQ(b.m_Rating, 321.0f);
    EXPECT_EQ(b.m_GameSeconds, 777.25f);
    EXPECT_EQ(b.m_Day, a.m_Day);
    EXPECT_EQ(b.m_LastDay, 15);
    EXPECT_EQ(b.m_Caps.cleanSnow, 42.0f);
    EXPECT_EQ(b.m_Caps.safety, 42.0f);
    EXPECT_EQ(b.m_HappinessHistory, a.m_HappinessHistory);
    EXPECT_EQ(b.m_RatingHistory, a.m_RatingHistory);
    ASSERT_EQ(b.m_WeeklyBalances.size(), 1u);
    EXPECT_EQ(b.m_WeeklyBalances[0][4], 99.0f);
    ASSERT_EQ(b.m_News.size(), 2u);
    // The entries keep their order through the record: message 18 was added last and comes first.
    EXPECT_EQ(b.m_News[0].message, 18);
    EXPECT_EQ(b.m_Balances[2], 10.0f);
    EXPECT_EQ(b.m_SkyState, 3);
    EXPECT_EQ(b.m_TemperaturePhase, 1.25f);
    EXPECT_EQ(b.m_SnowDepth, 55.0f);
    EXPECT_EQ(b.m_PrecipitationKind, PRECIPITATION_NONE);
}

TEST(ResortStats, VersionZeroKeepsTheWeatherItLacks)
{
    const CResortStats a = FilledStats();
    CByteWriter full;
    a.Write(full);
    // Version 0 has neither the clean-snow cap (4 bytes) nor the weather block (16 + 1 + 4 + 1 + 16 bytes).
    std::vector<uint8_t> bytes;
    CByteWriter v;
    v.WriteI32(0);
    bytes = v.Bytes();
    // Skips the first 46 bytes of the full record: 4 for its version, 4 for the clean-snow cap and
    // 38 for the weather. The rest follows the new version number of 0 unchanged.
    bytes.insert(bytes.end(), full.Bytes().begin() + 4 + 4 + 38, full.Bytes().end());
    CResortStats b = MakeStats();
    // These two values stand in for what the older record lacks. Read has to leave them as they
    // are and not reset them to a default.
    b.m_SkyState = 1;
    b.m_Caps.cleanSnow = 7.0f;
    CByteReader r(bytes);
    ASSERT_TRUE(b.Read(r));
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(b.m_SkyState, 1);
    EXPECT_EQ(b.m_Caps.cleanSnow, 7.0f);
    // A field from the shared part of the record, which comes out right only if Read skipped
    // exactly the absent bytes.
    EXPECT_EQ(b.m_Caps.lift, 42.0f);
    EXPECT_DOUBLE_EQ(b.m_Cash, a.m_Cash);
}

TEST(ResortStats, BrokenRecordsFailAndLeaveTheStatsAlone)
{
    const CResortStats a = FilledStats();
    CByteWriter w;
    a.Write(w);
    const std::vector<uint8_t> good = w.Bytes();
    // Offsets in a version-2 record: the happiness history count follows the 10 balances.
    const size_t historyAt = 4 + 4 + 38 + 4 + 12 + 12 + 24 + 40 + 64 + 8 + 1 + 40;
    // Returns a copy of the good record with four bytes replaced, so that each row breaks one
    // thing only.
    auto patch = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        CByteWriter v;
        v.WriteI32(value);
        std::copy(v.Bytes().begin(), v.Bytes().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    // Keeps the first bytes of the record, as a file that ends too early would.
    auto cut = [&](size_t length) {
        return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    };
    struct TCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // 31 is one past the daily cap. The cut at historyAt + 6 leaves the count whole but stops
    // inside the first value. The cut of the last 4 bytes fails at the very end, so Read must not
    // store anything in the object before it has read and checked it all.
    const TCase cases[] = {
        {"version 3", patch(0, 3)},
        {"version -1", patch(0, -1)},
        {"history count 31", patch(historyAt, 31)},
        {"history count negative", patch(historyAt, -1)},
        {"history count huge", patch(historyAt, 0x7FFFFFFF)},
        {"seconds per day 0", patch(4 + 4 + 38 + 4, 0)},
        {"cut in the header", cut(10)},
        {"cut in the histories", cut(historyAt + 6)},
        {"cut before the calendar", cut(good.size() - 4)},
        {"empty", {}},
    };
    for (const TCase& c : cases) {
        CResortStats b = MakeStats();
        // Marker values that the record does not hold, so a half-applied read would show.
        b.m_Cash = 5.0;
        b.m_Rating = 9.0f;
        CByteReader r(c.bytes);
        EXPECT_FALSE(b.Read(r)) << c.what;
        EXPECT_DOUBLE_EQ(b.m_Cash, 5.0) << c.what;
        EXPECT_EQ(b.m_Rating, 9.0f) << c.what;
        EXPECT_TRUE(b.m_HappinessHistory.empty()) << c.what;
    }
    // The history count field really is where the table above says: 5 entries.
    CByteReader probe(good);
    probe.Seek(historyAt);
    EXPECT_EQ(probe.ReadI32(), 5);
}

// A NaN or infinity anywhere in the record would reach integer conversions (the guest capacity, the calendar), and
// so would finite values past what those conversions hold: a tiny day, a huge clock, a counter at the int limit.
TEST(ResortStats, RecordsWithValuesOutsideTheirRangeAreRefused)
{
    using Edit = std::function<void(CResortStats&)>;
    // Each row spoils one field of a valid object. NaN fails every ordered comparison, so a check
    // written as "below the minimum or above the maximum" would let it through; the check has to
    // ask whether the value is inside.
    const struct
    {
        const char* what;
        Edit edit;
    } cases[] = {
        {"NaN rating", [](CResortStats& s) { s.m_Rating = std::nanf(""); }},
        {"infinite rating", [](CResortStats& s) { s.m_Rating = INFINITY; }},
        {"infinite cash", [](CResortStats& s) { s.m_Cash = -INFINITY; }},
        {"NaN game seconds", [](CResortStats& s) { s.m_GameSeconds = std::nanf(""); }},
        {"NaN temperature", [](CResortStats& s) { s.m_Temperature = std::nanf(""); }},
        {"infinite cap", [](CResortStats& s) { s.m_Caps.lift = INFINITY; }},
        {"NaN balance", [](CResortStats& s) { s.m_Balances[3] = std::nanf(""); }},
        {"NaN in a history", [](CResortStats& s) { s.m_RatingHistory.back() = std::nanf(""); }},
        {"NaN in a week", [](CResortStats& s) { s.m_WeeklyBalances[0][1] = std::nanf(""); }},
        {"infinite news time", [](CResortStats& s) { s.m_News.front().gameTime = INFINITY; }},
        {"tiny day", [](CResortStats& s) { s.m_SecondsPerDay = 1.0e-30f; }},
        {"huge day", [](CResortStats& s) { s.m_SecondsPerDay = 1.0e30f; }},
        {"tiny season", [](CResortStats& s) { s.m_WeeksPerSeason = 1.0e-30f; }},
        {"huge game seconds", [](CResortStats& s) { s.m_GameSeconds = 1.0e30f; }},
        {"negative game seconds", [](CResortStats& s) { s.m_GameSeconds = -1.0f; }},
        {"huge cash", [](CResortStats& s) { s.m_Cash = -1.0e30; }},
        {"huge rating", [](CResortStats& s) { s.m_Rating = 1.0e30f; }},
        {"huge average", [](CResortStats& s) { s.m_AvgHappiness = 1.0e30f; }},
        {"tiny temperature half-period", [](CResortStats& s) { s.m_TemperatureHalfPeriod = 1.0e-30f; }},
        {"week at the int limit", [](CResortStats& s) { s.m_Week = INT32_MAX; }},
        {"fog countdown at the int limit", [](CResortStats& s) { s.m_FogTicksLeft = INT32_MIN; }},
    };
    for (const auto& c : cases) {
        CResortStats a = FilledStats();
        // The edits reach into back(), front() and [0] of these lists, which is undefined on an
        // empty list, so the test stops here if FilledStats no longer fills them.
        ASSERT_FALSE(a.m_RatingHistory.empty());
        ASSERT_FALSE(a.m_WeeklyBalances.empty());
        ASSERT_FALSE(a.m_News.empty());
        c.edit(a);
        CByteWriter w;
        // Write stores the bad values as they are. The range checks belong to Read, which is what
        // the test is after.
        a.Write(w);
        CResortStats b = MakeStats();
        b.m_Rating = 9.0f;
        CByteReader r(w.Bytes());
        EXPECT_FALSE(b.Read(r)) << c.what;
        EXPECT_EQ(b.m_Rating, 9.0f) << c.what;
    }
}

// A finite but huge rating still gives a capacity inside its limits.
TEST(ResortStats, HugeRatingKeepsTheCapacityInRange)
{
    CResortStats s = MakeStats();
    s.m_Rating = 1.0e30f;
    // The clamp has to come before the conversion to int, because converting a float of this size
    // to an int32 is undefined.
    s.UpdateGuestCapacity(TRatingInput{});
    EXPECT_EQ(s.m_GuestCapacity, GetSkierSettings().maxSkiers);
}

// The list caps with records that hold every entry: a list at its cap reads, one entry more is refused for the
// count alone.
TEST(ResortStats, ListCapsHoldForCompleteRecords)
{
    using TFill = void (*)(CResortStats&, size_t);
    // Lambdas without captures turn into plain function pointers, which lets one loop fill and
    // measure three lists of different types.
    const struct
    {
        const char* what;
        size_t cap;
        TFill fill;
        size_t (*size)(const CResortStats&);
    } lists[] = {
        {"daily history", MAX_DAILY_HISTORY, [](CResortStats& s, size_t n) { s.m_SnowDepthHistory.assign(n, 3.0f); },
         [](const CResortStats& s) { return s.m_SnowDepthHistory.size(); }},
        {"weekly balances", MAX_WEEKLY_HISTORY,
         [](CResortStats& s, size_t n) { s.m_WeeklyBalances.assign(n, std::array<float, MONEY_CATEGORIES>{1.0f}); },
         [](const CResortStats& s) { return s.m_WeeklyBalances.size(); }},
        {"news", MAX_NEWS_ENTRIES,
         [](CResortStats& s, size_t n) {
             s.m_News.assign(n, TNewsEntry{5, 1.5f});
         },
         [](const CResortStats& s) { return s.m_News.size(); }},
    };
    for (const auto& list : lists) {
        for (size_t n : {list.cap, list.cap + 1}) {
            CResortStats a = FilledStats();
            list.fill(a, n);
            CByteWriter w;
            // Write does not enforce the caps, so it can build a complete record with one entry
            // too many. Read then has no other reason to refuse it.
            ASSERT_TRUE(a.Write(w));
            CResortStats b = MakeStats();
            b.m_Cash = 5.0;
            CByteReader r(w.Bytes());
            const bool accepted = n <= list.cap;
            EXPECT_EQ(b.Read(r), accepted) << list.what << " " << n;
            // A refused record leaves the fresh object's list empty, hence 0 and not the part that
            // was already read.
            EXPECT_EQ(list.size(b), accepted ? n : 0u) << list.what << " " << n;
            EXPECT_DOUBLE_EQ(b.m_Cash, accepted ? a.m_Cash : 5.0) << list.what << " " << n;
            if (accepted) {
                EXPECT_EQ(r.Remaining(), 0u) << list.what;
            }
        }
    }
}

} // namespace

namespace {

// Feeds a thousand randomly damaged records to Read. Each must either be refused with the object
// untouched or give stats that keep their limits.
TEST(ResortStats, DamagedRecordsNeverReadOutOfBounds)
{
    const CResortStats a = FilledStats();
    CByteWriter w;
    a.Write(w);
    const std::vector<uint8_t> good = w.Bytes();
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    GameSeedRand(777);
    int32_t accepted = 0;
    for (int32_t round = 0; round < 1000; ++round) {
        std::vector<uint8_t> bytes = good;
        // One to four bytes are overwritten at random places, and about a third of the records are
        // also cut to a shorter length, possibly to nothing.
        const int32_t flips = 1 + GameRand() % 4;
        for (int32_t i = 0; i < flips; ++i)
            bytes[static_cast<size_t>(GameRand()) % bytes.size()] = static_cast<uint8_t>(GameRand() & 0xFF);
        if (GameRand() % 3 == 0)
            bytes.resize(static_cast<size_t>(GameRand()) % bytes.size());
        CResortStats b = MakeStats();
        CByteReader r(bytes);
        // An accepted record may hold odd values, but its list sizes, day length and sky state
        // must still be in range, as later code counts and divides with them.
        if (b.Read(r)) {
            ++accepted;
            EXPECT_LE(b.m_News.size(), MAX_NEWS_ENTRIES);
            EXPECT_LE(b.m_HappinessHistory.size(), MAX_DAILY_HISTORY);
            EXPECT_LE(b.m_WeeklyBalances.size(), MAX_WEEKLY_HISTORY);
            EXPECT_GT(b.m_SecondsPerDay, 0.0f);
            EXPECT_LT(b.m_SkyState, 4);
        } else {
            EXPECT_EQ(b.m_Cash, 0.0);
            EXPECT_TRUE(b.m_News.empty());
        }
    }
    // Most single-byte changes land in plain values and still read.
    EXPECT_GT(accepted, 100);
}

} // namespace
