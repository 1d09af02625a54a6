// The guest tuning table.
#include "world/SkierSettings.h"

#include "platform/IniFile.h"

#include <cmath>
#include <cstdlib>

namespace {

// Holds the one settings object that the whole program shares and fills it from the ini file. The
// constructor gives usable defaults, and a read then overwrites the same object in place, so
// references already handed out see the new values. Each value goes from text to number to range
// check, with the default text supplying the fallback number. Share sums, slope tangents and
// squared speeds are worked out during the read and do not follow later changes to the fields they
// come from.
TSkierSettings g_SkierSettings;

const char* const LEVEL_SECTIONS[ABILITY_LEVELS] = {"skier_beginner", "skier_intermediate", "skier_advanced",
                                                    "skier_expert"};
// Kept as text because the constructor parses these entries and the file read passes them on as
// default strings, so both start from the same numbers.
const char* const MIN_SLOPE_DEFAULTS[ABILITY_LEVELS] = {"5.0", "15.0", "30.0", "40.0"};
const char* const MAX_SLOPE_DEFAULTS[ABILITY_LEVELS] = {"15.0", "30.0", "40.0", "60.0"};

// The leading number of the text, with '.' as the decimal point whatever the user's locale ("" and words give 0).
float ToFloat(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

// Rates, factors, money and slopes: far inside what the arithmetic they feed can hold.
constexpr float VALUE_LIMIT = 1.0e6f;
// Visit lengths in game days: days x seconds per day x 30 ticks must fit an int32.
constexpr float VISIT_DAYS_LIMIT = 1000.0f;
constexpr int32_t SKIER_COUNT_LIMIT = 1000000;

// The range check gets -limit to limit, so negative values are accepted. Text with no leading
// number arrives there as 0, not as the default.
float ReadFloat(const std::string& file, const char* section, const char* key, const char* defaultText,
                float limit = VALUE_LIMIT)
{
    return IniCheckedReal(std::strtod(IniReadString(section, key, defaultText, file).c_str(), nullptr), -limit, limit,
                          ToFloat(defaultText));
}

// An integer key the table writes as a number of its own (read like the floats, then its whole part).
int32_t ReadWhole(const std::string& file, const char* section, const char* key, const char* defaultText, int32_t lo,
                  int32_t hi)
{
    // The default is parsed the same way as the file's text, so "400" gives the fallback 400.
    const double fallback = std::strtod(defaultText, nullptr);
    return IniCheckedInt(std::strtod(IniReadString(section, key, defaultText, file).c_str(), nullptr), lo, hi,
                         static_cast<int32_t>(fallback));
}

// Gives the tangent of an angle in degrees through its cosine: for 45 the cosine is about 0.707,
// and sqrt(1 - 0.5) / 0.707 is 1. The root drops the sign, so -45 also gives 1.
float SlopeTangent(float degrees)
{
    const double k = std::cos(static_cast<double>(degrees) * 0.017453292519944444);
    // A cosine of 0 or less, as for 120 degrees, gives 0 and keeps the division away from zero.
    return k <= 0.0 ? 0.0f : static_cast<float>(std::sqrt(1.0 - k * k) / k);
}

// The suffix completes five key names, so "InLine" reads "WarmthTickInLine" and its fellows. A key
// that is absent sets its rate to 0 and does not keep the earlier value.
void ReadRates(const std::string& path, const char* suffix, TNeedRates& r)
{
    const std::string s(suffix);
    r.warmth = ReadFloat(path, "control", ("WarmthTick" + s).c_str(), "0");
    r.energy = ReadFloat(path, "control", ("EnergyTick" + s).c_str(), "0");
    r.boredom = ReadFloat(path, "control", ("BoredomTick" + s).c_str(), "0");
    r.bladder = ReadFloat(path, "control", ("WeeWeeTick" + s).c_str(), "0");
    r.hunger = ReadFloat(path, "control", ("HungerTick" + s).c_str(), "0");
}

} // namespace

// Only the slope limits in degrees are set here. The tangents and squared speeds stay 0 until
// ReadSkierSettings has run.
TSkierSettings::TSkierSettings()
{
    for (int32_t i = 0; i < ABILITY_LEVELS; ++i) {
        levels[i].targetMinSlope = ToFloat(MIN_SLOPE_DEFAULTS[i]);
        levels[i].targetMaxSlope = ToFloat(MAX_SLOPE_DEFAULTS[i]);
    }
}

TSkierSettings& GetSkierSettings() { return g_SkierSettings; }

void ReadSkierSettings(const std::string& path)
{
    TSkierSettings& s = g_SkierSettings;
    s.normalSkiersPerMinute = ReadFloat(path, "control", "normal_skiers_per_minute", "1");
    s.lodgingSkiersPerMinute = ReadFloat(path, "control", "lodging_skiers_per_minute", "1");
    s.maxSkiersByRating = ReadWhole(path, "control", "max_skiers_by_rating", "400", 0, SKIER_COUNT_LIMIT);
    s.maxSkiersLodging = ReadFloat(path, "control", "max_skiers_lodging", "300");
    s.maxSkiersLodgingFactor = ReadFloat(path, "control", "max_skiers_lodging_factor", "1.0");
    s.maxSkiersLifts = ReadFloat(path, "control", "max_skiers_lifts", "300");
    s.maxSkiersLiftsFactor = ReadFloat(path, "control", "max_skiers_lifts_factor", "1.0");
    s.skiersPerSecondEmpty = ReadFloat(path, "control", "skiers_per_second_empty", "0.2");
    s.skiersPerSecondHalf = ReadFloat(path, "control", "skiers_per_second_half", "0.1");
    // The only integer key: a file without it keeps the value the previous level had.
    s.maxSkiers = IniReadInt("control", "max_skiers", s.maxSkiers, path.c_str(), 0, SKIER_COUNT_LIMIT);
    ReadRates(path, "InLine", s.inLine);
    ReadRates(path, "OnLift", s.onLift);
    s.warmthTickOnGondola = ReadFloat(path, "control", "WarmthTickOnGondola", "0");
    s.energyTickOnRopetow = ReadFloat(path, "control", "EnergyTickOnRopetow", "0");
    ReadRates(path, "Normal", s.normal);
    s.energyTickUphill = ReadFloat(path, "control", "EnergyTickUphill", "0");
    s.boredomTickFast = ReadFloat(path, "control", "BoredomTickFast", "0");
    s.coldWeatherWarmthTick = ReadFloat(path, "control", "ColdWeatherWarmthTick", "0");
    s.badWeatherBoredomTick = ReadFloat(path, "control", "BadWeatherBoredomTick", "0");
    s.normalStartingCash = ReadFloat(path, "control", "normal_starting_cash", "500");
    s.normalVarianceCash = ReadFloat(path, "control", "normal_variance_cash", "200");
    s.normalVisitDays = ReadFloat(path, "control", "normal_visit_days", "12", VISIT_DAYS_LIMIT);
    s.normalVarianceDays = ReadFloat(path, "control", "normal_variance_days", "6", VISIT_DAYS_LIMIT);
    s.lodgingStartingCash = ReadFloat(path, "control", "lodging_starting_cash", "3500");
    s.lodgingVarianceCash = ReadFloat(path, "control", "lodging_variance_cash", "500");
    s.lodgingVisitDays = ReadFloat(path, "control", "lodging_visit_days", "96", VISIT_DAYS_LIMIT);
    // The key is looked up with its trailing blank, as the table has always been read.
    s.lodgingVarianceDays = ReadFloat(path, "control", "lodging_variance_days ", "48", VISIT_DAYS_LIMIT);
    s.dangerMaxSlope = ReadFloat(path, "control", "danger_max_slope", "70");

    s.percentSkiers = ReadFloat(path, "distribution", "percent_skiers", "0.5");
    const char* const shares[ABILITY_LEVELS] = {"percent_beginner", "percent_intermediate", "percent_advanced",
                                                "percent_expert"};
    // Running sums, not single shares: 0.4, 0.3, 0.2 and 0.1 are stored as 0.4, 0.7, 0.9 and 1.0.
    // Nothing is scaled, so the last sum is 1 only when the file's shares add up to 1.
    float sum = 0.0f;
    for (int32_t i = 0; i < ABILITY_LEVELS; ++i) {
        sum += ReadFloat(path, "distribution", shares[i], "0.25");
        s.levelShareSums[i] = sum;
    }

    // One index picks the section, the slope defaults and the settings entry, so all the level
    // tables must keep the same order, from beginner to expert.
    for (int32_t i = 0; i < ABILITY_LEVELS; ++i) {
        TAbilitySettings& l = s.levels[i];
        const char* section = LEVEL_SECTIONS[i];
        l.probabilityCrash = ReadFloat(path, section, "probability_crash", "0.00001");
        l.probabilityInjury = ReadFloat(path, section, "probability_injury", "0.00001");
        l.probabilityNeedSkis = ReadFloat(path, section, "probability_need_skies", "0.00001");
        l.tickEnergyUsage = ReadFloat(path, section, "tick_energy_usage", "0.00001");
        l.targetMinSlope = ReadFloat(path, section, "target_min_slope", MIN_SLOPE_DEFAULTS[i]);
        l.targetMaxSlope = ReadFloat(path, section, "target_max_slope", MAX_SLOPE_DEFAULTS[i]);
        // Must follow the two slope reads above, since it uses their checked values: 15 degrees
        // gives about 0.268.
        l.targetMinSlopeTangent = SlopeTangent(l.targetMinSlope);
        l.targetMaxSlopeTangent = SlopeTangent(l.targetMaxSlope);
        l.targetSpeed = ReadFloat(path, section, "target_speed", "15.0");
        // The same divisor as in COMFORT_SPEED, which puts both in units per tick. The default 15
        // becomes about 0.222, stored squared as about 0.049.
        const float perTick = l.targetSpeed / 67.5f;
        l.targetSpeedSquared = perTick * perTick;
    }

    s.litterInterval = ReadFloat(path, "behavior", "litter_interval", "120");
    // Any whole part other than 0 switches this on, -1 included, while "0.5" has the whole part 0
    // and switches it off.
    s.peeOnSnow = ReadWhole(path, "behavior", "pee_on_snow", "1", -1, 1) != 0;
}
