// The save screen.
#include "ui/screens/SaveGameScreen.h"

#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "hub/GlobalArt.h"
#include "platform/Files.h"
#include "play/SkiEditLayer.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

#include <cstring>

namespace {

// Lets the player name, overwrite or delete a saved game, or a level when the editor's layer is
// running. OnAdded picks the folder, lists its files and builds the name field; Update then acts
// on one clicked widget at a time. Picking a row only copies its name into the field, and Save
// writes under whatever the field holds. Typed names and deleted rows both pass through
// SanitiseSaveName, so the two agree on file names.
enum : int32_t {
    SAVE_ID = 1,
    CANCEL_ID = 2,
    NAME_ID = 3,
    LIST_ID = 4,
    DELETE_ID = 5,
};

const ScreenLayout SAVE_LAYOUT = {"data/ui/save_game/save_game.bin", "background", 255, 0, 0};
const ScreenButtonRow SAVE_BUTTONS[] = {
    {"save_button", SCREEN_NO_HOTKEY, SAVE_ID, 0, 0, nullptr},
    {"cancel_button", SCREEN_NO_HOTKEY, CANCEL_ID, -1, 0, nullptr},
};
const ScreenButtonRow DELETE_BUTTON[] = {
    {"DeleteButton", SCREEN_NO_HOTKEY, DELETE_ID, 11, 418, nullptr},
};

} // namespace

// Replaces characters one for one, so the length is kept unless the result is blank: "<Enter
// Name>" becomes "_Enter Name_" and "a/b" becomes "a_b".
std::string SanitiseSaveName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        // The unsigned value matters: where char is signed, bytes from 0x80 up would be negative
        // and count as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        // std::strchr also matches the terminating zero, so an embedded zero byte becomes an
        // underscore as well.
        if (std::strchr("*\\/?:;<>|\"", c) || u < 0x20 || u == 0x7F)
            c = '_';
    }
    // A name of blanks only names no file anyone could pick out again: it counts as empty, which saving refuses.
    if (out.find_first_not_of(' ') == std::string::npos)
        out.clear();
    return out;
}

void CSaveGameScreen::OnAdded(bool)
{
    m_ClearFirst = 1;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    // Set once here; it chooses the folder and extension both for the listing below and for
    // deletion in Update.
    m_Editor = world && dynamic_cast<CSkiEditLayer*>(world->GetLogicLayer()) != nullptr;
    AddScreenLayout(*this, SAVE_LAYOUT);
    AddScreenButtons(*this, DELETE_BUTTON, 1);
    AddScreenButtons(*this, SAVE_BUTTONS, 2);
    // The list and name field are placed relative to the screen frame's origin, so their numbers
    // are offsets within the frame.
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    m_List =
        new CUIScrollListBox(LIST_ID, world ? world->GetStyleFont(4) : nullptr, m_SpriteSet->CreateSprite("cursor"),
                             ox + 104, oy + 214, ox + 521, oy + 442, 5, m_SpriteSet, ox + 553, oy + 241);
    const std::vector<std::string> names =
        m_Editor ? ListLevelFiles("data/levels", "*.lev") : ListLevelFiles("data/saved_games", "*.sav");
    for (const std::string& name : names)
        m_List->AddString(FileRowName(name).c_str());
    m_UIManager->Add(m_List);
    CSpriteAnim* caret = world && world->GetGlobalArt() ? world->GetGlobalArt()->GetItem(0) : nullptr;
    m_Name = new CUITextField(NAME_ID, world ? world->GetStyleFont(2) : nullptr, caret, ox + 235, oy + 150, ox + 385,
                              oy + 176);
    m_Name->SetMaxLength(SAVE_NAME_MAX_LENGTH);
    m_Name->SetEnabled(true);
    m_Name->AddText("<Enter Name>");
    m_UIManager->Add(m_Name);
}

void CSaveGameScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // The base update may have marked the screen for deletion, so this is tested before anything
    // else is touched.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    CSkiLogicLayer* layer = world ? world->GetLogicLayer() : nullptr;
    if (layer && layer->IsLevelEnded())
        return;
    // Set again on each update for as long as the screen is up and the level has not ended.
    if (world)
        world->m_MouseOverUI = 1;
    // A button pressed while the name is being typed waits until the field lets go of the keyboard.
    if (m_Name->GetState() != StateNormal)
        return;
    const int32_t clicked = m_UIManager->GetClicked();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    if (clicked == SAVE_ID) {
        // Saving also ends the screen: it is marked for deletion first, and without a logic layer
        // it closes with nothing written.
        m_Flags |= OBJECT_PENDING_DELETE;
        if (sound)
            sound->StopAll();
        MenuOpenFlag = 0;
        if (layer)
            layer->SaveFile(SanitiseSaveName(m_Name->GetLine(0)));
    } else if (clicked == CANCEL_ID) {
        if (sound)
            sound->StopAll();
        ReturnFromMenuScreen(*this);
    } else if (clicked == LIST_ID) {
        const std::string row = SelectedRowText(*m_List);
        // An empty row text means there is nothing to copy, so a name already typed is kept.
        if (!row.empty()) {
            m_Name->Clear();
            m_Name->AddText(row.c_str());
        }
    } else if (clicked == DELETE_ID) {
        // The index is read before the deletion because RemoveItem needs it, while the file is
        // found by the row's text.
        const int32_t selected = m_List->GetSelection();
        const std::string row = SelectedRowText(*m_List);
        if (!row.empty()) {
            // The row came from the folder's own listing, but it goes through the same filter as a typed name so
            // that nothing outside the folder can be deleted.
            const std::string safe = SanitiseSaveName(row);
            DeleteFilePath(
                ResolvePath(m_Editor ? "data/levels/" + safe + ".lev" : "data/saved_games/" + safe + ".sav"));
            m_List->RemoveItem(selected);
        }
    }
    // GetClicked gives -1 when nothing was clicked. Resetting the widget keeps one click from
    // being handled again on the next update.
    if (clicked != -1)
        m_UIManager->SetState(clicked, StateNormal);
}
