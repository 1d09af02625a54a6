// Free play.
#include "ui/screens/InstantAction.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

namespace {

// Lets the player pick a level file and a difficulty, then starts the level with cash to match.
// OnAdded builds the background, the buttons, the difficulty group and the file list; Update polls
// for clicks and either starts the selected file or goes back. The cash can be set only after the
// level has started, because it goes into the new level's stats.
enum : int32_t {
    START_ID = 1,
    CANCEL_ID = 2,
    LIST_ID = 3,
    // First id of the difficulty group. Update subtracts it to get an index from 0, so an active
    // id of 5 means index 1.
    EASY_ID = 4,
};

const ScreenLayout INSTANT_LAYOUT = {"data/ui/instant_action/instant_action.bin", "background", 255, 0, 0};
const ScreenButtonRow INSTANT_BUTTONS[] = {
    {"INSTANT_Start", 'S', START_ID, 0, 0, nullptr},
    {"INSTANT_Cancel", 'C', CANCEL_ID, 0, 0, nullptr},
};

} // namespace

void CInstantAction::OnAdded(bool)
{
    MenuOpenFlag = 1;
    m_ClearFirst = 1;
    AddScreenLayout(*this, INSTANT_LAYOUT);
    AddScreenButtons(*this, INSTANT_BUTTONS, 2);
    m_Difficulty = AddDifficultyGroup(*this, EASY_ID);
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    m_List =
        new CUIScrollListBox(LIST_ID, world ? world->GetStyleFont(4) : nullptr, m_SpriteSet->CreateSprite("Cursor"),
                             ox + 239, oy + 215, ox + 605, oy + 449, 5, m_SpriteSet, 617, 239);
    FillFileList(*m_List, ListLevelFiles("data/levels", "*.lev"));
    m_UIManager->Add(m_List);
}

void CInstantAction::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // The base update can leave this screen pending deletion, and then its widgets are left alone.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (world)
        world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == START_ID) {
        // Reset before the row check, so Start can be pressed again after a try with nothing
        // selected.
        m_UIManager->SetState(START_ID, StateNormal);
        const std::string row = SelectedRowText(*m_List);
        if (row.empty())
            return;
        // Read before the sequence starts; after that call nothing more of this screen is used.
        const int32_t money = DifficultyMoney(m_Difficulty->GetActiveId() - EASY_ID);
        if (!StartLevelSequence(*this, LEVEL_LAYER_PLAY, true, false, "data\\levels\\" + row, 128))
            return;
        CResortModel* layer = world->GetResortModel();
        layer->SetScenario(TScenarioRecord{});
        // The cash is replaced, not added to: starting money of 50000 and a difficulty amount of
        // 10000 give 60000. A negative amount leaves the level's own cash as it is.
        if (money >= 0 && layer->GetStats())
            layer->GetStats()->m_Cash = layer->GetWorldParams().m_StartingMoney + money;
    } else if (clicked == CANCEL_ID) {
        m_UIManager->SetState(CANCEL_ID, StateNormal);
        ReturnFromMenuScreen(*this);
    }
}
