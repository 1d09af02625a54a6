// The required-building test.
#include "ui/screens/RequiredBuildings.h"

#include "facilities/Structure.h"
#include "world/LayerQueries.h"

#include <algorithm>

// Checks building names against what is already placed. Both list functions below rely on this
// single-name test, so an empty name or a null layer passes there too.
bool IsRequiredBuildingPresent(const CResortModel* layer, const std::string& name)
{
    if (name.empty() || !layer)
        return true;
    if (name == ANY_POWER_PLANT)
        return CountStructuresOfType(STRUCTURE_POWER_PLANT) > 0;
    return LayerFindByName(layer, name) != nullptr;
}

bool AreRequiredBuildingsPresent(const CResortModel* layer, const std::vector<std::string>& names)
{
    if (!LayerRequiresBuildings(layer) || names.empty())
        return true;
    // Names after the tenth never block here, whereas MissingRequiredBuildings walks the whole
    // list and can still report them.
    const size_t n = std::min(names.size(), REQUIRED_BUILDINGS_TESTED);
    for (size_t i = 0; i < n; ++i)
        if (!IsRequiredBuildingPresent(layer, names[i]))
            return false;
    return true;
}

std::vector<std::string> MissingRequiredBuildings(const CResortModel* layer, const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (!IsRequiredBuildingPresent(layer, name))
            missing.push_back(name);
    return missing;
}
