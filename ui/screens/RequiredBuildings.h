// Whether the buildings a facility or building type needs already stand: the construction menus grey out, list
// or refuse what is missing.
#pragma once

#include <string>
#include <vector>

class CResortModel;

// The name that any placed power plant satisfies.
constexpr const char* ANY_POWER_PLANT = "Any Powerplant";
// Only this many names of a list are tested.
constexpr size_t REQUIRED_BUILDINGS_TESTED = 10;

// A name stands when a placed element's name begins with it ("Any Powerplant": one committed power plant). An
// empty name or no logic layer counts as present.
bool IsRequiredBuildingPresent(const CResortModel* layer, const std::string& name);
// True when the layer lifts the prerequisites, the list is empty, or every one of its first ten names stands.
bool AreRequiredBuildingsPresent(const CResortModel* layer, const std::vector<std::string>& names);
// The names of the whole list that do not stand, in list order (for the menus' "Required Buildings" lines).
std::vector<std::string> MissingRequiredBuildings(const CResortModel* layer, const std::vector<std::string>& names);
