// The one-guest dialog.
#include "ui/screens/OneGuestStatsDialog.h"

#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "facilities/Lift.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UIText.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows one guest in a tabbed dialog: a live preview with action buttons, and for skiers and
// snowboarders also need bars, cash and a list of thoughts. The dialog keeps the guest's id and
// looks the guest up anew in each method, so a guest who has left is simply not found. OnAdded
// creates the pages, Update copies the guest's current values into them and then polls the
// buttons, and Draw passes the guest's pose to the preview. Close releases the guest and takes an
// open rename dialog with it.
enum : int32_t { OVERVIEW_TAB = 0, STATS_TAB = 1, HISTORY_TAB = 2 };

// The order must match the array GuestNeedBars returns, because one index picks both the label and
// the bar of a row.
const char* const NEED_KEYS[GUEST_NEED_BARS] = {
    "SINGLE_GUEST_FOOD",          "SINGLE_GUEST_ENERGY",   "SINGLE_GUEST_WARMTH",    "SINGLE_GUEST_HEALTH",
    "SINGLE_GUEST_ENTERTAINMENT", "SINGLE_GUEST_RESTROOM", "SINGLE_GUEST_HAPPINESS", "SINGLE_GUEST_THRIFTINESS",
};
// Must stay identical to the text GetStatusText gives after the last thought: the history loop in
// Update ends on this string and has no other limit.
constexpr const char* NO_MORE_THOUGHTS = "Wandering...";

// Keeps a bar within 0 to 1. NaN and infinity become 0, as std::clamp would let a NaN through.
float Bar(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Decides in OnAdded whether the second and third tab exist. For other kinds of guest, or none,
// the bars, ability, cash and history members stay null.
bool HasStatsTabs(const CSkier* guest)
{
    return guest && (guest->m_Kind == SKIER_KIND_SKIER || guest->m_Kind == SKIER_KIND_SNOWBOARDER);
}

// Stays silent when the cue table, the sound manager or the cue itself is absent; a negative id
// means no sound.
void PlayPickUp()
{
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    const int32_t id = table ? table->GetCue(CUE_PICKUP_SKIER) : -1;
    if (sound && id >= 0)
        sound->Play(id, false, false, 0);
}

} // namespace

std::array<float, GUEST_NEED_BARS> GuestNeedBars(const CSkier& guest)
{
    const CSkierStats& s = guest.m_Stats;
    return {Bar(1.0f - s.m_Hunger),  Bar(s.m_Energy),         Bar(s.m_Warmth),       Bar(1.0f - s.m_Injury),
            Bar(1.0f - s.m_Boredom), Bar(1.0f - s.m_Bladder), Bar(s.m_Satisfaction), Bar(1.0f - s.m_PriceTolerance)};
}

// An ability outside 0 to 3 gives an empty text, never null, so the result can go straight to a
// label.
const char* GuestAbilityText(int32_t ability)
{
    static const char* const TEXTS[] = {"Beginner", "Intermediate", "Advanced", "Expert"};
    return ability >= 0 && ability < 4 ? TEXTS[ability] : "";
}

COneGuestStatsDialog::COneGuestStatsDialog(int32_t guestId) : m_GuestId(guestId) { SetName("Guest Dialog"); }

COneGuestStatsDialog::~COneGuestStatsDialog() = default;

// Null when there is no level or the guest is gone. Callers should not keep the pointer from one
// tick to the next.
CSkier* COneGuestStatsDialog::FindGuest() const
{
    CResortModel* layer = DialogLogicLayer();
    return layer ? layer->FindAnySkier(m_GuestId) : nullptr;
}

void COneGuestStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(ONE_GUEST_DIALOG_PACK);
    LoadTabChrome(m_SpriteSet);
    m_Background = m_SpriteSet->CreateSprite("background");
    // Sizes used when the background sprite is missing. SetRect takes inclusive corners, so a
    // width of 280 runs from 0 to 279.
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 290;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CSkier* guest = FindGuest();
    // Stops 40 pixels short of the right edge, at 240 for a width of 280. Update builds the same
    // area again for FollowTitle, so change both together.
    const TUIRect titleArea{0, 10, w - 40, 39};
    if (guest)
        SetTitle(guest->GetName().c_str(), DialogFont(0), &titleArea);
    AddTab(12, 56, GetUIText("SINGLE_GUEST_OVERVIEW"), "OneGuestMain");
    const bool stats = HasStatsTabs(guest);
    if (stats) {
        AddTab(56, 56, GetUIText("SINGLE_GUEST_STATS"), "GuestStatsTab");
        AddTab(100, 56, GetUIText("SINGLE_GUEST_HISTORY"), "GuestThoughtsTab");
    }

    CUIManager* overview = GetPage(OVERVIEW_TAB);
    m_Preview = new CUIVisualListBox(-1, 26, 131, 201, 287, PREVIEW_CENTRED, false);
    // The dialog owns the preview mesh and the list box gets a plain pointer to it, so it has to
    // live as long as the list box uses it.
    m_PreviewMesh = std::make_unique<CSpritePreview>(guest ? guest->GetMesh() : nullptr);
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    m_Preview->SetDisplayMode(0);
    overview->Add(m_Preview);
    m_Ticker = new CUITicker(-1, DialogFont(8), GetUIText("SINGLE_GUEST_TICKER_GREETING"), 41, 99, 166, 116);
    overview->Add(m_Ticker);
    // The four buttons stand 35 pixels apart from y 142 down; the skier camera, added last, takes
    // the top place.
    AddDialogButton(overview, m_SpriteSet, "rename", GUEST_DIALOG_RENAME_ID, 218, 142 + 35, "Rename");
    AddDialogButton(overview, m_SpriteSet, "focus", GUEST_DIALOG_FOCUS_ID, 218, 142 + 70, "Focus Camera");
    AddDialogButton(overview, m_SpriteSet, "HandOfGod", GUEST_DIALOG_MOVE_ID, 218, 142 + 105, "Move");
    AddDialogButton(overview, m_SpriteSet, "wixseye", GUEST_DIALOG_FOLLOW_ID, 218, 142, "Skier Cam");

    if (stats) {
        CUIManager* page = GetPage(STATS_TAB);
        CTrueTypeFont* font8 = DialogFont(8);
        page->Add(new CUILabel(-1, font8, GetUIText("SINGLE_GUEST_SKILL"), 22, 99, 132, 120));
        m_Ability = new CUILabel(-1, font8, "", 162, 99, 272, 120);
        page->Add(m_Ability);
        m_AbilitySprite = m_SpriteSet->CreateSprite("skill");
        if (m_AbilitySprite) {
            m_AbilitySprite->m_Animating = false;
            page->Add(new CUISprite(-1, m_AbilitySprite, 118, 97));
        }
        // Rows are 21 pixels high, each bar starting 2 above its label. The eighth row runs from
        // 267 to 288, just clear of the cash line at 292.
        for (int32_t i = 0; i < GUEST_NEED_BARS; ++i) {
            page->Add(new CUILabel(-1, font8, GetUIText(NEED_KEYS[i]), 22, 120 + 21 * i, 132, 141 + 21 * i));
            m_Bars[static_cast<size_t>(i)] = new ScaledStatsBar(117, 118 + 21 * i);
            page->Add(m_Bars[static_cast<size_t>(i)]);
        }
        page->Add(new CUILabel(-1, font8, GetUIText("SINGLE_GUEST_CASH"), 82, 292, 172, 313));
        m_Cash = new CUILabel(-1, font8, "", 147, 292, 252, 313);
        page->Add(m_Cash);
        m_History = new CUIDoubleScrollListBox(-10, font8, m_SpriteSet->CreateSprite("highlight"), 26, 103, 215, 266, 3,
                                               m_SpriteSet, 229, 95, 21, 280);
        m_History->SetEnabled(true);
        GetPage(HISTORY_TAB)->Add(m_History);
    }
    SelectTab(OVERVIEW_TAB);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

// When the guest is gone or the dialog is already being deleted, it returns early and the page
// keeps the last values shown.
void COneGuestStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (!layer || layer->IsLevelEnded())
        return;
    // The rename dialog is remembered by id and forgotten here once it has closed, so that a later
    // click can open a new one.
    if (m_RenameId != 0 && !FindDialogById(m_RenameId))
        m_RenameId = 0;
    CSkier* guest = FindGuest();
    if (!guest || IsPendingDelete())
        return;
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const TUIRect titleArea{0, 10, w - 40, 39};
    FollowTitle(guest->GetName(), DialogFont(0), &titleArea);
    // The first bar stands for the whole stats page: OnAdded creates the bars, ability and cash
    // labels together, so those two are used below without a test.
    if (m_Bars[0]) {
        const std::array<float, GUEST_NEED_BARS> bars = GuestNeedBars(*guest);
        for (int32_t i = 0; i < GUEST_NEED_BARS; ++i)
            m_Bars[static_cast<size_t>(i)]->m_Value = bars[static_cast<size_t>(i)];
        // Clamped so that the sprite frame and the text agree: a stored 5 shows as 3, "Expert", in
        // both.
        const int32_t ability = std::clamp(guest->m_Stats.m_Ability, 0, 3);
        if (m_AbilitySprite)
            m_AbilitySprite->SetFrame(ability);
        m_Ability->SetText(GuestAbilityText(ability));
        const float cash = guest->m_Stats.m_Cash;
        m_Cash->SetText(
            FormatMoney(std::isfinite(cash) ? static_cast<int32_t>(std::clamp(cash, -2.0e9f, 2.0e9f)) : 0, true)
                .c_str());
    }
    // The list is rebuilt from scratch on every update, but only while its tab is showing.
    if (m_History && GetCurrentTab() == HISTORY_TAB) {
        m_History->Clear();
        for (int32_t i = 0;; ++i) {
            const std::string text = guest->GetStatusText(true, i, false);
            if (text == NO_MORE_THOUGHTS)
                break;
            m_History->AddString(text.c_str());
        }
    }
    if (GetCurrentTab() == OVERVIEW_TAB)
        StepTicker(m_Ticker, guest->GetStatusText(false, -1, false).c_str(), 2);
    PollButtons(*guest);
}

// Runs last in Update, which has already found both the guest and the level; that is why the layer
// is used here without a null test.
void COneGuestStatsDialog::PollButtons(CSkier& guest)
{
    CUIManager* overview = GetPage(OVERVIEW_TAB);
    const int32_t clicked = overview->GetClicked();
    if (clicked == -1)
        return;
    // The button is reset before its action runs, so each case below can leave the switch without
    // doing it.
    overview->SetState(clicked, StateNormal);
    CResortModel* layer = DialogLogicLayer();
    switch (clicked) {
    case GUEST_DIALOG_FOCUS_ID: layer->SetFocusElement(m_GuestId); break;
    case GUEST_DIALOG_RENAME_ID:
        // Only one rename dialog at a time: a click while the remembered one still exists does
        // nothing.
        if (m_RenameId == 0 || !FindDialogById(m_RenameId))
            if (CRenameDialog* rename = OpenRenameDialog(&guest))
                m_RenameId = rename->GetDialogElementId();
        break;
    case GUEST_DIALOG_MOVE_ID: {
        // Picked up: out of the lines it stands in, into the hand, flailing.
        CCorvaneElement* target = guest.GetTargetElement(layer);
        if (auto* structure = dynamic_cast<CStructure*>(target))
            structure->m_Line.RemoveSkier(&guest);
        // A guest with a lift id is taken out of that lift's line, even if the target is now
        // something else; without an id the target itself is tried. Both removals come before the
        // state change, so that no line goes on holding a guest who is in the hand.
        if (auto* lift = dynamic_cast<CLift*>(guest.m_LiftId ? layer->FindElement(guest.m_LiftId) : target))
            lift->m_Line.RemoveSkier(&guest);
        guest.m_StateMachine.SetState(TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD, 0, true);
        layer->SetHeldElement(&guest);
        PlayPickUp();
        // Guests who still need rentals flail without skis.
        guest.m_Animation.SetAnimation(guest.m_Stats.m_NeedsRentals ? SKIER_ANIM_FLAIL_NO_SKIS : SKIER_ANIM_FLAIL);
        layer->SetMode(MODE_DEFAULT);
        layer->HideAllDialogs();
        break;
    }
    case GUEST_DIALOG_FOLLOW_ID:
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(m_GuestId);
        break;
    default: break;
    }
}

// Copies the animation frame and facing just before the base class draws, so the preview moves in
// step with the guest in the level. Other tabs skip this work.
void COneGuestStatsDialog::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    CSkier* guest = FindGuest();
    if (guest && m_Preview && GetCurrentTab() == OVERVIEW_TAB) {
        CSpriteCachedMesh* mesh = guest->GetMesh();
        m_Preview->SetFrame(static_cast<int32_t>(guest->m_Animation.GetFramePosition()));
        const TVector3 facing = guest->GetFacing();
        const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
        // Scales the facing to length one: (3, 4) has length 5 and gives (0.6, 0.8, 0). A zero or
        // non-finite length would spoil the division, so the preview then keeps its earlier
        // direction.
        if (length > 0.0f && std::isfinite(length)) {
            m_Preview->m_ViewVector[0] = facing.x / length;
            m_Preview->m_ViewVector[1] = facing.y / length;
            m_Preview->m_ViewVector[2] = 0.0f;
        }
        // Hidden when the guest has no mesh or no running animation, since there is no frame to
        // show.
        m_Preview->m_State =
            !mesh || guest->m_Animation.m_AnimationIndex == SKIER_ANIM_NONE ? StateHidden : StateNormal;
    }
    CUITabDialog::Draw(renderContext, view);
}

// Makes the guest the level's held element while the dialog is open; Close gives it up through
// ReleaseDialogElement. If the guest is gone, null is passed.
void COneGuestStatsDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(FindGuest());
}

// The id is passed along with the pointer, which is null if the guest has left. The rename dialog
// is closed too, as it was opened for this guest.
void COneGuestStatsDialog::Close()
{
    ReleaseDialogElement(FindGuest(), m_GuestId);
    if (CUISkiActionLayer* rename = m_RenameId ? FindDialogById(m_RenameId) : nullptr)
        rename->Close();
    m_RenameId = 0;
    CUITabDialog::Close();
}

// Returns 0 for an index out of range and for guests without a stats page, whose bars were never
// created.
float COneGuestStatsDialog::GetBar(int32_t i) const
{
    return i >= 0 && i < GUEST_NEED_BARS && m_Bars[static_cast<size_t>(i)] ? m_Bars[static_cast<size_t>(i)]->m_Value
                                                                           : 0.0f;
}

std::string COneGuestStatsDialog::GetCashText() const { return m_Cash ? m_Cash->m_Text : std::string(); }
std::string COneGuestStatsDialog::GetAbilityText() const { return m_Ability ? m_Ability->m_Text : std::string(); }

std::vector<std::string> COneGuestStatsDialog::GetHistoryRows() const
{
    std::vector<std::string> rows;
    if (m_History)
        for (int32_t i = 0; i < m_History->GetCount(); ++i) {
            std::string row = m_History->GetItem(i);
            // Removes one trailing line break, so callers get the bare text of the row.
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            rows.push_back(row);
        }
    return rows;
}

const std::string& COneGuestStatsDialog::GetTickerText() const
{
    // The function returns a reference, so the empty result has to outlive the call; a static
    // string does.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}
