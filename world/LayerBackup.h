// The resort of a logic layer moved aside while a file is loaded into the layer, so that a load that fails can
// give the player back exactly what was there, and one that succeeds frees it.
#pragma once

#include "core/Vector3.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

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
    struct TResort {
        std::vector<double> heights;
        std::vector<CTerrainVertex> vertices;
        std::vector<CQuadBucket> cells;
        CQuadBucketNode* quadRoot = nullptr;
        int32_t vertexColumns = 0, vertexRows = 0, columns = 0, rows = 0;
        std::unordered_map<int32_t, CCorvaneElement*> placed, equipment;
        std::unordered_map<int32_t, CSkier*> skiers;
        std::unordered_map<int32_t, CStaffMember*> staff;
        CCorvaneElement* entrance = nullptr;
        CCorvaneElement* held = nullptr;
        int32_t entranceWidth = 0;
        std::vector<CQuadBucket*> proneCells;
        std::vector<int32_t> selQuads;
    };

    // Moves the layer's terrain and elements into resort (the layer keeps empty ones).
    void Take(TResort& resort);
    // Deletes the elements and the terrain of a resort.
    static void Free(TResort& resort);

    CSkiLogicLayer& m_Layer;
    bool m_Done = false;
    TResort m_Old;

    // Values a load overwrites.
    float m_CellSize, m_InvCellSize, m_HeightScale;
    TWorldParams m_WorldParams;
    TScenarioRecord m_Scenario;
    int32_t m_DayPhase, m_PhaseTime, m_ShadeStep;
    int32_t m_EntranceKey, m_EntrancePrice, m_SavedReserved;
    int32_t m_SelFirstColumn, m_SelFirstRow, m_ScreenOriginX, m_ScreenOriginY, m_SelectionState;
    double m_PickFx, m_PickFy;
    bool m_ShowGrid;
    CResortStats m_Stats;
    float m_ZoomTable[4] = {};
    int32_t m_ZoomIndex = 0;
    bool m_Paused = false;
    int32_t m_ElementIdCounter, m_BoarderNameCounter, m_SkierNameCounter;
    CSkier* m_SelectedSkier;
    CSkier* m_DialogSkier;
};
