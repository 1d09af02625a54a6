// Resort stats: money, rating, capacity, arrivals, news, histories, the calendar, the weather and the stats record.
#include "world/ResortStats.h"

#include "core/MusicPlayer.h"
#include "ui/kit/MoneyText.h"
#include "world/AvalancheManager.h"
#include "world/LevelEvents.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "platform/IniFile.h"
#include "terrain/QuadBucket.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* TUNING_SECTION = "INIT";
// Made before any tick: the name is too long for a string's own buffer, and the check runs after every snowfall.
const std::string AVALANCHE_CONTROL = "Avalanche Control Building";
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

// Indexed by message number. Saved games keep only that number, so reordering or inserting entries
// changes the text of news already saved.
constexpr const char* NEWS_TEXTS[NEWS_MESSAGES] = {
    "Ski Lift has broken down",
    "Building closed for repairs",
    "New Terrain Options Added",
    "Injured Skier Dies of Hypothermia!",
    "Sasquatch sighting reported by Loggers!",
    "Report of a Skier Abducted by a Sasquatch!",
    "Guests are departing in search of food",
    "Guests are departing in search of restrooms",
    "Guests are leaving in search of warmth",
    "Guests are going away in search of entertainment",
    "Guests are departing to find a place to sleep",
    "Guests are departing because prices are too expensive",
    "Guests are fed up with lines being too long",
    "Building more rentals and stores will attract more guests",
    "There is an increasing demand for ski schools",
    "Guests are heading home because they are out of money",
    "A better diversity of runs will attract more guests",
    "Family of Deceased Skier Sues Resort!",
    "A V A L A N C H E ! ! !",
    "A wild ram is running loose in the resort!",
};

// A decimal number as the C library's atof reads it (leading number, the rest ignored), without the locale.
float ParseFloat(const std::string& text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand
    // first. " +12.5 days" gives 12.5; empty text, text without a number or a number too large for
    // a float gives 0.
    const char* first = text.c_str();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    if (first < last && *first == '+')
        ++first;
    float value = 0.0f;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? value : 0.0f;
}

// The key's number clamped into the range the record keeps (a saved game must load what the tuning gave).
float ReadTuning(const std::string& file, const char* key, const char* defaultText, float lo = -MAX_STATS_VALUE,
                 float hi = MAX_STATS_VALUE)
{
    // The default serves twice: as the text used when the key is missing, and as the fallback
    // number for the range check. It must itself be a number inside lo to hi.
    return IniCheckedReal(ParseFloat(IniReadString(TUNING_SECTION, key, defaultText, file)), lo, hi,
                          ParseFloat(defaultText));
}

// Each call takes one number from the shared generator, so adding, removing or reordering calls
// changes every random result that follows.
float Random01() { return static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX); }

// Appends at the back after making room at the front, so the oldest entry comes first and the
// newest last; UpdateRating reads the happiness history from the back for this reason. The limit
// must be at least 1, because with 0 the loop would go on popping an empty list.
template <typename T>
void PushLimited(TRingDeque<T>& list, const T& value, size_t limit)
{
    while (list.size() >= limit)
        list.pop_front();
    list.push_back(value);
}

} // namespace

// Null for a number outside the table. Serialize uses this to drop unknown entries after a load,
// so callers must expect null.
const char* GetNewsText(int32_t message)
{
    return message >= 0 && message < NEWS_MESSAGES ? NEWS_TEXTS[message] : nullptr;
}

// Reads just the two calendar lengths; the weather ranges and rating caps keep their initial
// values until LoadLevelSettings runs. It also reseeds the shared generator, so constructing a
// second object restarts the random sequence for everyone. Read makes a copy instead and does not
// come through here.
CResortStats::CResortStats(const std::string& tuningFile) : m_TuningFile(tuningFile)
{
    // A day or a season of no length would divide the calendar by zero: such values keep the defaults. A very
    // short one is made the shortest the calendar's integers can count.
    m_SecondsPerDay = ReadTuning(m_TuningFile, "seconds_per_sim_day", "50", -1.0f, MAX_SECONDS_PER_DAY);
    m_SecondsPerDay = m_SecondsPerDay > 0.0f ? std::max(m_SecondsPerDay, MIN_SECONDS_PER_DAY) : DEFAULT_SECONDS_PER_DAY;
    m_WeeksPerSeason = ReadTuning(m_TuningFile, "sim_weeks_per_sim_season", "20", -1.0f, MAX_WEEKS_PER_SEASON);
    m_WeeksPerSeason =
        m_WeeksPerSeason > 0.0f ? std::max(m_WeeksPerSeason, MIN_WEEKS_PER_SEASON) : DEFAULT_WEEKS_PER_SEASON;
    // The simulation's clock: the screen that starts a level reseeds from wall time, so resorts differ per run.
    GameSeedRand(GetSimulationClockMs());
}

void CResortStats::LoadLevelSettings()
{
    // The id counter is shared and not part of these stats. Restarting it while a resort already
    // holds elements could hand out ids that are in use, so this belongs at the start of a level.
    SetElementIdCounter(1);
    const std::string& f = m_TuningFile;
    m_ProbabilitySnow = ReadTuning(f, "probability_snow", "0.01");
    m_ProbabilityRain = ReadTuning(f, "probability_rain", "0.01");
    m_ProbabilityHail = ReadTuning(f, "probability_hail", "0.01");
    m_PrecipitationInterval = ReadTuning(f, "precipitation_interval", "120");
    m_ProbabilityFog = ReadTuning(f, "probability_fog", "0.01");
    m_MinWindSpeed = ReadTuning(f, "min_wind_speed", "0.00");
    m_MaxWindSpeed = ReadTuning(f, "max_wind_speed", "0.00");
    m_MinTemperature = ReadTuning(f, "min_temperature", "-20.00");
    m_MaxTemperature = ReadTuning(f, "max_temperature", "45.00");
    TAttractionCaps& c = m_Caps;
    c.population = ReadTuning(f, "population_attract_cap", "0.00");
    c.happiness = ReadTuning(f, "happiness_attract_cap", "0.00");
    c.lift = ReadTuning(f, "lift_attract_cap", "0.00");
    c.beginner = ReadTuning(f, "beginner_run_attract_cap", "0.00");
    c.intermediate = ReadTuning(f, "intermediate_run_attract_cap", "0.00");
    c.advanced = ReadTuning(f, "advanced_run_attract_cap", "0.00");
    c.expert = ReadTuning(f, "expert_run_attract_cap", "0.00");
    c.lodging = ReadTuning(f, "lodging_attract_cap", "0.00");
    c.food = ReadTuning(f, "food_attract_cap", "0.00");
    c.school = ReadTuning(f, "school_attract_cap", "0.00");
    c.rental = ReadTuning(f, "rental_attract_cap", "0.00");
    c.retail = ReadTuning(f, "retail_attract_cap", "0.00");
    c.skitoys = ReadTuning(f, "skitoys_attract_cap", "0.00");
    c.safety = ReadTuning(f, "safety_attract_cap", "0.00");
    c.snowCondition = ReadTuning(f, "snow_condition_attract_cap", "0.00");
    c.entertain = ReadTuning(f, "entertain_attract_cap", "0.00");
    c.cleanSnow = ReadTuning(f, "clean_snow_attract_cap", "0.00");
    m_LowestSnowDepth = LOWEST_SNOW_DEPTH;
    m_HighestSnowDepth = HIGHEST_SNOW_DEPTH;
    // Stored as a reciprocal so that users can multiply. The default range of -20 to 45 gives
    // 1/65, about 0.015; equal bounds give 1 instead of a division by zero.
    m_InvTemperatureRange = m_MaxTemperature == m_MinTemperature ? 1.0f : 1.0f / (m_MaxTemperature - m_MinTemperature);
}

void CResortStats::ShowCashSign(int32_t amount, bool atEntrance)
{
    // Without an event sink the sign is simply dropped; the money has already been booked by the
    // caller. Only a sign at the entrance carries a cell, others carry -1.
    if (m_Events)
        m_Events->Post({ELevelEvent::CashSign, amount, atEntrance, atEntrance ? m_CashSignCell : -1});
}

void CResortStats::Spend(float amount, int32_t category, bool showSign)
{
    // There is no check against the balance, so cash may go below zero. Categories count from 1: a
    // number outside the range still changes the cash and today's expenses but enters no weekly
    // balance.
    m_Cash -= static_cast<double>(amount);
    m_TodayExpenses += amount;
    if (category >= 1 && category <= MONEY_CATEGORIES)
        m_Balances[category - 1] -= amount;
    if (showSign && amount != 0.0f)
        ShowCashSign(SaturateToInt32(-static_cast<double>(amount)), false);
}

// The mirror of Spend, except that the sign appears at the entrance and is posted even for an
// amount of 0.
void CResortStats::Earn(float amount, int32_t category, bool showSign)
{
    if (category >= 1 && category <= MONEY_CATEGORIES)
        m_Balances[category - 1] += amount;
    m_Cash += static_cast<double>(amount);
    m_TodayIncome += amount;
    if (showSign)
        ShowCashSign(SaturateToInt32(amount), true);
}

void CResortStats::UpdateRating(const TRatingInput& in)
{
    const TAttractionCaps& c = m_Caps;
    // Clean snow starts at its full cap and loses one point per special cell, never going below 0:
    // a cap of 10 gives 6 with 4 such cells and 0 with 12.
    float rating = std::max(0.0f, c.cleanSnow - static_cast<float>(in.specialCells));
    // Grows in step with the guests and reaches the full cap at 400; 100 guests earn a quarter of
    // it.
    rating += std::min(1.0f, static_cast<float>(in.guests) * 0.0025f) * c.population;
    // Averages the current happiness with up to three of the latest daily values. 0.8 now and 0.6,
    // 0.7 and 0.9 before give 3.0 / 4 = 0.75. The current value always counts, so an empty history
    // divides by 1 and not by 0.
    float sum = m_AvgHappiness;
    size_t taken = 0;
    for (auto it = m_HappinessHistory.rbegin(); it != m_HappinessHistory.rend() && taken < 3; ++it, ++taken)
        sum += *it;
    const float h = sum / static_cast<float>(taken + 1);
    rating += std::max(h * c.happiness * 1.3f, c.happiness);
    // The order must match that of groupCount and groupPoints in the input, since all three are
    // read with the same index.
    const float caps[RATING_GROUPS] = {c.lift, c.beginner, c.intermediate, c.advanced, c.expert,    c.lodging,
                                       c.food, c.school,   c.rental,       c.retail,   c.entertain, c.safety};
    // Points are a percentage of the group's cap: with a cap of 10, 50 points add 5 and 150 points
    // add 10. A group with nothing in it adds nothing, whatever its points say.
    for (int32_t g = 0; g < RATING_GROUPS; ++g)
        if (in.groupCount[g] > 0)
            rating += std::min(caps[g], in.groupPoints[g] * caps[g] * 0.01f);
    if (rating > MAX_RATING)
        rating = MAX_RATING;
    if (rating <= 0.0f)
        rating = 0.0f;
    // Stored before the capacity is worked out, because UpdateGuestCapacity reads m_Rating.
    m_Rating = rating;
    UpdateGuestCapacity(in);
}

void CResortStats::UpdateGuestCapacity(const TRatingInput& in)
{
    const TSkierSettings& s = GetSkierSettings();
    // A rating of 1000 would give the whole maxSkiersByRating, so a setting of 2000 and a rating
    // of 500 give 1000 guests.
    const float r = static_cast<float>(s.maxSkiersByRating) * m_Rating * 0.001f;
    // std::clamp needs its upper bound to be no lower than its lower one, so a negative setting is
    // raised to 0 first. The lifts get the same treatment.
    const float l =
        std::clamp(in.lodgingOccupancy * s.maxSkiersLodgingFactor, 0.0f, std::max(0.0f, s.maxSkiersLodging));
    const float f = std::clamp(in.liftSeats * s.maxSkiersLiftsFactor, 0.0f, std::max(0.0f, s.maxSkiersLifts));
    float t = r + l + f;
    // Without daycares a fifth of the capacity is lost, and each daycare wins back 30 guests up to
    // that fifth. A total of 600 loses 120 with none, 60 with two and nothing with four; further
    // ones add no more.
    t -= std::max(0.0f, 0.2f * t - 30.0f * static_cast<float>(in.daycares));
    // Clamped while still a float: a huge rating or factor must not overflow the conversion, and one that is not a
    // number (a damaged saved game) gives the smallest capacity.
    int32_t capacity =
        t > static_cast<float>(MIN_GUEST_CAPACITY) ? static_cast<int32_t>(std::min(t, 1.0e9f)) : MIN_GUEST_CAPACITY;
    if (capacity < MIN_GUEST_CAPACITY)
        capacity = MIN_GUEST_CAPACITY;
    // Applied last, so the configured maximum wins even where it is below the minimum capacity.
    if (capacity > s.maxSkiers)
        capacity = s.maxSkiers;
    m_GuestCapacity = capacity;
}

float CResortStats::ComputeArrivalRate(int32_t guestsAndStaff, int32_t marketing) const
{
    if (m_GuestCapacity <= 0)
        return 0.0f;
    const TSkierSettings& s = GetSkierSettings();
    const float fill = static_cast<float>(guestsAndStaff) / static_cast<float>(m_GuestCapacity);
    float rate;
    if (fill >= 1.0f)
        rate = 0.0f;
    else if (fill >= 0.5f)
        rate = s.skiersPerSecondHalf * (1.0f - 2.0f * (fill - 0.5f));
    else
        rate = s.skiersPerSecondEmpty + (s.skiersPerSecondHalf - s.skiersPerSecondEmpty) * 2.0f * fill;
    // Marketing raises the rate by less and less, towards 1.3 times: none gives 1.0, two
    // structures give 1.3 - 0.3 / 2 = 1.15. The count must not be negative, or the divisor could
    // reach 0.
    return rate * (1.0f + 0.3f - 0.3f / (0.5f * static_cast<float>(marketing) + 1.0f));
}

float CResortStats::GetArrivalRate(const CResortModel& layer) const
{
    // Staff take up capacity just as guests do, so hiring slows arrivals.
    return ComputeArrivalRate(layer.GetGuestCount() + layer.GetStaffCount(), layer.CountMarketingStructures());
}

void CResortStats::SetLiftRunScore(int32_t lifts, int32_t runMarkers)
{
    // Two points per lift and three per run marker, at most 50: 5 lifts and 4 markers score 22,
    // while 10 of each stop at 50.
    m_LiftRunScore = static_cast<float>(std::min(50, 2 * lifts + 3 * runMarkers));
}

void CResortStats::UpdateLiftRunScore(const CResortModel& layer)
{
    int32_t lifts = 0;
    int32_t markers = 0;
    for (const auto& [id, element] : layer.GetPlacedElements()) {
        if (element->GetClassId() == CLASS_ID_LIFT)
            ++lifts;
        else if (element->GetClassId() == CLASS_ID_RUN_MARKER)
            ++markers;
    }
    SetLiftRunScore(lifts, markers);
}

void CResortStats::AddNews(int32_t message)
{
    // Newest first, so index 0 is the latest entry and trimming takes the oldest from the back.
    m_News.push_front({message, m_GameSeconds});
    while (m_News.size() > MAX_NEWS_ENTRIES)
        m_News.pop_back();
    m_NewsCountdown = NEWS_COUNTDOWN_TICKS;
}

const char* CResortStats::GetNewsMessage(int32_t i)
{
    // An index of 0 or more looks into the list without changing anything. A negative one asks for
    // the latest news not yet announced, which works once per AddNews.
    if (i >= 0)
        return static_cast<size_t>(i) < m_News.size() ? GetNewsText(m_News[static_cast<size_t>(i)].message) : nullptr;
    if (m_NewsCountdown > 0 && !m_News.empty()) {
        // Marks the news as announced, so the next negative request gets null. With two callers
        // polling this way, only the first would see the message.
        m_NewsCountdown = -1;
        return GetNewsText(m_News.front().message);
    }
    return nullptr;
}

void CResortStats::UpdateCalendar(float dt)
{
    // All counts are totals since the start and begin at 0; the hour is not the hour of the day.
    // With 50 seconds a day and 20 weeks a season, 425 seconds give day 8, week 1, season 0 and
    // hour 204.
    m_GameSeconds += dt;
    const float t = m_GameSeconds;
    const float s = m_SecondsPerDay;
    m_Day = static_cast<int32_t>(t / s);
    m_Week = static_cast<int32_t>(t / (s * 7.0f));
    m_Season = static_cast<int32_t>(t / (m_WeeksPerSeason * s * 7.0f));
    m_Hour = static_cast<int32_t>((t / s) * 24.0f);
}

void CResortStats::ResetGuestAverages()
{
    // UpdateRating and the daily history both read this value, so until new averages are set the
    // resort counts as fully happy.
    m_AvgHappiness = 1.0f;
    m_AvgHunger = 0.0f;
    m_AvgEnergy = 1.0f;
    m_AvgInjury = 0.0f;
    m_AvgSafetyConcern = 0.0f;
    m_AvgThriftiness = 1.0f;
    m_AvgWarmth = 1.0f;
    m_AvgBoredom = 0.0f;
    m_AvgCash = 1000.0f;
    m_AvgBladder = 0.0f;
}

void CResortStats::RunRollovers(const TRatingInput& input, int32_t guests)
{
    // The flag holds for a single call. UpdateCalendar must run before this method, which compares
    // its counts with the last ones seen; a jump over several days still adds just one entry to
    // each history.
    m_NewDay = 0;
    if (m_Day != m_LastDay) {
        // Pushed before the hourly rating update below, so the rating recorded for the day is the
        // last hourly one, and the new rating already sees this happiness value.
        PushLimited(m_HappinessHistory, m_AvgHappiness, MAX_DAILY_HISTORY);
        PushLimited(m_CashHistory, static_cast<float>(m_Cash), MAX_DAILY_HISTORY);
        PushLimited(m_AssetHistory, m_AssetValue, MAX_DAILY_HISTORY);
        PushLimited(m_GuestHistory, static_cast<float>(guests), MAX_DAILY_HISTORY);
        PushLimited(m_SnowDepthHistory, m_SnowDepth, MAX_DAILY_HISTORY);
        PushLimited(m_RatingHistory, m_Rating, MAX_DAILY_HISTORY);
        m_TodayIncome = 0.0f;
        m_TodayExpenses = 0.0f;
        m_NewDay = 1;
        m_LastDay = m_Day;
    }
    if (m_Week != m_LastWeek) {
        // The week is divided out separately from the day, so the flag is set here too and does
        // not depend on the day's block having run in the same call.
        m_NewDay = 1;
        std::array<float, MONEY_CATEGORIES> balances;
        std::copy(std::begin(m_Balances), std::end(m_Balances), balances.begin());
        // The running balances are copied before they are cleared, so each entry holds the sums
        // for one week, in category order.
        PushLimited(m_WeeklyBalances, balances, MAX_WEEKLY_HISTORY);
        std::fill(std::begin(m_Balances), std::end(m_Balances), 0.0f);
        m_LastWeek = m_Week;
    }
    if (m_Hour != m_LastHour) {
        UpdateRating(input);
        m_LastHour = m_Hour;
    }
}

void CResortStats::StartPrecipitation(int32_t kind)
{
    // A running precipitation is never replaced: neither its kind nor its length changes, and the
    // music does not restart.
    if (m_PrecipitationRunning)
        return;
    m_PrecipitationKind = kind;
    // The length is counted in updates, not seconds: 500 to 1200 for snow and half that for rain.
    // A draw of 0.5 gives 850 updates of snow or 425 of rain.
    float n = Random01() * 700.0f + 500.0f;
    if (kind == PRECIPITATION_RAIN)
        n *= 0.5f;
    m_PrecipitationUpdates = static_cast<int32_t>(n);
    m_PrecipitationRunning = true;
    if (CMusicPlayer* music = GetMusicPlayer()) {
        if (kind == PRECIPITATION_RAIN)
            music->StartRainMusic();
        else
            music->StartSnowMusic();
    }
}

// UpdateWeather calls this on every tick without precipitation, so it has to stay harmless when
// nothing is running.
void CResortStats::StopPrecipitation()
{
    m_PrecipitationRunning = false;
    m_PrecipitationUpdates = 0;
    m_PrecipitationKind = PRECIPITATION_NONE;
}

// Returns whether the precipitation goes on. The counter drops before it is tested, so the call
// that brings it to 0 already returns false. That call clears the kind but leaves
// m_PrecipitationRunning for StopPrecipitation to clear.
bool CResortStats::UpdatePrecipitation(float dt, CResortModel* layer)
{
    bool running = false;
    if (m_PrecipitationRunning) {
        --m_PrecipitationUpdates;
        running = m_PrecipitationUpdates > 0;
    }
    if (m_PrecipitationKind == PRECIPITATION_SNOW && layer && layer->HasTerrain()) {
        // Fresh snow slowly covers the wear, a sixteenth of the grid each tick.
        const int32_t cells = layer->GetColumns() * layer->GetRows();
        // The tick picks the starting cell: tick 35 treats cells 3, 19, 35 and so on, and 16 ticks
        // in a row cover the whole grid. The unsigned cast keeps the start within 0 to 15 even for
        // a negative counter.
        for (int32_t i = static_cast<int32_t>(static_cast<uint32_t>(layer->GetTickCounter()) % 16u); i < cells; i += 16)
            layer->GetCellArray()[i].ReduceWear(1.6f, true);
    }
    if (!running)
        m_PrecipitationKind = PRECIPITATION_NONE;
    return running;
}

void CResortStats::AvalancheCheckAfterPrecipitation(CAvalancheManager* avalanches, CResortModel& layer)
{
    // The control building replaces the layer's own chance with a flat 0.3.
    const float chance = layer.FindByName(AVALANCHE_CONTROL) ? 0.3f : layer.GetPrecipitationAvalancheChance();
    const float u = static_cast<float>(GameRand()) / 32767.0f;
    if (u < chance && avalanches && layer.HasTerrain()) {
        // The prone cells are worked out from the terrain as it is now, before the release is
        // tried.
        avalanches->FindProneCells(layer.GetCellArray(), layer.GetColumns(), layer.GetRows(), layer.GetVertexArray(),
                                   layer.GetVertexColumns(), layer.GetVertexRows());
        avalanches->TryRelease(layer, 1.0f);
    }
}

// The order of the steps matters: temperature and sky decide whether and what precipitation
// starts, and the snow step at the end uses the kind left by the update and the keys. The time
// step scales only the temperature wave, the sky and the chance of precipitation. Fog, wind, snow
// and the precipitation's length move by fixed amounts per call, so a different call rate changes
// their speed.
void CResortStats::UpdateWeather(float dt, CAvalancheManager* avalanches, CResortModel* layer, EWeatherKey key)
{
    // 1. Temperature wave.
    if (m_TemperaturePhase >= TWO_PI) {
        // A new strength of 0 to 25 degrees and a half-period of 60 to 180 seconds are drawn at
        // the start and in the middle of the wave. The sine is near 0 at both points, so the
        // temperature hardly jumps.
        m_TemperaturePhase = 0.0f;
        m_SecondHalf = 0;
        m_TemperatureAmplitude = Random01() * 25.0f;
        m_TemperatureHalfPeriod = (Random01() + 0.5f) * 120.0f;
    } else if (m_TemperaturePhase >= PI && !m_SecondHalf) {
        // Set so that the second half draws its values once and not on each tick until the wave
        // ends.
        m_SecondHalf = 1;
        m_TemperatureAmplitude = Random01() * 25.0f;
        m_TemperatureHalfPeriod = (Random01() + 0.5f) * 120.0f;
    }
    // A half-period of 0 (a saved record or a fresh stats object before the first wave) must not divide.
    if (m_TemperatureHalfPeriod > 0.0f)
        m_TemperaturePhase += dt / m_TemperatureHalfPeriod * PI;
    // The first half of the wave lies above the base temperature and the second half below it.
    m_Temperature = std::sin(m_TemperaturePhase) * m_TemperatureAmplitude + BASE_TEMPERATURE;

    // 2. Sky.
    m_SkyTimer += dt;
    // Moves in a straight line between the two values, so halfway from 29 to 30 it is 29.5.
    m_AirPressure = m_PressureStart + m_SkyTimer * (m_PressureTarget - m_PressureStart) / SKY_STATE_SECONDS;
    if (m_SkyTimer >= SKY_STATE_SECONDS) {
        m_SkyTimer = 0.0f;
        m_SkyState = static_cast<uint8_t>((m_SkyState + 1) % 4);
        // The next state starts from the pressure just reached. New targets are drawn on entering
        // states 1 and 3 only, so in states 2 and 0 start and target are equal and the pressure
        // holds still.
        m_PressureStart = m_PressureTarget;
        if (m_SkyState == 1)
            m_PressureTarget = 29.0f + Random01();
        else if (m_SkyState == 3)
            m_PressureTarget = 30.0f + Random01();
    }

    // 3. Humidity: the argument is a whole multiple of almost exactly 400 pi.
    m_Humidity = static_cast<float>(
        std::sin(static_cast<double>(GetSimulationClockMs() / 1000000u) * 2.0 * 628.318530718) * 0.3 + 0.4);

    // 4. Precipitation start.
    const float weight = m_SkyState == 0 ? 0.0f : m_SkyState == 2 ? 1.0f : 0.5f;
    const float r4 = Random01();
    // A non-positive interval (an empty key reads as 0) would make the chance infinite: it never starts then.
    // A clear sky never starts one, not even on a draw of exactly 0.
    if (m_PrecipitationInterval > 0.0f && weight > 0.0f &&
        r4 <= dt / m_PrecipitationInterval * m_PrecipitationFactor * weight)
        StartPrecipitation(m_Temperature < FREEZING_TEMPERATURE ? PRECIPITATION_SNOW : PRECIPITATION_RAIN);

    // 5. Fog start.
    if (Random01() < m_ProbabilityFog && m_FogTicksLeft <= 0) {
        // Density is 0.1 to 0.6 and the fog lasts 500 to 2500 ticks. It can start only after the
        // previous fog has run out.
        m_FogDensity = Random01() * 0.5f + 0.1f;
        m_FogTicksLeft = static_cast<int32_t>(Random01() * 2000.0f + 500.0f);
    }

    // 6. Precipitation update; one that ends may bring an avalanche down.
    const bool wasRunning = m_PrecipitationRunning;
    // This is also false on ticks with no precipitation at all. The flag saved before the call
    // tells an ending from plain dry weather, so the avalanche check runs once per precipitation.
    if (!UpdatePrecipitation(dt, layer)) {
        StopPrecipitation();
        if (wasRunning && layer)
            AvalancheCheckAfterPrecipitation(avalanches, *layer);
    }

    // 7. Keys.
    if (key == EWeatherKey::Thaw) {
        // Stopping here clears the running flag outside step 6, so a precipitation ended by this
        // key brings no avalanche check. Step 11 then treats the tick as foggy or dry.
        StopPrecipitation();
        if (m_SnowDepth > m_LowestSnowDepth)
            m_SnowDepth -= 0.05f;
        m_SnowQuality = std::max(0.0f, m_SnowQuality - 0.001f);
    } else if (key == EWeatherKey::Snow) {
        StartPrecipitation(PRECIPITATION_SNOW);
    }

    // 8. Fog countdown.
    if (m_FogTicksLeft == 0)
        m_FogDensity = 0.0f;
    // Goes on below 0 while there is no fog. The density is cleared only on the tick that finds
    // exactly 0, which a fog just started in step 5 has already moved past.
    --m_FogTicksLeft;

    // 9. Wind direction.
    if (!m_WindTargetSet) {
        // Starting with the target on the current direction makes the distance test below succeed
        // at once, so the first call already draws a real target.
        m_WindTarget = m_WindDirection;
        m_WindTargetSet = true;
    }
    if (m_WindDirection < m_WindTarget)
        m_WindDirection += 0.005f;
    else
        m_WindDirection -= 0.005f;
    // The tolerance is wider than the 0.005 step, so the direction cannot keep hopping over its
    // target.
    if (std::fabs(m_WindDirection - m_WindTarget) < 0.02f) {
        // Brought back into one full turn before the next target is drawn; otherwise the angle
        // could drift ever further out. The target itself may lie outside that range.
        m_WindDirection = std::fmod(m_WindDirection, TWO_PI);
        if (m_WindDirection < 0.0f)
            m_WindDirection += TWO_PI;
        // At most a quarter turn to either side: direction 1.0 and a draw of 0.75 give 1.0 + 2.356
        // - 1.571 = 1.785.
        m_WindTarget = m_WindDirection + Random01() * PI - PI * 0.5f;
    }

    // 10. Wind speed.
    if (GameRand() % 2 == 0) {
        // A coin flip moves the speed up or down by one small step. A speed outside the limits,
        // for example from a saved game, can only move back towards them.
        if (m_WindSpeed < m_MaxWindSpeed)
            m_WindSpeed += 0.001f;
    } else if (m_WindSpeed > m_MinWindSpeed) {
        m_WindSpeed -= 0.001f;
    }

    // 11. Snow by precipitation kind.
    if (m_PrecipitationKind == PRECIPITATION_SNOW) {
        // Below the minimum temperature no depth is gained, though the quality still rises.
        if (m_Temperature > m_MinTemperature && m_SnowDepth < m_HighestSnowDepth)
            m_SnowDepth += 0.05f;
        m_SnowQuality = std::min(1.0f, m_SnowQuality + 0.0015f);
        m_PrecipitationStrength = 0.5f;
        m_Wetness = 0.0f;
    } else if (m_PrecipitationKind == PRECIPITATION_RAIN) {
        if (m_Temperature < m_MaxTemperature && m_SnowDepth > m_LowestSnowDepth)
            m_SnowDepth -= 0.05f;
        m_SnowQuality = std::max(0.0f, m_SnowQuality - 0.001f);
        m_PrecipitationStrength = 0.8f;
        m_Wetness = 0.5f;
    } else if (m_FogDensity > 0.0f) {
        // Fog counts only when nothing is falling. It leaves snow depth and quality as they are.
        if (m_Temperature > m_MinTemperature)
            m_PrecipitationStrength = 0.8f;
        m_Wetness = 0.0f;
    } else {
        // Dry weather melts far more slowly than snow builds up: the 0.05 gained in one tick of
        // snowfall takes about seven dry ticks to lose.
        if (m_Temperature < m_MaxTemperature && m_SnowDepth > m_LowestSnowDepth)
            m_SnowDepth -= 0.007f;
        m_SnowQuality = std::max(0.0f, m_SnowQuality - 0.0005f);
        m_PrecipitationStrength = 0.0f;
        m_Wetness = 0.0f;
    }
}

std::string CResortStats::ForecastText() const
{
    std::string text = "Weather station predicts ";
    // Only the fraction of the wave is used, so a loaded phase outside one turn still gives a
    // value from 0 up to 1.
    const float cycles = m_TemperaturePhase / TWO_PI;
    const float f = cycles - std::floor(cycles);
    if (f >= 0.75f) {
        // In the last quarter the wave is heading into its other half, so the text names the
        // opposite of the current one.
        text += m_SecondHalf ? "warm " : "cold ";
    } else {
        if (m_TemperatureAmplitude > 0.66f)
            text += "very ";
        else if (m_TemperatureAmplitude < 0.33f)
            text += "mildly ";
        text += m_SecondHalf ? "cold " : "warm ";
    }
    text += "temperatures with ";
    switch (m_SkyState) {
    case 0:
        // The sunny wording lasts for the first tenth of the clear state.
        text += m_SkyTimer / SKY_STATE_SECONDS < 0.1f ? "clear, sunny skies."
                                                      : "mostly clear skies and a slim chance of precipitation.";
        break;
    case 1: text += "cloudy skies heading our way."; break;
    case 2: text += "cloudy skies and a high chance of precipitation."; break;
    default: text += "a decreasing chance of precipitation."; break;
    }
    return text;
}

namespace {

constexpr float V = MAX_STATS_VALUE;
constexpr float M = MAX_MONEY_VALUE;

template <typename TArchive>
bool SerializeHistory(TArchive& ar, TArchived<TArchive, TRingDeque<float>>& list, float limit)
{
    // One template serves both directions: when saving, the count is the list's own size, and when
    // loading it is replaced by the record's. It has to pass the check before the list is resized.
    int32_t count = static_cast<int32_t>(list.size());
    if (!ar.Count(count, MAX_DAILY_HISTORY, 4))
        return false;
    ar.Resize(list, static_cast<size_t>(count));
    for (auto& v : list)
        ar.F32(v, -limit, limit);
    return ar.Ok();
}

} // namespace

// Every float is checked against its range as it is read (see core/ByteArchive.h): the values feed sums, rates,
// integer conversions and the HUD each tick, and one out of range would spread through the resort.
template <typename TArchive>
bool CResortStats::Serialize(TArchive& ar, TArchived<TArchive, CResortStats>& s)
{
    // A newer record cannot be skipped (it has no length): the load must stop here.
    int32_t version = 0;
    // The order of the fields below is the file format. A new field needs a higher version and a
    // test like the ones below; for older records such a field keeps the value the object already
    // had.
    if (!ar.Version(version, 0, STATS_RECORD_VERSION))
        return false;
    if (version >= 2)
        ar.F32(s.m_Caps.cleanSnow, -V, V);
    if (version >= 1) {
        ar.F32(s.m_PrecipitationInterval, -V, V);
        ar.F32(s.m_TemperaturePhase, -V, V);
        ar.F32(s.m_TemperatureAmplitude, -V, V);
        // The wave advances by dt / half-period: 0 means no wave yet, anything else is at least a second.
        ar.F32(s.m_TemperatureHalfPeriod, 0.0f, V);
        if constexpr (TArchive::LOADING) {
            if (s.m_TemperatureHalfPeriod > 0.0f && s.m_TemperatureHalfPeriod < 1.0f)
                ar.Fail();
        }
        ar.U8(s.m_SecondHalf);
        ar.F32(s.m_AirPressure, -V, V);
        ar.U8(s.m_SkyState);
        // The forecast and the precipitation weight expect a state from 0 to 3.
        if constexpr (TArchive::LOADING)
            s.m_SkyState = static_cast<uint8_t>(s.m_SkyState % 4);
        ar.F32(s.m_SkyTimer, -V, V);
        ar.F32(s.m_PressureStart, -V, V);
        ar.F32(s.m_PressureTarget, -V, V);
        ar.F32(s.m_Humidity, -V, V);
    }
    ar.F32(s.m_AvgSafetyConcern, -V, V);
    // The calendar divides by these two.
    ar.F32(s.m_SecondsPerDay, MIN_SECONDS_PER_DAY, MAX_SECONDS_PER_DAY);
    ar.F32(s.m_WeeksPerSeason, MIN_WEEKS_PER_SEASON, MAX_WEEKS_PER_SEASON);
    ar.F32(s.m_AssetValue, -M, M);
    // The calendar's counts: what MAX_GAME_SECONDS gives at the shortest day, with room to add one for the HUD.
    constexpr int32_t C = 1 << 30;
    // A last value of -1 differs from every count the calendar can give, so the next rollover is
    // sure to run.
    ar.I32(s.m_LastHour, -1, C);
    ar.I32(s.m_LastDay, -1, C);
    ar.I32(s.m_LastWeek, -1, C);
    ar.F32(s.m_TodayIncome, -M, M);
    ar.F32(s.m_TodayExpenses, -M, M);
    for (auto* v : {&s.m_FogDensity, &s.m_WindDirection, &s.m_WindSpeed, &s.m_SnowQuality})
        ar.F32(*v, -V, V);
    for (auto* v :
         {&s.m_ProbabilitySnow, &s.m_ProbabilityRain, &s.m_ProbabilityHail, &s.m_ProbabilityFog, &s.m_MinWindSpeed,
          &s.m_MaxWindSpeed, &s.m_LowestSnowDepth, &s.m_HighestSnowDepth, &s.m_MinTemperature, &s.m_MaxTemperature})
        ar.F32(*v, -V, V);
    auto& c = s.m_Caps;
    // This order differs from the one in LoadLevelSettings and must stay as it is. The clean snow
    // cap is missing here because version 2 puts it at the front of the record.
    for (auto* v :
         {&c.population, &c.happiness, &c.lift, &c.beginner, &c.intermediate, &c.advanced, &c.expert, &c.lodging,
          &c.food, &c.school, &c.rental, &c.entertain, &c.retail, &c.skitoys, &c.snowCondition, &c.safety})
        ar.F32(*v, -V, V);
    // Counted down every tick: far from the int32 limits.
    ar.I32(s.m_FogTicksLeft, -(1 << 30), 1 << 30);
    ar.I32(s.m_NewsCountdown);
    ar.U8(s.m_NewDay);
    for (auto& v : s.m_Balances)
        ar.F32(v, -M, M);
    // Cash and assets are held to the money range, the other histories to the general one.
    for (auto* list : {&s.m_HappinessHistory, &s.m_GuestHistory, &s.m_CashHistory, &s.m_AssetHistory,
                       &s.m_RatingHistory, &s.m_SnowDepthHistory})
        if (!SerializeHistory(ar, *list, list == &s.m_CashHistory || list == &s.m_AssetHistory ? M : V))
            return false;
    int32_t weeks = static_cast<int32_t>(s.m_WeeklyBalances.size());
    if (!ar.Count(weeks, MAX_WEEKLY_HISTORY, 4 * MONEY_CATEGORIES))
        return false;
    ar.Resize(s.m_WeeklyBalances, static_cast<size_t>(weeks));
    for (auto& week : s.m_WeeklyBalances)
        for (auto& v : week)
            ar.F32(v, -M, M);
    int32_t news = static_cast<int32_t>(s.m_News.size());
    // An entry takes 8 bytes: a 4-byte message number and a 4-byte time.
    if (!ar.Count(news, MAX_NEWS_ENTRIES, 8))
        return false;
    ar.Resize(s.m_News, static_cast<size_t>(news));
    for (auto& entry : s.m_News) {
        ar.I32(entry.message);
        ar.F32(entry.gameTime, -MAX_GAME_SECONDS, MAX_GAME_SECONDS);
    }
    if constexpr (TArchive::LOADING) {
        // An unknown message number has no text; it would only ever show as nothing.
        s.m_News.EraseIf([](const TNewsEntry& entry) { return !GetNewsText(entry.message); });
    }
    for (auto* v : {&s.m_AvgHunger, &s.m_AvgEnergy, &s.m_AvgInjury, &s.m_AvgWarmth, &s.m_AvgBoredom})
        ar.F32(*v, -V, V);
    ar.F32(s.m_AvgCash, -M, M);
    ar.F32(s.m_AvgBladder, -V, V);
    ar.F32(s.m_AvgHappiness, -V, V);
    // The record keeps the cash as a float.
    float cash = static_cast<float>(s.m_Cash);
    ar.F32(cash, -M, M);
    if constexpr (TArchive::LOADING)
        s.m_Cash = static_cast<double>(cash);
    ar.F32(s.m_Rating, -V, V);
    for (auto* v : {&s.m_LiftRunScore, &s.m_SnowDepth, &s.m_PrecipitationStrength, &s.m_Temperature, &s.m_Wetness})
        ar.F32(*v, -V, V);
    ar.F32(s.m_GameSeconds, 0.0f, MAX_GAME_SECONDS);
    // The season is not in the record; UpdateCalendar works it out again from the game seconds.
    ar.I32(s.m_Hour, 0, C);
    ar.I32(s.m_Day, 0, C);
    ar.I32(s.m_Week, 0, C);
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok())
            return false;
        // A saved game never resumes a running precipitation.
        s.m_PrecipitationRunning = false;
        s.m_PrecipitationUpdates = 0;
        s.m_PrecipitationKind = PRECIPITATION_NONE;
    }
    return ar.Ok();
}

// The template's body is visible in this file alone, so use from elsewhere links only for the
// archive types named here.
template bool CResortStats::Serialize(CLoadArchive&, CResortStats&);
template bool CResortStats::Serialize(CSaveArchive&, const CResortStats&);

bool CResortStats::Write(CByteWriter& w) const
{
    CSaveArchive ar(w);
    return Serialize(ar, *this);
}

bool CResortStats::Read(CByteReader& r)
{
    // Into a copy so that a damaged record leaves these stats as they were.
    CResortStats s = *this;
    // Bytes consumed before a failure are not given back, so after false the caller cannot simply
    // go on reading the next record.
    CLoadArchive ar(r);
    if (!Serialize(ar, s)) {
        DebugPrintf("CResortStats::Read: a value is out of range\n");
        return false;
    }
    *this = s;
    return true;
}
