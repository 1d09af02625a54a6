// The scaled statistics bar.
#include "ui/kit/ScaledStatsBar.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"

#include <algorithm>
#include <cmath>

// Shows a fraction by drawing a tray and, over it, a graph sprite cut off at the right by its clip
// rectangle. The bar owns the pack, and Draw reloads it before using the two sprites taken from
// it. Either sprite may be null and is then skipped.
ScaledStatsBar::ScaledStatsBar(int32_t x, int32_t y) : CUIElement(-1), m_X(x), m_Y(y)
{
    m_Pack = new CSpriteSet();
    m_Pack->Load(SCALED_STATS_BAR_PACK);
    m_Tray = m_Pack->CreateSprite("tray");
    m_Graph = m_Pack->CreateSprite("graph");
}

ScaledStatsBar::~ScaledStatsBar() { delete m_Pack; }

int32_t ScaledStatsBar::GraphClipRight(int32_t x, float value)
{
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // 0.5 gives 16 steps and an edge at x + 65; 0 gives -1 step and an edge left of x, so nothing
    // shows.
    const int32_t steps = static_cast<int32_t>(static_cast<float>(SCALED_STATS_BAR_STEPS) * v - 1.0f);
    return x + steps * SCALED_STATS_BAR_STEP_PIXELS + 1;
}

void ScaledStatsBar::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    m_Pack->Reload();
    if (m_Tray) {
        m_Tray->m_X = 0.0f;
        m_Tray->m_Y = 0.0f;
        m_Tray->Draw(view, ox + m_X, oy + m_Y, false);
    }
    if (m_Graph) {
        const int32_t left = ox + m_X, top = oy + m_Y;
        m_Graph->m_X = 0.0f;
        m_Graph->m_Y = 0.0f;
        m_Graph->m_Clip = TSpriteRect{left, top, GraphClipRight(left, m_Value), top + m_Graph->GetHeight() - 1};
        m_Graph->Draw(view, left, top, false);
    }
}
