// A lift standing in the resort: the bottom station (the lift element), the top station, the poles, the chairs on
// the cable loop, the waiting line at the bottom and the lift's statistics. Rope tows and gondolas are lifts with
// their own cable and chair behaviour.
#pragma once

#include "facilities/BaseStructureStats.h"
#include "facilities/LiftChairInstance.h"
#include "facilities/LiftDefinition.h"
#include "facilities/LiftExit.h"
#include "facilities/LiftKind.h"
#include "facilities/LiftPieceArray.h"
#include "facilities/LiftPoleInstance.h"
#include "facilities/SkiLiftElement.h"
#include "facilities/SkierLine.h"
#include "world/CorvaneElement.h"
#include "world/ElementFactory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGameActionLayer;
class CLight;
class CSkier;

// Version 2 counts poles and chairs in 32 bits (a long lift has more than 255 chairs); version 1 in one byte.
constexpr int32_t LIFT_RECORD_VERSION = 2;
constexpr int32_t LIFT_PART_RECORD_VERSION = 1;
constexpr int32_t LIFT_STAGE_BOTTOM = 1;
constexpr int32_t LIFT_STAGE_TOP = 2;
constexpr int32_t LIFT_STAGE_BUILT = 3;
// Bounds on a lift's poles and chairs (a loop across the largest map holds a few thousand tow bars).
constexpr int32_t MAX_LIFT_POLES = 4096;
constexpr int32_t MAX_LIFT_CHAIRS = 4096;
constexpr float LIFT_EXIT_DISTANCE = 30.0f;
constexpr float LIFT_BREAKDOWN_ODDS = 0.001f;
constexpr int32_t POINTER_SHAPE_FORBIDDEN = 7;
constexpr int32_t POINTER_SHAPE_EXPENSIVE = 3;
// Rider counts kept in a saved chair record beyond the capacity are the file's mistake, bounded here.
constexpr int32_t MAX_SAVED_CHAIR_RIDERS = MAX_LIFT_CAPACITY;

// The attach points of one lift mesh that the lift uses, in the piece's own frame: "string,cableA", B, ...;
// "string,pt0", 1, ...; "string,maint0" or "string,maint"; and "string,cable" of a chair.
struct TLiftPieceShape
{
    std::vector<TVector3> m_CablePoints;
    std::vector<TVector3> m_QueuePoints;
    bool m_HasMaintenancePoint = false;
    TVector3 m_MaintenancePoint;
    bool m_HasChairCablePoint = false;
    TVector3 m_ChairCablePoint;
};

// Finds the shape of a mesh by its file name (the mesh cache answers; none gives an empty shape).
using TLiftShapeSource = std::function<TLiftPieceShape(const std::string& meshName)>;
void SetLiftShapeSource(TLiftShapeSource source);
TLiftPieceShape GetLiftShape(const std::string& meshName);

struct TCablePoint
{
    TVector3 m_Position;
    double m_Distance = 0.0;
};

// The animation frames of a piece's mesh (at least 1), and a piece's direction laid flat.
int32_t LiftMeshFrames(const CSpriteCachedMesh* mesh);
TVector3 LiftHorizontal(const TVector3& direction);

// The bottom station is the lift itself. Its top station, poles and chairs are pieces of their own on their own
// cells (outside the layer's registries, without element ids); the lift makes, places, saves and deletes them.
class CLift : public CCorvaneElement
{
public:
    CLift();
    ~CLift() override;

    bool InitFromDefinition(CResortModel* layer, int32_t key, float x, float y);

    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    bool Tick(CResortModel* layer) override;
    CSpriteCachedMesh* GetMesh() override;
    void Remove() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void SnapToTerrain(CResortModel* layer) override { m_Line.SnapPointsToTerrain(layer); }
    void MarkCells() override;
    void ResetUsageCounters() override { m_Stats.ResetUsage(); }
    // Snow from a slide breaks the lift at once, with its marker.
    void HitByAvalanche() override;
    // Element dialogs come later: the lift remembers and finds its dialog by id, and opens none of its own.
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;

    virtual void CreateChairs();
    virtual void BuildCable();
    virtual void MoveChairs();
    virtual void PrepareGround();

    bool LoadChair(int32_t chair);
    void UnloadChair(int32_t chair);
    void RemoveRider(const CSkier* skier);
    double GetSteepness() const;
    int32_t GetCost() const;
    // The loop as it is drawn: the cable points, and once built the chairs between them in loop order; closed.
    std::vector<TVector3> GetCablePath() const;
    // The look of a station or pole piece on a cell: its snow-cover level and, while it is dark, the night look.
    CSpriteCachedMesh* GetPieceMesh(int32_t firstSlot, const CQuadBucket* cell) const;
    CSpriteCachedMesh* GetRoofMesh(int32_t firstSlot, const CQuadBucket* cell) const;
    uint32_t GetOutlineColour() const;
    // Whether the lift's pieces draw an outline: none until an element under the pointer is highlighted.
    bool IsOutlined() const { return false; }
    // The cable, drawn once a frame in each view by whichever of the lift's pieces draws first (the perspective
    // view from the lift's building on; the overhead view from the second click on).
    void DrawCable(CMeshRenderer* renderContext);
    void DrawCableOverlay(CMeshRenderer* renderContext, const SurfaceInfo& target);
    // Every piece takes the lift's name (their help text under the pointer); after a rename too.
    void NamePieces();
    // The night lights of the stations and poles, made from the light markers of their night meshes and entered in
    // the cells they reach; ReleaseLights takes them out and deletes them.
    void MakeLights();
    void ReleaseLights();
    const std::vector<CLight*>& GetLights() const { return m_Lights; }
    // The cells the lift stands on and needs free: the bottom disc, and from the second stage on the top disc
    // and the path between.
    std::vector<int32_t> Footprint(bool bottomOnly) const;

    // The one serialize function of the lift record.
    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CLift>& lift, TArchived<TArchive, CResortModel>* layer);

    // The held lift's pointer shape and help text since the last placement update.
    int32_t m_PointerShape = 0;
    std::string m_HelpText;

    int32_t m_Kind = LIFT_KIND_CHAIR;
    TLiftDefinition* m_Definition = nullptr;
    int32_t m_RunningTicks = 0;
    int32_t m_Capacity = 1;
    double m_ChairSpacing = 0.0;
    double m_LoopLength = 0.0;
    double m_CablePosition = 0.0;
    double m_UnloadDistance = 0.0;
    double m_Speed = 0.0;
    bool m_FallFlag = false;
    int32_t m_Stage = LIFT_STAGE_BOTTOM;
    bool m_ChairsMade = false;
    bool m_ShowSkiers = false;
    int32_t m_InfoDialogId = 0;
    TVector3 m_TopCableAnchor, m_BottomCableAnchor;
    std::vector<TCablePoint> m_CablePoints;
    CLiftPieceArray<CLiftPoleInstance> m_Poles;
    CLiftPieceArray<CLiftChairInstance> m_Chairs;
    // The top station; its mesh is the End mesh.
    CLiftExit m_Exit{this};
    // Whether the top station stands in its own cell's element list (from the second click on).
    bool m_TopEntered = false;
    TVector3 m_ServicePoint;
    TVector3 m_CableAttachPoint;
    TVector3 m_ExitPoint;
    bool m_Placeable = false;
    int32_t m_DefinitionKey = 0;
    int32_t m_SavedColumn = 0, m_SavedRow = 0;
    // Queued guests' and riders' ids between reading a record and the look-up of the guests.
    std::vector<int32_t> m_QueueIds;
    std::vector<std::vector<int32_t>> m_SavedRiderIds;

    CSkierLine m_Line;
    CLiftStats m_Stats;
    CResortModel* m_Layer = nullptr;
    // The marker over a broken lift while it is on the layer stack (made by the interface's marker factory).
    CGameActionLayer* m_BrokenMarker = nullptr;
    // The world frame in which the cable was last drawn in each view.
    int32_t m_DrawStamp = -1;
    int32_t m_OverlayStamp = -1;

protected:
    // The station frame: a mesh point of a piece placed in the world.
    TVector3 PlacePoint(const TVector3& piece, const TVector3& point) const;
    void AppendCablePoint(const TVector3& point);
    // The exit point beyond the top station (on the ground), the queue waypoints and the service point of the
    // bottom station, for a lift running along direction.
    void PlaceStationPoints(const TVector3& direction, const TLiftPieceShape& bottom);
    void MakePoles();
    void SettlePoles();
    void PlaceChair(CLiftChairInstance& chair, double d);
    void ReleaseRidersOfSmallChairs();
    void EnterTopCell();
    bool FirstDrawThisFrame(int32_t& stamp);
    void DrawCablePixels(CMeshRenderer* renderContext, const SurfaceInfo& target) const;
    // Poles and chairs going: out of their cells, and out of the player's hand.
    void DropPoles();
    void DropChairs();
    void ReleaseHeldPiece();
    void AddPieceLights(CSpriteCachedMesh* nightMesh, const TVector3& position);
    void ShowBrokenMarker();
    void HideBrokenMarker();
    std::vector<CLight*> m_Lights;
    // Every piece leaves its cell (the lift itself stays in its own).
    void LeaveAllCells();
};

class CGondola : public CLift
{
public:
    CGondola() { m_Kind = LIFT_KIND_GONDOLA; }
};

class CRopeTow : public CLift
{
public:
    CRopeTow() { m_Kind = LIFT_KIND_ROPE_TOW; }
    void CreateChairs() override;
    void BuildCable() override;
    void MoveChairs() override;
    void PrepareGround() override;
};

// What the interface makes to mark a broken lift (a layer bound to the element id); none until it registers one.
using TBrokenMarkerFactory = CGameActionLayer* (*)(int32_t elementId);
void SetBrokenMarkerFactory(TBrokenMarkerFactory factory);

// The lift of a definition number: 0 a rope tow, 3 a gondola, the rest chair lifts.
CLift* CreateLiftForDefinition(int32_t number);
// The lift of a kind as saved games group them.
CLift* CreateLiftOfKind(ELiftKind kind);
