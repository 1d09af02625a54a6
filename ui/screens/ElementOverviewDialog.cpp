// The jump and run dialogs' shared page.
#include "ui/screens/ElementOverviewDialog.h"

#include "facilities/BaseStructureStats.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <cmath>

namespace {

// Runs a one-tab window about a single facility: a picture, a scrolling status and buttons to
// open, close, rename, focus, destroy or follow it. Derived dialogs supply the element, its id,
// statistics and mesh through FindTarget, TargetId, TargetStats and PreviewMesh. OnAdded builds
// the page, OnOpen makes the element the held one, Update acts on the buttons and Close lets the
// element go. The element can vanish while the window is open, so it is looked up again instead of
// being kept as a pointer.
constexpr int32_t BUTTON_X = 195;
constexpr int32_t BUTTON_Y = 97;

// The preview's view vector facing the element's direction in the ground plane.
void FaceDirection(CUIVisualListBox* preview, const TVector3* direction)
{
    if (!preview || !direction)
        return;
    // Only x and y count, so a sloping direction still gives a level view. A direction of (3, 4)
    // has length 5 and becomes (0.6, 0.8).
    const float length = std::sqrt(direction->x * direction->x + direction->y * direction->y);
    // Written as a negated test so that NaN is caught along with zero. The preview then keeps the
    // view vector it had.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    preview->m_ViewVector[0] = direction->x / length;
    preview->m_ViewVector[1] = direction->y / length;
    preview->m_ViewVector[2] = 0.0f;
}

} // namespace

CElementOverviewDialog::CElementOverviewDialog(const TOverviewDialogLook& look) : m_Look(look) {}

CElementOverviewDialog::~CElementOverviewDialog() = default;

void CElementOverviewDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(RUN_MARKER_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    // The fallback size keeps the window usable when the background sprite is missing.
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 300;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    // May be null; the page is still built, with the substitute title, an empty preview and no
    // open/closed choice.
    CCorvaneElement* element = FindTarget();
    const TUIRect titleArea{0, 10, w - 40, 39};
    SetTitle(element ? element->GetName().c_str() : MissingTitle(), DialogFont(0), &titleArea);
    AddTab(12, 56, "Overview", m_Look.tabSprite);

    // Page 0 belongs to the tab added just above, so AddTab has to come first.
    CUIManager* page = GetPage(0);
    AddDialogButton(page, m_SpriteSet, "CloseBuilding", OVERVIEW_DIALOG_CLOSE_ID, BUTTON_X, BUTTON_Y, "Close Run");
    AddDialogButton(page, m_SpriteSet, "OpenBuilding", OVERVIEW_DIALOG_OPEN_ID, BUTTON_X, BUTTON_Y + 25, "Open Run");
    AddDialogButton(page, m_SpriteSet, "rename", OVERVIEW_DIALOG_RENAME_ID, BUTTON_X + 9, BUTTON_Y + 65, "Rename");
    AddDialogButton(page, m_SpriteSet, "focus", OVERVIEW_DIALOG_FOCUS_ID, BUTTON_X + 9, BUTTON_Y + 100, "Focus Camera");
    AddDialogButton(page, m_SpriteSet, "sell", OVERVIEW_DIALOG_DESTROY_ID, BUTTON_X + 9, BUTTON_Y + 135, "Destroy");
    AddDialogButton(page, m_SpriteSet, "wixseye", OVERVIEW_DIALOG_FOLLOW_ID, BUTTON_X + 9, BUTTON_Y + 170,
                    m_Look.followText);

    const TUIRect& a = m_Look.previewArea;
    m_Preview = new CUIVisualListBox(-1, a.left, a.top, a.right, a.bottom, PREVIEW_CENTRED, false);
    // The dialog owns the mesh and the list box gets a plain pointer, so the mesh has to stay
    // alive while the list box may draw it.
    m_PreviewMesh = std::make_unique<CSpritePreview>(element ? PreviewMesh() : nullptr);
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    m_Preview->SetDisplayMode(m_Look.previewDisplayMode);
    if (element)
        FaceDirection(m_Preview, element->GetDirection());
    page->Add(m_Preview);
    // Starts without text; StepTicker puts the status in when the offset first passes the left
    // end.
    m_Ticker = new CUITicker(-1, DialogFont(3), "", 41, 99, 166, 116);
    page->Add(m_Ticker);
    if (CBaseStructureStats* stats = element ? TargetStats() : nullptr)
        StartOpenClosedChoice(page, OVERVIEW_DIALOG_OPEN_ID, OVERVIEW_DIALOG_CLOSE_ID, *stats);

    SelectTab(0);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

void CElementOverviewDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    // Checked after the base update, which may have closed the window. Once the level has ended
    // the buttons do nothing.
    if (!layer || layer->IsLevelEnded() || IsPendingDelete())
        return;
    CCorvaneElement* element = FindTarget();
    if (element) {
        const int32_t w = m_Background ? m_Background->GetWidth() : 280;
        const TUIRect titleArea{0, 10, w - 40, 39};
        // Passes the current name on every tick, so a rename reaches the title while the window is
        // open.
        FollowTitle(element->GetName(), DialogFont(0), &titleArea);
    }
    CUIManager* page = GetPage(0);
    const int32_t clicked = page->GetClicked();
    if (clicked == OVERVIEW_DIALOG_FOCUS_ID) {
        page->SetState(clicked, StateNormal);
        // With the element gone the focus is set to 0 instead of to its old id.
        layer->SetFocusElement(element ? TargetId() : 0);
    } else if (clicked == OVERVIEW_DIALOG_DESTROY_ID) {
        page->SetState(clicked, StateNormal);
        if (element) {
            element->Remove();
            // Runs after the removal, so the nearest lifts are worked out without this element.
            // The return below then keeps the rest of the method from using it.
            layer->AssignNearestLifts();
            Close();
            return;
        }
    } else if (clicked == OVERVIEW_DIALOG_FOLLOW_ID) {
        page->SetState(clicked, StateNormal);
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(TargetId());
    }
    // Without statistics the ticker gets no new text: the old one scrolls out to the left and then
    // stands still.
    CBaseStructureStats* stats = element ? TargetStats() : nullptr;
    if (stats)
        StepTicker(m_Ticker, FacilityStatusText(stats->m_Broken, stats->m_Closed), 1);
    else if (m_Ticker && !(m_Ticker->m_ScrollOffset < -m_Ticker->m_TextWidth))
        m_Ticker->m_ScrollOffset -= 1;
    if (!stats) {
        // A jump that has gone shows "Open Run" chosen and takes no other choice.
        page->SetState(OVERVIEW_DIALOG_OPEN_ID, StateActive);
        page->SetState(OVERVIEW_DIALOG_CLOSE_ID, StateNormal);
        page->SetState(OVERVIEW_DIALOG_RENAME_ID, StateNormal);
        return;
    }
    // Show has to come before Apply. It marks the current state's button and leaves a click on the
    // other one in place for Apply to act on.
    ShowOpenClosedChoice(page, OVERVIEW_DIALOG_OPEN_ID, OVERVIEW_DIALOG_CLOSE_ID, *stats);
    ApplyOpenClosedChoice(page, OVERVIEW_DIALOG_OPEN_ID, OVERVIEW_DIALOG_CLOSE_ID, *stats);
    if (CUIElement* rename = page->Find(OVERVIEW_DIALOG_RENAME_ID); rename && rename->m_State == StateActive) {
        // Reset before the dialog opens; left active, it would open another one on the next tick.
        page->SetState(OVERVIEW_DIALOG_RENAME_ID, StateNormal);
        OpenRenameDialog(element);
    }
}

void CElementOverviewDialog::OnOpen()
{
    if (CCorvaneElement* element = FindTarget())
        if (CResortModel* layer = DialogLogicLayer())
            layer->SetHeldElement(element);
}

void CElementOverviewDialog::Close()
{
    // Lets go before the base class closes the window. TargetId still names the element when
    // FindTarget returns null.
    ReleaseDialogElement(FindTarget(), TargetId());
    CUITabDialog::Close();
}

const std::string& CElementOverviewDialog::GetTickerText() const
{
    // Static, because the method returns a reference and needs a string that outlives the call
    // when there is no ticker.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}
