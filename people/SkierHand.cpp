// The player's hand: a picked-up guest follows the pointer, may be dropped where there is no building or lift
// ground, and dropping one drops every guest held.
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "people/Skier.h"
#include "terrain/QuadBucket.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t CF_NO_DROP = CF_OBJECT | CF_RESTRICTED;

void PlayCue(int32_t cue)
{
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    const int32_t id = table ? table->GetCue(cue) : -1;
    if (sound && id >= 0)
        sound->Play(id, false, false, 0);
}

} // namespace

void CSkier::PlaceAt(CSkiLogicLayer* layer, float x, float y)
{
    if (!layer || m_StateMachine.m_TopState != TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD)
        return;
    // x, y are the corner of the cell under the pointer, from the grid's origin: the guest stands in its middle.
    const float offset =
        layer->GetCellAtPoint(x + GRID_ORIGIN, y + GRID_ORIGIN) ? GRID_ORIGIN + HALF_CELL : GRID_ORIGIN;
    const float wx = x + offset, wy = y + offset;
    m_Position.Set(wx, wy, layer->GetHeightAt(wx, wy, nullptr, false));
}

void CSkier::UpdatePlacement(CSkiLogicLayer* layer)
{
    if (!layer || m_StateMachine.m_TopState != TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD) {
        m_CanDrop = true;
        return;
    }
    CQuadBucket* cell = layer->GetCellAtPoint(std::trunc(m_Position.x), std::trunc(m_Position.y) - 1.0f);
    layer->ClearSelection();
    m_CanDrop = cell && !cell->HasFlags(CF_NO_DROP);
    if (cell != m_Cell) {
        if (m_Cell)
            m_Cell->RemoveElement(this);
        if (cell)
            cell->AddElement(this);
        m_Cell = cell;
    }
}

bool CSkier::Commit(CSkiLogicLayer* layer)
{
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD && layer) {
        if (!m_CanDrop)
            return false;
        PlayCue(CUE_PLACING_SKIER);
        // Releasing changes no registry, but collect first so that the walk sees one consistent set.
        std::vector<CSkier*> held;
        for (const auto& [id, guest] : layer->GetSkiers())
            if (guest && guest->m_StateMachine.m_TopState == TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD)
                held.push_back(guest);
        for (CSkier* guest : held) {
            guest->ReleaseHeldTargets(true);
            guest->m_StateMachine.SetState(TOP_LEVEL_GOD_LET_YOU_GO, 0, true);
        }
        layer->ShowAllDialogs();
    }
    if (m_PlayerGuest && layer && layer->GetSkiWorld())
        layer->GetSkiWorld()->RequestPerspectiveView(m_ElementId);
    return true;
}
