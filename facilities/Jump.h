// The ski jump, and the machinery shared by the three jump-type facilities (ski jumps, half-pipes and race
// courses): a row of pieces dragged out downhill from a start point, the terrain shaped under them, a waiting line
// at the start, one guest admitted at a time, wear, breakdowns and running costs.
#pragma once

#include "facilities/BaseStructureStats.h"
#include "facilities/JumpDefinition.h"
#include "facilities/SkierLine.h"
#include "world/CorvaneElement.h"
#include "world/ElementFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLift;

constexpr int32_t JUMP_RECORD_VERSION = 1;
constexpr int32_t JUMP_STATE_CHOOSE_START = 1;
constexpr int32_t JUMP_STATE_DRAG_LENGTH = 2;
constexpr int32_t JUMP_STATE_BUILT = 3;
// The longest facilities: a ski jump has at most 26 pieces, a half-pipe or race course 14. A saved count above
// this is a broken record.
constexpr int32_t MAX_JUMP_PIECES = 64;
constexpr int32_t MAX_JUMP_WAYPOINTS = 4096;
constexpr int32_t MAX_JUMP_QUEUE = 65536;
// A numbered attach-point series stops here even when a mesh names more.
constexpr int32_t MAX_JUMP_ATTACH_SERIES = 64;
constexpr float JUMP_BREAKDOWN_ODDS = 0.001f;
constexpr int32_t JUMP_POINTER_SHAPE_EXPENSIVE = 3;
constexpr float JUMP_EXIT_APPROACH = 15.0f;
constexpr float JUMP_EXIT_BEYOND = 25.0f;
constexpr float PIPE_EXIT_BEYOND = 30.0f;

// Where a piece mesh's attach points come from when the type has no loaded mesh for that piece (tools and tests
// that run without a resource library): the mesh's file name and the point's name; false when it has none.
using TJumpAttachSource = std::function<bool(const std::string& meshName, const std::string& point, TVector3& out)>;
void SetJumpAttachSource(TJumpAttachSource source);

// An attach point of a piece mesh (dx, dy the facility's direction) turned into the world and moved to base.
TVector3 RotateAttachPoint(const TVector3& direction, const TVector3& base, const TVector3& point);

class CJumpStats : public CBaseStructureStats
{};

class CJump : public CCorvaneElement
{
public:
    CJump();
    ~CJump() override;

    // False when no loaded type has that index (a tray or a saved game built against another table).
    virtual bool InitFromDefinition(CResortModel* layer, int32_t index, float x, float y);

    void Rotate() override;
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Tick(CResortModel* layer) override;
    CSpriteCachedMesh* GetMesh() override;
    void Remove() override;
    // The info dialog: opened through the interface's opener, shown and hidden with the others, closed with the
    // element.
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void SnapToTerrain(CResortModel* layer) override { m_Line.SnapPointsToTerrain(layer); }
    void MarkCells() override;
    void ResetUsageCounters() override { m_Stats.ResetUsage(); }

    // Runs after the terrain is shaped and after reading; none of the three kinds does anything there.
    virtual void AfterBuild() {}
    virtual void RegisterPieces();
    virtual void ShapeTerrain();
    virtual void SelectFootprintCells();
    void BuildLine();

    // Cells across the facility: 2 for the ski jump, 4 for the half-pipe and the race course.
    virtual int32_t Width() const { return 2; }
    // The price of the pieces laid now: basic cost plus one price per piece.
    double GetPrice() const;
    // The step between pieces along the run.
    TVector3 Step() const;
    // Column and row of a piece's first cell (unclamped: a piece past the grid edge gives one outside it).
    void FirstCell(const TVector3& piecePosition, int32_t& column, int32_t& row) const;
    // The height-grid vertex V(a, b) of a piece whose first cell is (column, row); null outside the grid.
    double* Vertex(int32_t column, int32_t row, int32_t a, int32_t b) const;
    CSkiJumpElement* FirstPieceOfKind(int32_t kind) const;

    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CJump>& jump, TArchived<TArchive, CResortModel>* layer);

    int32_t m_Kind = JUMP_KIND_JUMP;
    TJumpDefinition* m_Definition = nullptr;
    int32_t m_PlaceState = JUMP_STATE_CHOOSE_START;
    std::vector<TVector3> m_RunPath;
    std::vector<TVector3> m_ExitPath;
    TVector3 m_SignPoint, m_ExitPoint, m_MaintenancePoint;
    bool m_PlacementValid = false;
    bool m_Flipped = false;
    CLift* m_FeedingLift = nullptr;
    std::vector<std::unique_ptr<CSkiJumpElement>> m_Pieces;
    int32_t m_InfoDialogId = 0;

    // The held facility's pointer shape and help text since the last placement update.
    int32_t m_PointerShape = 0;
    std::string m_HelpText;
    // Ids between reading a record and the load fix-up.
    int32_t m_FeedingLiftId = 0;
    std::vector<int32_t> m_QueueIds;

    CSkierLine m_Line;
    CJumpStats m_Stats;
    CResortModel* m_Layer = nullptr;

protected:
    // Lays the pieces for a drag of L cells along the run (the kinds differ only here).
    virtual void LayPieces(int32_t cellsAlong);
    // Pieces in order, each with the number of steps the position moves after it.
    void LayPieceRow(const std::vector<std::pair<int32_t, int32_t>>& kindsAndSteps);
    void ClearPieces();
    // The facility's own cell while its start is chosen.
    void MoveToStartCell();
    void FaceRun();
    // A cell by column and row, none outside the grid.
    CQuadBucket* CellAt(int32_t column, int32_t row) const;
    // Footprint and ring of the three kinds: a grid of cells along x across, flagged 0x61 inside and 0x40 around;
    // cells with no main element get holder added.
    void MarkGrid(int32_t firstAlong, int32_t lastAlong, int32_t footprintAlong, int32_t firstAcross,
                  int32_t lastAcross, int32_t footprintAcross, int32_t offsetX, CCorvaneElement* holder);
    void SelectGrid(int32_t along, int32_t across, int32_t offsetX);
    // What the half-pipe and the race course share: start, gate, up to 10 sections, the ramp piece (two cells) and
    // the end; a footprint four cells across and pieces + 2 along; sections that only fall, in even steps of at most
    // 10 per cell, the ground applied and the pieces settled on it.
    void LayPipePieces(int32_t cellsAlong);
    void SelectPipeFootprint() { SelectGrid(static_cast<int32_t>(m_Pieces.size()) + 2, 4, 30); }
    void LevelPipeBlocks();
    // The cell of the grid position (i along, j across) for the grid's x offset, clamped or checked.
    bool GridCell(int32_t i, int32_t j, int32_t offsetX, int32_t& column, int32_t& row) const;
    // The shaping of one piece's block at width W: the rules of the three kinds differ only in the tile's
    // clamp and base frame.
    void LevelPieces(double tileRise, int32_t tileFlatFrame);
    void SettlePieces();
    // An attach point of a type's piece mesh (slot of the fifteen), with the missing-point warning.
    bool AttachPoint(int32_t slot, const char* name, TVector3& out) const;
    bool AttachPoint(int32_t slot, const std::string& stem, int32_t number, TVector3& out) const;
    // Plays one of the sound cues once.
    static void PlayCue(int32_t cue);
    void RedrawMinimap() const;
    void AfterBuildBookkeeping();
};

// The jump-type facility a type index makes: 0 a ski jump, 1 a half-pipe, 2 a race course; none for any other.
CJump* CreateJumpForIndex(int32_t index);
// Links every run marker and jump of the layer to its nearest lift (by the lift's position), none without lifts.
void AssignNearestLifts(CResortModel& layer);
