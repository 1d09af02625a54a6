// The scenery object dialog.
#include "ui/screens/FluffStatsDialog.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

namespace {

// Shows a scenery object's preview, name and ticker on one tab and carries out its buttons.
// OnAdded loads the sprite pack, builds the page and places the dialog. Update then looks the
// object up again, closes the dialog if it has gone and acts on each button it finds active. No
// pointer to the object is kept: OnOpen makes it the logic layer's held element, and Close
// releases it before the base class closes.
constexpr int32_t BUTTON_X = 218;
// The top of the first button; the others follow in steps of 35, at 177, 212 and 247.
constexpr int32_t BUTTON_Y = 142;

} // namespace

CFluffStatsDialog::CFluffStatsDialog(int32_t objectId) : m_ObjectId(objectId) { SetName("Fluff Dialog"); }

CFluffStatsDialog::~CFluffStatsDialog() = default;

// Null when there is no logic layer, the id is no longer found or it belongs to an element that is
// not a CSkiObject.
CSkiObject* CFluffStatsDialog::FindObject() const
{
    CResortModel* layer = DialogLogicLayer();
    return layer ? dynamic_cast<CSkiObject*>(layer->FindAny(m_ObjectId)) : nullptr;
}

void CFluffStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(FLUFF_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 290;
    // The corners are inclusive, hence the -1: the fallback size of 280 by 290 spans 0 to 279 and
    // 0 to 289.
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CSkiObject* object = FindObject();
    const TUIRect titleArea{0, 10, w - 40, 39};
    SetTitle(object ? object->GetName().c_str() : "", DialogFont(0), &titleArea);
    AddTab(12, 56, "Overview", "fluff_tab");
    CUIManager* overview = GetPage(0);
    AddDialogButton(overview, m_SpriteSet, "wixseye", FLUFF_DIALOG_FOLLOW_ID, BUTTON_X, BUTTON_Y, "Cam");
    AddDialogButton(overview, m_SpriteSet, "rename", FLUFF_DIALOG_RENAME_ID, BUTTON_X, BUTTON_Y + 35, "Rename");
    AddDialogButton(overview, m_SpriteSet, "focus", FLUFF_DIALOG_FOCUS_ID, BUTTON_X, BUTTON_Y + 70, "Focus Camera");
    AddDialogButton(overview, m_SpriteSet, "sell", FLUFF_DIALOG_SELL_ID, BUTTON_X, BUTTON_Y + 105, "Sell");

    m_Preview = new CUIVisualListBox(-1, 33, 131, 179, 287, PREVIEW_CENTRED, false);
    m_PreviewMesh = std::make_unique<CSpritePreview>(object ? object->GetMesh() : nullptr);
    // The list box gets a bare pointer while m_PreviewMesh keeps ownership, so the preview must
    // not be reset while the list still uses it.
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    m_Preview->SetDisplayMode(0);
    overview->Add(m_Preview);
    m_Ticker = new CUITicker(-1, DialogFont(3), "", 41, 99, 166, 116);
    overview->Add(m_Ticker);

    SelectTab(0);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

void CFluffStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (!layer || layer->IsLevelEnded())
        return;
    CSkiObject* object = FindObject();
    if (!object || object->IsRemoved()) {
        Close();
        return;
    }
    CUIManager* overview = GetPage(0);
    auto activated = [&](int32_t id) {
        CUIElement* button = overview->Find(id);
        return button && button->m_State == StateActive;
    };
    auto release = [&](int32_t id) { overview->SetState(id, StateNormal); };
    if (activated(FLUFF_DIALOG_FOCUS_ID)) {
        release(FLUFF_DIALOG_FOCUS_ID);
        layer->SetFocusElement(m_ObjectId);
    }
    if (activated(FLUFF_DIALOG_SELL_ID)) {
        release(FLUFF_DIALOG_SELL_ID);
        // Selling returns at once so that the title, rename and follow steps below never touch the
        // removed object.
        object->Remove();
        Close();
        return;
    }
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const TUIRect titleArea{0, 10, w - 40, 39};
    FollowTitle(object->GetName(), DialogFont(0), &titleArea);
    StepTicker(m_Ticker, "****OPEN****", 1);
    if (activated(FLUFF_DIALOG_RENAME_ID)) {
        release(FLUFF_DIALOG_RENAME_ID);
        OpenRenameDialog(object);
    }
    if (activated(FLUFF_DIALOG_FOLLOW_ID)) {
        release(FLUFF_DIALOG_FOLLOW_ID);
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(m_ObjectId);
    }
}

void CFluffStatsDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(FindObject());
}

void CFluffStatsDialog::Close()
{
    // The lookup can give null when the dialog closes because its object has gone, so the id is
    // passed along as well.
    ReleaseDialogElement(FindObject(), m_ObjectId);
    CUITabDialog::Close();
}

const std::string& CFluffStatsDialog::GetTickerText() const
{
    // Static, so the returned reference stays valid when OnAdded has not yet made the ticker.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}
