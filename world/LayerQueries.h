// A few answers of the resort model for files that hold a model pointer and need one or two of them: the model
// stays forward-declared here, so those files do not rebuild each time world/ResortModel.h changes. Each takes
// a model that may be null and answers none (false, null) then. The calls are out of line: for dialogs, loading,
// placement and shaping, not for the tick's hot paths (those include the model).
#pragma once

#include "world/LayerSavedValues.h"

#include <cstdint>
#include <string>

class CCorvaneElement;
class CResortStats;
class CSkiWorld;
class CResortModel;
class CSpriteMeshRegistry;

// The element of any registry by id (as CResortModel::FindAny), by name start (FindByName).
CCorvaneElement* LayerFindAny(const CResortModel* layer, int32_t id);
CCorvaneElement* LayerFindByName(const CResortModel* layer, const std::string& text);
bool LayerRequiresBuildings(const CResortModel* layer);
// The resort entrance; whether the level has ended (false without a layer); the ski world it belongs to.
CCorvaneElement* LayerEntrance(const CResortModel* layer);
bool LayerLevelEnded(const CResortModel* layer);
CSkiWorld* LayerSkiWorld(const CResortModel* layer);
// The world parameters (the defaults without a layer), new ones given, and the scenario record replaced.
TWorldParams LayerWorldParams(const CResortModel* layer);
void LayerSetWorldParams(CResortModel* layer, const TWorldParams& params);
void LayerSetScenario(CResortModel* layer, const TScenarioRecord& scenario);
// The player's hand and the camera focus no longer name the element (by pointer, by id; none or 0 skips one).
void LayerLetGoOf(CResortModel* layer, const CCorvaneElement* element, int32_t elementId);
// The resort stats and the level's sprite-cached meshes.
CResortStats* LayerStats(const CResortModel* layer);
CSpriteMeshRegistry* LayerSpriteMeshes(const CResortModel* layer);
// The terrain: whether there is one, its height under a point (no object test, no normal), and the height grid
// pushed to the vertices (all of it, or the dirty part).
bool LayerHasTerrain(const CResortModel* layer);
float LayerGroundHeight(CResortModel* layer, float x, float y);
void LayerApplyHeights(CResortModel* layer, bool all);
