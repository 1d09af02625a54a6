// The placement panel: the strip at the bottom of the view while a newly bought element is being placed, with
// Cancel Construction and, for elements that turn, Rotate Building. It drops in from above when an element is
// shown and goes when the element is placed, cancelled or gone.
#pragma once

#include "world/UISkiActionLayer.h"

#include <cstdint>

class CSpriteAnim;
class CUIButton;
class CUIButtonGroup;
class CUISprite;

constexpr const char* PLACEMENT_PANEL_PACK = "data/ui/highlevel_statistics/highlevel_statistics.bin";
constexpr int32_t PLACEMENT_CANCEL_ID = 5;
constexpr int32_t PLACEMENT_ROTATE_ID = 6;
// The slide's first speed and its growth per update.
constexpr double PLACEMENT_SLIDE_SPEED = 0.01;
constexpr double PLACEMENT_SLIDE_GROWTH = 1.6;
// The strip flashes every this many updates; the flashing turns on or off when a draw mod 10000 gives 7.
constexpr int32_t PLACEMENT_BLINK_UPDATES = 20;

// The slide's start for a view and strip height (the strip falls from three strips above its place), and one update
// of it: the speed grows and the offset moves toward 0, which it never passes. False once settled.
double PlacementSlideStart(int32_t viewHeight, int32_t stripHeight);
bool StepPlacementSlide(double& offset, double& speed);

class CHighLevelStatistics : public CUISkiActionLayer
{
public:
    CHighLevelStatistics();
    ~CHighLevelStatistics() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;

    // Shows the panel for the element with this id, or hides it when no element has the id (0 hides it).
    void ShowElement(int32_t id);
    bool IsShowingElement() const;
    int32_t GetShownId() const { return m_ShownId; }
    // The level's panel (the last one added that still lives), or null.
    static CHighLevelStatistics* Current();

    // Shared by every panel: the slide offset (pixels, 0 when settled) and speed, and the blink.
    static double s_SlideOffset;
    static double s_SlideSpeed;
    static bool s_Blink;
    static int32_t s_BlinkCounter;

    CUIButtonGroup* m_Group = nullptr;
    CUISprite* m_Strip = nullptr;
    CUIButton* m_Cancel = nullptr;
    CUIButton* m_Rotate = nullptr;
    CSpriteAnim* m_Placement = nullptr;

private:
    int32_t m_ShownId = 0;
    // Whether the shown element was the logic layer's held element: once it is not (placed or dropped), the
    // panel hides itself.
    bool m_ShownHeld = false;
};
