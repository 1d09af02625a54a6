// The player's hand: a picked-up guest follows the pointer, may be dropped where there is no building or lift
// ground, and dropping one drops every guest held.
#include "people/PlayerHand.h"
#include "people/Skier.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <vector>

void CSkier::PlaceAt(CResortModel* layer, float x, float y)
{
    if (!layer || m_StateMachine.m_TopState != TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD)
        return;
    m_Position = HeldPointAt(*layer, x, y);
}

void CSkier::UpdatePlacement(CResortModel* layer)
{
    if (!layer || m_StateMachine.m_TopState != TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD) {
        m_CanDrop = true;
        return;
    }
    m_CanDrop = FileHeldElement(*layer, *this);
}

bool CSkier::Commit(CResortModel* layer)
{
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD && layer) {
        if (!m_CanDrop)
            return false;
        PlayPlacingCue();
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
