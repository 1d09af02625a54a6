// The map editor's start.
#include "ui/screens/LevelEdit.h"

#include "hub/GameWorld.h"
#include "hub/GlobalArt.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"
#include "world/LayerQueries.h"
#include "world/SkiWorld.h"

namespace {

// Opens the map editor on one of three sources chosen by a radio group. OnAdded builds the
// widgets; Update first brings the file list into line with the chosen source, then handles Start
// and Cancel. m_ListKind records which source the list was last filled for, and Start goes by it,
// so the refill has to come before the click is read.
enum : int32_t {
    START_ID = 1,
    CANCEL_ID = 2,
    LIST_ID = 3,
    SIZE_FIELD_ID = 5,
};

const ScreenLayout EDIT_LAYOUT = {"data/ui/level_edit/level_edit.bin", "background", 255, 0, 0};
const ScreenButtonRow EDIT_BUTTONS[] = {
    {"start_button", SCREEN_NO_HOTKEY, START_ID, 0, 0, nullptr},
    {"cancel_button", SCREEN_NO_HOTKEY, CANCEL_ID, 0, 0, nullptr},
};

struct TSourceButton
{
    int32_t id;
    int32_t x, y;
};
// The order matters: OnAdded makes index 1 active and expects the height maps there.
const TSourceButton SOURCES[] = {
    {LEVEL_EDIT_BLANK, 39, 253},
    {LEVEL_EDIT_HEIGHT_MAPS, 39, 339},
    {LEVEL_EDIT_LEVELS, 39, 377},
};

} // namespace

void CLevelEdit::OnAdded(bool)
{
    m_ClearFirst = 1;
    AddScreenLayout(*this, EDIT_LAYOUT);
    m_Source = new CUIButtonGroup();
    m_Source->MakeRadio();
    // A button whose sprite is missing is left out, so the group may hold fewer than three.
    for (const TSourceButton& source : SOURCES)
        if (CSpriteAnim* sprite = m_SpriteSet->CreateSprite("RadioButton"))
            m_Source->Add(new CUIButton(source.id, sprite, source.x, source.y, -1, MenuClickSound(), MenuHoverSound()));
    m_Source->SelectOnly(LEVEL_EDIT_HEIGHT_MAPS);
    // The index is set beside the selection by id, and falls back to -1 if the second button was
    // not made.
    m_Source->m_ActiveIndex = m_Source->GetCount() > 1 ? 1 : -1;
    m_UIManager->Add(m_Source);
    AddScreenButtons(*this, EDIT_BUTTONS, 2);
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    m_List =
        new CUIScrollListBox(LIST_ID, world ? world->GetStyleFont(4) : nullptr, m_SpriteSet->CreateSprite("cursor"),
                             ox + 235, oy + 218, ox + 570, oy + 448, 5, m_SpriteSet, 600, 241);
    FillFileList(*m_List, ListLevelFiles("data/levels", "*.lev"));
    // The list starts with level files while the radio group starts on height maps. The first
    // Update sees the difference and refills the list.
    m_ListKind = LEVEL_EDIT_LEVELS;
    m_UIManager->Add(m_List);
    CSpriteAnim* caret = world && world->GetGlobalArt() ? world->GetGlobalArt()->GetItem(0) : nullptr;
    m_SizeField = new CUITextField(SIZE_FIELD_ID, world ? world->GetStyleFont(2) : nullptr, caret, 83, 286, 134, 307);
    // Three digits allow up to 999; ClampMapSize limits the number when Start is pressed.
    m_SizeField->SetMaxLength(3);
    m_SizeField->m_DigitsOnly = 1;
    m_SizeField->SetEnabled(true);
    m_SizeField->AddText("128");
    m_UIManager->Add(m_SizeField);
}

void CLevelEdit::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (world)
        world->m_MouseOverUI = 1;
    const int32_t source = m_Source->GetActiveId();
    // The list is refilled only when the source changes, as clearing it on every update would lose
    // the player's selection. A blank map has no files, so its list stays empty.
    if (source != -1 && source != m_ListKind) {
        m_ListKind = source;
        m_List->Clear();
        if (source == LEVEL_EDIT_HEIGHT_MAPS)
            FillFileList(*m_List, ListHeightMaps());
        else if (source == LEVEL_EDIT_LEVELS)
            FillFileList(*m_List, ListLevelFiles("data/levels", "*.lev"));
    }
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == START_ID) {
        m_UIManager->SetState(START_ID, StateNormal);
        // Handled before the row check: the list is empty for a blank map, so that check would
        // refuse to start it.
        if (m_ListKind == LEVEL_EDIT_BLANK) {
            StartLevelSequence(*this, LEVEL_LAYER_EDITOR, true, false, "", ClampMapSize(m_SizeField->GetLine(0)));
            return;
        }
        const std::string row = SelectedRowText(*m_List);
        if (row.empty())
            return;
        if (m_ListKind == LEVEL_EDIT_LEVELS) {
            // The scenario is replaced with a default one only after a successful start, when the
            // world's resort model is the level just opened.
            if (StartLevelSequence(*this, LEVEL_LAYER_EDITOR, true, true, "data\\levels\\" + row, 128))
                LayerSetScenario(world->GetResortModel(), TScenarioRecord{});
        } else {
            // Only height maps get this far, since blank maps have returned and levels took the
            // branch above.
            StartLevelSequence(*this, LEVEL_LAYER_EDITOR, false, false, "data\\HEIGHT_MAPS\\" + row, 128);
        }
    } else if (clicked == CANCEL_ID) {
        m_UIManager->SetState(CANCEL_ID, StateNormal);
        ReturnFromMenuScreen(*this);
    }
}
