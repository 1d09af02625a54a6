// A 0-to-1 bar: the tray sprite with the graph sprite shown in steps of 4 pixels over it (35 steps when full).
#pragma once

#include "ui/kit/UIElement.h"

class CSpriteAnim;
class CSpriteSet;

constexpr const char* SCALED_STATS_BAR_PACK = "data/ui/scaledstatsbar/scaledstatsbar.bin";
constexpr int32_t SCALED_STATS_BAR_STEPS = 35;
constexpr int32_t SCALED_STATS_BAR_STEP_PIXELS = 4;

class ScaledStatsBar : public CUIElement
{
public:
    // Loads its own pack and takes the sprites "tray" and "graph".
    ScaledStatsBar(int32_t x, int32_t y);
    ~ScaledStatsBar() override;

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override {}
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}
    // The graph's right clip edge (exclusive) for the bar at x; values outside 0..1 (and NaN) are kept within.
    static int32_t GraphClipRight(int32_t x, float value);

    CSpriteAnim* m_Graph = nullptr;
    CSpriteAnim* m_Tray = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    float m_Value = 0.0f;
    CSpriteSet* m_Pack = nullptr;
};
