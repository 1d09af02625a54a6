// The navigation bars.
#include "ui/screens/NavigationBar.h"

#include "ui/screens/MiniMapWindow.h"

#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "people/Skier.h"
#include "platform/Keyboard.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UITicker.h"
#include "ui/screens/EscapeMenuScreen.h"
#include "ui/screens/ExtensionMenus.h"
#include "ui/screens/MiniMapWindow.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds and runs the strip of buttons, trays and read-outs over a level, and a smaller one for
// the map editor. OnAdded picks one of three layouts through LoadBar, then fills the UI manager
// from static tables; the game bar adds labels, stars and a ticker. Update runs the base layer
// first, claims the pointer for the bar, then hands a clicked id to ActOnButton, which passes the
// command to the world or the resort model. In the follow view the manager's elements are not
// drawn and the hint sprites, kept outside the manager, take their place.
constexpr const char* NAV_PACK = "data/ui/navigation_bar/navigation_bar.bin";
constexpr int32_t NO_HOT_KEY = 255;
// The strips the game bar claims the pointer in, and the editor bar's.
constexpr int32_t GAME_TOP_STRIP = 70;
constexpr int32_t GAME_BOTTOM_STRIP = 60;
constexpr int32_t EDITOR_TOP_STRIP = 22;
constexpr int32_t EDITOR_BOTTOM_STRIP = 50;
// Pixels the news text moves per Update call. It is not scaled by dt, so the speed follows the
// tick rate.
constexpr int32_t TICKER_STEP = 2;
// Measured up from the bottom of the view: at a height of 480 the space bar hint gets y 400 and
// the skier keys, raised by 28 more, y 372.
constexpr int32_t SPACEBAR_RAISE = 80;
constexpr int32_t OWN_SKIER_KEYS_RAISE = 28;

// One button or tray. The three x and y values are indexed by ENavLayout, so they stay in the
// order 640, 800, 1024. A non-null overlay is what turns an entry into a tray.
struct TNavEntry
{
    const char* sprite;
    int32_t id;
    int32_t hotkey;
    int32_t x[3];
    int32_t y[3];
    const char* tooltip;
    const char* overlay; // trays only
};

// Rows are added to the manager in this order. Those with a y of 431, 551 or 719 lie along the
// bottom edge: at a view height of 480 the bottom strip begins below 420, so a button at 431 is
// inside it.
const TNavEntry GAME_BAR[] = {
    {"build", NAV_BUILD, NO_HOT_KEY, {75, 133, 179}, {0, 10, 22}, "Build", "construction_overlay"},
    {"terrain", NAV_TERRAIN, NO_HOT_KEY, {125, 180, 237}, {0, 10, 22}, "Terrain", "terrain_overlay"},
    {"finances", NAV_FINANCES, NO_HOT_KEY, {175, 228, 295}, {0, 10, 22}, "Finances", "finance_overlay"},
    {"main", NAV_MAIN, NO_HOT_KEY, {415, 481, 684}, {0, 10, 22}, "Main Menu (ESC)", nullptr},
    {"zoom_in", NAV_ZOOM_IN, '+', {16, 16, 16}, {431, 551, 719}, "Zoom Camera In (+)", nullptr},
    {"zoom_out", NAV_ZOOM_OUT, '-', {51, 51, 51}, {431, 551, 719}, "Zoom Camera Out (-)", nullptr},
    {"first_person", NAV_EXPLORE, NO_HOT_KEY, {515, 576, 801}, {0, 10, 22}, "Explore your resort!", nullptr},
    {"pause", NAV_PAUSE, NO_HOT_KEY, {465, 529, 743}, {0, 10, 22}, "Pause/Play", nullptr},
    {"log_grid", NAV_GRID, NO_HOT_KEY, {18, 85, 119}, {26, 10, 22}, "Toggle Grid", nullptr},
    {"rotate_cw", NAV_ROTATE_CW, NO_HOT_KEY, {86, 86, 86}, {431, 551, 719}, "Rotate Camera Counter-Clockwise", nullptr},
    {"rotate_ccw", NAV_ROTATE_CCW, NO_HOT_KEY, {120, 120, 120}, {431, 551, 719}, "Rotate Camera Clockwise", nullptr},
    {"map_view", NAV_MAP, NO_HOT_KEY, {599, 759, 981}, {433, 553, 721}, "Toggle Mini-map Display", nullptr},
    {"log_survey", NAV_SURVEY, NO_HOT_KEY, {572, 624, 859}, {26, 11, 22}, "Survey Terrain", nullptr},
};

// There are no rows here for building, finances, pausing or exploring, and terrain is the one
// tray.
const TNavEntry EDITOR_BAR[] = {
    {"terrain", NAV_TERRAIN, NO_HOT_KEY, {324, 404, 532}, {7, 7, 7}, "Terrain", "terrain_overlay"},
    {"main", NAV_MAIN, NO_HOT_KEY, {217, 297, 395}, {7, 7, 7}, "Main Menu (ESC)", nullptr},
    {"zoom_in", NAV_ZOOM_IN, '+', {234, 314, 426}, {431, 551, 719}, "Zoom Camera In (+)", nullptr},
    {"zoom_out", NAV_ZOOM_OUT, '-', {269, 349, 461}, {431, 551, 719}, "Zoom Camera Out (-)", nullptr},
    {"log_grid", NAV_GRID, NO_HOT_KEY, {270, 350, 448}, {7, 7, 7}, "Toggle Grid", nullptr},
    {"rotate_cw",
     NAV_ROTATE_CW,
     NO_HOT_KEY,
     {304, 384, 496},
     {431, 551, 719},
     "Rotate Camera Counter-Clockwise",
     nullptr},
    {"rotate_ccw", NAV_ROTATE_CCW, NO_HOT_KEY, {338, 418, 530}, {431, 551, 719}, "Rotate Camera Clockwise", nullptr},
    {"map_view", NAV_MAP, NO_HOT_KEY, {385, 465, 577}, {433, 551, 721}, "Toggle Mini-map Display", nullptr},
    {"log_survey", NAV_SURVEY, NO_HOT_KEY, {378, 458, 585}, {7, 7, 7}, "Survey Terrain", nullptr},
};

// Each group of four is left, top, right, bottom, passed on in that order to the label or ticker.
// starX and starY place the first star; the others are derived from it.
struct TReadoutLayout
{
    int32_t cash[4];
    int32_t ticker[4];
    int32_t date[4];
    int32_t starX, starY;
    int32_t spaceBarX;
};
// Indexed by ENavLayout like the columns of the button tables, so a new layout needs a row here
// too.
const TReadoutLayout READOUTS[3] = {
    {{280, 26, 366, 40}, {224, 444, 410, 492}, {473, 443, 580, 465}, 280, 44, 192},
    {{356, 37, 451, 58}, {216, 564, 570, 591}, {629, 560, 741, 586}, 363, 57, 300},
    {{466, 39, 560, 56}, {216, 732, 790, 758}, {850, 728, 963, 755}, 475, 57, 300},
};

// Ratings at which each star becomes half and then full. The ranges leave gaps: at 150 the first
// star is full (125 reached) and the second is still empty (200 not reached).
const int32_t STAR_LOWER[NAV_STAR_COUNT] = {50, 200, 400, 600, 800};
const int32_t STAR_UPPER[NAV_STAR_COUNT] = {125, 300, 500, 700, 900};

// Keys whose presses made before the bar appeared must not count for the bar's later polls.
const int32_t DISCARDED_KEYS[] = {'B', 'M', 'L', 'S', 'C', 'T', 'F', 'G', 'Y', 'A', VK_CONTROL};

// Null when there is no world or when the current one is of another type, so callers test the
// result.
CSkiWorld* World() { return dynamic_cast<CSkiWorld*>(GetGameWorld()); }

CResortModel* Logic()
{
    CSkiWorld* world = World();
    return world ? world->GetResortModel() : nullptr;
}

// Takes a button out of its pressed state once its click is handled. An id that has no element is
// ignored.
void SetNormal(CUIManager* manager, int32_t id)
{
    if (CUIElement* element = manager->Find(id))
        element->m_State = StateNormal;
}

} // namespace

// Matches exact widths only. 1279 and 1280 share the 1024 layout, and a width not listed, such as
// 1152, gets the 640 one.
ENavLayout NavLayoutForWidth(int32_t width)
{
    if (width == 799 || width == 800)
        return NAV_LAYOUT_800;
    if (width == 1023 || width == 1024 || width == 1279 || width == 1280)
        return NAV_LAYOUT_1024;
    return NAV_LAYOUT_640;
}

// The rating is cut to a whole number first, so 124.9 counts as 124 and leaves star 0 at half. A
// star out of range, a NaN or an infinite rating gives the empty frame.
int32_t StarFrame(int32_t star, float rating)
{
    if (star < 0 || star >= NAV_STAR_COUNT || !std::isfinite(rating))
        return 0;
    const double r = std::trunc(static_cast<double>(rating));
    // The upper bound is tested first because a rating that reaches it has passed the lower one as
    // well.
    if (r >= STAR_UPPER[star])
        return 2;
    if (r >= STAR_LOWER[star])
        return 1;
    return 0;
}

// Week and day are stored from zero and the day may run on past one week: m_Week 2 with m_Day 15
// gives "Week: 3, Day: 2", since 15 % 7 is 1.
std::string NavDateText(const CResortStats& stats)
{
    char text[64];
    snprintf(text, sizeof(text), "Week: %d, Day: %d", stats.m_Week + 1, stats.m_Day % 7 + 1);
    return text;
}

std::string NavCashText(const CResortStats& stats)
{
    // Clamped before the cast because converting a double outside the int32_t range is undefined.
    // Truncation drops cents towards zero, so -12.70 shows as -12.
    const double cash = std::clamp(std::trunc(stats.m_Cash), -2147483647.0, 2147483647.0);
    return FormatMoney(static_cast<int32_t>(cash), true);
}

// Sets m_Layout before it touches the pack, and both OnAdded methods read it right afterwards. The
// background enters the manager ahead of the buttons; the two pause faces stay outside until
// UpdatePauseButton gives one to the button.
bool CNavigationBar::LoadBar(const char* const backgrounds[3])
{
    CGameWorld* world = GetGameWorld();
    m_Layout = NavLayoutForWidth(world ? world->GetViewWidth() : 640);
    if (!m_SpriteSet->Load(NAV_PACK))
        return false;
    m_UIManager->Add(new CUISprite(-1, m_SpriteSet->CreateSprite(backgrounds[m_Layout]), 0, 0));
    m_PauseOff = m_SpriteSet->CreateSprite("pause_off");
    m_PauseOn = m_SpriteSet->CreateSprite("pause");
    return true;
}

// If the pack fails to load, nothing more is built and the label, star and ticker members stay
// null; this is why Update tests each of them before use.
void CNavigationBar::OnAdded(bool announce)
{
    static const char* const BACKGROUNDS[3] = {"640background", "800background", "1024background"};
    if (!LoadBar(BACKGROUNDS))
        return;
    const int32_t layout = m_Layout;
    for (const TNavEntry& entry : GAME_BAR) {
        CSpriteAnim* sprite = m_SpriteSet->CreateSprite(entry.sprite);
        if (entry.overlay) {
            CSpriteAnim* overlay = m_SpriteSet->CreateSprite(entry.overlay);
            CUIExtendingMenu* tray = nullptr;
            // The finance tray is given its fixed content by TRAY_FINANCE. The other two share
            // CSubTrayMenu, whose first argument tells terrain from build.
            if (entry.id == NAV_FINANCES)
                tray = new CButtonTray(TRAY_FINANCE, entry.x[layout], entry.y[layout], sprite, entry.tooltip,
                                       EXTEND_DOWN, nullptr, entry.id, overlay, TRAY_CLICK_CUE);
            else
                tray = new CSubTrayMenu(entry.id == NAV_TERRAIN, entry.x[layout], entry.y[layout], sprite,
                                        entry.tooltip, entry.id, overlay, TRAY_CLICK_CUE);
            tray->BuildTray();
            m_UIManager->Add(tray);
        } else {
            m_UIManager->Add(new CUIButtonWithText(entry.id, sprite, entry.x[layout], entry.y[layout], entry.hotkey, 0,
                                                   0, 0, entry.tooltip));
        }
    }
    const TReadoutLayout& r = READOUTS[layout];
    CSkiWorld* world = World();
    CTrueTypeFont* font0 = world ? world->GetStyleFont(0) : nullptr;
    CTrueTypeFont* font1 = world ? world->GetStyleFont(1) : nullptr;
    const int32_t viewHeight = world ? world->GetViewHeight() : 480;
    m_CashLabel = new CUILabel(-1, font0, "", r.cash[0], r.cash[1], r.cash[2], r.cash[3]);
    m_Ticker = new CUITicker(-1, font0, "", r.ticker[0], r.ticker[1], r.ticker[2], r.ticker[3]);
    // Neither hint sprite is added to the manager. Draw paints them itself, so they can show while
    // the buttons are hidden.
    m_SpaceBar = m_SpriteSet->CreateSprite("SpaceBar");
    if (m_SpaceBar) {
        m_SpaceBar->m_X = static_cast<float>(r.spaceBarX);
        m_SpaceBar->m_Y = static_cast<float>(viewHeight - SPACEBAR_RAISE);
        m_SpaceBar->m_Visible = false;
    }
    m_OwnSkierKeys = m_SpriteSet->CreateSprite("OwnSkierKeys");
    if (m_OwnSkierKeys) {
        m_OwnSkierKeys->m_X = static_cast<float>(r.spaceBarX);
        m_OwnSkierKeys->m_Y = static_cast<float>(viewHeight - SPACEBAR_RAISE - OWN_SKIER_KEYS_RAISE);
        m_OwnSkierKeys->m_Visible = false;
    }
    for (int32_t i = 0; i < NAV_STAR_COUNT; ++i) {
        CSpriteAnim* star = m_SpriteSet->CreateSprite("star");
        if (star)
            star->SetFrame(0);
        // Places the stars on a shallow arc, 15 pixels apart with the middle one lowest. In the
        // 640 layout they get x 280, 295, 310, 325, 340 and y 42, 43, 44, 43, 42.
        m_Stars[i] = new CUISprite(-1, star, r.starX + 15 * i, r.starY - std::abs(i - 2));
        m_UIManager->Add(m_Stars[i]);
    }
    m_DateLabel = new CUILabel(-1, font1, "", r.date[0], r.date[1], r.date[2], r.date[3]);
    // Reuses the date rectangle, shifted one pixel right and twelve down, so moving the date in
    // READOUTS moves this line with it.
    m_OccupancyLabel = new CUILabel(-1, font1, "", r.date[0] + 1, r.date[1] + 12, r.date[2] + 1, r.date[3] + 12);
    for (CUIElement* readout :
         std::initializer_list<CUIElement*>{m_DateLabel, m_OccupancyLabel, m_Ticker, m_CashLabel}) {
        readout->m_Enabled = 0;
        m_UIManager->Add(readout);
    }
    for (int32_t key : DISCARDED_KEYS)
        PlatformGetAsyncKeyState(key);
}

// Swaps the mouse cursor for the space bar hint. Update calls it only on the tick the follow view
// begins, so the cursor's visibility is not rewritten on every tick. HideSpaceBarHint must undo
// both changes.
void CNavigationBar::ShowSpaceBarHint()
{
    if (CGameWorld* world = GetGameWorld())
        if (CMouseCursor* cursor = world->GetMouseCursor())
            if (CSpriteAnim* sprite = cursor->GetSprite())
                sprite->m_Visible = false;
    if (m_SpaceBar)
        m_SpaceBar->m_Visible = true;
}

void CNavigationBar::HideSpaceBarHint()
{
    if (CGameWorld* world = GetGameWorld())
        if (CMouseCursor* cursor = world->GetMouseCursor())
            if (CSpriteAnim* sprite = cursor->GetSprite())
                sprite->m_Visible = true;
    if (m_SpaceBar)
        m_SpaceBar->m_Visible = false;
}

// Shows one of the two faces made in LoadBar, depending on whether a menu counts as open. Without
// a world or a pause button it does nothing.
void CNavigationBar::UpdatePauseButton()
{
    CSkiWorld* world = World();
    auto* button = dynamic_cast<CUIButton*>(m_UIManager->Find(NAV_PAUSE));
    if (!world || !button)
        return;
    CSpriteAnim* face = world->IsMenuOpen() ? m_PauseOn : m_PauseOff;
    // SetSprite is called only when the face really changes, as this runs at the end of nearly
    // every Update.
    if (face && button->GetSprite() != face)
        button->SetSprite(face);
}

// Only ever sets m_MouseOverUI and leaves it alone when the pointer is elsewhere, so clearing it
// is not this method's job.
void CNavigationBar::ClaimPointer(int32_t topLimit, int32_t bottomLimit)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    const int32_t x = world->m_PointerX;
    const int32_t y = world->m_PointerY;
    // Both limits are exclusive. With the game bar's 70 and 60 on a view 480 high, y 0 to 69 and y
    // 421 upwards are claimed, while 70 and 420 are not.
    bool claimed = y < topLimit || y > world->GetViewHeight() - bottomLimit;
    // Buttons outside the strips are tested one by one; after the first hit the claimed flag skips
    // the remaining hit tests.
    for (CUIElement* child : m_UIManager->GetChildren())
        if (auto* button = dynamic_cast<CUIButton*>(child); !claimed && button && button->HitTest(x, y))
            claimed = true;
    if (claimed)
        world->m_MouseOverUI = 1;
}

// Starts closing the other open trays when one is pressed. A tray that is merely open closes
// nothing, and an id without a tray is passed over.
void CNavigationBar::KeepOneTrayOpen()
{
    const int32_t trays[3] = {NAV_BUILD, NAV_TERRAIN, NAV_FINANCES};
    for (int32_t pressed : trays) {
        auto* menu = dynamic_cast<CUIExtendingMenu*>(m_UIManager->Find(pressed));
        if (!menu || menu->m_State != StatePressed)
            continue;
        for (int32_t other : trays)
            if (other != pressed)
                if (auto* tray = dynamic_cast<CUIExtendingMenu*>(m_UIManager->Find(other)); tray && tray->IsOpen())
                    tray->StartClosing();
    }
}

// Returns false without a world or resort model, for an id it does not handle, such as a tray's,
// and for pausing in the editor. Each handled case also resets its button.
bool CNavigationBar::ActOnButton(int32_t id, bool editor)
{
    CSkiWorld* world = World();
    CResortModel* logic = Logic();
    if (!world || !logic)
        return false;
    switch (id) {
    case NAV_GRID:
        SetNormal(m_UIManager, id);
        logic->Play().SetShowGrid(!logic->Play().GetShowGrid());
        return true;
    case NAV_ROTATE_CW:
    case NAV_ROTATE_CCW:
        // The flag is true for NAV_ROTATE_CCW and false for NAV_ROTATE_CW, which lets both ids
        // share one case.
        logic->RequestViewRotation(id == NAV_ROTATE_CCW);
        SetNormal(m_UIManager, id);
        return true;
    case NAV_MAP:
        // There may be no map window; the button is still reset so that it does not stay pressed.
        if (CMiniMapWindow* map = CMiniMapWindow::GetCurrent())
            map->ToggleSize();
        SetNormal(m_UIManager, id);
        return true;
    case NAV_ZOOM_IN:
        world->ZoomIn();
        SetNormal(m_UIManager, id);
        return true;
    case NAV_ZOOM_OUT:
        world->ZoomOut();
        SetNormal(m_UIManager, id);
        return true;
    case NAV_MAIN:
        OpenEscapeMenuOverLevel();
        SetNormal(m_UIManager, id);
        // In the game the pause button is set to StateActive along with opening the menu. The
        // editor skips this, having no such button.
        if (!editor)
            if (CUIElement* pause = m_UIManager->Find(NAV_PAUSE))
                pause->m_State = StateActive;
        logic->SetMode(MODE_PAUSE);
        return true;
    case NAV_PAUSE:
        if (editor)
            return false;
        SetNormal(m_UIManager, id);
        logic->SetMode(MODE_PAUSE);
        return true;
    case NAV_SURVEY:
        logic->SetMode(MODE_SLOPE);
        SetNormal(m_UIManager, id);
        // Trays are asked to close through the play state, not directly, because this code holds
        // no pointers to them.
        logic->Play().RequestCloseTrays();
        return true;
    default: return false;
    }
}

// The order matters: the follow view is checked before the return for hidden dialogs, so the hints
// still switch while dialogs are hidden. Read-outs, pointer and clicks come after it and stand
// still during that time.
void CNavigationBar::Update(float dt)
{
    CResortModel* logic = Logic();
    if (!logic || logic->IsLevelEnded())
        return;
    BeforeUpdate();
    // The world cannot reach the bar: the bar follows the view it shows, hiding its buttons in the follow view.
    if (CSkiWorld* world = World()) {
        const bool follow = world->IsPerspectiveView();
        // Acts only on a change between the views, with m_ButtonsHidden remembering the last one.
        if (follow != (m_ButtonsHidden != 0)) {
            m_ButtonsHidden = follow ? 1 : 0;
            if (follow)
                ShowSpaceBarHint();
            else
                HideSpaceBarHint();
        }
        // Set on every tick, unlike the space bar hint, since the controlled guest can change
        // while the follow view stays on.
        if (m_OwnSkierKeys)
            m_OwnSkierKeys->m_Visible = follow && logic->Play().GetControlledGuest() != 0;
    }
    if (logic->AreDialogsHidden())
        return;
    CUIActionLayer::Update(dt);
    CResortStats* stats = logic->GetStats();
    if (stats) {
        for (int32_t i = 0; i < NAV_STAR_COUNT; ++i)
            if (m_Stars[i] && m_Stars[i]->m_Sprite)
                m_Stars[i]->m_Sprite->SetFrame(StarFrame(i, stats->m_Rating));
        if (m_Ticker) {
            // A new message restarts the scroll at the right edge: in the 640 layout the offset
            // becomes 410 - 224 = 186. Without one it drops by 2 per tick and stops at minus the
            // text width, where the text has left the box.
            if (const char* news = stats->GetNewsMessage(-1)) {
                m_Ticker->SetText(news);
                m_Ticker->m_ScrollOffset = m_Ticker->m_Right - m_Ticker->m_Left;
            } else {
                m_Ticker->m_ScrollOffset = std::max(m_Ticker->m_ScrollOffset - TICKER_STEP, -m_Ticker->m_TextWidth);
            }
        }
        char text[64];
        if (m_DateLabel)
            m_DateLabel->SetText(NavDateText(*stats).c_str());
        snprintf(text, sizeof(text), "Occupancy: %d", logic->GetGuestCount());
        if (m_OccupancyLabel)
            m_OccupancyLabel->SetText(text);
        if (m_CashLabel)
            m_CashLabel->SetText(NavCashText(*stats).c_str());
    }
    ClaimPointer(GAME_TOP_STRIP, GAME_BOTTOM_STRIP);
    KeepOneTrayOpen();
    const int32_t clicked = m_UIManager->GetClicked();
    // Handled here and not in ActOnButton, since only the game bar has this button. It is reset
    // before the pause test, so a click made while paused is dropped and not kept for later.
    if (clicked == NAV_EXPLORE) {
        SetNormal(m_UIManager, clicked);
        // The player's own skier comes into the hand; dropping it on the snow starts the follow view on skis.
        if (CSkiWorld* world = World(); !world || world->m_Paused)
            return;
        // The mode and the dialogs change only when a skier was really created; otherwise the
        // level stays as it was.
        if (CreatePlayerSkier(logic)) {
            logic->SetMode(MODE_DEFAULT);
            logic->HideAllDialogs();
        }
    } else if (clicked >= 0) {
        ActOnButton(clicked, false);
    }
    UpdatePauseButton();
}

// Hiding the buttons affects the manager's elements alone. The hints are drawn last, each by its
// own visible flag.
void CNavigationBar::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    TSurfaceView surface;
    if (!BeginDraw(renderContext, view, surface))
        return;
    if (!m_ButtonsHidden)
        m_UIManager->Draw(surface, 0, 0);
    if (m_SpaceBar && m_SpaceBar->m_Visible)
        m_SpaceBar->Draw(surface, 0, 0, false);
    if (m_OwnSkierKeys && m_OwnSkierKeys->m_Visible)
        m_OwnSkierKeys->Draw(surface, 0, 0, false);
}

// ---- The map editor's bar --------------------------------------------------------------------------------------

void CTerrainEditNavigationBar::OnAdded(bool announce)
{
    static const char* const BACKGROUNDS[3] = {"640TEbackground", "800TEbackground", "1024TEbackground"};
    if (!LoadBar(BACKGROUNDS))
        return;
    const int32_t layout = m_Layout;
    for (const TNavEntry& entry : EDITOR_BAR) {
        CSpriteAnim* sprite = m_SpriteSet->CreateSprite(entry.sprite);
        if (entry.overlay) {
            auto* tray = new CSubTrayMenu(true, entry.x[layout], entry.y[layout], sprite, entry.tooltip, entry.id,
                                          m_SpriteSet->CreateSprite(entry.overlay), 0);
            tray->BuildTray();
            m_UIManager->Add(tray);
        } else {
            m_UIManager->Add(new CUIButtonWithText(entry.id, sprite, entry.x[layout], entry.y[layout], entry.hotkey, 0,
                                                   0, 0, entry.tooltip));
        }
    }
    m_SpaceBar = m_SpriteSet->CreateSprite("SpaceBar");
    // Kept hidden from the start because the inherited Draw tests this flag, and the editor's
    // Update does not call ShowSpaceBarHint.
    if (m_SpaceBar)
        m_SpaceBar->m_Visible = false;
    for (int32_t key : DISCARDED_KEYS)
        PlatformGetAsyncKeyState(key);
}

// A shorter version of the game bar's Update: no read-outs, no follow view and no closing of other
// trays. Clicks pass true for the editor, which makes ActOnButton refuse to pause.
void CTerrainEditNavigationBar::Update(float dt)
{
    CResortModel* logic = Logic();
    CSkiWorld* world = World();
    if (!logic || !world || logic->IsLevelEnded())
        return;
    BeforeUpdate();
    // The pause toggle is not repeated here while a menu is open: with the paused flag counted as an open menu,
    // toggling on every tick would flip the pause back and forth.
    if (logic->AreDialogsHidden())
        return;
    CUIActionLayer::Update(dt);
    ClaimPointer(EDITOR_TOP_STRIP, EDITOR_BOTTOM_STRIP);
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked >= 0)
        ActOnButton(clicked, true);
}

// Shows the state by frame on the sprite the button already has, 0 while a menu is open and 2
// otherwise, where the base class swaps between two sprites.
void CTerrainEditNavigationBar::UpdatePauseButton()
{
    CSkiWorld* world = World();
    auto* button = dynamic_cast<CUIButton*>(m_UIManager->Find(NAV_PAUSE));
    if (world && button && button->GetSprite())
        button->GetSprite()->SetFrame(world->IsMenuOpen() ? 0 : 2);
}
