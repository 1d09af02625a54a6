// A placed building of the resort (lodge, restaurant, patrol base, power plant, shop, ...): its footprint, its
// guest line, its statistics and the rules of its tick. Its saved-game record is in StructureRecord.cpp.
#pragma once

#include "facilities/BaseStructureStats.h"
#include "facilities/SkierLine.h"
#include "facilities/StructureDefinition.h"
#include "scene/ParticleSystem.h"
#include "world/CorvaneElement.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CLight;
class CQuadBucket;
class CStructure;

// Version 2 added the powered flag, version 3 the staff points.
constexpr int32_t STRUCTURE_RECORD_VERSION = 3;
constexpr int32_t STRUCTURE_STAFF_POINTS = 10;
constexpr int32_t STRUCTURE_STATE_HELD = 1;
constexpr int32_t STRUCTURE_STATE_BUILT = 2;
constexpr float STRUCTURE_ANIMATION_STEP = 0.25f;
constexpr float STRUCTURE_BREAKDOWN_ODDS = 0.001f;
constexpr int32_t NEWS_BUILDING_CLOSED = 1;
constexpr int32_t NEWS_TERRAIN_OPTIONS = 2;
// The ambient sound: at least this many ticks apart, these odds per frame, and not over this many playing sounds.
constexpr int32_t STRUCTURE_SOUND_GAP_TICKS = 300;
constexpr float STRUCTURE_SOUND_ODDS = 0.001f;
constexpr int32_t STRUCTURE_MAX_PLAYING_SOUNDS = 6;
constexpr float STRUCTURE_DAY_LIFT = 0.1f;
constexpr float STRUCTURE_OTHER_LIFT = 0.05f;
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

// The system a building with a smoke point puts out.
constexpr const char* CHIMNEY_SMOKE = "data/particles/ChimneySmoke.psys";

class CStructure : public CCorvaneElement
{
public:
    CStructure();
    ~CStructure() override;
    CStructure(const CStructure&) = delete;
    CStructure& operator=(const CStructure&) = delete;

    // Binds a definition of (type, key); false when there is none. x, y are grid coordinates (origin 0).
    bool InitFromDefinition(CResortModel* layer, int32_t type, int32_t key, float x, float y);
    void ApplyUpgrade(const TStructureDefinition* definition);
    // The definition's looks and menu sound, as the level's registry and library hold them.
    void BindDefinitionLooks();
    void SetItemPrice(float price);
    // The price as a fraction of the allowed range.
    float GetPriceLevel() const;
    bool IsAvailable() const { return m_Powered; }
    bool IsPowerPlant() const { return m_Definition.m_Type == STRUCTURE_POWER_PLANT; }
    bool IsCommitted() const { return m_State == STRUCTURE_STATE_BUILT; }

    void Rotate() override;
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Tick(CResortModel* layer) override;
    // The chimney's smoke, while the building is built, open and working.
    void DrawEffects(CMeshRenderer* renderContext) override;
    bool HasEffects() const override { return m_Smoke.GetLiveCount() > 0; }
    const CParticleSystem& GetSmoke() const { return m_Smoke; }
    TVector3* GetPosition() override { return &m_Anchor; }
    void Remove() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void SnapToTerrain(CResortModel* layer) override;
    void MarkCells() override;
    void ResetUsageCounters() override { m_Stats.ResetUsage(); }
    // Snow from a slide: the condition drops to nothing, so the next tick breaks it.
    void HitByAvalanche() override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    // The ambient sound now and then while on screen; true when the structure was not drawn this frame.
    bool EndFrame(bool zoomChanged) override;
    CSpriteCachedMesh* GetMesh() override { return m_Meshes[STRUCTURE_MESH_DAY]; }
    // Opens the building's dialog through the opener of its class id (one already open shows again).
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;

    // The look drawn for a snow level: the night look in darkness when there is one, else the day look of the
    // level, else the plain day look; fallback tells which of the day looks it is.
    CSpriteCachedMesh* MeshFor(int32_t snowLevel, bool dark, bool* dayOfLevel = nullptr) const;
    // A groomer or snowmaker shop's pair of terrain machines.
    bool IsMachineShop() const
    {
        return m_Definition.m_Type == STRUCTURE_GROOMER || m_Definition.m_Type == STRUCTURE_SNOWMAKER;
    }

    // The footprint cells, size y by size x, in footprint order; a point off the grid gives none for that cell.
    std::vector<CQuadBucket*> Footprint() const;
    // The footprint's grid points (world coordinates) in the same order.
    std::vector<std::pair<float, float>> FootprintPoints() const;
    TVector3 GetFrontPoint() const;
    TVector3 GetFreeLinePoint() const;
    void OccupyLinePoint(const TVector3& point);
    void ReleaseLinePoint(const TVector3& point);
    // The queue, smoke, maintenance and staff points from the day mesh's attach points (defaults where one is
    // missing: the front point, the footprint corner).
    void FindLinePoints();
    // A point of the day mesh (mesh coordinates) turned with the structure and put at a reference point.
    TVector3 PlaceMeshPoint(const TVector3& p, const TVector3& reference) const;
    void TickSmoke();
    // The lamps of the night look, placed with the building and entered in the cells they reach (they light the
    // ground after dark); released when the building goes.
    void MakeLights();
    void ReleaseLights();

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CStructure>& s, TArchived<TArchive, CResortModel>* layer);

    TStructureDefinition m_Definition;
    std::array<CSpriteCachedMesh*, STRUCTURE_MESH_COUNT> m_Meshes{};
    // The menu sound's resource id (-1: none) and whether the sound voice holds it.
    int32_t m_SoundId = -1;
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
    // Bound once the building has a smoke point and the data has the system.
    CParticleSystem m_Smoke;
    bool m_SmokeTried = false;
    std::vector<int32_t> m_ElementIds;
    int32_t m_Reserved = 0;
    // Ids read from a record until the saved-game loader resolves them.
    std::vector<int32_t> m_QueueIds;
    int32_t m_SavedCell[3] = {-1, 0, 0};

    CSkierLine m_Line;
    CStructureStats m_Stats;
    CResortModel* m_Layer = nullptr;
    std::vector<CLight*> m_Lights;

private:
    // True the first time in a frame (the structure stands in the element lists of all its footprint cells).
    bool FirstDrawThisFrame(int32_t& stamp);
    void EnterList();
    void LeaveList();
    bool m_Listed = false;
    int32_t m_DrawStamp = -1;
    int32_t m_OverlayStamp = -1;
};

// The resort entrance of entrance definition key, built in the grid's first corner and registered as a placed
// element; null without terrain, without that definition or when its id is taken.
CStructure* CreateEntranceStructure(CResortModel& layer, int32_t key);
// Committed structures (all layers), the power plants among them and the count per type.
const std::vector<CStructure*>& AllStructures();
int32_t CountStructuresOfType(int32_t type);
