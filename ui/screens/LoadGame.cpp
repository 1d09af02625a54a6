// The load screen.
#include "ui/screens/LoadGame.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"
#include "world/SkiWorld.h"

namespace {

enum : int32_t {
    LOAD_ID = 1,
    CANCEL_ID = 2,
    LIST_ID = 4,
};

const ScreenLayout LOAD_LAYOUT = {"data/ui/load_game/load_game.bin", "background", 255, 0, 0};
const ScreenButtonRow LOAD_BUTTONS[] = {
    {"load_button", 'L', LOAD_ID, 0, 0, nullptr},
    {"cancel_button", 'C', CANCEL_ID, 0, 0, nullptr},
};

} // namespace

void CLoadGame::OnAdded(bool)
{
    m_ClearFirst = 1;
    AddScreenLayout(*this, LOAD_LAYOUT);
    AddScreenButtons(*this, LOAD_BUTTONS, 2);
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    int32_t ox = 0, oy = 0;
    // The list's rectangle below is given as offsets from the frame origin, so it moves with the
    // frame.
    ScreenFrameOrigin(ox, oy);
    m_List =
        new CUIScrollListBox(LIST_ID, world ? world->GetStyleFont(4) : nullptr, m_SpriteSet->CreateSprite("cursor"),
                             ox + 105, oy + 215, ox + 522, oy + 440, 5, m_SpriteSet, 552, 239);
    // Row texts double as file names: Update appends the chosen one to a folder path.
    for (const std::string& name : ListLevelFiles("data/saved_games", "*.sav"))
        m_List->AddString(name.c_str());
    m_UIManager->Add(m_List);
}

void CLoadGame::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // The base update can leave this layer pending deletion, and a click must not start a level
    // from it then.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    if (CGameWorld* world = GetGameWorld())
        world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == LOAD_ID) {
        // Reset before the name is checked, so that Load pressed with no row chosen does nothing
        // and leaves the button ready.
        m_UIManager->SetState(LOAD_ID, StateNormal);
        const std::string name = SelectedRowText(*m_List);
        if (name.empty())
            return;
        // The length test keeps size() - 4 from wrapping on short names. "run1.sav" compares from
        // position 4 and counts as a save; a name without that exact lower-case ending is started
        // from data\levels.
        const bool saved = name.size() >= 4 && name.compare(name.size() - 4, 4, ".sav") == 0;
        if (saved)
            StartLevelSequence(*this, LEVEL_LAYER_PLAY, false, true, "data\\saved_games\\" + name, 128);
        else
            StartLevelSequence(*this, LEVEL_LAYER_PLAY, true, false, "data\\levels\\" + name, 128);
    } else if (clicked == CANCEL_ID) {
        m_UIManager->SetState(CANCEL_ID, StateNormal);
        ReturnFromMenuScreen(*this);
    }
}
