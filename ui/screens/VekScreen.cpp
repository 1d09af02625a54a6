// The scenario popup.
#include "ui/screens/VekScreen.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIAniButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/ScreenLayout.h"
#include "world/LayerSavedValues.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <map>

namespace {

// Shows at most one registered popup per scenario record and turns its button into a step of that
// record. The scenario scripts reach it through the function table filled by
// RegisterScenarioPopups; Show enters the popup in a shared map and hands it to the world. A
// click, a close request or the popup's destructor takes the entry out again, which frees the
// record for its next popup.
enum : int32_t {
    OK_ID = 1,
    BACK_ID = 2,
};

const ScreenLayout VEK_LAYOUT = {"data/ui/vek/vek.bin", "background", 255, 0, 0};
const ScreenButtonRow VEK_BUTTONS[] = {{"Ok", SCREEN_NO_HOTKEY, OK_ID, -5, -6, nullptr}};
constexpr int32_t VEK_TEXT_LINES = 22;

// The open popup of each scenario record (the saved record itself holds only the step).
std::map<const TScenarioRecord*, CVekScreen*>& OpenPopups()
{
    static std::map<const TScenarioRecord*, CVekScreen*> popups;
    return popups;
}

bool Show(CVekScreen* popup, TScenarioRecord* record)
{
    CGameWorld* world = GetGameWorld();
    // Show takes over the popup and deletes it when it cannot be shown. If the record already has
    // one, the destructor finds another popup in the map and leaves that entry alone.
    if (!world || !record || GetScenarioPopup(record)) {
        delete popup;
        return false;
    }
    OpenPopups()[record] = popup;
    world->AddLayer(popup);
    return true;
}

} // namespace

CVekScreen* GetScenarioPopup(const TScenarioRecord* record)
{
    auto it = OpenPopups().find(record);
    return it == OpenPopups().end() ? nullptr : it->second;
}

bool ShowScenarioPopup(int32_t kind, const char* text, TScenarioRecord* record)
{
    if (GetScenarioPopup(record))
        return false;
    return Show(new CVekScreen(kind, text, record, VEK_MESSAGE), record);
}

bool ShowScenarioBackButton(TScenarioRecord* record)
{
    if (GetScenarioPopup(record))
        return false;
    return Show(new CVekScreen(-1, nullptr, record, VEK_BACK_BUTTON), record);
}

namespace {

void CloseScenarioPopup(TScenarioRecord* record)
{
    auto it = OpenPopups().find(record);
    if (it == OpenPopups().end())
        return;
    // The layer is only flagged here, but its entry goes at once, so a new popup can open for the
    // record before the old one is destroyed.
    it->second->m_Flags |= OBJECT_PENDING_DELETE;
    OpenPopups().erase(it);
}

bool IsScenarioPopupOpen(const TScenarioRecord* record) { return GetScenarioPopup(record) != nullptr; }

} // namespace

void RegisterScenarioPopups()
{
    CResortModel::TScenarioPopups& popups = CResortModel::ScenarioPopups();
    popups.show = &ShowScenarioPopup;
    popups.showStatus = &ShowScenarioBackButton;
    popups.isOpen = &IsScenarioPopupOpen;
    popups.close = &CloseScenarioPopup;
}

CVekScreen::CVekScreen(int32_t kind, const char* text, TScenarioRecord* owner, int32_t form)
    : m_Text(text ? text : ""), m_Owner(owner), m_Kind(kind), m_Form(form)
{}

CVekScreen::~CVekScreen()
{
    // A popup deleted with its level (or unanswered) must not block the next one.
    auto it = OpenPopups().find(m_Owner);
    // The entry may already belong to a newer popup of the same record, so it is erased only if it
    // still points to this one.
    if (it != OpenPopups().end() && it->second == this)
        OpenPopups().erase(it);
}

void CVekScreen::OnAdded(bool)
{
    m_SpriteSet->Load(VEK_LAYOUT.pack);
    CGameWorld* world = GetGameWorld();
    if (m_Form != VEK_MESSAGE) {
        CSpriteAnim* clicked = m_SpriteSet->CreateSprite("VekButtonClicked");
        CSpriteAnim* normal = m_SpriteSet->CreateSprite("VekButtonNormal");
        CSpriteAnim* hover = m_SpriteSet->CreateSprite("VekButtonRollover");
        if (clicked && normal && hover && world) {
            // The client height is rounded down to even: 601 with a button 40 high gives 600 - 40
            // - 44 = 516.
            const int32_t y = (world->GetClientHeight() & ~1) - clicked->GetHeight() - 44;
            m_UIManager->Add(
                new CUIAniButton(BACK_ID, normal, hover, clicked, 0, y, -1, MenuClickSound(), MenuHoverSound()));
        }
        return;
    }
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    // Without a panel sprite the text is placed from the frame origin instead.
    int32_t px = ox, py = oy;
    if (CSpriteAnim* panel = m_SpriteSet->CreateSprite(VEK_LAYOUT.background)) {
        panel->m_Animating = false;
        // The kind is the panel's frame number. The back button passes -1, but that form has
        // returned before this point.
        panel->SetFrame(m_Kind);
        // Centres the panel in a 640 by 480 frame: one of 600 by 400 starts 20 right of and 40
        // below the origin.
        px = ox + (640 - panel->GetWidth()) / 2;
        py = oy + (480 - panel->GetHeight()) / 2;
        m_UIManager->Add(new CUISprite(0, panel, px + VEK_LAYOUT.x, py + VEK_LAYOUT.y));
    }
    AddScreenButtons(*this, VEK_BUTTONS, 1);
    auto* skiWorld = dynamic_cast<CSkiWorld*>(world);
    auto* text = new CUITextField(-1, skiWorld ? skiWorld->GetStyleFont(3) : nullptr, nullptr, px + 242, py + 72,
                                  px + 526, py + 298);
    text->SetEnabled(false);
    text->SetLineCount(VEK_TEXT_LINES);
    text->AddText((m_Text + "\n").c_str());
    m_UIManager->Add(text);
}

void CVekScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // A popup closed from outside must stop here: its record may already have a new popup, whose
    // entry the erase below would remove.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    CUIElement* back = m_UIManager->Find(BACK_ID);
    // A message claims the mouse for as long as it is open, the back button only while the pointer
    // hovers over it.
    if (world && (m_Form == VEK_MESSAGE || (back && back->GetState() == StateHover)))
        world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == OK_ID || clicked == BACK_ID) {
        if (m_Owner)
            m_Owner->m_Step += clicked == OK_ID ? 1 : -1;
        // Erased now rather than in the destructor, so the scenario can open the popup for its new
        // step without waiting for this layer to go.
        OpenPopups().erase(m_Owner);
        m_Flags |= OBJECT_PENDING_DELETE;
    }
    if (clicked != -1)
        m_UIManager->SetState(clicked, StateNormal);
}
