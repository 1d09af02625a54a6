// The world-parameter dialog.
#include "ui/screens/EditWorldParams.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/LayerQueries.h"
#include "world/LayerSavedValues.h"
#include "world/SkiWorld.h"

namespace {

// Lets the player edit seven world parameters of the running level as whole numbers. OnAdded fills
// one number field per parameter, and Update writes all of them back on Accept or drops them on
// Cancel. One index runs through the parameter table, the rectangles and the fields, so their
// orders must agree. This pointer names the one open dialog and, with TextEntryFlag, is shared
// state that both Close and the destructor have to reset.
CEditWorldParams* g_Open = nullptr;

// The block's seven values in their stored order: a factor or a whole number.
struct TParam
{
    // Just one of the two pointers is set in each table row; the code tests factor first and takes
    // number otherwise.
    float TWorldParams::*factor;
    int32_t TWorldParams::*number;
};

constexpr TParam PARAMS[WORLD_PARAM_COUNT] = {
    {&TWorldParams::m_Factor1, nullptr},       {&TWorldParams::m_Factor2, nullptr},
    {nullptr, &TWorldParams::m_Carried},       {&TWorldParams::m_PrecipitationFactor, nullptr},
    {&TWorldParams::m_ArrivalFactor, nullptr}, {nullptr, &TWorldParams::m_PowerReach},
    {nullptr, &TWorldParams::m_StartingMoney},
};

// Field rectangles below the title bar (its height added).
constexpr TUIRect FIELD_RECTS[WORLD_PARAM_COUNT] = {
    {113, 47, 198, 68},   {347, 48, 447, 71},   {112, 99, 206, 120},  {347, 101, 443, 127},
    {123, 155, 215, 175}, {349, 153, 449, 175}, {349, 213, 449, 263},
};

} // namespace

int32_t WorldParamShown(float value)
{
    if (value == 0.0f)
        return 0;
    const double v = value;
    // The two scales meet at 1.0, where both give 20. A NaN fails the range test below and ends up
    // as 0.
    const double shown = v > 1.0 ? (v + 1.0) * 10.0 : v * 20.0;
    // Factors come from level files: a huge one shows as the largest number rather than overflowing.
    if (!(shown < 2147483647.0))
        return shown > 0.0 ? INT32_MAX : 0;
    // The lower bound is needed too: converting a double outside the int32_t range is undefined in
    // C++.
    return shown > -2147483648.0 ? static_cast<int32_t>(shown) : INT32_MIN;
}

float WorldParamStored(int32_t entry)
{
    if (entry == 0)
        return 0.0f;
    const double e = entry;
    // Entry 10 gives 0.5, 20 gives 1.0 and 30 gives 3.0 - 1.0 = 2.0.
    return static_cast<float>(entry <= 20 ? e * 0.05 : e * 0.1 - 1.0);
}

// The index goes straight into the table, so the caller must keep it within 0..6.
int32_t WorldParamField(const TWorldParams& params, int32_t i)
{
    const TParam& p = PARAMS[i];
    return p.factor ? WorldParamShown(params.*p.factor) : params.*p.number;
}

void StoreWorldParamField(TWorldParams& params, int32_t i, int32_t entry)
{
    const TParam& p = PARAMS[i];
    if (p.factor)
        params.*p.factor = WorldParamStored(entry);
    else
        params.*p.number = entry;
}

CEditWorldParams* CEditWorldParams::GetOpen() { return g_Open; }

void OpenWorldParamsDialog(CResortModel& layer)
{
    CSkiWorld* world = LayerSkiWorld(&layer);
    // The constructor sets g_Open, so a second call is refused even before the first dialog has
    // had a tick.
    if (!world || g_Open)
        return;
    world->AddLayer(new CEditWorldParams());
}

CEditWorldParams::CEditWorldParams()
{
    SetName("CEditWorldParams");
    // Open from the moment it is made: the keys that made it are still held on the next tick.
    g_Open = this;
}

CEditWorldParams::~CEditWorldParams()
{
    // After Close another dialog may already have taken g_Open; deleting the old one must not
    // clear the new one's pointer or text entry flag.
    if (g_Open == this) {
        g_Open = nullptr;
        TextEntryFlag = 0;
    }
}

void CEditWorldParams::OnAdded(bool announce)
{
    TextEntryFlag = 1;
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(WORLD_PARAMS_PACK);
    SetChrome(m_SpriteSet->CreateSprite("background"), m_SpriteSet->CreateSprite("titlebar"),
              m_SpriteSet->CreateSprite("close"));
    SetRect(0, 0, m_BackgroundSprite ? m_BackgroundSprite->GetWidth() : 0, 0);
    CUIDialog::OnAdded(announce);
    // Button and field positions are measured from below the title bar; without its sprite nothing
    // is added.
    const int32_t h = m_TitleBarSprite ? m_TitleBarSprite->GetHeight() : 0;
    AddDialogButton(m_UIManager, m_SpriteSet, "accept", WORLD_PARAMS_ACCEPT_ID, 127, 206 + h, "Accept Current Changes");
    AddDialogButton(m_UIManager, m_SpriteSet, "cancel", WORLD_PARAMS_CANCEL_ID, 254, 206 + h, "Cancel Current Changes");
    const CResortModel* layer = DialogLogicLayer();
    const TWorldParams params = LayerWorldParams(layer);
    for (int32_t i = 0; i < WORLD_PARAM_COUNT; ++i) {
        const TUIRect& r = FIELD_RECTS[i];
        m_Fields[i] = AddNumberField(m_UIManager, WORLD_PARAMS_FIRST_FIELD_ID + i, r.left, h + r.top, r.right,
                                     h + r.bottom, WorldParamField(params, i));
    }
    Place(PLACE_CENTRE, PLACE_CENTRE);
}

void CEditWorldParams::Update(float dt)
{
    if (m_Hidden || IsPendingDelete())
        return;
    CUIDialog::Update(dt);
    // The base update can close the dialog, and its buttons must not be acted on after that.
    if (IsPendingDelete())
        return;
    const CUIElement* accept = m_UIManager->Find(WORLD_PARAMS_ACCEPT_ID);
    const CUIElement* cancel = m_UIManager->Find(WORLD_PARAMS_CANCEL_ID);
    // Both active states count, because the pointer may still be over the button after the click.
    const auto activated = [](const CUIElement* e) {
        return e && (e->m_State == StateActive || e->m_State == StateActiveHover);
    };
    if (activated(accept)) {
        if (CResortModel* layer = DialogLogicLayer()) {
            // Edits a copy and hands it back whole, so anything else in the block keeps its value.
            TWorldParams params = LayerWorldParams(layer);
            for (int32_t i = 0; i < WORLD_PARAM_COUNT; ++i)
                StoreWorldParamField(params, i, FieldNumber(m_Fields[i]));
            LayerSetWorldParams(layer, params);
        }
        Close();
    } else if (activated(cancel)) {
        Close();
    }
}

void CEditWorldParams::Close()
{
    TextEntryFlag = 0;
    // Cleared here rather than only in the destructor, so the dialog can be opened again before
    // this object is destroyed.
    if (g_Open == this)
        g_Open = nullptr;
    CUIDialog::Close();
}
