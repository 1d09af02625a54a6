// The guest tuning table "skiers.ini": arrival, capacity, need rates, money, ability and behaviour constants.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t ABILITY_LEVELS = 4;

// Per-tick need changes of one situation (in a queue, on a lift, at other times).
struct TNeedRates
{
    float warmth = 0.0f;
    float energy = 0.0f;
    float boredom = 0.0f;
    float bladder = 0.0f;
    float hunger = 0.0f;
};

struct TAbilitySettings
{
    float probabilityCrash = 0.00001f;
    float probabilityInjury = 0.00001f;
    float probabilityNeedSkis = 0.00001f;
    float tickEnergyUsage = 0.00001f;
    float targetMinSlope = 0.0f;
    float targetMaxSlope = 0.0f;
    float targetMinSlopeTangent = 0.0f;
    float targetMaxSlopeTangent = 0.0f;
    float targetSpeed = 15.0f;
    // targetSpeed in units per tick, squared.
    float targetSpeedSquared = 0.0f;
};

struct TSkierSettings
{
    TSkierSettings();

    // [control]
    float normalSkiersPerMinute = 1.0f;
    float lodgingSkiersPerMinute = 1.0f;
    int32_t maxSkiersByRating = 400;
    float maxSkiersLodging = 300.0f;
    float maxSkiersLodgingFactor = 1.0f;
    float maxSkiersLifts = 300.0f;
    float maxSkiersLiftsFactor = 1.0f;
    float skiersPerSecondEmpty = 0.2f;
    float skiersPerSecondHalf = 0.1f;
    int32_t maxSkiers = 100;
    TNeedRates inLine;
    TNeedRates onLift;
    float warmthTickOnGondola = 0.0f;
    float energyTickOnRopetow = 0.0f;
    TNeedRates normal;
    float energyTickUphill = 0.0f;
    float boredomTickFast = 0.0f;
    float coldWeatherWarmthTick = 0.0f;
    float badWeatherBoredomTick = 0.0f;
    float normalStartingCash = 500.0f;
    float normalVarianceCash = 200.0f;
    float normalVisitDays = 12.0f;
    float normalVarianceDays = 6.0f;
    float lodgingStartingCash = 3500.0f;
    float lodgingVarianceCash = 500.0f;
    float lodgingVisitDays = 96.0f;
    float lodgingVarianceDays = 48.0f;
    float dangerMaxSlope = 70.0f;
    // [distribution]: the level shares as running sums (beginner, + intermediate, + advanced, + expert).
    float percentSkiers = 0.5f;
    float levelShareSums[ABILITY_LEVELS] = {0.25f, 0.5f, 0.75f, 1.0f};
    // [skier_beginner] .. [skier_expert]
    TAbilitySettings levels[ABILITY_LEVELS];
    // [behavior]
    float litterInterval = 120.0f;
    bool peeOnSnow = true;

    // The slope read-out's bands (degrees).
    float beginnerMinSlope() const { return levels[0].targetMinSlope; }
    float beginnerMaxSlope() const { return levels[0].targetMaxSlope; }
    float intermediateMaxSlope() const { return levels[1].targetMaxSlope; }
    float advancedMaxSlope() const { return levels[2].targetMaxSlope; }
    float expertMaxSlope() const { return levels[3].targetMaxSlope; }
};

// Built in: the speed at which a guest of each level finds gliding fast (8, 18, 25 and 30 mph in units per tick).
constexpr float COMFORT_SPEED[ABILITY_LEVELS] = {8.0f / 67.5f, 18.0f / 67.5f, 25.0f / 67.5f, 30.0f / 67.5f};

// The program-wide values (their defaults until the file is read).
TSkierSettings& GetSkierSettings();
// Reads "skiers.ini": a missing file, section or key gives the key's default text; max_skiers defaults to its
// current value. The path is relative to the current directory.
void ReadSkierSettings(const std::string& path = "\\data\\scenery\\skiers.ini");
