// The resort of a logic layer moved aside while a file is loaded into the layer, so that a load that fails can
// give the player back exactly what was there, and one that succeeds frees it.
#pragma once

#include "terrain/QuadBucket.h"
#include "world/LayerRegistries.h"
#include "world/LayerSavedValues.h"
#include "world/LayerSavedView.h"
#include "world/LayerTerrain.h"
#include "world/ResortStats.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CSkiLogicLayer;

class CLayerBackup
{
public:
    // Takes the terrain, the registries and the values a load replaces out of the layer; the layer is left
    // without terrain or elements (its values stay as they were until the load sets them).
    explicit CLayerBackup(CSkiLogicLayer& layer);
    // A backup neither restored nor discarded is restored: an early return of a load loses nothing.
    ~CLayerBackup();
    CLayerBackup(const CLayerBackup&) = delete;
    CLayerBackup& operator=(const CLayerBackup&) = delete;

    // The load failed: whatever it built in the layer is deleted and the old resort put back.
    void Restore();
    // The load succeeded: the old resort is deleted.
    void Discard();

private:
    // What a load replaces as a whole: moved out of the layer, which keeps empty ones.
    struct TResort
    {
        TLayerTerrain terrain;
        TLayerRegistries registries;
        // The avalanche list points into the cells.
        std::vector<CQuadBucket*> proneCells;
        // The resort's dirty-snow cells, out of the program-wide list while set aside: the rating of the resort
        // being loaded counts that list.
        std::vector<CQuadBucket*> specialCells;
    };
    // What lives outside the layer and a load sets: the world's zoom and pause, the program-wide counters and the
    // guests the panels show.
    struct TOutside
    {
        float zoomTable[4] = {};
        int32_t zoomIndex = 0;
        bool paused = false;
        int32_t elementIdCounter = 0, boarderNameCounter = 0, skierNameCounter = 0;
        CSkier* selectedSkier = nullptr;
        CSkier* dialogSkier = nullptr;

        static TOutside Of(const CSkiLogicLayer& layer);
        void PutBack(const CSkiLogicLayer& layer) const;
    };

    // Moves the layer's terrain and elements into resort (the layer keeps empty ones).
    void Take(TResort& resort);
    // Deletes the elements and the terrain of a resort.
    static void Free(TResort& resort);

    CSkiLogicLayer& m_Layer;
    bool m_Done = false;
    TResort m_Old;
    // Values a load overwrites, copied.
    TLayerSavedValues m_SavedValues;
    TLayerSavedView m_SavedView;
    CResortStats m_Stats;
    TOutside m_Outside;
};
