// The tool trays.
#include "ui/screens/ExtensionMenus.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/AllGuestStatsDialog.h"
#include "ui/screens/AllStaffStatsDialog.h"
#include "ui/screens/FluffToolBar.h"
#include "ui/screens/LiftsConstructionToolBar.h"
#include "ui/screens/ResortFinancesDialog.h"
#include "ui/screens/ResortStatsDialog.h"
#include "ui/screens/StructureList.h"
#include "ui/screens/StructuresConstructionMenu.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>

namespace {

// Surface buttons shown without a groomer shop (the groomer and snow buttons are the last two).
constexpr int32_t SURFACE_WITHOUT_SHOP = 6;
constexpr int32_t NO_HOT_KEY = 255;

// Buttons are made in row order. A click reports the id, and Act looks up the row and hands its
// value to the construction menu as the category.
const std::vector<TTrayEntry> BUILDINGS = {
    {"tray_utilities", 6, "Utilities", 6},
    {"tray_services", 5, "Services", 5},
    {"tray_maintenance", 7, "Maintenance", 7},
    {"tray_rentals", 4, "Rentals", 4},
    {"tray_entertainment", 2, "Entertainment", 2},
    {"tray_comfort", 3, "Guest Comfort", 3},
    {"tray_food", 1, "Food", 1},
    {"tray_lodging", 0, "Lodging", 0},
};
// Act passes the id itself as the fluff kind for this tray and does not read the value column.
const std::vector<TTrayEntry> OBJECTS = {
    {"tray_paths", 2, "Paths", 2},
    {"tray_objects", 3, "Objects", 3},
};
const std::vector<TTrayEntry> LIFTS = {
    {"tray_markers", 1, "Run Markers", 1},
    {"tray_jumps", 2, "Jumps", 2},
    {"tray_lifts", 0, "Lifts", 0},
};
const std::vector<TTrayEntry> SKIRUN = {
    {"tray_runadd", 1, "Path Skirun - Additive", 10},
    {"tray_runsub", 2, "Path Skirun - Subtractive Only", 11},
    {"tray_runfollow", 3, "Path Skirun - Follow Existing Terrain", 12},
};
// Id and value differ here, so they must not be swapped: a click on id 2, the medium trees, sets
// terrain tool 15.
const std::vector<TTrayEntry> TREES = {
    {"tray_treedense", 1, "Dense Trees", 13},
    {"tray_treemedium", 2, "Medium Trees", 15},
    {"tray_treesparse", 3, "Sparse Trees", 14},
    {"tray_chainsaw", 4, "Clear Trees", 5},
};
// Row order matters: without the groomer shop BuildTray counts only the first six of these eight
// rows. A new tool that needs no shop belongs above the last two, with SURFACE_WITHOUT_SHOP raised
// to match.
const std::vector<TTrayEntry> SURFACE = {
    {"tray_moguls", 9, "Place Moguls", 6},
    {"tray_smooth", 5, "Smooth", 9},
    {"tray_raisepoint", 4, "Adjust Single Point", 4},
    {"tray_flatraise", 3, "Flatten/Raise Section", 3},
    {"tray_peak", 2, "Raise Peak", 2},
    {"tray_hill", 1, "Raise Hill", 1},
    {"tray_groomer", 6, "Groom Snow (Remove Moguls)", 8},
    {"tray_snow", 7, "Make Snow (Improve Snow Condition)", 7},
};
// The Finance tray's ids: each opens its statistics dialog.
constexpr int32_t FINANCE_RESORT_ID = 1;
constexpr int32_t FINANCE_MONEY_ID = 2;
constexpr int32_t FINANCE_GUESTS_ID = 3;
constexpr int32_t FINANCE_STAFF_ID = 4;
constexpr int32_t FINANCE_ATTRACTIONS_ID = 5;
// The values are all 0 because Act picks the dialog from the id alone.
const std::vector<TTrayEntry> FINANCE = {
    {"log_attraction", 5, "Park Attraction Statistics", 0}, {"log_staffstats", 4, "Staff Statistics", 0},
    {"log_gueststats", 3, "Guest Statistics", 0},           {"log_resortfinance", 2, "Finances", 0},
    {"log_resortstats", 1, "Resort Statistics", 0},
};

// One sub-tray of a top tray. The sprite and overlay are names in the top tray's pack, while the
// kind selects the pack and button table that the sub-tray loads for itself.
struct TSubTrayEntry
{
    const char* sprite;
    int32_t id;
    const char* tooltip;
    ETrayKind kind;
    const char* overlay;
};
// This table and the terrain one must both keep three rows, since MakeSubTrays walks whichever it
// gets with a fixed count of three.
const TSubTrayEntry CONSTRUCTION_SUBS[] = {
    {"log_objects", 3, "Objects", TRAY_OBJECTS, "objects_overlay"},
    {"log_lifts", 2, "Lifts", TRAY_LIFTS, "lifts_overlay"},
    {"log_structures", 1, "Buildings", TRAY_BUILDINGS, "structures_overlay"},
};
const TSubTrayEntry TERRAIN_SUBS[] = {
    {"log_skirun", 3, "Skirun Pathing", TRAY_SKIRUN, "skirun_overlay"},
    {"log_trees", 2, "Trees", TRAY_TREES, "trees_overlay"},
    {"log_surfacemod", 1, "Surface Mods", TRAY_SURFACE, "surfacemod_overlay"},
};

// Without a logic layer this is false too, so a Surface tray built then counts six buttons.
bool GroomerShopStands()
{
    CResortModel* layer = TrayLogicLayer();
    return layer && layer->FindByName(GROOMER_SHOP_NAME) != nullptr;
}

// Once a pack is loaded the path is ignored, so a pack object must be used for one path only.
void LoadOnce(CSpriteSet* pack, const char* path)
{
    // Sprites made from a pack live as long as the pack's load: a second load would take them from live buttons.
    if (!pack->IsLoaded())
        pack->Load(path);
}

} // namespace

// Gives null when there is no world or when the current one is not a CSkiWorld, so callers have to
// test the result before using it.
CResortModel* TrayLogicLayer()
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetResortModel() : nullptr;
}

// Each kind has its own case; the empty path is left for a value outside the enum.
const char* TrayPackPath(ETrayKind kind)
{
    switch (kind) {
    case TRAY_BUILDINGS: return "data/ui/extending_submenus/build_extension_sub/build_extension_sub.bin";
    case TRAY_OBJECTS: return "data/ui/extending_submenus/fluff_extension_sub/fluff_extension_sub.bin";
    case TRAY_LIFTS: return "data/ui/extending_submenus/lifts_extension_sub/lifts_extension_sub.bin";
    case TRAY_SKIRUN: return "data/ui/extending_submenus/skirun_extension_sub/skirun_extension_sub.bin";
    case TRAY_TREES: return "data/ui/extending_submenus/trees_extension_sub/trees_extension_sub.bin";
    case TRAY_SURFACE: return "data/ui/extending_submenus/surfacemod_extension_sub/surfacemod_extension_sub.bin";
    case TRAY_FINANCE: return "data/ui/finance_extension/finance_extension.bin";
    }
    return "";
}

// Returns a reference to a table that lasts as long as the program, so iterators into it stay good
// while a choice is handled. A value outside the enum falls back to the Finance table.
const std::vector<TTrayEntry>& TrayEntries(ETrayKind kind)
{
    switch (kind) {
    case TRAY_BUILDINGS: return BUILDINGS;
    case TRAY_OBJECTS: return OBJECTS;
    case TRAY_LIFTS: return LIFTS;
    case TRAY_SKIRUN: return SKIRUN;
    case TRAY_TREES: return TREES;
    case TRAY_SURFACE: return SURFACE;
    case TRAY_FINANCE: return FINANCE;
    }
    return FINANCE;
}

// ---- Button trays ----------------------------------------------------------------------------------------------

CButtonTray::CButtonTray(ETrayKind kind, int32_t x, int32_t y, CSpriteAnim* sprite, const char* text, int32_t direction,
                         CSpriteAnim* cap, int32_t id, CSpriteAnim* overlay, int32_t clickSound)
    : CUIExtendingMenu(x, y, sprite, text, direction, cap, id, NO_HOT_KEY, overlay, clickSound, 0, 0), m_Kind(kind)
{}

CButtonTray::~CButtonTray() = default;

// Replaces the whole set of buttons with one per table row, even when m_ItemTotal is smaller: a
// Surface tray without the shop has eight buttons here but a total of six. The sprites come from
// m_TrayPack, so the pack has to be loaded first.
void CButtonTray::MakeItems()
{
    // Items still out belong to the tray's manager; the others are ours to replace.
    for (CUIButton*& item : m_Items) {
        if (!item)
            continue;
        // Being among the manager's children is what tells the two cases apart. Deleting a button
        // that is still listed there would leave the manager with a dangling pointer.
        const auto& out = m_Tray->GetChildren();
        if (std::find(out.begin(), out.end(), item) == out.end())
            delete item;
        item = nullptr;
    }
    m_Items.clear();
    for (const TTrayEntry& entry : TrayEntries(m_Kind))
        m_Items.push_back(new CUIButtonWithText(entry.id, m_TrayPack->CreateSprite(entry.sprite), m_X, m_Y, NO_HOT_KEY,
                                                TRAY_CLICK_CUE, 0, 0, entry.tooltip));
}

// The order counts: the pack is loaded before MakeItems draws sprites from it, and the total is
// settled from the table and the shop. Finance takes the wide spacing of the top trays, while the
// other kinds sit closer and have no extra gap.
void CButtonTray::BuildTray()
{
    LoadOnce(m_TrayPack, TrayPackPath(m_Kind));
    int32_t count = static_cast<int32_t>(TrayEntries(m_Kind).size());
    // This class sets the total only here, so a shop built or lost later counts for the Surface
    // tray only when CSubTrayMenu makes its sub-trays anew.
    if (m_Kind == TRAY_SURFACE && !GroomerShopStands())
        count = SURFACE_WITHOUT_SHOP;
    m_ItemTotal = count;
    m_ItemsOut = 0;
    MakeItems();
    if (m_Kind == TRAY_FINANCE) {
        m_Distance2 = TOP_TRAY_STEP;
        m_Distance3 = TOP_TRAY_GAP;
    } else {
        m_Distance2 = SUB_TRAY_STEP;
        m_Distance3 = 0;
    }
}

// Works in three steps: renew the buttons if the tray has closed, let the base class advance the
// menu, then act on a click. Renewing comes first so that the base class already works with the
// new buttons.
void CButtonTray::Update(float milliseconds)
{
    if (m_Closed) {
        MakeItems();
        if (m_Kind != TRAY_FINANCE) {
            // The cap the closing took away comes back with no id: a click on it chooses nothing.
            if (m_Cap) {
                // The old cap follows the same ownership rule as the buttons: it is deleted here
                // only if the manager no longer lists it.
                const auto& out = m_Tray->GetChildren();
                if (std::find(out.begin(), out.end(), m_Cap) == out.end())
                    delete m_Cap;
            }
            m_Cap = new CUIButton(-1, m_TrayPack->CreateSprite("endcap"), m_X, m_Y);
            m_HasCap = 1;
        }
        m_Closed = 0;
    }
    CUIExtendingMenu::Update(milliseconds);
    if (m_Kind == TRAY_FINANCE)
        PickFrame();
    const int32_t clicked = m_Tray->GetClicked();
    if (clicked < 0)
        return;
    // The button is released before the choice is weighed, so a click that is turned down below is
    // used up as well.
    if (auto* button = dynamic_cast<CUIButton*>(m_Tray->Find(clicked)))
        button->m_State = StateNormal;
    // A choice asks every tray to close; until they are shut, nothing in them chooses again (the end cap shares
    // an id with an item, and the items slide back under the pointer).
    CResortModel* layer = TrayLogicLayer();
    // Finance is left out because it never asks for the trays to close, and a request made by
    // another tray should not block its buttons.
    if (m_Kind != TRAY_FINANCE && layer && layer->Play().CloseTraysRequested()) {
        for (CUIElement* child : m_Tray->GetChildren())
            if (child->m_State == StateActive)
                child->m_State = StateNormal;
        return;
    }
    Act(clicked);
}

// Looks the id up in the tray's table and carries out the choice. For example, id 4 in the Trees
// tray finds value 5, so the layer goes to MODE_TERRAIN with tool 5 and the trays are asked to
// close. An id without a row must be caught before entry is read, since entry then points past the
// end of the table.
void CButtonTray::Act(int32_t id)
{
    CResortModel* layer = TrayLogicLayer();
    const std::vector<TTrayEntry>& entries = TrayEntries(m_Kind);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const TTrayEntry& e) { return e.id == id; });
    switch (m_Kind) {
    case TRAY_OBJECTS:
        // The tray has no id 1 of its own: its end cap chooses the landscape trees.
        if (layer && (id == 1 || entry != entries.end())) {
            layer->SetFluffKind(id);
            layer->SetFluffIndex(0);
            layer->SetMode(MODE_FLUFF);
            CFluffToolBar::Open(id);
        }
        break;
    case TRAY_SKIRUN:
    case TRAY_TREES:
    case TRAY_SURFACE:
        if (layer && entry != entries.end()) {
            layer->SetMode(MODE_TERRAIN);
            layer->SetTerrainTool(entry->value);
        }
        break;
    case TRAY_BUILDINGS:
        if (layer && entry != entries.end() && GetGameWorld()) {
            auto* menu = new CStructuresConstructionMenu();
            menu->SetCategory(entry->value);
            GetGameWorld()->AddLayer(menu);
        }
        break;
    case TRAY_LIFTS:
        if (layer && entry != entries.end() && GetGameWorld())
            GetGameWorld()->AddLayer(new CLiftsConstructionToolBar(entry->value));
        break;
    case TRAY_FINANCE:
        // The statistics dialogs; the tray stays open behind them.
        if (layer && GetGameWorld()) {
            if (id == FINANCE_ATTRACTIONS_ID)
                GetGameWorld()->AddLayer(new CStructureList());
            else if (id == FINANCE_GUESTS_ID)
                GetGameWorld()->AddLayer(new CAllGuestStatsDialog());
            else if (id == FINANCE_MONEY_ID)
                GetGameWorld()->AddLayer(new CResortFinancesDialog());
            else if (id == FINANCE_STAFF_ID)
                GetGameWorld()->AddLayer(new CAllStaffStatsDialog());
            else if (id == FINANCE_RESORT_ID)
                GetGameWorld()->AddLayer(new CResortStatsDialog());
        }
        break;
    }
    // The request does not depend on a row having matched, so an unknown id in a sub-tray still
    // closes the trays.
    if (m_Kind != TRAY_FINANCE && layer)
        layer->Play().RequestCloseTrays();
}

void CButtonTray::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_Kind != TRAY_FINANCE) {
        CUIExtendingMenu::Draw(view, ox, oy);
        return;
    }
    // Open, the Finance button lies under its tray; at every other step it covers the sliding buttons.
    auto drawOwn = [&] {
        if (m_State == StateHidden || !m_Sprite)
            return;
        // The sprite keeps its own position, so the button's is copied in before each draw;
        // otherwise it could be drawn where it last stood.
        m_Sprite->m_X = static_cast<float>(m_X);
        m_Sprite->m_Y = static_cast<float>(m_Y);
        m_Sprite->Draw(view, ox, oy, false);
    };
    if (m_Step == EXTEND_STEP_OPEN) {
        drawOwn();
        m_Tray->Draw(view, ox, oy);
    } else {
        m_Tray->Draw(view, ox, oy);
        drawOwn();
    }
}

// The Finance frame is picked again right after the mouse event, so the button need not wait for
// the next Update to show its new state.
void CButtonTray::OnMouse(int32_t px, int32_t py, bool down)
{
    CUIExtendingMenu::OnMouse(px, py, down);
    if (m_Kind == TRAY_FINANCE)
        PickFrame();
}

// ---- Build and Terrain trays -----------------------------------------------------------------------------------

bool CSubTrayMenu::s_GroomerShop = false;

CSubTrayMenu::CSubTrayMenu(bool terrain, int32_t x, int32_t y, CSpriteAnim* sprite, const char* text, int32_t id,
                           CSpriteAnim* overlay, int32_t clickSound)
    : CUIExtendingMenu(x, y, sprite, text, EXTEND_DOWN, nullptr, id, NO_HOT_KEY, overlay, clickSound, 0, 0),
      m_Terrain(terrain), m_ClickSound(clickSound)
{}

CSubTrayMenu::~CSubTrayMenu() = default;

// Makes three complete sub-trays, each with its own pack and buttons. Their button, cap and
// overlay sprites come from this menu's pack, so that must be loaded beforehand. Old sub-trays
// that the manager still lists are left to it and the others are deleted, as in CButtonTray.
void CSubTrayMenu::MakeSubTrays()
{
    for (CUIButton*& item : m_Items) {
        if (!item)
            continue;
        const auto& out = m_Tray->GetChildren();
        if (std::find(out.begin(), out.end(), item) == out.end())
            delete item;
        item = nullptr;
    }
    m_Items.clear();
    const TSubTrayEntry* subs = m_Terrain ? TERRAIN_SUBS : CONSTRUCTION_SUBS;
    for (int32_t i = 0; i < 3; ++i) {
        const TSubTrayEntry& sub = subs[i];
        auto* tray = new CButtonTray(sub.kind, m_X, m_Y, m_TrayPack->CreateSprite(sub.sprite), sub.tooltip,
                                     EXTEND_RIGHT, m_TrayPack->CreateSprite("endcap"), sub.id,
                                     m_TrayPack->CreateSprite(sub.overlay), m_ClickSound);
        // Building the tray here asks about the shop afresh, which is how a rebuild takes the
        // Surface sub-tray from six buttons to eight or back.
        tray->BuildTray();
        m_Items.push_back(tray);
    }
    m_ItemTotal = 3;
    m_ItemsOut = 0;
    m_Distance2 = TOP_TRAY_STEP;
    m_Distance3 = TOP_TRAY_GAP;
}

void CSubTrayMenu::BuildTray()
{
    LoadOnce(m_TrayPack, m_Terrain ? "data/ui/terrain_extension/terrain_extension.bin"
                                   : "data/ui/construction_extension/construction_extension.bin");
    MakeSubTrays();
}

// Checks the shop, rebuilds if that is due and possible, closes rival sub-trays, and only then
// lets the base class advance the menu.
void CSubTrayMenu::Update(float milliseconds)
{
    if (m_Terrain) {
        const bool shop = GroomerShopStands();
        // Only a change asks for a rebuild; testing the shop alone would ask again on every
        // update. The flag starts false, so a shop already standing at the first check causes one
        // rebuild.
        if (shop != s_GroomerShop) {
            s_GroomerShop = shop;
            m_Closed = 1;
        }
    }
    // A rebuild waits for the tray to be shut: the sub-trays out stay until it closes, the new ones show from the
    // next opening.
    if (m_Closed && m_Step == 0 && m_ItemsOut == 0) {
        MakeSubTrays();
        m_Closed = 0;
    }
    // One sub-tray open at a time: pressing one closes the others.
    CUIExtendingMenu* pressed = nullptr;
    for (CUIButton* item : m_Items)
        if (item && item->m_State == StatePressed)
            pressed = dynamic_cast<CUIExtendingMenu*>(item);
    // The pressed sub-tray is skipped so that it can open, and those not open are not told to
    // close.
    if (pressed)
        for (CUIButton* item : m_Items)
            if (auto* sub = dynamic_cast<CUIExtendingMenu*>(item); sub && sub != pressed && sub->IsOpen())
                sub->StartClosing();
    CUIExtendingMenu::Update(milliseconds);
}
