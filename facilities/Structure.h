// A placed building of the resort (lodge, restaurant, patrol base, power plant, shop, ...): its footprint, its
// guest line, its statistics and the rules of its tick. Its saved-game record is in StructureRecord.cpp.
#pragma once

#include "facilities/BaseStructureStats.h"
#include "facilities/SkierLine.h"
#include "facilities/StructureDefinition.h"
#include "world/CorvaneElement.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CQuadBucket;
class CStructure;

// Version 2 added the powered flag, version 3 the staff points.
constexpr int32_t STRUCTURE_RECORD_VERSION = 3;
constexpr int32_t STRUCTURE_STAFF_POINTS = 10;
constexpr int32_t STRUCTURE_STATE_HELD = 1;
constexpr int32_t STRUCTURE_STATE_BUILT = 2;
constexpr float STRUCTURE_ANIMATION_STEP = 0.25f;
constexpr float STRUCTURE_BREAKDOWN_ODDS = 0.001f;
constexpr int32_t STRUCTURE_ADMIT_SUBSTATE = 7;
constexpr int32_t STRUCTURE_INSIDE_SUBSTATE = 8;
constexpr int32_t NEWS_BUILDING_CLOSED = 1;
// Bounds on what a record may list (far above what a structure ever holds).
constexpr int32_t MAX_STRUCTURE_TEXTS = 64;
constexpr int32_t MAX_STRUCTURE_WAYPOINTS = 1024;
constexpr int32_t MAX_STRUCTURE_QUEUE = 65536;

class CStructureStats : public CBaseStructureStats
{
public:
    explicit CStructureStats(CStructure& owner) : m_Owner(owner) {}
    // A power plant that closes or opens changes where power reaches.
    void SetClosed(bool closed) override;
    bool HasNoPower() const override;

    std::vector<std::string> m_Texts;

private:
    CStructure& m_Owner;
};

class CStructure : public CCorvaneElement
{
public:
    CStructure();
    ~CStructure() override;
    CStructure(const CStructure&) = delete;
    CStructure& operator=(const CStructure&) = delete;

    // Binds a definition of (type, key); false when there is none. x, y are grid coordinates (origin 0).
    bool InitFromDefinition(CSkiLogicLayer* layer, int32_t type, int32_t key, float x, float y);
    void ApplyUpgrade(const TStructureDefinition* definition);
    void SetItemPrice(float price);
    // The price as a fraction of the allowed range.
    float GetPriceLevel() const;
    bool IsAvailable() const { return m_Powered; }
    bool IsPowerPlant() const { return m_Definition.m_Type == STRUCTURE_POWER_PLANT; }
    bool IsCommitted() const { return m_State == STRUCTURE_STATE_BUILT; }

    void Rotate() override;
    bool Write(CByteWriter& file, CSkiLogicLayer* layer) override;
    bool Read(CByteReader& file, CSkiLogicLayer* layer) override;
    void PlaceAt(CSkiLogicLayer* layer, float x, float y) override;
    bool Tick(CSkiLogicLayer* layer) override;
    TVector3* GetPosition() override { return &m_Anchor; }
    void Remove() override;
    void UpdatePlacement(CSkiLogicLayer* layer) override;
    bool Commit(CSkiLogicLayer* layer) override;
    void SnapToTerrain(CSkiLogicLayer* layer) override;
    void MarkCells() override;

    // The footprint cells, size y by size x, in footprint order; a point off the grid gives none for that cell.
    std::vector<CQuadBucket*> Footprint() const;
    // The footprint's grid points (world coordinates) in the same order.
    std::vector<std::pair<float, float>> FootprintPoints() const;
    TVector3 GetFrontPoint() const;
    TVector3 GetFreeLinePoint() const;
    void OccupyLinePoint(const TVector3& point);
    void ReleaseLinePoint(const TVector3& point);
    // Default line, maintenance and staff points (the meshes' attach points are not read yet).
    void FindLinePoints();

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CStructure>& s, TArchived<TArchive, CSkiLogicLayer>* layer);

    TStructureDefinition m_Definition;
    float m_Price = 0.0f;
    TVector3 m_Anchor;
    bool m_FlagA = false;
    bool m_FlagB = false;
    int32_t m_State = STRUCTURE_STATE_HELD;
    bool m_Placeable = false;
    uint8_t m_SnowLevel = 0;
    uint8_t m_DrawnSnowLevel = 0;
    float m_AnimationFrame = 0.0f;
    int32_t m_TicksSinceSound = 600;
    int32_t m_InfoDialogId = 0;
    bool m_Powered = true;
    // Markers the interface shows over a broken structure and one without power.
    bool m_BrokenMarker = false;
    bool m_NoPowerMarker = false;
    std::array<TVector3, STRUCTURE_STAFF_POINTS> m_StaffPoints{};
    std::array<bool, STRUCTURE_STAFF_POINTS> m_StaffPointTaken{};
    TVector3 m_FirstLinePoint;
    TVector3 m_MaintenancePoint;
    bool m_HasSmokePoint = false;
    TVector3 m_SmokePoint;
    std::vector<int32_t> m_ElementIds;
    int32_t m_Reserved = 0;
    // Ids read from a record until the saved-game loader resolves them.
    std::vector<int32_t> m_QueueIds;
    int32_t m_SavedCell[3] = {-1, 0, 0};

    CSkierLine m_Line;
    CStructureStats m_Stats;
    CSkiLogicLayer* m_Layer = nullptr;

private:
    void EnterList();
    void LeaveList();
    bool m_Listed = false;
};

// Committed structures (all layers), the power plants among them and the count per type.
const std::vector<CStructure*>& AllStructures();
int32_t CountStructuresOfType(int32_t type);
// The working power plants of a layer with their coverage, and every structure of the layer set unpowered.
void CollectStructurePowerPlants(const CSkiLogicLayer* layer, std::vector<std::pair<CQuadBucket*, int32_t>>& plants);
void SetLayerStructuresUnpowered(const CSkiLogicLayer* layer);
