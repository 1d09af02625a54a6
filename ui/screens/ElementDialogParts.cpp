// The element dialogs' shared parts.
#include "ui/screens/ElementDialogParts.h"

#include "facilities/BaseStructureStats.h"
#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "hub/GameWorld.h"
#include "hub/GlobalArt.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UITicker.h"
#include "ui/screens/RenameDialog.h"
#include "world/LayerQueries.h"
#include "world/SkiWorld.h"

#include <algorithm>

// Small helpers that the element dialogs build on: reaching the world and its resort layer, making
// buttons and number fields, running the status ticker and handling the open/closed buttons. Most
// accept a missing world, page or widget and then return null, 0 or do nothing, so dialogs can
// chain them without checks. The open/closed functions share no variable; they communicate through
// the button states on the page and the flags in the facility's statistics.
CSkiWorld* DialogWorld() { return dynamic_cast<CSkiWorld*>(GetGameWorld()); }

CResortModel* DialogLogicLayer()
{
    CSkiWorld* world = DialogWorld();
    return world ? world->GetResortModel() : nullptr;
}

CTrueTypeFont* DialogFont(int32_t style)
{
    CSkiWorld* world = DialogWorld();
    return world ? world->GetStyleFont(style) : nullptr;
}

CUIButtonWithText* AddDialogButton(CUIManager* page, CSpriteSet* pack, const char* sprite, int32_t id, int32_t x,
                                   int32_t y, const char* text)
{
    // Nothing is created without a page, because there would be nothing to hand the button to. A
    // missing pack only costs the picture.
    if (!page)
        return nullptr;
    auto* button = new CUIButtonWithText(id, pack ? pack->CreateSprite(sprite) : nullptr, x, y, DIALOG_NO_HOT_KEY, 0, 0,
                                         0, text ? text : "");
    page->Add(button);
    return button;
}

const char* FacilityStatusText(bool broken, bool closed)
{
    // Broken outranks closed: a facility that is both reads as broken.
    if (broken)
        return "***BROKEN***";
    return closed ? "***CLOSED***" : "****OPEN****";
}

void StepTicker(CUITicker* ticker, const char* text, int32_t step)
{
    if (!ticker)
        return;
    // The text changes only here, so a new status appears once the old one has scrolled out. In a
    // ticker from 41 to 166 with text 80 wide, the offset restarts at 125 and runs down to -81
    // before the next restart.
    if (ticker->m_ScrollOffset < -ticker->m_TextWidth) {
        ticker->m_ScrollOffset = ticker->m_Right - ticker->m_Left;
        ticker->SetText(text);
    } else {
        ticker->m_ScrollOffset -= step;
    }
}

namespace {

void SetButtonState(CUIManager* page, int32_t id, int32_t state)
{
    if (CUIElement* button = page ? page->Find(id) : nullptr)
        button->m_State = state;
}

int32_t ButtonState(const CUIManager* page, int32_t id)
{
    const CUIElement* button = page ? page->Find(id) : nullptr;
    // A button that is not there reads as hidden, so it does not count as chosen.
    return button ? button->m_State : StateHidden;
}

} // namespace

// Sets both buttons, since a new page has no earlier choice to respect. A broken facility starts
// with the close button chosen.
void StartOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, const CBaseStructureStats& stats)
{
    const bool shut = stats.m_Broken || stats.m_Closed;
    SetButtonState(page, openId, shut ? StateNormal : StateActive);
    SetButtonState(page, closeId, shut ? StateActive : StateNormal);
}

void ShowOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, const CBaseStructureStats& stats)
{
    if (stats.m_Broken) {
        SetButtonState(page, openId, StateNormal);
        SetButtonState(page, closeId, StateNormal);
        return;
    }
    // Only the button of the current state is set. The other is left alone, because it may hold a
    // click that ApplyOpenClosedChoice has yet to see; resetting it here would lose the player's
    // choice.
    SetButtonState(page, stats.m_Closed ? closeId : openId, StateActive);
}

void ApplyOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, CBaseStructureStats& stats)
{
    if (stats.m_Broken)
        return;
    // Both buttons can be active at this point, one for the current state and one just clicked.
    // Comparing with m_Closed picks out the click: while open, an active close button closes the
    // facility and releases the open button.
    if (ButtonState(page, closeId) == StateActive && !stats.m_Closed) {
        stats.SetClosed(true);
        SetButtonState(page, openId, StateNormal);
    } else if (ButtonState(page, openId) == StateActive && stats.m_Closed) {
        stats.SetClosed(false);
        SetButtonState(page, closeId, StateNormal);
    }
}

CRenameDialog* OpenRenameDialog(CCorvaneElement* element)
{
    CGameWorld* world = GetGameWorld();
    if (!world || !element)
        return nullptr;
    auto* dialog = new CRenameDialog();
    // Set before the layer is added, because adding runs the dialog's OnAdded.
    dialog->m_Element = element;
    world->AddLayer(dialog);
    return dialog;
}

void ReleaseDialogElement(CCorvaneElement* element, int32_t elementId)
{
    // The id goes along with the pointer, since callers may pass null for an element they can no
    // longer find.
    LayerLetGoOf(DialogLogicLayer(), element, elementId);
}

// The result points into the element itself and is valid only as long as the element lives. A null
// element fails every cast and gives null.
CBaseStructureStats* FacilityStatsOf(CCorvaneElement* element)
{
    if (auto* lift = dynamic_cast<CLift*>(element))
        return &lift->m_Stats;
    if (auto* structure = dynamic_cast<CStructure*>(element))
        return &structure->m_Stats;
    if (auto* marker = dynamic_cast<CRunMarker*>(element))
        return &marker->m_Stats;
    if (auto* jump = dynamic_cast<CJump*>(element))
        return &jump->m_Stats;
    return nullptr;
}

CUITextField* AddNumberField(CUIManager* page, int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t value)
{
    if (!page)
        return nullptr;
    CGameWorld* world = GetGameWorld();
    CSpriteAnim* caret = world && world->GetGlobalArt() ? world->GetGlobalArt()->GetItem(0) : nullptr;
    auto* field = new CUITextField(id, DialogFont(2), caret, left, top, right, bottom);
    field->SetMaxLength(NUMBER_FIELD_MAX_LENGTH);
    field->m_DigitsOnly = 1;
    field->SetEnabled(true);
    // Goes through the same function as later changes, so the cursor starts behind the last digit.
    SetFieldNumber(field, value);
    page->Add(field);
    return field;
}

// Reading stops at the first character that is not a digit: "12ab" gives 12 and "-" gives 0.
// "99999999999" gives 2147483647, and with a minus sign -2147483648.
int32_t SaturatedNumber(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Cannot overflow: the value is held to 2147483648 after each digit, and ten times that
        // plus 9 fits easily in 64 bits.
        value = value * 10 + (text[i] - '0');
        // Past the range every further digit changes nothing.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    // The cap is one above INT32_MAX so that the lowest negative number can be reached; the
    // positive case takes that one off again.
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

int32_t FieldNumber(const CUITextField* field) { return field ? SaturatedNumber(field->GetLine(0)) : 0; }

void SetFieldNumber(CUITextField* field, int32_t value)
{
    if (!field)
        return;
    // Emptied first, because AddText adds to what the field holds.
    field->Clear();
    field->AddText(std::to_string(value).c_str());
    field->m_CursorColumn = field->GetSelectedLineLength();
}
