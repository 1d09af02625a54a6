// Moving a layer's resort aside during a load, and putting it back or freeing it.
#include "world/LayerBackup.h"

#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/LayerPeople.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <functional>
#include <utility>

CLayerBackup::TOutside CLayerBackup::TOutside::Of(const CSkiLogicLayer& layer)
{
    TOutside o;
    if (const CSkiWorld* world = layer.GetSkiWorld()) {
        std::copy(std::begin(world->m_ZoomTable), std::end(world->m_ZoomTable), o.zoomTable);
        o.zoomIndex = world->m_ZoomIndex;
        o.paused = world->m_Paused;
    }
    o.elementIdCounter = GetElementIdCounter();
    o.boarderNameCounter = BoarderNameCounter;
    o.skierNameCounter = SkierNameCounter;
    o.selectedSkier = SelectedSkier;
    o.dialogSkier = DialogSkier;
    return o;
}

void CLayerBackup::TOutside::PutBack(const CSkiLogicLayer& layer) const
{
    if (CSkiWorld* world = layer.GetSkiWorld()) {
        std::copy(std::begin(zoomTable), std::end(zoomTable), world->m_ZoomTable);
        world->m_ZoomIndex = zoomIndex;
        world->m_Paused = paused;
    }
    SetElementIdCounter(elementIdCounter);
    BoarderNameCounter = boarderNameCounter;
    SkierNameCounter = skierNameCounter;
    SelectedSkier = selectedSkier;
    DialogSkier = dialogSkier;
}

CLayerBackup::CLayerBackup(CSkiLogicLayer& layer)
    : m_Layer(layer), m_SavedValues(layer.SavedValues()), m_SavedView(layer.SavedView()), m_Stats(*layer.GetStats()),
      m_Outside(TOutside::Of(layer))
{
    // An autosave in flight is of the resort going aside: it must not go on over the loaded one.
    layer.AbortAutosave();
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
    r.terrain = std::exchange(l.Terrain(), {});
    r.registries = std::exchange(l.Registries(), {});
    l.Registries().ReserveRegistries();
    if (CAvalancheManager* avalanches = l.GetAvalancheManager())
        r.proneCells = std::exchange(avalanches->m_ProneCells, {});
    // Moving the cell vector keeps the cells where they are; only the list entries move aside, in their order.
    const std::vector<CQuadBucket>& cells = r.terrain.m_Cells;
    std::vector<CQuadBucket*>& special = GetSpecialCells();
    if (cells.empty() || special.empty())
        return;
    const CQuadBucket* first = cells.data();
    const CQuadBucket* end = first + cells.size();
    const auto ours = [first, end](const CQuadBucket* cell) {
        return !std::less<const CQuadBucket*>()(cell, first) && std::less<const CQuadBucket*>()(cell, end);
    };
    const auto split =
        std::stable_partition(special.begin(), special.end(), [&ours](const CQuadBucket* cell) { return !ours(cell); });
    r.specialCells.assign(split, special.end());
    special.erase(split, special.end());
}

void CLayerBackup::Free(TResort& r)
{
    TLayerRegistries& e = r.registries;
    // Elements first: they may still point into the cells.
    for (auto& [id, element] : e.m_PlacedElements)
        delete element;
    for (auto& [id, element] : e.m_Equipment)
        delete element;
    for (auto& [id, element] : e.m_Staff)
        DeleteStaffMember(element);
    // A guest going releases its partner and reports its thoughts through its layer, which by now holds the other
    // resort: these guests leave without a word.
    for (auto& [id, element] : e.m_Skiers)
        DeleteGuestQuietly(element);
    e = {};
    // The root owns the internal nodes; the leaves are the cells.
    TLayerTerrain& t = r.terrain;
    if (t.m_QuadRoot && !t.m_QuadRoot->IsLeaf())
        delete t.m_QuadRoot;
    t.m_QuadRoot = nullptr;
    r.proneCells.clear();
    t.m_Cells.clear();
    t.m_Vertices.clear();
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
    l.Terrain() = std::move(m_Old.terrain);
    l.Registries() = std::move(m_Old.registries);
    if (CAvalancheManager* avalanches = l.GetAvalancheManager())
        avalanches->m_ProneCells = std::move(m_Old.proneCells);
    std::vector<CQuadBucket*>& special = GetSpecialCells();
    special.insert(special.end(), m_Old.specialCells.begin(), m_Old.specialCells.end());
    m_Old.specialCells.clear();
    l.SavedValues() = m_SavedValues;
    l.SavedView() = m_SavedView;
    *l.GetStats() = m_Stats;
    m_Outside.PutBack(l);
}

void CLayerBackup::Discard()
{
    if (m_Done)
        return;
    m_Done = true;
    Free(m_Old);
}
