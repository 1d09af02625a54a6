// The placement panel.
#include "ui/screens/HighLevelStatistics.h"

#include "core/InputMan.h"
#include "core/Random.h"
#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ExtensionMenus.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"

#include <cmath>

namespace {

// Builds the panel's widgets once, then runs them from an element id. OnAdded creates the strip
// and both buttons in one group and leaves it hidden; ShowElement picks the element, adapts the
// buttons and restarts the slide; Update moves the slide, blinks the strip, closes the panel when
// its element is settled and acts on clicks. Between updates only the id is kept, and the element
// is looked up again each time, so one deleted elsewhere is noticed rather than used.
constexpr int32_t STRIP_ID = 7;
constexpr int32_t NO_HOT_KEY = 255;
CHighLevelStatistics* g_Current = nullptr;

int32_t HeightOf(const CSpriteAnim* sprite) { return sprite ? sprite->GetHeight() : 0; }

} // namespace

// The strip's own place is viewHeight - 2 * stripHeight, so this offset first draws it one strip
// height below the top. With a view of 600 and a strip of 50 the start is 150 - 600 = -450, and
// the strip at 500 appears at 50.
double PlacementSlideStart(int32_t viewHeight, int32_t stripHeight)
{
    return 3.0 * stripHeight - static_cast<double>(viewHeight);
}

// The speed grows before it is added, so from 0.01 the first steps are 0.016 and 0.0256 pixels. A
// slide from -450 creeps at first and lands on its 21st call. That landing call still returns
// true; the next one returns false.
bool StepPlacementSlide(double& offset, double& speed)
{
    if (offset >= 0.0)
        return false;
    speed *= PLACEMENT_SLIDE_GROWTH;
    offset = offset + speed >= 0.0 ? 0.0 : offset + speed;
    return true;
}

double CHighLevelStatistics::s_SlideOffset = 0.0;
double CHighLevelStatistics::s_SlideSpeed = 0.0;
bool CHighLevelStatistics::s_Blink = true;
int32_t CHighLevelStatistics::s_BlinkCounter = 0;

CHighLevelStatistics::CHighLevelStatistics() { g_Current = this; }

CHighLevelStatistics::~CHighLevelStatistics()
{
    // An older panel may be destroyed after a newer one has registered itself, and must not clear
    // the newer one's pointer.
    if (g_Current == this)
        g_Current = nullptr;
}

CHighLevelStatistics* CHighLevelStatistics::Current() { return g_Current; }

void CHighLevelStatistics::OnAdded(bool announce)
{
    m_ClearFirst = 0;
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(PLACEMENT_PANEL_PACK);
    m_UIManager->RemoveAll();
    m_Group = new CUIButtonGroup();
    m_Group->SetOffset(0, 0);
    m_UIManager->Add(m_Group);
    m_Placement = m_SpriteSet->CreateSprite("placement");
    // Update sets this sprite's frame itself from the blink counter, so it gets no speed of its
    // own.
    if (m_Placement)
        m_Placement->m_Speed = 0.0f;
    CSpriteAnim* message = m_SpriteSet->CreateSprite("message");
    CGameWorld* world = GetGameWorld();
    const int32_t h = world ? world->GetViewHeight() : 480;
    const int32_t hp = HeightOf(m_Placement), hm = HeightOf(message);
    // PlacementSlideStart counts on this 2 * hp; change both together.
    m_Strip = new CUISprite(STRIP_ID, m_Placement, 0, h - 2 * hp);
    m_Group->Add(m_Strip);
    m_Cancel = new CUIButtonWithText(PLACEMENT_CANCEL_ID, m_SpriteSet->CreateSprite("delete"), 39, 4 + h - hm - hp,
                                     NO_HOT_KEY, 0, 0, 0, "Cancel Construction");
    m_Rotate = new CUIButtonWithText(PLACEMENT_ROTATE_ID, m_SpriteSet->CreateSprite("rotate"), 4, 4 + h - hm - hp,
                                     NO_HOT_KEY, 0, 0, 0, "Rotate Building");
    m_Group->Add(m_Cancel);
    m_Group->Add(m_Rotate);
    ShowElement(0);
}

// The Cancel button stands for the whole panel. The answer is false before OnAdded has built it.
bool CHighLevelStatistics::IsShowingElement() const { return m_Cancel && m_Cancel->m_State != StateHidden; }

// An unknown id is still stored while the panel hides, and the next working Update resets it to 0.
// Each call for a found element restarts the slide, even if that element was already shown.
void CHighLevelStatistics::ShowElement(int32_t id)
{
    CResortModel* layer = TrayLogicLayer();
    CCorvaneElement* element = id != 0 && layer ? layer->FindAny(id) : nullptr;
    m_ShownId = id;
    m_ShownHeld = false;
    if (!m_Group)
        return;
    if (!element) {
        m_Group->SetHidden(true);
        return;
    }
    // The group is shown before the switch so that the lift case can hide Rotate again afterwards.
    m_Group->SetHidden(false);
    switch (element->GetClassId()) {
    case CLASS_ID_LIFT:
        // A lift's direction comes from its two stations: there is nothing to turn.
        m_Rotate->m_State = StateHidden;
        m_Cancel->m_State = StateNormal;
        break;
    default: break;
    }
    m_ShownHeld = layer->GetHeldElement() == element;
    const int32_t viewHeight = GetGameWorld() ? GetGameWorld()->GetViewHeight() : 480;
    s_SlideOffset = PlacementSlideStart(viewHeight, HeightOf(m_Placement));
    s_SlideSpeed = PLACEMENT_SLIDE_SPEED;
}

void CHighLevelStatistics::Update(float dt)
{
    CUIActionLayer::Update(dt);
    CResortModel* layer = TrayLogicLayer();
    // Once the level has ended, the slide, the blink and the clicks all stop here.
    if (!m_Group || !layer || layer->IsLevelEnded())
        return;
    CGameWorld* world = GetGameWorld();
    // The slide is the left operand, so it advances even without a world.
    if (StepPlacementSlide(s_SlideOffset, s_SlideSpeed) && world)
        world->BringLayerIntoFocus();
    m_Group->SetOffset(0, static_cast<int32_t>(std::trunc(s_SlideOffset)));
    if (world && IsShowingElement()) {
        CInputMan* input = world->GetInputMan() ? world->GetInputMan() : ::GetInputMan();
        int x = 0, y = 0;
        input->GetMousePosition(x, y);
        // The buttons take the pointer where they are drawn, so while sliding that is above their place.
        y -= m_Group->m_OffsetY;
        if (m_Cancel->HitTest(x, y) || (m_Rotate->m_State != StateHidden && m_Rotate->HitTest(x, y)))
            world->m_MouseOverUI = 1;
    }
    if (GameRand() % 10000 == 7)
        s_Blink = !s_Blink;
    ++s_BlinkCounter;
    // While blinking, counts 0 to 19 give frame 0, 20 to 39 give frame 1, and 40 starts over. With
    // blinking off, frame 0 stays.
    if (m_Placement)
        m_Placement->SetFrame(s_Blink ? (s_BlinkCounter / PLACEMENT_BLINK_UPDATES) % 2 : 0);

    CCorvaneElement* element = m_ShownId != 0 ? layer->FindAny(m_ShownId) : nullptr;
    // Placed (no longer in the hand) or gone: the panel's work is done.
    if (m_ShownId != 0 && (!element || (m_ShownHeld && layer->GetHeldElement() != element))) {
        // Returning here means a click made in the same update is not applied to an element
        // already placed or gone.
        ShowElement(0);
        return;
    }
    const int32_t clicked = m_Group->GetClicked();
    if (clicked == PLACEMENT_CANCEL_ID) {
        // The element is null here only when no id is shown, since a stored id without an element
        // has returned above.
        if (element) {
            // A held element was never committed: no registry owns it, so it is deleted here (off its cells,
            // out of the hand, every pointer to it cleared). Asked before Remove, which may empty the hand itself.
            const bool held = layer->GetHeldElement() == element;
            element->Remove();
            if (held)
                layer->DeleteElement(element);
        }
        layer->ShowAllDialogs();
        ShowElement(0);
    } else if (clicked == PLACEMENT_ROTATE_ID) {
        if (element)
            element->Rotate();
        m_Group->SetState(PLACEMENT_ROTATE_ID, StateNormal);
    } else if (clicked != -1) {
        m_Group->SetState(clicked, StateNormal);
    }
}
