// The terrain tools' grooming and snowmaking orders: the resort model hands the selected cells to its machines.
#include "terrain/QuadBucket.h"
#include "terrain/TerrainEquipment.h"
#include "world/ResortModel.h"

namespace {

// Returns how many cells the machine accepted; cells that need no work or that AddTarget turns
// down are not counted.
int32_t Order(CResortModel& layer, int32_t kind)
{
    // Chosen once for the whole selection: with queues of 3 and 5 cells, ten cells in need are all
    // offered to the first, even once its queue is the longer one.
    CTerrainEquipment* machine = layer.FindLeastBusyMachine(kind);
    if (!machine)
        return 0;
    int32_t handed = 0;
    for (int32_t index : layer.GetSelection()) {
        CQuadBucket* cell = layer.GetCell(index);
        if (!cell)
            continue;
        const bool needs = kind == MACHINE_GROOMER ? cell->NeedsGrooming() : cell->NeedsSnowmaking();
        if (needs && machine->AddTarget(cell))
            ++handed;
    }
    return handed;
}

} // namespace

CTerrainEquipment* CResortModel::FindLeastBusyMachine(int32_t kind) const
{
    CTerrainEquipment* best = nullptr;
    for (const auto& [id, element] : m_Registries.m_Equipment) {
        // The class id has to match before the static_cast below is valid; elements of another
        // class are passed over.
        if (element->GetClassId() != CLASS_ID_TERRAIN_EQUIPMENT)
            continue;
        auto* machine = static_cast<CTerrainEquipment*>(element);
        if (machine->GetKind() != kind)
            continue;
        // Among equals the first met stays.
        if (!best || machine->Targets().size() < best->Targets().size())
            best = machine;
    }
    return best;
}

int32_t CResortModel::OrderGrooming() { return Order(*this, MACHINE_GROOMER); }

int32_t CResortModel::OrderSnowmaking() { return Order(*this, MACHINE_SNOWMAKER); }
