// The guest settings file.
#include "people/SkierSettings.h"

#include "platform/IniFile.h"

#include <cstdlib>

namespace {

// Holds one program-wide settings object and fills it from an INI file. The default texts below
// equal the initial values in TSkierSettings, so the two lists have to be changed together.
TSkierSettings g_SkierSettings;

// Text that does not start with a number becomes 0, not the default, which applies to a missing
// key; "15.0 x" reads as 15.
float ReadFloat(const std::string& file, const char* section, const char* key, const char* defaultText)
{
    const std::string text = IniReadString(section, key, defaultText, file);
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

} // namespace

TSkierSettings& GetSkierSettings() { return g_SkierSettings; }

// Each field is assigned, so with a second file a key it lacks returns to its default and does not
// keep the value read before. References from GetSkierSettings see the new values at once.
void ReadSkierSettings(const std::string& path)
{
    TSkierSettings& s = g_SkierSettings;
    s.beginnerMinSlope = ReadFloat(path, "skier_beginner", "target_min_slope", "5.0");
    s.beginnerMaxSlope = ReadFloat(path, "skier_beginner", "target_max_slope", "15.0");
    s.intermediateMaxSlope = ReadFloat(path, "skier_intermediate", "target_max_slope", "30.0");
    s.advancedMaxSlope = ReadFloat(path, "skier_advanced", "target_max_slope", "40.0");
    s.expertMaxSlope = ReadFloat(path, "skier_expert", "target_max_slope", "60.0");
    s.dangerMaxSlope = ReadFloat(path, "control", "danger_max_slope", "70");
    s.maxSkiersByRating = IniReadInt("control", "max_skiers_by_rating", 400, path.c_str());
    s.maxSkiersLodging = ReadFloat(path, "control", "max_skiers_lodging", "300");
    s.maxSkiersLodgingFactor = ReadFloat(path, "control", "max_skiers_lodging_factor", "1.0");
    s.maxSkiersLifts = ReadFloat(path, "control", "max_skiers_lifts", "300");
    s.maxSkiersLiftsFactor = ReadFloat(path, "control", "max_skiers_lifts_factor", "1.0");
    s.skiersPerSecondEmpty = ReadFloat(path, "control", "skiers_per_second_empty", "0.2");
    s.skiersPerSecondHalf = ReadFloat(path, "control", "skiers_per_second_half", "0.1");
    s.maxSkiers = IniReadInt("control", "max_skiers", 100, path.c_str());
}
