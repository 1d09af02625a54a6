#include "ui/screens/LevelEventKeeper.h"

#include "core/InputMan.h"
#include "terrain/QuadBucket.h"
#include "ui/kit/MoneyText.h"
#include "ui/ski/SkiCashSign.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cmath>
#include <utility>

namespace {

// The screen point of corner vertex 1 of the cell (the entrance's for -1) in the overhead view, as drawn.
bool EarningOnScreen(CSkiWorld& world, CResortModel& layer, int32_t cell, int& x, int& y)
{
    if (world.IsPerspectiveView())
        return false;
    if (cell < 0) {
        const CCorvaneElement* entrance = layer.GetEntrance();
        if (!entrance || !entrance->m_Cell)
            return false;
        cell = entrance->m_Cell->m_CellIndex;
    }
    const CQuadBucket* bucket = layer.GetCell(cell);
    if (!bucket)
        return false;
    const int32_t vertex = bucket->GetCornerVertexIndex(1);
    if (vertex < 0 || static_cast<size_t>(vertex) >= std::as_const(layer).Vertices().size())
        return false;
    const CTerrainVertex& v = std::as_const(layer).Vertices()[static_cast<size_t>(vertex)];
    double sx = 0.0, sy = 0.0;
    layer.OverheadScreenShift(sx, sy);
    x = SaturateToInt32(std::lround(v.m_ScreenX + sx));
    y = SaturateToInt32(std::lround(v.m_ScreenY + sy));
    return true;
}

} // namespace

CLevelEventKeeper::CLevelEventKeeper() { m_Events.reserve(LEVEL_EVENT_LIMIT); }

void CLevelEventKeeper::Update(float)
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    CResortModel* layer = world ? world->GetResortModel() : nullptr;
    if (!layer || layer->IsLevelEnded())
        return;
    m_Events.clear();
    layer->GetEvents().TakeAll(m_Events);
    for (const TLevelEvent& event : m_Events) {
        if (event.kind != ELevelEvent::CashSign)
            continue;
        // Earnings float up from the corner of the entrance's cell (or of the cell the booking names), spendings
        // and anything without such a cell on screen from the pointer.
        int x = 0, y = 0;
        if (!event.atEntrance || !EarningOnScreen(*world, *layer, event.cell, x, y))
            InputOf(world).GetMousePosition(x, y);
        world->AddLayer(new CSkiCashSign(event.amount, x, y, nullptr));
    }
    m_Events.clear();
}
