// Moving a layer's resort aside during a load, and putting it back or freeing it.
#include "world/LayerBackup.h"

#include "people/Skier.h"
#include "people/StaffMember.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <utility>

CLayerBackup::CLayerBackup(CSkiLogicLayer& layer)
    : m_Layer(layer), m_CellSize(layer.m_CellSize), m_InvCellSize(layer.m_InvCellSize),
      m_HeightScale(layer.m_HeightScale), m_WorldParams(layer.m_WorldParams), m_Scenario(layer.m_Scenario),
      m_DayPhase(layer.m_DayPhase), m_PhaseTime(layer.m_PhaseTime), m_ShadeStep(layer.m_ShadeStep),
      m_EntranceKey(layer.m_EntranceKey), m_EntrancePrice(layer.m_EntrancePrice),
      m_SavedReserved(layer.m_SavedReserved), m_SelFirstColumn(layer.m_SelFirstColumn),
      m_SelFirstRow(layer.m_SelFirstRow), m_ScreenOriginX(layer.m_ScreenOriginX),
      m_ScreenOriginY(layer.m_ScreenOriginY), m_SelectionState(layer.m_SelectionState), m_PickFx(layer.m_PickFx),
      m_PickFy(layer.m_PickFy), m_ShowGrid(layer.m_ShowGrid), m_Stats(*layer.GetStats()),
      m_ElementIdCounter(GetElementIdCounter()), m_BoarderNameCounter(BoarderNameCounter),
      m_SkierNameCounter(SkierNameCounter), m_SelectedSkier(SelectedSkier), m_DialogSkier(DialogSkier)
{
    if (CSkiWorld* world = layer.GetSkiWorld()) {
        std::copy(std::begin(world->m_ZoomTable), std::end(world->m_ZoomTable), m_ZoomTable);
        m_ZoomIndex = world->m_ZoomIndex;
        m_Paused = world->m_Paused;
    }
    Take(m_Old);
    SelectedSkier = nullptr;
    DialogSkier = nullptr;
}

CLayerBackup::~CLayerBackup()
{
    if (!m_Done)
        Restore();
}

void CLayerBackup::Take(TResort& r)
{
    CSkiLogicLayer& l = m_Layer;
    r.heights = std::exchange(l.m_Heights, {});
    r.vertices = std::exchange(l.m_Vertices, {});
    r.cells = std::exchange(l.m_Cells, {});
    r.quadRoot = std::exchange(l.m_QuadRoot, nullptr);
    r.vertexColumns = std::exchange(l.m_VertexColumns, 0);
    r.vertexRows = std::exchange(l.m_VertexRows, 0);
    r.columns = std::exchange(l.m_Columns, 0);
    r.rows = std::exchange(l.m_Rows, 0);
    r.placed = std::exchange(l.m_PlacedElements, {});
    r.equipment = std::exchange(l.m_Equipment, {});
    r.skiers = std::exchange(l.m_Skiers, {});
    r.staff = std::exchange(l.m_Staff, {});
    for (auto* map : {&l.m_PlacedElements, &l.m_Equipment})
        map->reserve(REGISTRY_BUCKETS);
    l.m_Skiers.reserve(REGISTRY_BUCKETS);
    l.m_Staff.reserve(REGISTRY_BUCKETS);
    r.entrance = std::exchange(l.m_Entrance, nullptr);
    r.held = std::exchange(l.m_HeldElement, nullptr);
    r.entranceWidth = std::exchange(l.m_EntranceWidth, 0);
    // The avalanche list points into the cells.
    if (CAvalancheManager* avalanches = l.GetAvalancheManager())
        r.proneCells = std::exchange(avalanches->m_ProneCells, {});
    // The selection holds cell indices of the old grid.
    r.selQuads = std::exchange(l.m_SelQuads, {});
}

void CLayerBackup::Free(TResort& r)
{
    // Elements first: they may still point into the cells.
    for (auto& [id, e] : r.placed)
        delete e;
    for (auto& [id, e] : r.equipment)
        delete e;
    for (auto& [id, e] : r.staff)
        delete e;
    for (auto& [id, e] : r.skiers)
        delete e;
    r.placed.clear();
    r.equipment.clear();
    r.staff.clear();
    r.skiers.clear();
    r.entrance = nullptr;
    r.held = nullptr;
    // The root owns the internal nodes; the leaves are the cells.
    if (r.quadRoot && !r.quadRoot->IsLeaf())
        delete r.quadRoot;
    r.quadRoot = nullptr;
    r.proneCells.clear();
    r.cells.clear();
    r.vertices.clear();
}

void CLayerBackup::Restore()
{
    if (m_Done)
        return;
    m_Done = true;
    CSkiLogicLayer& l = m_Layer;
    TResort loaded;
    Take(loaded);
    Free(loaded);
    l.m_Heights = std::move(m_Old.heights);
    l.m_Vertices = std::move(m_Old.vertices);
    l.m_Cells = std::move(m_Old.cells);
    l.m_QuadRoot = m_Old.quadRoot;
    l.m_VertexColumns = m_Old.vertexColumns;
    l.m_VertexRows = m_Old.vertexRows;
    l.m_Columns = m_Old.columns;
    l.m_Rows = m_Old.rows;
    l.m_PlacedElements = std::move(m_Old.placed);
    l.m_Equipment = std::move(m_Old.equipment);
    l.m_Skiers = std::move(m_Old.skiers);
    l.m_Staff = std::move(m_Old.staff);
    l.m_Entrance = m_Old.entrance;
    l.m_HeldElement = m_Old.held;
    l.m_EntranceWidth = m_Old.entranceWidth;
    if (CAvalancheManager* avalanches = l.GetAvalancheManager())
        avalanches->m_ProneCells = std::move(m_Old.proneCells);
    l.m_SelQuads = std::move(m_Old.selQuads);
    l.m_CellSize = m_CellSize;
    l.m_InvCellSize = m_InvCellSize;
    l.m_HeightScale = m_HeightScale;
    l.m_WorldParams = m_WorldParams;
    l.m_Scenario = m_Scenario;
    l.m_DayPhase = m_DayPhase;
    l.m_PhaseTime = m_PhaseTime;
    l.m_ShadeStep = m_ShadeStep;
    l.m_EntranceKey = m_EntranceKey;
    l.m_EntrancePrice = m_EntrancePrice;
    l.m_SavedReserved = m_SavedReserved;
    l.m_SelFirstColumn = m_SelFirstColumn;
    l.m_SelFirstRow = m_SelFirstRow;
    l.m_ScreenOriginX = m_ScreenOriginX;
    l.m_ScreenOriginY = m_ScreenOriginY;
    l.m_SelectionState = m_SelectionState;
    l.m_PickFx = m_PickFx;
    l.m_PickFy = m_PickFy;
    l.m_ShowGrid = m_ShowGrid;
    *l.GetStats() = m_Stats;
    if (CSkiWorld* world = l.GetSkiWorld()) {
        std::copy(std::begin(m_ZoomTable), std::end(m_ZoomTable), world->m_ZoomTable);
        world->m_ZoomIndex = m_ZoomIndex;
        world->m_Paused = m_Paused;
    }
    SetElementIdCounter(m_ElementIdCounter);
    BoarderNameCounter = m_BoarderNameCounter;
    SkierNameCounter = m_SkierNameCounter;
    SelectedSkier = m_SelectedSkier;
    DialogSkier = m_DialogSkier;
}

void CLayerBackup::Discard()
{
    if (m_Done)
        return;
    m_Done = true;
    Free(m_Old);
}
