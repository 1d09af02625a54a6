// The one-staff dialog.
#include "ui/screens/OneStaffStatsDialog.h"

#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "facilities/Structure.h"
#include "people/GuestStates.h"
#include "people/StaffMember.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIText.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/OneGuestStatsDialog.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/SpritePreview.h"
#include "world/PlayInteraction.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <cmath>
#include <cstdio>

namespace {

// Builds and runs the dialog of one staff member, keeping the member's id and looking the member
// up again whenever it is needed. OnAdded loads the same sprite pack as the guest dialog, picks
// the tab by staff type and adds the preview, ticker and buttons. Update closes the dialog once
// the member is gone, otherwise refreshes title and ticker and lets PollButtons act on a click.
// Draw copies the member's animation frame and facing into the preview. A rename dialog opened
// from here is tracked by id and closed together with this one.
constexpr int32_t OVERVIEW_TAB = 0;
constexpr int32_t BUTTON_X = 218;
constexpr int32_t BUTTON_Y = 107;

// Silent when the sound manager, the cue table or the cue is absent: a missing table gives -1,
// which the id test rejects.
void PlayPickUp()
{
    CSoundCueTable* table = GetSoundCueTable();
    CSoundMan* sound = GetSoundMan();
    const int32_t id = table ? table->GetCue(CUE_PICKUP_SKIER) : -1;
    if (sound && id >= 0)
        sound->Play(id, false, false, 0);
}

} // namespace

// Related types share a tab, so ski and board instructors both give "EmpInstructorTab". A null
// answer makes OnAdded close the dialog again.
const char* StaffTabSprite(int32_t staffType)
{
    switch (staffType) {
    case STAFF_TYPE_SKI_PATROL:
    case STAFF_TYPE_HELICOPTER_PATROL:
    case 5: return "EmpSkiPatrolTab";
    case STAFF_TYPE_MAINTENANCE: return "EmpMaintenanceTab";
    case STAFF_TYPE_SKI_INSTRUCTOR:
    case STAFF_TYPE_BOARD_INSTRUCTOR: return "EmpInstructorTab";
    case STAFF_TYPE_AVALANCHE_CONTROL: return "EmpAvalancheTab";
    case STAFF_TYPE_SANITATION: return "EmpSanitationTab";
    case 10: return "EmpCateringTab";
    case STAFF_TYPE_SECURITY:
    case STAFF_TYPE_WILDLIFE_CONTROL: return "EmpSecurityTab";
    default: return nullptr;
    }
}

std::string StaffFireText(const char* format, const std::string& name)
{
    // Only the first %s takes the name; every other '%' is shown as it stands, so no name or text reaches a
    // printf-style formatter.
    const std::string text = format ? format : "";
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    // With the format "Fire %s now" and the name "Ann", at is 5; the text before it, the name and
    // the text from position 7 on join to "Fire Ann now".
    return text.substr(0, at) + name + text.substr(at + 2);
}

COneStaffStatsDialog::COneStaffStatsDialog(int32_t staffId) : m_StaffId(staffId) { SetName("Staff Dialog"); }

COneStaffStatsDialog::~COneStaffStatsDialog() = default;

// Gives null without a logic layer, so code that reads the member has to test the result first.
CStaffMember* COneStaffStatsDialog::FindMember() const
{
    CResortModel* layer = DialogLogicLayer();
    return layer ? layer->FindStaff(m_StaffId) : nullptr;
}

void COneStaffStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(ONE_GUEST_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 290;
    // The far corner is inclusive, hence w - 1 and h - 1: the fallback size of 280 by 290 gives
    // (279, 289).
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CStaffMember* member = FindMember();
    const TUIRect titleArea{0, 10, w - 40, 39};
    if (member)
        SetTitle(member->GetName().c_str(), DialogFont(0), &titleArea);
    // A missing member also leaves the tab null, so the one test below covers both cases and the
    // rest of the method can use member unchecked.
    const char* tab = member ? StaffTabSprite(member->m_StaffType) : nullptr;
    if (!tab) {
        // The sasquatch, the tour snowmobile and the ram have no dialog of their own.
        Close();
        return;
    }
    m_TabSprite = tab;
    AddTab(12, 56, GetUIText("SINGLE_GUEST_OVERVIEW"), tab);
    CUIManager* overview = GetPage(OVERVIEW_TAB);
    m_Preview = new CUIVisualListBox(-1, 26, 131, 201, 287, PREVIEW_CENTRED, false);
    m_PreviewMesh = std::make_unique<CSpritePreview>(member->GetMesh());
    // The list box gets a raw pointer while m_PreviewMesh keeps the ownership, so the mesh must
    // live as long as the box may draw it.
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    m_Preview->SetDisplayMode(0);
    overview->Add(m_Preview);
    m_Ticker = new CUITicker(-1, DialogFont(3), GetUIText("SINGLE_EMPLOYEE_TICKER_GREETING"), 41, 99, 166, 116);
    overview->Add(m_Ticker);
    AddDialogButton(overview, m_SpriteSet, "rename", STAFF_DIALOG_RENAME_ID, BUTTON_X, BUTTON_Y + 35, "Rename");
    AddDialogButton(overview, m_SpriteSet, "focus", STAFF_DIALOG_FOCUS_ID, BUTTON_X, BUTTON_Y + 70, "Focus Camera");
    AddDialogButton(overview, m_SpriteSet, "HandOfGod", STAFF_DIALOG_MOVE_ID, BUTTON_X, BUTTON_Y + 105, "Move");
    AddDialogButton(overview, m_SpriteSet, "wixseye", STAFF_DIALOG_FOLLOW_ID, BUTTON_X, BUTTON_Y, "Skier Cam");
    AddDialogButton(overview, m_SpriteSet, "fire", STAFF_DIALOG_FIRE_ID, BUTTON_X, 247,
                    StaffFireText(GetUIText("SINGLE_EMPLOYEE_FIRE"), member->GetName()).c_str());
    SelectTab(OVERVIEW_TAB);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

void COneStaffStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (!layer || layer->IsLevelEnded() || IsPendingDelete())
        return;
    // Forgets a rename dialog that has gone, so that Close does not go looking for it.
    if (m_RenameId != 0 && !FindDialogById(m_RenameId))
        m_RenameId = 0;
    CStaffMember* member = FindMember();
    if (!member || member->IsRemoved()) {
        // The member has left the resort: its dialog goes with it.
        Close();
        return;
    }
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const TUIRect titleArea{0, 10, w - 40, 39};
    // The name is passed on every update because a rename can change it while this dialog is open.
    FollowTitle(member->GetName(), DialogFont(0), &titleArea);
    StepTicker(m_Ticker, member->GetStatusText(-1).c_str(), 2);
    PollButtons(*member);
}

void COneStaffStatsDialog::PollButtons(CStaffMember& member)
{
    CUIManager* overview = GetPage(OVERVIEW_TAB);
    if (!overview)
        return;
    const int32_t clicked = overview->GetClicked();
    if (clicked == -1)
        return;
    // The button goes back to normal before its action runs, so one click is handled once.
    overview->SetState(clicked, StateNormal);
    CResortModel* layer = DialogLogicLayer();
    switch (clicked) {
    case STAFF_DIALOG_FOCUS_ID: layer->SetFocusElement(m_StaffId); break;
    case STAFF_DIALOG_RENAME_ID:
        // One rename dialog at a time: another opens only if none was opened or the earlier one
        // can no longer be found.
        if (m_RenameId == 0 || !FindDialogById(m_RenameId))
            if (CRenameDialog* rename = OpenRenameDialog(&member))
                m_RenameId = rename->GetDialogElementId();
        break;
    case STAFF_DIALOG_MOVE_ID:
        // Picking up changes both sides: the member's state machine goes to held and the layer
        // records the member as its held element. The flailing animation depends on m_OnSkis, and
        // this dialog is hidden with the others.
        member.m_StateMachine.SetState(STAFF_STATE_HELD, 0);
        PlayPickUp();
        layer->SetHeldElement(&member);
        member.m_Animation.SetAnimation(member.m_OnSkis ? SKIER_ANIM_FLAIL : SKIER_ANIM_FLAIL_NO_SKIS);
        layer->SetMode(MODE_DEFAULT);
        layer->HideAllDialogs();
        break;
    case STAFF_DIALOG_FIRE_ID: Fire(member); break;
    case STAFF_DIALOG_FOLLOW_ID:
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(m_StaffId);
        break;
    default: break;
    }
}

// Settles the member's place at its home before letting it go. The building's counter and line
// point are handled first, while m_HomeId and m_HomePoint still describe the old home; SetHome(0)
// comes after them.
void COneStaffStatsDialog::Fire(CStaffMember& member)
{
    CResortModel* layer = DialogLogicLayer();
    CCorvaneElement* home = layer && member.m_HomeId > 0 ? layer->FindAny(member.m_HomeId) : nullptr;
    if (auto* building = home && home->GetClassId() == CLASS_ID_STRUCTURE ? dynamic_cast<CStructure*>(home) : nullptr) {
        // The counter never drops below zero here: 3 becomes 2, and 0 stays 0.
        if (building->m_Stats.m_StaffCounter > 0)
            --building->m_Stats.m_StaffCounter;
        building->ReleaseLinePoint(member.m_HomePoint);
    }
    member.m_Fired = true;
    // Without a home the member no longer resumes work: it leaves the resort.
    member.SetHome(0);
    member.Quit();
}

// Brings the preview up to date just before the base class draws it. On another tab, or without a
// member, the preview keeps its last values.
void COneStaffStatsDialog::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    CStaffMember* member = FindMember();
    if (member && m_Preview && GetCurrentTab() == OVERVIEW_TAB) {
        m_Preview->SetFrame(static_cast<int32_t>(member->m_Animation.GetFramePosition()));
        const TVector3 facing = member->GetFacing();
        const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
        // Scales the x and y parts of the facing to length 1 and drops z: (3, 4) has length 5 and
        // gives (0.6, 0.8, 0). A zero or non-finite length cannot be divided by, so the previous
        // view vector stays.
        if (length > 0.0f && std::isfinite(length)) {
            m_Preview->m_ViewVector[0] = facing.x / length;
            m_Preview->m_ViewVector[1] = facing.y / length;
            m_Preview->m_ViewVector[2] = 0.0f;
        }
        m_Preview->m_State =
            !member->GetMesh() || member->m_Animation.m_AnimationIndex == SKIER_ANIM_NONE ? StateHidden : StateNormal;
    }
    CUITabDialog::Draw(renderContext, view);
}

// While the dialog is open its member is the layer's held element; Close passes the member to
// ReleaseDialogElement.
void COneStaffStatsDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(FindMember());
}

// Also reached from OnAdded and Update when the member is missing, so FindMember may give null
// here; the id goes along with it.
void COneStaffStatsDialog::Close()
{
    ReleaseDialogElement(FindMember(), m_StaffId);
    if (CUISkiActionLayer* rename = m_RenameId ? FindDialogById(m_RenameId) : nullptr)
        rename->Close();
    m_RenameId = 0;
    CUITabDialog::Close();
}

const std::string& COneStaffStatsDialog::GetTickerText() const
{
    // A static string gives the returned reference something lasting to refer to when no ticker
    // was built.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}
