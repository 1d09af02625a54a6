// The hand's placement and drop test shared by guests and staff.
#include "people/PlayerHand.h"

#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "terrain/QuadBucket.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"

#include <cmath>

namespace {

constexpr uint32_t CF_NO_DROP = CF_OBJECT | CF_RESTRICTED;

} // namespace

TVector3 HeldPointAt(CResortModel& layer, float x, float y)
{
    // x and y count from the grid's origin, so the origin is added before the cell is looked up.
    const float offset = layer.GetCellAtPoint(x + GRID_ORIGIN, y + GRID_ORIGIN) ? GRID_ORIGIN + HALF_CELL : GRID_ORIGIN;
    const float wx = x + offset, wy = y + offset;
    return TVector3(wx, wy, layer.GetHeightAt(wx, wy, nullptr, false));
}

bool FileHeldElement(CResortModel& layer, CCorvaneElement& element)
{
    CQuadBucket* cell = layer.GetCellAtPoint(std::trunc(element.m_Position.x), std::trunc(element.m_Position.y) - 1.0f);
    layer.ClearSelection();
    // Settled before the element is filed. No cell means no drop.
    const bool canDrop = cell && !cell->HasFlags(CF_NO_DROP);
    // The element is refiled even where it may not be dropped. The old cell lets go before the new
    // one takes it, and off the grid m_Cell becomes null.
    if (cell != element.m_Cell) {
        if (element.m_Cell)
            element.m_Cell->RemoveElement(&element);
        if (cell)
            cell->AddElement(&element);
        element.m_Cell = cell;
    }
    return canDrop;
}

void PlayPlacingCue()
{
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    // A missing table gives -1, which the test below treats as having no sound to play.
    const int32_t id = table ? table->GetCue(CUE_PLACING_SKIER) : -1;
    if (sound && id >= 0)
        sound->Play(id, false, false, 0);
}
