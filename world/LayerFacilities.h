// What the resort model asks of the facilities it keeps by class id: lifts, structures, run markers and jumps are
// classes of the layer above it (facilities/), which implements these in facilities/LayerFacilities.cpp. Only
// forward declarations and plain data: no facility header.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CCorvaneElement;
class CQuadBucket;
class CResortModel;
struct TRatingInput;

// Forgets the lift, structure, run-marker and jump definitions a world read.
void ClearFacilityDefinitions();

// The resort entrance of entrance definition key, built in the grid's first corner and registered as a placed
// element, with its item cost in price; null without terrain, without that definition or when its id is taken.
CCorvaneElement* CreateEntranceFacility(CResortModel& layer, int32_t key, float& price);
// The entrance sells tickets at price when it is a structure (a stand-in sells nothing).
void SetEntranceFacilityPrice(CCorvaneElement* entrance, float price);

// The working power plants of a layer with their coverage, and every structure of the layer set unpowered.
void CollectStructurePowerPlants(const CResortModel* layer, std::vector<std::pair<CQuadBucket*, int32_t>>& plants);
void SetLayerStructuresUnpowered(const CResortModel* layer);
// The power reaches the element: a structure is powered, anything else is left alone.
void SetFacilityPowered(CCorvaneElement* element);

// Gives every run marker and jump of the layer the lift whose exit point lies nearest (below it, within 1,000
// units).
void AssignFeedingLifts(CResortModel& layer);
// What the element is worth in the resort's assets: a lift its value, anything else nothing.
float FacilityBookValue(const CCorvaneElement* element);
// The lifts' part of the rating: their count and ratings points in the lift group, and their seats.
void GatherLiftRatingInput(const CResortModel& layer, TRatingInput& input);
