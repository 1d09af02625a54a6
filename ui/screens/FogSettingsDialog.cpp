// The fog choice.
#include "ui/screens/FogSettingsDialog.h"

#include "scene/FogParams.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ScreenLayout.h"
#include "world/CorvaneElement.h"
#include "world/LayerQueries.h"
#include "world/SkiWorld.h"

namespace {

// Asks for a fog distance before the view that follows an element starts. OpenFogChoice adds the
// dialog with the element's id, Update passes a clicked button's id to Choose, and Choose stores
// the distance, sets the world's fog and enters the view if the element still exists. This pointer
// keeps the dialog single: the constructor sets it, and Choose or the destructor clears it.
CFogSettingsDialog* g_Open = nullptr;

// The buttons' pictures carry their places on the panel: each is added at the panel's corner.
constexpr struct
{
    const char* sprite;
    int32_t id;
} FOG_BUTTONS[] = {
    {"fog100", FOG_CHOICE_NEAR},
    {"fog250", FOG_CHOICE_MIDDLE},
    {"fog500", FOG_CHOICE_FAR},
    {"NoFog", FOG_CHOICE_NONE},
};

} // namespace

float FogChoiceDistance(int32_t choice)
{
    switch (choice) {
    case FOG_CHOICE_NEAR: return 100.0f;
    case FOG_CHOICE_MIDDLE: return 200.0f;
    case FOG_CHOICE_FAR: return 350.0f;
    case FOG_CHOICE_NONE: return FOG_OFF_DISTANCE;
    // Choose reads zero as no choice.
    default: return 0.0f;
    }
}

CFogSettingsDialog* CFogSettingsDialog::GetOpen() { return g_Open; }

bool OpenFogChoice(CSkiWorld& world, int32_t elementId)
{
    // While a dialog is open a further call adds nothing, and the dialog keeps the element it was
    // opened for.
    if (!g_Open)
        world.AddLayer(new CFogSettingsDialog(elementId));
    return true;
}

CFogSettingsDialog::CFogSettingsDialog(int32_t elementId) : m_ElementId(elementId) { g_Open = this; }

CFogSettingsDialog::~CFogSettingsDialog()
{
    if (g_Open == this)
        g_Open = nullptr;
}

void CFogSettingsDialog::OnAdded(bool)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(FOG_DIALOG_PACK);
    m_ClearFirst = 0;
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    int32_t px = ox, py = oy;
    if (CSpriteAnim* panel = m_SpriteSet->CreateSprite("background")) {
        // Centres the panel in a 640 by 480 frame: a panel 200 wide starts 220 from the frame's
        // left edge. Without a panel the buttons are placed at the frame's corner.
        px = ox + (640 - panel->GetWidth()) / 2;
        py = oy + (480 - panel->GetHeight()) / 2;
        m_UIManager->Add(new CUISprite(-1, panel, px, py));
    }
    const int32_t click = MenuClickSound(), hover = MenuHoverSound();
    for (const auto& b : FOG_BUTTONS)
        if (CSpriteAnim* sprite = m_SpriteSet->CreateSprite(b.sprite))
            m_UIManager->Add(new CUIButton(b.id, sprite, px, py, -1, click, hover));
}

void CFogSettingsDialog::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    if (world)
        world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked != -1) {
        m_UIManager->SetState(clicked, StateNormal);
        Choose(clicked);
    }
}

void CFogSettingsDialog::Choose(int32_t choice)
{
    const float distance = FogChoiceDistance(choice);
    // An id that is not a fog choice leaves the dialog open.
    if (distance <= 0.0f)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    m_Flags |= OBJECT_PENDING_DELETE;
    // Cleared here because the deletion comes later: OpenFogChoice can then add a new dialog
    // without waiting for the destructor.
    if (g_Open == this)
        g_Open = nullptr;
    if (!world)
        return;
    // Stored for every choice, even when the world has no fog object to update.
    world->m_FollowFog.density = distance;
    if (CFogParams* fog = world->GetFogParams()) {
        if (choice == FOG_CHOICE_NONE)
            fog->m_Enabled = false;
        else
            fog->Set(world->FollowFogSettings());
    }
    // The element may have gone while the player chose.
    CResortModel* layer = world->GetResortModel();
    if (LayerFindAny(layer, m_ElementId))
        world->EnterPerspectiveView(m_ElementId);
}
