// The extending menu.
#include "ui/ski/UIExtendingMenu.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Slides a tray of items out of a menu button and back in, driven by m_Step, which runs from 0
// (shut) to EXTEND_STEP_OPEN. OnMouse turns a click into StartOpening or StartClosing, which set
// flags and leave the motion to Animate, called from Update. Animate hands the cap and the items
// to m_Tray as they come out, and takes them back on closing. The menus share an open-tray count
// and a close request in the current resort model, found through this look-up, which gives null
// without a ski world.
CResortModel* CurrentLogicLayer()
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetResortModel() : nullptr;
}

} // namespace

// The pointer leads into the current resort model, so callers fetch it at each use and test it for
// null.
int32_t* GetOpenTrayCount()
{
    CResortModel* layer = CurrentLogicLayer();
    return layer ? &layer->Play().OpenTrayCount() : nullptr;
}

uint8_t* GetCloseTraysRequest()
{
    CResortModel* layer = CurrentLogicLayer();
    return layer ? &layer->Play().CloseTraysRequest() : nullptr;
}

CUIExtendingMenu::CUIExtendingMenu(int32_t x, int32_t y, CSpriteAnim* sprite, const char* helpText, int32_t direction,
                                   CSpriteAnim* capSprite, int32_t id, int32_t hotkey, CSpriteAnim* overlay,
                                   int32_t clickSound, int32_t hoverSound, int32_t userValue)
    : CUIButtonWithText(id, sprite, x, y, hotkey, clickSound, hoverSound, userValue, helpText ? helpText : ""),
      m_OpenOverlay(overlay)
{
    // An unknown direction leaves both factors at 0, and the items then stay on the button.
    switch (direction) {
    case EXTEND_UP: m_DirectionY = -1.0f; break;
    case EXTEND_DOWN: m_DirectionY = 1.0f; break;
    case EXTEND_LEFT: m_DirectionX = -1.0f; break;
    case EXTEND_RIGHT: m_DirectionX = 1.0f; break;
    default: break;
    }
    MakeCap(capSprite);
    m_Tray = new CUIManager();
    m_TrayPack = new CSpriteSet();
}

CUIExtendingMenu::~CUIExtendingMenu()
{
    // Items and a cap that are not out belong to no tray; the tray deletes those that are.
    for (size_t i = static_cast<size_t>(std::max(0, m_ItemsOut)); i < m_Items.size(); ++i)
        if (m_Items[i] && !InTray(m_Items[i]))
            delete m_Items[i];
    if (m_Cap && !InTray(m_Cap))
        delete m_Cap;
    // The tray is deleted only after the checks above, because InTray reads its child list.
    delete m_Tray;
    delete m_TrayPack;
}

bool CUIExtendingMenu::InTray(const CUIElement* widget) const
{
    const auto& children = m_Tray->GetChildren();
    return std::find(children.begin(), children.end(), widget) != children.end();
}

void CUIExtendingMenu::MakeCap(CSpriteAnim* capSprite)
{
    if (!capSprite)
        return;
    // Closing clears m_Cap but leaves m_HasCap set.
    m_HasCap = 1;
    m_Cap = new CUIButton(EXTEND_CAP_ID, capSprite, m_X, m_Y);
}

// Only steps 2 and 3 move the tray; the other steps pass without motion.
int32_t CUIExtendingMenu::StepDistance(int32_t step) const
{
    if (step == 2)
        return m_Distance2;
    if (step == 3)
        return m_Distance3;
    return 0;
}

void CUIExtendingMenu::StartOpening()
{
    // The count raised below is lowered in Animate when the step returns to 0, so a tray that is
    // partly out must not be counted again.
    if (m_Step != 0)
        return;
    m_Opening = 1;
    m_Closing = 0;
    if (int32_t* count = GetOpenTrayCount())
        ++*count;
}

void CUIExtendingMenu::StartClosing()
{
    if (m_Step != EXTEND_STEP_OPEN)
        return;
    m_Closing = 1;
    m_Opening = 0;
}

// While OnMouse has m_OwnHitTest set, this tests the button itself; at other times it tests the
// tray's widgets, so a shut menu with an empty tray answers false.
bool CUIExtendingMenu::HitTest(int32_t x, int32_t y)
{
    if (m_OwnHitTest)
        return CUIButton::HitTest(x, y);
    for (CUIElement* widget : m_Tray->GetChildren()) {
        auto* button = dynamic_cast<CUIButton*>(widget);
        if (!button)
            continue;
        if (button->HitTest(x, y))
            return true;
        // A nested tray answers for its items only; its own button is in this tray too, so the pointer on it is
        // over this tray (a click there must not reach the view below).
        if (auto* nested = dynamic_cast<CUIExtendingMenu*>(button);
            nested && nested->m_State != StateHidden && nested->CUIButton::HitTest(x, y))
            return true;
    }
    return false;
}

void CUIExtendingMenu::MoveTray(int32_t distance, int32_t sign)
{
    // The distance is cut to a whole number before the sign is applied, so moving in undoes moving
    // out exactly.
    const int32_t dx = static_cast<int32_t>(static_cast<float>(distance) * m_DirectionX) * sign;
    const int32_t dy = static_cast<int32_t>(static_cast<float>(distance) * m_DirectionY) * sign;
    for (CUIElement* widget : m_Tray->GetChildren())
        if (auto* button = dynamic_cast<CUIButton*>(widget))
            button->SetPosition(button->m_X + dx, button->m_Y + dy);
}

// With three items, m_Distance2 = 10 and m_Distance3 = 30, opening runs steps 0 and 1 without
// motion, then steps 2 and 3 once per item, each round moving the whole tray by 40. That is eight
// steps, or four updates. The items end 120, 80 and 40 from the button in m_Items order, with the
// cap at 160.
void CUIExtendingMenu::Animate(int32_t n)
{
    for (int32_t iteration = 0; iteration < n; ++iteration) {
        uint8_t* closeAll = GetCloseTraysRequest();
        // A tray that is still opening takes up the request once it is open, if the request is
        // still raised then.
        if (closeAll && *closeAll && !m_KeepOpen && m_Step == EXTEND_STEP_OPEN)
            StartClosing();
        if (m_Opening) {
            if (m_ItemsOut < m_ItemTotal && (m_Step == 2 || m_Step == EXTEND_STEP_OPEN)) {
                // The cap starts one full round ahead of the first item and moves with it, so it
                // stays beyond the outermost item.
                if (m_Step == 2 && m_ItemsOut == 0 && m_Cap) {
                    const int32_t reach = m_Distance2 + m_Distance3;
                    m_Cap->SetPosition(m_X + static_cast<int32_t>(static_cast<float>(reach) * m_DirectionX),
                                       m_Y + static_cast<int32_t>(static_cast<float>(reach) * m_DirectionY));
                    m_Tray->Add(m_Cap);
                }
                // A null slot or an index past m_Items adds nothing but still counts as out below;
                // otherwise the opening would never finish.
                if (static_cast<size_t>(m_ItemsOut) < m_Items.size() && m_Items[static_cast<size_t>(m_ItemsOut)]) {
                    CUIButton* item = m_Items[static_cast<size_t>(m_ItemsOut)];
                    item->SetPosition(m_X, m_Y);
                    m_Tray->Add(item);
                }
                ++m_ItemsOut;
            }
            MoveTray(StepDistance(m_Step), 1);
            ++m_Step;
            if (m_Step == EXTEND_STEP_OPEN && m_ItemsOut < m_ItemTotal)
                m_Step = 2;
            if (m_Step >= EXTEND_STEP_OPEN) {
                m_Step = EXTEND_STEP_OPEN;
                m_Opening = 0;
                m_Open = 1;
            }
        } else if (m_Closing) {
            // Nested trays must be shut first. One in mid-slide is left to finish opening before
            // it is told to close, and this menu skips its own step while one is above step 0.
            bool waiting = false;
            for (CUIElement* widget : m_Tray->GetChildren()) {
                auto* sub = dynamic_cast<CUIExtendingMenu*>(widget);
                if (sub && sub->m_Step > 0) {
                    waiting = true;
                    if (sub->m_Step == EXTEND_STEP_OPEN)
                        sub->StartClosing();
                }
            }
            if (waiting)
                continue;
            // Items go back in reverse order: the last one out is now only m_Distance2 away, and
            // it leaves the tray before the rest move.
            if (m_ItemsOut > 0 && m_Step == 2) {
                --m_ItemsOut;
                if (static_cast<size_t>(m_ItemsOut) < m_Items.size()) {
                    CUIButton*& item = m_Items[static_cast<size_t>(m_ItemsOut)];
                    if (item && InTray(item))
                        m_Tray->RemoveElement(item);
                    // Opening skips null slots, so the items must be made again before the tray is
                    // next opened.
                    item = nullptr;
                }
                if (m_ItemsOut == 0 && m_Cap && InTray(m_Cap)) {
                    m_Tray->RemoveElement(m_Cap);
                    m_Cap = nullptr;
                }
            }
            if (m_Step < EXTEND_STEP_OPEN) {
                MoveTray(StepDistance(m_Step), -1);
                const int32_t near = std::abs(m_Distance2) / 4;
                for (CUIElement* widget : m_Tray->GetChildren())
                    if (auto* button = dynamic_cast<CUIButton*>(widget))
                        if (std::abs(button->m_X - m_X) <= near)
                            button->m_State = StateHidden;
            }
            // Steps run backwards, with 3 and 2 repeated per item: two items give 4, 3, 2, 3, 2,
            // 1, 0.
            const int32_t from = m_Step;
            --m_Step;
            if (from == 2 && m_ItemsOut > 0)
                m_Step = 3;
            if (m_Step <= 0) {
                m_Step = 0;
                m_Closing = 0;
                m_Open = 0;
                m_Closed = 1;
                if (int32_t* count = GetOpenTrayCount())
                    --*count;
            }
        }
    }
    // The request stays raised until at most one tray is counted open. With two open and one
    // marked m_KeepOpen, the other closes, the count drops to 1, and the request ends with the
    // kept tray still out.
    int32_t* count = GetOpenTrayCount();
    if (count && *count <= 1) {
        m_KeepOpen = 0;
        if (uint8_t* closeAll = GetCloseTraysRequest())
            *closeAll = 0;
    }
}

void CUIExtendingMenu::Update(float milliseconds)
{
    m_Tray->Update(milliseconds);
    // The slide advances by update, not by elapsed time.
    Animate(EXTEND_STEPS_PER_UPDATE);
    if (m_Sprite)
        m_Sprite->SetFrame(m_Step + EXTEND_FRAME_BASE);
}

void CUIExtendingMenu::OnMouse(int32_t px, int32_t py, bool down)
{
    // The flag makes HitTest answer for the button during the base handler.
    m_OwnHitTest = 1;
    CUIButtonWithText::OnMouse(px, py, down);
    m_OwnHitTest = 0;
    m_Tray->OnMouse(px, py, down);
    if (m_State == StateActive) {
        if (m_Step == EXTEND_STEP_OPEN)
            StartClosing();
        else if (m_Step == 0)
            StartOpening();
        // The click is used up here, so that an active state left standing does not toggle the
        // tray again.
        m_State = StateNormal;
    }
    if (m_Sprite)
        m_Sprite->SetFrame(m_Step + EXTEND_FRAME_BASE);
}

void CUIExtendingMenu::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    if (m_Sprite) {
        m_Sprite->m_X = static_cast<float>(m_X);
        m_Sprite->m_Y = static_cast<float>(m_Y);
        m_Sprite->Draw(view, ox, oy, false);
    }
    m_Tray->Draw(view, ox, oy);
    if (m_Step > 0 && m_OpenOverlay) {
        m_OpenOverlay->m_X = static_cast<float>(m_X);
        m_OpenOverlay->m_Y = static_cast<float>(m_Y);
        m_OpenOverlay->Draw(view, ox, oy, false);
    }
}
