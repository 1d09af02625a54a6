// The tool trays of the heads-up display: the Build, Terrain and Finances trays of the navigation bar and the
// sub-trays inside Build and Terrain. A sub-tray button hands its choice to the logic layer (a mode and a tool,
// or a construction menu) and asks every open tray to close.
#pragma once

#include "ui/ski/UIExtendingMenu.h"

#include <cstdint>
#include <string>
#include <vector>

class CResortModel;

// The click cue of every tray button.
constexpr int32_t TRAY_CLICK_CUE = 16;
// Item spacing of the top trays (step and extra gap) and of the sub-trays.
constexpr int32_t TOP_TRAY_STEP = 27;
constexpr int32_t TOP_TRAY_GAP = 28;
constexpr int32_t SUB_TRAY_STEP = 41;
// The building whose presence adds the groomer and snow buttons to the Surface sub-tray.
constexpr const char* GROOMER_SHOP_NAME = "Snow Maker/Groomer Shop";

struct TTrayEntry
{
    const char* sprite;
    int32_t id;
    const char* tooltip;
    int32_t value; // the terrain tool, fluff kind, catalogue or category the button chooses
};

enum ETrayKind : int32_t {
    TRAY_BUILDINGS,
    TRAY_OBJECTS,
    TRAY_LIFTS,
    TRAY_SKIRUN,
    TRAY_TREES,
    TRAY_SURFACE,
    TRAY_FINANCE,
};

// The pack path and button table of a button tray.
const char* TrayPackPath(ETrayKind kind);
const std::vector<TTrayEntry>& TrayEntries(ETrayKind kind);

// A tray whose items are plain buttons: the five sub-trays and the Finance tray.
class CButtonTray : public CUIExtendingMenu
{
public:
    CButtonTray(ETrayKind kind, int32_t x, int32_t y, CSpriteAnim* sprite, const char* text, int32_t direction,
                CSpriteAnim* cap, int32_t id, CSpriteAnim* overlay, int32_t clickSound);
    ~CButtonTray() override;

    void BuildTray() override;
    void Update(float milliseconds) override;
    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t px, int32_t py, bool down) override;

    ETrayKind GetKind() const { return m_Kind; }
    // The button choice, as a click on the item (or end cap) with this id would make it.
    void Act(int32_t id);

private:
    void MakeItems();
    ETrayKind m_Kind;
    CSpriteSet* m_OwnPack = nullptr;
};

// The Build and Terrain trays: their items are three sub-trays.
class CSubTrayMenu : public CUIExtendingMenu
{
public:
    CSubTrayMenu(bool terrain, int32_t x, int32_t y, CSpriteAnim* sprite, const char* text, int32_t id,
                 CSpriteAnim* overlay, int32_t clickSound);
    ~CSubTrayMenu() override;

    void BuildTray() override;
    void Update(float milliseconds) override;
    bool IsTerrain() const { return m_Terrain; }
    // Whether a groomer shop stood at the Terrain tray's last check (shared by every Terrain tray).
    static bool s_GroomerShop;

private:
    void MakeSubTrays();
    bool m_Terrain;
    CSpriteSet* m_OwnPack = nullptr;
    int32_t m_ClickSound = 0;
};

CResortModel* TrayLogicLayer();
