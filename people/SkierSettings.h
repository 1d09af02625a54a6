// The values of the guest settings file that the resort model reads: slope thresholds and guest capacity tuning.
#pragma once

#include <cstdint>
#include <string>

struct TSkierSettings {
    float beginnerMinSlope = 5.0f;
    float beginnerMaxSlope = 15.0f;
    float intermediateMaxSlope = 30.0f;
    float advancedMaxSlope = 40.0f;
    float expertMaxSlope = 60.0f;
    float dangerMaxSlope = 70.0f;
    int32_t maxSkiersByRating = 400;
    float maxSkiersLodging = 300.0f;
    float maxSkiersLodgingFactor = 1.0f;
    float maxSkiersLifts = 300.0f;
    float maxSkiersLiftsFactor = 1.0f;
    float skiersPerSecondEmpty = 0.2f;
    float skiersPerSecondHalf = 0.1f;
    int32_t maxSkiers = 100;
};

// The program-wide values (their defaults until the file is read).
TSkierSettings& GetSkierSettings();
// Reads "skiers.ini" (a missing file or key keeps the defaults); the path is relative to the current directory.
void ReadSkierSettings(const std::string& path = "\\data\\scenery\\skiers.ini");
