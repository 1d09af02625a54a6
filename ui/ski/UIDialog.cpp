// The dialog framework.
#include "ui/ski/UIDialog.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "render/Image.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "world/SkiWorld.h"

#include <algorithm>

namespace {

// Gives dialogs a movable frame with a title bar, close button and title, and passes input,
// updates and drawing on to their contents. The frame lives in m_ChromeManager and the contents in
// m_UIManager; both work in coordinates relative to the dialog's top left corner. Chrome has to be
// set before SetRect, which takes the height from its sprites, and before OnAdded, which builds
// the buttons from them. Update polls the pointer and feeds MouseEvent, which drags the dialog and
// claims the mouse. The drag region and cascade position are shared by all dialogs.
TUIRect g_DragRegion{0, 0, 0, 0};
// Where the last cascaded dialog was put; Place steps on from here.
int32_t g_CascadeLeft = DIALOG_CASCADE_START;
int32_t g_CascadeTop = DIALOG_CASCADE_START;

int32_t SpriteWidth(const CSpriteAnim* sprite) { return sprite ? sprite->GetWidth() : 0; }
int32_t SpriteHeight(const CSpriteAnim* sprite) { return sprite ? sprite->GetHeight() : 0; }

} // namespace

CUIDialog::CUIDialog()
{
    m_ChromeManager = new CUIManager();
    SetName("Nameless Object");
}

CUIDialog::~CUIDialog()
{
    // The manager goes before the pack, because its buttons may use sprites created from that
    // pack. A pack passed to LoadChrome is not deleted here.
    delete m_ChromeManager;
    delete m_OwnChromePack;
}

void CUIDialog::SetDragRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    g_DragRegion = TUIRect{left, top, right, bottom};
}

TUIRect CUIDialog::GetDragRegion() { return g_DragRegion; }

void CUIDialog::ResetCascade() { g_CascadeLeft = g_CascadeTop = DIALOG_CASCADE_START; }

void CUIDialog::GetPointer(int32_t& x, int32_t& y, bool& down)
{
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world && world->GetInputMan() ? world->GetInputMan() : ::GetInputMan();
    int px = 0, py = 0;
    input->GetMousePosition(px, py);
    x = px;
    y = py;
    down = input->IsMouseButtonDown(0);
}

void CUIDialog::PlaceBackground()
{
    if (!m_BackgroundSprite)
        return;
    // The background overlaps the last row of the title bar: a bar 20 high puts it at y 19.
    m_BackgroundSprite->m_X = 0.0f;
    m_BackgroundSprite->m_Y = static_cast<float>(SpriteHeight(m_TitleBarSprite) - 1);
}

void CUIDialog::LoadChrome(CSpriteSet* pack)
{
    if (!pack) {
        // The default pack is loaded once and kept, so later calls reuse it.
        if (!m_OwnChromePack) {
            m_OwnChromePack = new CSpriteSet();
            m_OwnChromePack->Load(DIALOG_CHROME_PACK);
        }
        pack = m_OwnChromePack;
    }
    m_ChromePack = pack;
    m_CloseSprite = pack->CreateSprite("close");
    m_TitleBarSprite = pack->CreateSprite("title_bar");
    m_BackgroundSprite = pack->CreateSprite("background");
    PlaceBackground();
}

void CUIDialog::SetChrome(CSpriteAnim* background, CSpriteAnim* titleBar, CSpriteAnim* close)
{
    // One missing sprite loads the whole default set; the sprites that were given then replace
    // their defaults.
    if (!background || !titleBar || !close)
        LoadChrome(nullptr);
    if (background)
        m_BackgroundSprite = background;
    if (titleBar)
        m_TitleBarSprite = titleBar;
    if (close)
        m_CloseSprite = close;
    PlaceBackground();
}

void CUIDialog::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    // The bottom argument is not used. A top of 50 with a background of 200 and a title bar of 20
    // gives 270.
    m_Bottom = top + SpriteHeight(m_BackgroundSprite) + SpriteHeight(m_TitleBarSprite);
}

bool CUIDialog::Move(int32_t dx, int32_t dy)
{
    m_Left += dx;
    m_Right += dx;
    m_Top += dy;
    m_Bottom += dy;
    return true;
}

void CUIDialog::Place(int32_t horizontalMode, int32_t verticalMode)
{
    const int32_t w = m_Right - m_Left, h = m_Bottom - m_Top;
    const TUIRect& r = g_DragRegion;
    int32_t left = r.left, top = r.top;
    switch (horizontalMode) {
    // With the region's right edge at 800 and a width of 300, this gives 499 and centring gives
    // 249.
    case PLACE_END: left = r.right - w - 1; break;
    case PLACE_CENTRE: left = (r.right - w - 1) / 2; break;
    case PLACE_CASCADE:
        // Steps on from the last cascaded dialog and returns to the region's left edge once the
        // next step would not fit. The vertical cascade wraps separately.
        left = g_CascadeLeft + DIALOG_CASCADE_STEP <= r.right - w - 1 ? g_CascadeLeft + DIALOG_CASCADE_STEP : r.left;
        g_CascadeLeft = left;
        break;
    default: break;
    }
    switch (verticalMode) {
    case PLACE_CENTRE: top = (r.bottom - h - 1) / 2; break;
    case PLACE_BOTTOM: top = r.bottom - h - 1; break;
    case PLACE_CASCADE:
        top = g_CascadeTop + DIALOG_CASCADE_STEP <= r.bottom - h - 1 ? g_CascadeTop + DIALOG_CASCADE_STEP : r.top;
        g_CascadeTop = top;
        break;
    default: break;
    }
    SetRect(left, top, left + w, top + h);
}

void CUIDialog::FollowTitle(const std::string& title, CTrueTypeFont* font, const TUIRect* area)
{
    // Rebuilds the label only when the text differs, so it is cheap to call repeatedly; a change
    // of font or area alone has no effect.
    if (title != m_TitleText)
        SetTitle(title.c_str(), font, area);
}

void CUIDialog::SetTitle(const char* title, CTrueTypeFont* font, const TUIRect* area)
{
    // The old label goes first, so a null or empty title leaves none. The arguments are remembered
    // because OnAdded builds the label again.
    m_ChromeManager->Remove(DIALOG_TITLE_ID);
    m_TitleText = title ? title : "";
    m_TitleFont = font;
    m_TitleHasArea = area != nullptr;
    if (area)
        m_TitleArea = *area;
    if (m_TitleText.empty())
        return;
    if (!font) {
        auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
        font = world ? world->GetStyleFont(DIALOG_TITLE_STYLE) : nullptr;
    }
    const int32_t w = font ? font->GetTextWidth(title, -1, true) : 0;
    const int32_t lineHeight = font ? font->GetLineHeight() : 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (area) {
        const int32_t aw = area->right - area->left, ah = area->bottom - area->top;
        // In an area from 0 to 200, a title 81 wide starts at (200 - 81 + 1) / 2 = 60. One wider
        // than the area starts at its left edge.
        left = std::max(area->left + (aw - w + 1) / 2, area->left);
        top = std::max(area->top + (ah - lineHeight + 1) / 2, area->top);
        right = area->right;
        bottom = area->bottom;
    } else {
        const int32_t barW = SpriteWidth(m_TitleBarSprite), barH = SpriteHeight(m_TitleBarSprite);
        left = std::max(barW / 2 - w / 2, 0);
        top = barH / 2 - lineHeight / 2;
        right = barW - 1;
        bottom = top + lineHeight < barH - 1 ? top + lineHeight : barH - 1;
    }
    m_ChromeManager->Add(new CUILabel(DIALOG_TITLE_ID, font, title, left, top, right, bottom));
}

bool CUIDialog::IsPointerOver() const
{
    if (m_Hidden)
        return false;
    int32_t x = 0, y = 0;
    bool down = false;
    GetPointer(x, y, down);
    return x >= m_Left && x < m_Right && y >= m_Top && y < m_Bottom;
}

void CUIDialog::OnAdded(bool announce)
{
    // An unset region only prints this warning; the dialog still opens.
    if (g_DragRegion.right - g_DragRegion.left + 1 < 2 || g_DragRegion.bottom - g_DragRegion.top + 1 < 2) {
        DebugPrintf("You need to initialize the Dialog dragging region \n");
        DebugPrintf("with a call to CUIDailog::SetDragRegion()\n");
    }
    m_Hidden = 0;
    // Removing the old buttons first lets a dialog be added again without duplicate ids.
    m_ChromeManager->Remove(DIALOG_TITLE_BAR_ID);
    m_ChromeManager->Remove(DIALOG_CLOSE_ID);
    m_ChromeManager->Add(new CUIButton(DIALOG_TITLE_BAR_ID, m_TitleBarSprite, 0, 0));
    m_ChromeManager->Add(
        new CUIButton(DIALOG_CLOSE_ID, m_CloseSprite, m_Right - m_Left - SpriteWidth(m_CloseSprite) + 1, 0));
    if (!m_TitleText.empty()) {
        // SetTitle overwrites m_TitleText and m_TitleArea while still using its arguments, so it
        // is given copies.
        const std::string title = m_TitleText;
        const TUIRect area = m_TitleArea;
        SetTitle(title.c_str(), m_TitleFont, m_TitleHasArea ? &area : nullptr);
    }
    m_Dragging = 0;
    bool down = false;
    GetPointer(m_LastX, m_LastY, down);
    OnOpen();
}

void CUIDialog::Update(float dt)
{
    if (m_Hidden || IsPendingDelete())
        return;
    CGameWorld* world = GetGameWorld();
    // If the mouse is already claimed, this dialog gets no mouse event in this update.
    if (!world || !world->m_MouseOverUI) {
        int32_t x = 0, y = 0;
        bool down = false;
        GetPointer(x, y, down);
        // A press and release between two updates would be missed by polling. The stored press is
        // replayed at its own position, and a later poll delivers the release.
        if (m_PressPending && !down)
            MouseEvent(m_PressX, m_PressY, true);
        else
            MouseEvent(x, y, down);
    }
    // Dropped even when the mouse was claimed, so an old press cannot land in a later update.
    m_PressPending = 0;
    m_ChromeManager->Update(dt * 1000.0f);
    if (m_ChromeManager->IdIfInState(StatePressed) == DIALOG_TITLE_BAR_ID && !m_Dragging) {
        m_Dragging = 1;
        bool down = false;
        // The drag starts from the current pointer, so the first move covers only what follows.
        GetPointer(m_LastX, m_LastY, down);
    }
    const int32_t clicked = m_ChromeManager->GetClicked();
    // Close must leave the object and its managers alive, since the rest of this method still uses
    // them.
    if (clicked == DIALOG_CLOSE_ID)
        Close();
    else if (clicked != -1)
        m_ChromeManager->SetState(clicked, StateNormal);
    if (!m_Dragging)
        m_ChromeManager->SetState(DIALOG_TITLE_BAR_ID, StateNormal);
    if (m_UIManager)
        m_UIManager->Update(dt * 1000.0f);
}

void CUIDialog::MouseEvent(int x, int y, bool down)
{
    if (m_Hidden)
        return;
    m_ChromeManager->OnMouse(x - m_Left, y - m_Top, down);
    if (m_Dragging) {
        // Moves by the pointer's change since the last event: from (100, 100) to (110, 95) is 10
        // right and 5 up. Releasing the button ends the drag after this last move, and so does a
        // Move that returns false.
        const bool moved = Move(x - m_LastX, y - m_LastY);
        m_Dragging = down && moved ? 1 : 0;
        m_LastX = x;
        m_LastY = y;
    }
    if (m_UIManager)
        m_UIManager->OnMouse(x - m_Left, y - m_Top, down);
    int32_t px = 0, py = 0;
    bool held = false;
    // Polled again because x and y may be those of a replayed press.
    GetPointer(px, py, held);
    if (px >= m_Left && px < m_Right && py >= m_Top && py < m_Bottom) {
        CGameWorld* world = GetGameWorld();
        if (world)
            world->m_MouseOverUI = 1;
        CUIElement* close = m_ChromeManager->Find(DIALOG_CLOSE_ID);
        // A press on the close button does not ask for focus. OnOpen can run many times for one
        // OnAdded, so overrides must allow for that.
        if (down && (!close || close->m_State == StateNormal) && world && world->BringLayerIntoFocus())
            OnOpen();
    }
}

void CUIDialog::HandleInput(const TInputEvent& event)
{
    if (!m_Hidden && event.action == INPUT_POINTER_PRESS) {
        // Only stored here; the next Update decides whether to replay it.
        m_PressPending = 1;
        m_PressX = static_cast<int32_t>(event.a);
        m_PressY = static_cast<int32_t>(event.b);
    }
    if (m_Hidden || event.action != 0)
        return;
    const int32_t key = static_cast<int32_t>(event.a);
    m_ChromeManager->OnKey(key, key);
    if (m_UIManager)
        m_UIManager->OnKey(key, key);
}

void CUIDialog::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (m_Hidden)
        return;
    TSurfaceView surface;
    if (!BeginDraw(renderContext, view, surface))
        return;
    if (m_ChromePack && m_ChromePack != m_SpriteSet)
        m_ChromePack->Reload();
    if (m_BackgroundSprite)
        m_BackgroundSprite->Draw(surface, m_Left, m_Top, false);
    // Drawn over the background and under the contents.
    m_ChromeManager->Draw(surface, m_Left, m_Top);
    if (m_UIManager)
        m_UIManager->Draw(surface, m_Left, m_Top);
}
