// The player's side of a level, apart from the resort the simulation runs: the pointer, the mode and the tools'
// state, the hovered and picked cells, the slope read-out, the ski-run tool's nodes, the overhead view's turn and
// its requests and projection, the followed and the controlled element, the minimap marker, the trays, and the
// view and selection anchor that files keep. The logic layer owns one; the play and edit layers run their tools on
// it, everything else goes through these accessors.
#pragma once

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "terrain/TerrainVertex.h"
#include "world/LayerSavedView.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

constexpr int32_t MODE_LIFTS = 3;
constexpr int32_t MODE_BUILDINGS = 5;
constexpr int32_t MODE_TERRAIN = 6;
constexpr int32_t MODE_DEFAULT = 8;
constexpr int32_t MODE_PAUSE = 9;
constexpr int32_t MODE_SLOPE = 12;
constexpr int32_t MODE_FLUFF = 13;

// A node of a ski run being laid out: its cell, the run's half width in cells and its depth there, and the
// height-field value of the cell's corner when the node was placed.
struct TSkiRunNode
{
    int32_t cell = 0;
    int32_t width = 1;
    int32_t depth = 1;
    double oldHeight = 0.0;
};

class CPlayInteraction
{
public:
    // Mode and tools (the layer's SetMode / SetTerrainTool / SetFluff... change them with their side effects).
    int32_t GetMode() const { return m_Mode; }
    int32_t GetTerrainTool() const { return m_TerrainTool; }
    int32_t GetFluffKind() const { return m_FluffKind; }
    int32_t GetFluffIndex() const { return m_FluffIndex; }
    int32_t GetFluffDirection() const { return m_FluffDirection; }
    void SetFluffDirection(int32_t direction) { m_FluffDirection = direction; }

    // The pointer in frame pixels, this tick's and the last.
    int32_t GetPointerX() const { return m_PointerX; }
    int32_t GetPointerY() const { return m_PointerY; }
    int32_t GetPrevPointerX() const { return m_PrevPointerX; }
    int32_t GetPrevPointerY() const { return m_PrevPointerY; }
    void SetPointerX(int32_t x) { m_PointerX = x; }
    void SetPointerY(int32_t y) { m_PointerY = y; }
    void SetPrevPointerX(int32_t x) { m_PrevPointerX = x; }
    void SetPrevPointerY(int32_t y) { m_PrevPointerY = y; }

    // The cell and vertex under the pointer.
    int32_t GetHoverColumn() const { return m_HoverColumn; }
    int32_t GetHoverRow() const { return m_HoverRow; }
    int32_t GetHoverVertex() const { return m_HoverVertex; }
    void SetHoverColumn(int32_t column) { m_HoverColumn = column; }
    void SetHoverRow(int32_t row) { m_HoverRow = row; }
    void SetHoverVertex(int32_t vertex) { m_HoverVertex = vertex; }

    // The selection rectangle's corners and state, the picked cell and the pick's place inside it.
    int32_t GetSelFirstColumn() const { return m_View.m_SelFirstColumn; }
    int32_t GetSelFirstRow() const { return m_View.m_SelFirstRow; }
    int32_t GetSelSecondColumn() const { return m_SelSecondColumn; }
    int32_t GetSelSecondRow() const { return m_SelSecondRow; }
    void SetSelFirstColumn(int32_t column) { m_View.m_SelFirstColumn = column; }
    void SetSelFirstRow(int32_t row) { m_View.m_SelFirstRow = row; }
    void SetSelSecondColumn(int32_t column) { m_SelSecondColumn = column; }
    void SetSelSecondRow(int32_t row) { m_SelSecondRow = row; }
    int32_t GetSelectionState() const { return m_View.m_SelectionState; }
    void SetSelectionState(int32_t state) { m_View.m_SelectionState = state; }
    int32_t GetPickColumn() const { return m_PickColumn; }
    int32_t GetPickRow() const { return m_PickRow; }
    double GetPickFx() const { return m_View.m_PickFx; }
    double GetPickFy() const { return m_View.m_PickFy; }
    void SetPickColumn(int32_t column) { m_PickColumn = column; }
    void SetPickRow(int32_t row) { m_PickRow = row; }
    void SetPickFx(double fx) { m_View.m_PickFx = fx; }
    void SetPickFy(double fy) { m_View.m_PickFy = fy; }

    // The overhead view: its quarter turn, where the first vertex lies on screen, the power grid overlay.
    int32_t GetViewDirection() const { return m_ViewDirection; }
    void SetViewDirection(int32_t direction) { m_ViewDirection = direction; }
    int32_t GetScreenOriginX() const { return m_View.m_ScreenOriginX; }
    int32_t GetScreenOriginY() const { return m_View.m_ScreenOriginY; }
    void SetScreenOriginX(int32_t x) { m_View.m_ScreenOriginX = x; }
    void SetScreenOriginY(int32_t y) { m_View.m_ScreenOriginY = y; }
    bool GetShowGrid() const { return m_View.m_ShowGrid; }
    void SetShowGrid(bool show) { m_View.m_ShowGrid = show; }
    // What the render context supplies for vertex projection: the overhead camera's view matrix and scales, and
    // the first vertex's depth on screen.
    const TMatrix4& GetViewMatrix() const { return m_ViewMatrix; }
    void SetViewMatrix(const TMatrix4& view) { m_ViewMatrix = view; }
    const TVertexProjection& GetProjection() const { return m_Projection; }
    void SetProjection(const TVertexProjection& projection) { m_Projection = projection; }
    float GetScreenOriginDepth() const { return m_ScreenOriginDepth; }

    // The element the follow view rides with, and the guest the player steers (0 for none).
    int32_t GetFocusElement() const { return m_FocusElement; }
    void SetFocusElement(int32_t id) { m_FocusElement = id; }
    int32_t GetControlledGuest() const { return m_ControlledGuestId; }
    void SetControlledGuest(int32_t id) { m_ControlledGuestId = id; }

    // Where the follow view's camera is on the minimap, as an offset from the map's centre; it eases back to the
    // centre while nothing places it.
    float GetMinimapMarkerX() const { return m_MinimapMarker[0]; }
    float GetMinimapMarkerY() const { return m_MinimapMarker[1]; }
    void SetMinimapMarker(float x, float y)
    {
        m_MinimapMarker[0] = x;
        m_MinimapMarker[1] = y;
    }

    // The slope read-out: its state (1 waiting for the first point, 2 measuring) and its two vertices.
    int32_t GetSlopeState() const { return m_SlopeState; }
    int32_t GetSlopeFirstVertex() const { return m_SlopeFirstVertex; }
    int32_t GetSlopeCurrentVertex() const { return m_SlopeCurrentVertex; }

    // The ski-run tool: the nodes laid out so far and its state.
    const std::vector<TSkiRunNode>& GetSkiRunNodes() const { return m_SkiRunNodes; }
    void SetSkiRunNodes(std::vector<TSkiRunNode> nodes) { m_SkiRunNodes = std::move(nodes); }
    void AddSkiRunNode(const TSkiRunNode& node) { m_SkiRunNodes.push_back(node); }
    int32_t GetSkiRunState() const { return m_SkiRunState; }

    // Whether the dialogs are hidden (the terrain mode hides them).
    bool GetDialogsHidden() const { return m_DialogsHidden; }

    // The extending menus' shared values: how many trays are open or opening, and the request to close them all,
    // which the trays count and withdraw themselves.
    int32_t GetOpenTrays() const { return m_OpenTrays; }
    int32_t& OpenTrayCount() { return m_OpenTrays; }
    bool CloseTraysRequested() const { return m_CloseTrays != 0; }
    void RequestCloseTrays() { m_CloseTrays = 1; }
    uint8_t& CloseTraysRequest() { return m_CloseTrays; }

    // The saved part as a whole, for the level files, the saved games and CLayerBackup.
    TLayerSavedView& SavedView() { return m_View; }
    const TLayerSavedView& SavedView() const { return m_View; }

private:
    // The layers run the tools on these fields directly.
    friend class CResortModel;
    friend class CSkiLogicLayer;
    friend class CCorvaneLayer;
    friend class CSkiEditLayer;

    TLayerSavedView m_View;
    int32_t m_Mode = MODE_DEFAULT;
    int32_t m_TerrainTool = 1;
    int32_t m_FluffKind = 3;
    int32_t m_FluffIndex = 0;
    int32_t m_FluffDirection = 0; // the object direction index 0..3 the fluff tool bar turns
    bool m_ToolRightWasDown = false;
    int32_t m_PointerX = 0, m_PointerY = 0, m_PrevPointerX = 0, m_PrevPointerY = 0;
    int32_t m_HoverColumn = 0, m_HoverRow = 0, m_HoverVertex = 0;
    int32_t m_SelSecondColumn = 0, m_SelSecondRow = 0;
    int32_t m_PickColumn = 0, m_PickRow = 0;
    int32_t m_SlopeState = 0;
    int32_t m_SlopeFirstVertex = 0, m_SlopeCurrentVertex = 0;
    TVector3 m_SlopeFirstPoint, m_SlopeCurrentPoint;
    int32_t m_DragRegion[4] = {};
    int32_t m_ViewDirection = 0;
    TMatrix4 m_ViewMatrix;
    TVertexProjection m_Projection;
    float m_ScreenOriginDepth = 0.0f;
    int32_t m_FocusElement = 0;
    int32_t m_ControlledGuestId = 0;
    float m_MinimapMarker[2] = {};
    bool m_RotateLeftRequest = false;
    bool m_RotateRightRequest = false;
    bool m_DialogsHidden = false;
    int32_t m_OpenTrays = 0;
    uint8_t m_CloseTrays = 0;

    std::vector<TSkiRunNode> m_SkiRunNodes;
    int32_t m_SkiRunState = 0;
    TSkiRunNode m_SkiRunEdit;
    int32_t m_SkiRunPlaced = 0;
    size_t m_SkiRunPreviewStart = 0;
    uint8_t m_SkiRunPrevClick = 0;
    bool m_SkiRunRightWasDown = false;
};
