// Run markers: the signs that mark ski runs. Guests ski toward the markers whose difficulty suits them, each marker
// is fed by its nearest lift, and the resort rating counts them per difficulty.
#pragma once

#include "facilities/BaseStructureStats.h"
#include "world/CorvaneElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLift;
class CSkier;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;

constexpr int32_t RUN_MARKER_RECORD_VERSION = 1;
constexpr size_t RUN_MARKER_NAME_CHARS = 49;
constexpr size_t RUN_MARKER_DESCRIPTION_CHARS = 1023;
constexpr size_t RUN_MARKER_PREDECESSORS_BYTES = 512;
// More types than this is a broken table; the loader stops there.
constexpr int32_t MAX_RUN_MARKER_DEFINITIONS = 256;
// Guests and staff named in a record (their ids are read and dropped): bounded by what a resort can hold.
constexpr int32_t MAX_RUN_MARKER_TARGETING = 1 << 20;
constexpr int32_t RUN_MARKER_HELD = 1;
constexpr int32_t RUN_MARKER_PLACED = 2;
// Outline colours of markers on a selected guest's route (ARGB), by position in the route capped at 5.
constexpr uint32_t ROUTE_OUTLINE_COLOURS[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                               0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFF00u};

struct TRunMarkerDefinition
{
    CSpriteCachedMesh* m_Mesh = nullptr;
    std::string m_MeshName;
    double m_Cost = 0.0;
    std::string m_Name;
    std::string m_Description;
    // The names of the buildings the tray wants first, one per entry.
    std::vector<std::string> m_Predecessors;
    int32_t m_Index = 0;
    int32_t m_Size[2] = {};
    // Difficulty class 0 .. 3.
    int32_t m_Type = 0;
    int32_t m_Count = 0;
    float m_RatingsPoints = 1.0f;
};

std::vector<std::unique_ptr<TRunMarkerDefinition>>& RunMarkerDefinitions();
TRunMarkerDefinition* FindRunMarkerDefinition(int32_t index);
// Reads "\data\scenery\runmarker.ini" (level start); meshes go to the registry when there is one.
void LoadRunMarkerDefinitions(CResortModel* layer);
void LoadRunMarkerDefinitionsFrom(const std::string& file, CSpriteMeshRegistry* registry);
std::unique_ptr<TRunMarkerDefinition> ReadRunMarkerDefinition(const std::string& file, int32_t index,
                                                              CSpriteMeshRegistry* registry);
void ClearRunMarkerDefinitions();

// The outline of a marker for a selected guest: n is the marker's place in the guest's route (0 based, -1 when
// absent), targeted whether it is the guest's current target. -1 means not outlined.
int32_t RouteOutlineIndex(int32_t routeIndex, bool targeted);

// The place of a marker in a guest's route (0 based, -1 when absent): the guest code answers once it keeps routes.
using TRouteIndexSource = std::function<int32_t(const CSkier* guest, const CCorvaneElement* marker)>;
void SetRouteIndexSource(TRouteIndexSource source);
// The place of element in guest's route by that source (-1 when absent or without a source).
int32_t RouteIndexOf(const CSkier* guest, const CCorvaneElement* element);

class CRunMarkerStats : public CBaseStructureStats
{};

class CRunMarker : public CCorvaneElement
{
public:
    CRunMarker();
    ~CRunMarker() override;

    // False when no loaded type has that index (the marker stays unbound and the tray drops it).
    bool InitFromDefinition(CResortModel* layer, int32_t definitionIndex, float x, float y);

    void Rotate() override;
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Tick(CResortModel* layer) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    CSpriteCachedMesh* GetMesh() override { return m_Mesh; }
    // The outline the 2-D view gives the marker now: -1 none, else an index of ROUTE_OUTLINE_COLOURS (a selected
    // marker with no guest selected is outlined green).
    int32_t OutlineIndex() const;
    void Remove() override;
    // The info dialog: opened through the interface's opener, shown and hidden with the others, closed with the
    // element.
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void MarkCells() override;
    void ResetUsageCounters() override { m_Stats.ResetUsage(); }

    // Faces the marker down the slope of its cell ((1, 1, 0) on flat ground).
    void FaceDownhill();

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CRunMarker>& marker,
                          TArchived<TArchive, CResortModel>* layer);

    TRunMarkerDefinition m_Definition;
    CLift* m_FeedingLift = nullptr;
    // The feeding lift's element id between reading a record and the load fix-up.
    int32_t m_FeedingLiftId = 0;
    CSpriteCachedMesh* m_Mesh = nullptr;
    bool m_PlacementValid = false;
    int32_t m_InfoDialogId = 0;
    bool m_Flipped = false;
    int32_t m_PlaceState = RUN_MARKER_HELD;
    int32_t m_DefinitionIndex = -1;
    int32_t m_SavedCellIndex = -1, m_SavedColumn = 0, m_SavedRow = 0;
    bool m_Refunded = false;
    CRunMarkerStats m_Stats;
    CResortModel* m_Layer = nullptr;
};

// Links every marker of the layer to its nearest lift (by the lift's position), none when there is no lift.
void AssignNearestLiftsToMarkers(CResortModel& layer);
