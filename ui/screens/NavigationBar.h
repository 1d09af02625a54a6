// The heads-up display of a running level: the strip of buttons and read-outs along the top and bottom of the
// screen, with the Build, Terrain and Finances trays; and the map editor's reduced bar.
#pragma once

#include "world/UISkiActionLayer.h"

#include <cstdint>
#include <string>

class CResortStats;
class CSpriteAnim;
class CUILabel;
class CUISprite;
class CUITicker;

enum ENavLayout : int32_t {
    NAV_LAYOUT_640 = 0,
    NAV_LAYOUT_800 = 1,
    NAV_LAYOUT_1024 = 2,
};
// The layout a view width takes.
ENavLayout NavLayoutForWidth(int32_t width);
// The frame of star i (0..4) for a rating: 0 empty, 1 half, 2 full.
int32_t StarFrame(int32_t star, float rating);
// The read-outs of the bar as it shows them: "Week: 3, Day: 2" and the cash in whole dollars.
std::string NavDateText(const CResortStats& stats);
std::string NavCashText(const CResortStats& stats);

constexpr int32_t NAV_STAR_COUNT = 5;

enum ENavButtonId : int32_t {
    NAV_GRID = 8,
    NAV_ROTATE_CW = 19,
    NAV_ROTATE_CCW = 20,
    NAV_BUILD = 21,
    NAV_TERRAIN = 22,
    NAV_FINANCES = 23,
    NAV_MAP = 24,
    NAV_ZOOM_IN = 25,
    NAV_ZOOM_OUT = 26,
    NAV_MAIN = 27,
    NAV_PAUSE = 28,
    NAV_EXPLORE = 29,
    NAV_SURVEY = 30,
};

class CNavigationBar : public CUISkiActionLayer
{
public:
    CNavigationBar() = default;
    const char* GetName() override { return "CNavigationBar"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;

    void ShowSpaceBarHint();
    void HideSpaceBarHint();
    virtual void UpdatePauseButton();
    void BeforeUpdate() {}

    uint8_t m_ButtonsHidden = 0;
    ENavLayout m_Layout = NAV_LAYOUT_640;
    CSpriteAnim* m_PauseOff = nullptr;
    CSpriteAnim* m_PauseOn = nullptr;
    CSpriteAnim* m_SpaceBar = nullptr;
    // The keys of the player's own skier, shown over the space bar hint while the player skis.
    CSpriteAnim* m_OwnSkierKeys = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUISprite* m_Stars[NAV_STAR_COUNT] = {};
    CUILabel* m_DateLabel = nullptr;
    CUILabel* m_CashLabel = nullptr;
    CUILabel* m_OccupancyLabel = nullptr;

protected:
    // The background and the pause faces, from the pack; false when the pack cannot be read.
    bool LoadBar(const char* const backgrounds[3]);
    // The pointer belongs to the bar over a button or an open tray, or in the strips above top and below bottom.
    void ClaimPointer(int32_t topLimit, int32_t bottomLimit);
    // The actions of the buttons both bars share; true when the id was one of them.
    bool ActOnButton(int32_t id, bool editor);
    void KeepOneTrayOpen();
};

class CTerrainEditNavigationBar : public CNavigationBar
{
public:
    const char* GetName() override { return "CTerrainEditNavigationBar"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void UpdatePauseButton() override;
};
