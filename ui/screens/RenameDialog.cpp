// The rename dialog.
#include "ui/screens/RenameDialog.h"

#include "facilities/BaseStructureStats.h"
#include "facilities/Lift.h"
#include "hub/GameWorld.h"
#include "hub/GlobalArt.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/LayerQueries.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

namespace {

// Typed exactly, these names move money as operations income or expense.
constexpr const char* EARN_CODE = "Olek";
constexpr float EARN_CODE_AMOUNT = 100.0f;
constexpr const char* SPEND_CODE = "Rowena Tyre";
constexpr float SPEND_CODE_AMOUNT = 1000.0f;

} // namespace

// A null element gives -1 and so the default title. The structure that is also the entrance stands
// for the whole resort.
const char* RenameDialogTitle(const CCorvaneElement* element, const CCorvaneElement* entrance)
{
    switch (element ? element->GetClassId() : -1) {
    case CLASS_ID_STRUCTURE: return element == entrance ? "Rename Resort" : "Rename Building";
    case CLASS_ID_RUN_MARKER: return "Rename Run";
    case CLASS_ID_SKIER: return "Rename Guest";
    case CLASS_ID_LIFT: return "Rename Lift";
    case CLASS_ID_TERRAIN_EQUIPMENT: return "Rename Machine";
    default: return "Rename Item";
    }
}

CRenameDialog::CRenameDialog() { SetName("Rename Dialog"); }

void CRenameDialog::OnAdded(bool announce)
{
    // Typed keys go to the field, not to the game's key bindings.
    TextEntryFlag = 1;
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(RENAME_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 200;
    const int32_t h = m_Background ? m_Background->GetHeight() : 100;
    SetRect(0, 0, w - 1, h - 1);
    CUIDialog::OnAdded(announce);
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID))) {
        close->m_X = 159;
        close->m_Y = 13;
    }
    CResortModel* layer = DialogLogicLayer();
    SetTitle(RenameDialogTitle(m_Element, LayerEntrance(layer)), DialogFont(0), nullptr);

    CGameWorld* world = GetGameWorld();
    // The caret stays null when the world or its global art is absent.
    CSpriteAnim* caret = world && world->GetGlobalArt() ? world->GetGlobalArt()->GetItem(0) : nullptr;
    m_Field = new CUITextField(-1, DialogFont(2), caret, 20, 49, 179, 64);
    m_Field->Clear();
    // The limit is set before the current name goes in, so it is already in place for that text.
    m_Field->SetMaxLength(RENAME_MAX_LENGTH);
    if (m_Element)
        m_Field->AddText(m_Element->GetName().c_str());
    m_Field->SetEnabled(true);
    // The cursor starts behind the last character, so typing extends the current name.
    m_Field->m_CursorColumn = m_Field->GetSelectedLineLength();
    // The field holds the keyboard from the start.
    m_Field->m_State = StateActive;
    m_UIManager->Add(m_Field);
    AddDialogButton(m_UIManager, m_SpriteSet, "ok", RENAME_ACCEPT_ID, 148, 74, "Accept");
    AddDialogButton(m_UIManager, m_SpriteSet, "cancel", RENAME_CANCEL_ID, 113, 75, "Cancel");
    Place(PLACE_CENTRE, PLACE_CENTRE);
}

// Handles at most one button per update, and none once the dialog is pending deletion or the level
// has ended.
void CRenameDialog::Update(float dt)
{
    CUIDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (IsPendingDelete() || LayerLevelEnded(layer))
        return;
    // Set on each update wherever the pointer is, so the world counts the mouse as over the
    // interface while this dialog is up.
    if (CGameWorld* world = GetGameWorld())
        world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == RENAME_ACCEPT_ID) {
        const std::string text = m_Field ? m_Field->GetLine(0) : std::string();
        // The comparison is exact, case included. A match earns 100 or spends 1000, and the text
        // still becomes the element's name below.
        if (CResortStats* stats = LayerStats(layer)) {
            if (text == EARN_CODE)
                stats->Earn(EARN_CODE_AMOUNT, EXPENSE_OPERATIONS, true);
            else if (text == SPEND_CODE)
                stats->Spend(SPEND_CODE_AMOUNT, EXPENSE_OPERATIONS, true);
        }
        // Without an element the text names nothing, yet the dialog still closes.
        if (m_Element) {
            m_Element->SetName(text);
            // A lift's pieces answer the pointer with its name.
            if (auto* lift = m_Element->GetClassId() == CLASS_ID_LIFT ? dynamic_cast<CLift*>(m_Element) : nullptr)
                lift->NamePieces();
            // Comes after SetName, so the info dialog opens with the new name already in place.
            m_Element->OpenInfoDialog();
        }
        m_UIManager->SetState(RENAME_ACCEPT_ID, StateNormal);
        Close();
    } else if (clicked == RENAME_CANCEL_ID) {
        m_UIManager->SetState(RENAME_CANCEL_ID, StateNormal);
        Close();
    }
}

// Clears the flag that OnAdded set. If it stayed at 1, typed keys would still be kept from the
// game's key bindings after the dialog has gone, so a new way of closing has to pass through here
// too.
void CRenameDialog::Close()
{
    CUIDialog::Close();
    TextEntryFlag = 0;
}
