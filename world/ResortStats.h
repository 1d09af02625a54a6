// The resort's economy and condition: cash and money categories, guest averages, rating, capacity and arrival
// rate, news, histories, and the calendar and weather with the resort tuning that drives them.
#pragma once

#include "core/ByteArchive.h"
#include "core/RingDeque.h"

#include <array>
#include <cstdint>
#include <string>

class CResortModel;
class CAvalancheManager;
class CLevelEvents;

// The weather's debug command of one tick: the caller reads it from the keyboard (Q snows; Ctrl+Q stops the
// precipitation and thaws), so the weather itself never asks a device.
enum class EWeatherKey : uint8_t { None, Snow, Thaw };

constexpr int32_t MONEY_CATEGORIES = 10;
constexpr int32_t MONEY_CONSTRUCTION = 1;
constexpr int32_t MONEY_OPERATIONS = 2;
constexpr int32_t MONEY_MAINTENANCE = 3;
constexpr int32_t MONEY_LANDSCAPING = 4;
constexpr int32_t MONEY_ADMISSIONS = 5;
constexpr int32_t MONEY_SALES = 6;
constexpr int32_t MONEY_WAGES = 7;
constexpr int32_t MONEY_LEGAL = 8;
constexpr int32_t MONEY_LODGING = 10;

constexpr size_t MAX_NEWS_ENTRIES = 150;
constexpr size_t MAX_DAILY_HISTORY = 30;
constexpr size_t MAX_WEEKLY_HISTORY = 6;
constexpr int32_t NEWS_COUNTDOWN_TICKS = 120;
constexpr int32_t NEWS_MESSAGES = 20;
constexpr int32_t STATS_RECORD_VERSION = 2;
constexpr float MAX_RATING = 1000.0f;
constexpr int32_t MIN_GUEST_CAPACITY = 10;

// The ranges a record or the tuning may give. The calendar converts game seconds / seconds per day x 24 and the
// guests' visit ticks (days x seconds per day x 30) to integers: these bounds keep both well inside an int32.
constexpr float MIN_SECONDS_PER_DAY = 1.0f;
constexpr float MAX_SECONDS_PER_DAY = 10000.0f;
constexpr float MIN_WEEKS_PER_SEASON = 0.1f;
constexpr float MAX_WEEKS_PER_SEASON = 1000.0f;
// A float clock stops advancing long before this (its step falls below half a tick near 2 million seconds).
constexpr float MAX_GAME_SECONDS = 1.0e7f;
// Money (cash, balances, assets): shown as whole dollars.
constexpr float MAX_MONEY_VALUE = 1.0e9f;
// Every other quantity of the record (averages, weather, rates, caps): shown as percents or whole numbers.
constexpr float MAX_STATS_VALUE = 1.0e6f;

constexpr float DEFAULT_SECONDS_PER_DAY = 50.0f;
constexpr float DEFAULT_WEEKS_PER_SEASON = 20.0f;
constexpr float BASE_TEMPERATURE = 25.0f;
constexpr float FREEZING_TEMPERATURE = 32.0f;
constexpr float SKY_STATE_SECONDS = 45.0f;
constexpr float LOWEST_SNOW_DEPTH = 20.0f;
constexpr float HIGHEST_SNOW_DEPTH = 96.0f;

constexpr int32_t PRECIPITATION_NONE = -1;
constexpr int32_t PRECIPITATION_SNOW = 0;
constexpr int32_t PRECIPITATION_RAIN = 1;

constexpr const char* RESORT_TUNING_FILE = "\\data\\scenery\\resort.ini";

// The text of a news message number, or null outside the table.
const char* GetNewsText(int32_t message);

struct TNewsEntry
{
    int32_t message = 0;
    float gameTime = 0.0f;
};

// The attraction caps of the rating, in the order the saved record holds them, then the clean-snow cap.
struct TAttractionCaps
{
    float population = 0, happiness = 0, lift = 0, beginner = 0, intermediate = 0, advanced = 0, expert = 0,
          lodging = 0, food = 0, school = 0, rental = 0, entertain = 0, retail = 0, skitoys = 0, snowCondition = 0,
          safety = 0;
    float cleanSnow = 0;
};

// The rating groups, in the order their terms are added.
enum ERatingGroup : int32_t {
    RATING_LIFT,
    RATING_BEGINNER,
    RATING_INTERMEDIATE,
    RATING_ADVANCED,
    RATING_EXPERT,
    RATING_LODGING,
    RATING_FOOD,
    RATING_SCHOOL,
    RATING_RENTAL,
    RATING_RETAIL,
    RATING_ENTERTAIN,
    RATING_SAFETY,
    RATING_GROUPS
};

// What the rating and the capacity read of the resort, gathered from the logic layer.
struct TRatingInput
{
    int32_t specialCells = 0;
    int32_t guests = 0;
    int32_t groupCount[RATING_GROUPS] = {};
    float groupPoints[RATING_GROUPS] = {};
    float lodgingOccupancy = 0.0f; // sum over lodging structures
    float liftSeats = 0.0f;        // sum over lifts of floor(chairs x guests per chair / 2)
    int32_t daycares = 0;
};

class CResortStats
{
public:
    // Reads the calendar keys of the resort tuning and seeds the random generator from the millisecond clock.
    explicit CResortStats(const std::string& tuningFile = RESORT_TUNING_FILE);
    virtual ~CResortStats() = default;

    // The stats record of a saved game. Read takes versions 0 .. STATS_RECORD_VERSION and changes nothing when
    // it fails; Write writes the newest.
    virtual bool Read(CByteReader& file);
    virtual bool Write(CByteWriter& file) const;
    // Their one field list (see core/ByteArchive.h); loading fails on a list over its limit or a calendar that
    // would divide by zero, and never resumes a running precipitation.
    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CResortStats>& stats);

    // Level start: the element id counter goes back to 1 and the level-start keys are read.
    void LoadLevelSettings();

    void Spend(float amount, int32_t category, bool showSign);
    void Earn(float amount, int32_t category, bool showSign);

    void UpdateRating(const TRatingInput& input);
    void UpdateGuestCapacity(const TRatingInput& input);
    float GetArrivalRate(const CResortModel& layer) const;
    float ComputeArrivalRate(int32_t guestsAndStaff, int32_t marketingStructures) const;
    void SetLiftRunScore(int32_t lifts, int32_t runMarkers);
    // Counts the lifts and run markers among the layer's placed elements.
    void UpdateLiftRunScore(const CResortModel& layer);

    void AddNews(int32_t message);
    // i >= 0: the i-th entry, newest first. i < 0: the newest once while the countdown runs. Null otherwise.
    const char* GetNewsMessage(int32_t i);

    // Calendar from the game seconds.
    void UpdateCalendar(float dt);
    // The day, week and hour rollovers of the tick, in that order (the hour runs the rating).
    void RunRollovers(const TRatingInput& input, int32_t guests);
    void ResetGuestAverages();

    void UpdateWeather(float dt, CAvalancheManager* avalanches, CResortModel* layer,
                       EWeatherKey key = EWeatherKey::None);
    void StartPrecipitation(int32_t kind);
    bool UpdatePrecipitation(float dt, CResortModel* layer);
    void StopPrecipitation();
    // At a precipitation's end: an avalanche release with the odds 0.3 when an "Avalanche Control Building"
    // stands, otherwise the layer's precipitation avalanche chance.
    void AvalancheCheckAfterPrecipitation(CAvalancheManager* avalanches, CResortModel& layer);
    std::string ForecastText() const;

    // Posts a cash sign of the amount to the level's events (the screens float it over the world); without a
    // queue nothing is shown.
    void ShowCashSign(int32_t amount, bool atEntrance);
    // Earnings shown from now on rise from this cell instead of the entrance's (-1 gives the entrance back): a
    // building pulled down shows its refund over itself.
    void SetCashSignCell(int32_t cell) { m_CashSignCell = cell; }
    void SetEvents(CLevelEvents* events) { m_Events = events; }

    std::string m_TuningFile;

    // Money.
    double m_Cash = 0.0;
    float m_TodayIncome = 0.0f;
    float m_TodayExpenses = 0.0f;
    float m_Balances[MONEY_CATEGORIES] = {};
    float m_AssetValue = 0.0f;

    // Guest averages.
    float m_AvgHunger = 0, m_AvgEnergy = 0, m_AvgInjury = 0, m_AvgWarmth = 0, m_AvgBoredom = 0, m_AvgSafetyConcern = 0,
          m_AvgThriftiness = 0, m_AvgCash = 0, m_AvgBladder = 0, m_AvgHappiness = 0;

    // Rating.
    float m_Rating = 0.0f;
    int32_t m_GuestCapacity = 0;
    float m_LiftRunScore = 0.0f;
    TAttractionCaps m_Caps;

    // News, newest first. Room for one past the cap: a message goes in before the oldest is dropped.
    TRingDeque<TNewsEntry> m_News{MAX_NEWS_ENTRIES + 1};
    int32_t m_NewsCountdown = 0;
    uint8_t m_NewDay = 0;

    // Histories, oldest first, with room for their caps.
    TRingDeque<float> m_HappinessHistory{MAX_DAILY_HISTORY}, m_GuestHistory{MAX_DAILY_HISTORY},
        m_CashHistory{MAX_DAILY_HISTORY}, m_AssetHistory{MAX_DAILY_HISTORY}, m_RatingHistory{MAX_DAILY_HISTORY},
        m_SnowDepthHistory{MAX_DAILY_HISTORY};
    TRingDeque<std::array<float, MONEY_CATEGORIES>> m_WeeklyBalances{MAX_WEEKLY_HISTORY};

    // Calendar.
    float m_GameSeconds = 0.0f;
    int32_t m_Hour = 0, m_Day = 0, m_Week = 0, m_Season = 0;
    int32_t m_LastHour = 0, m_LastDay = 0, m_LastWeek = 0;
    float m_SecondsPerDay = DEFAULT_SECONDS_PER_DAY;
    float m_WeeksPerSeason = DEFAULT_WEEKS_PER_SEASON;

    // Tuning read at level start.
    float m_ProbabilitySnow = 0.01f, m_ProbabilityRain = 0.01f, m_ProbabilityHail = 0.01f;
    float m_PrecipitationInterval = 120.0f;
    float m_ProbabilityFog = 0.01f;
    float m_MinWindSpeed = 0.0f, m_MaxWindSpeed = 0.0f;
    float m_MinTemperature = -20.0f, m_MaxTemperature = 45.0f;
    float m_LowestSnowDepth = LOWEST_SNOW_DEPTH, m_HighestSnowDepth = HIGHEST_SNOW_DEPTH;
    float m_InvTemperatureRange = 1.0f;

    // Weather.
    float m_Temperature = BASE_TEMPERATURE;
    float m_TemperaturePhase = 9999.0f;
    float m_TemperatureAmplitude = 0.0f;
    float m_TemperatureHalfPeriod = 0.0f;
    uint8_t m_SecondHalf = 1;
    uint8_t m_SkyState = 2;
    float m_SkyTimer = 0.0f;
    float m_AirPressure = 29.0f, m_PressureStart = 29.0f, m_PressureTarget = 29.0f;
    float m_Humidity = 0.5f;
    float m_WindDirection = 0.0f;
    float m_WindTarget = 0.0f;
    bool m_WindTargetSet = false;
    float m_WindSpeed = 0.0f;
    float m_FogDensity = 0.0f;
    int32_t m_FogTicksLeft = 0;
    float m_SnowDepth = 30.0f;
    float m_SnowQuality = 0.0f;
    int32_t m_PrecipitationKind = PRECIPITATION_NONE;
    // The overlay's remaining updates: the precipitation runs while it is above 0. The overlay itself (its
    // sprite and the avalanche chance at its end) is the interface's.
    int32_t m_PrecipitationUpdates = 0;
    bool m_PrecipitationRunning = false;
    float m_PrecipitationStrength = 0.0f;
    float m_Wetness = 0.0f;
    // The level's precipitation factor (a world parameter), copied in by the logic layer.
    float m_PrecipitationFactor = 1.0f;

private:
    CLevelEvents* m_Events = nullptr;
    int32_t m_CashSignCell = -1;
};
