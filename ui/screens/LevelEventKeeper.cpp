#include "ui/screens/LevelEventKeeper.h"

#include "core/InputMan.h"
#include "ui/kit/MoneyText.h"
#include "ui/ski/SkiCashSign.h"
#include "world/CorvaneElement.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

CLevelEventKeeper::CLevelEventKeeper() { m_Events.reserve(LEVEL_EVENT_LIMIT); }

void CLevelEventKeeper::Update(float)
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    CSkiLogicLayer* layer = world ? world->GetLogicLayer() : nullptr;
    if (!layer || layer->m_LevelEnded)
        return;
    m_Events.clear();
    layer->GetEvents().TakeAll(m_Events);
    for (const TLevelEvent& event : m_Events) {
        if (event.kind != ELevelEvent::CashSign)
            continue;
        // Earnings float up from the resort entrance, spendings from the pointer.
        int x = 0, y = 0;
        if (event.atEntrance && layer->GetEntrance()) {
            x = SaturateToInt32(layer->GetEntrance()->m_ScreenPosition.x);
            y = SaturateToInt32(layer->GetEntrance()->m_ScreenPosition.y);
        } else {
            InputOf(world).GetMousePosition(x, y);
        }
        world->AddLayer(new CSkiCashSign(event.amount, x, y, nullptr));
    }
    m_Events.clear();
}
