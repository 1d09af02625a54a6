// The challenges.
#include "ui/screens/ChallengeSelect.h"

#include "hub/GameWorld.h"
#include "platform/IniFile.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <cstdio>

namespace {

// Shows a list of playable challenges with a description and a difficulty choice, and starts the
// one picked. OnAdded reads the records from the ini file, has them put in display order and fills
// the list box in that order, so a record's row equals its list index. Update relies on that match
// to turn the selection back into a record, show its text and, on Start, load its level or save.
// The index of a record plus one is its challenge number, both in the ini file and in the scenario
// set on the resort.
enum : int32_t {
    START_ID = 1,
    CANCEL_ID = 2,
    LIST_ID = 3,
    EASY_ID = 5,
};

const ScreenLayout CHALLENGE_LAYOUT = {"data/ui/challengeselect/challengeselect.bin", "background", 255, 0, 0};
const ScreenButtonRow CHALLENGE_BUTTONS[] = {
    {"start", 'S', START_ID, 0, 0, nullptr},
    {"cancel", 'C', CANCEL_ID, 0, 0, nullptr},
};

} // namespace

std::vector<ChallengeRecord> ReadChallenges(const char* file)
{
    // The vector always has CHALLENGE_COUNT entries, whatever the file holds; callers index it
    // without asking its size.
    std::vector<ChallengeRecord> records(CHALLENGE_COUNT);
    for (int32_t i = 0; i < CHALLENGE_COUNT; ++i) {
        char section[32];
        // Sections count from 1 while records count from 0: record 0 comes from Challenge_1,
        // record 8 from Challenge_9.
        std::snprintf(section, sizeof(section), "Challenge_%i", i + 1);
        ChallengeRecord& r = records[static_cast<size_t>(i)];
        r.description = IniReadString(section, "Description", "Oops", file);
        r.title = IniReadString(section, "Title", "Oops", file);
        r.level = IniReadString(section, "Level", "Oops", file);
        // A missing key counts as available, so a challenge has to be switched off with an
        // explicit 0.
        r.available = IniReadInt(section, "available", 1, file) != 0;
        r.position = IniReadInt(section, "listbox_position", 0, file);
    }
    return records;
}

// A selection sort that marks the records as it goes. Positions 3, 1, 1 for records 0, 1, 2 give
// the order 2, 1, 0. The records must be fresh from ReadChallenges: those already marked listed
// are passed over, so a second call on the same vector returns an empty order.
std::vector<int32_t> ListChallenges(std::vector<ChallengeRecord>& records)
{
    std::vector<int32_t> order;
    for (size_t pass = 0; pass < records.size(); ++pass) {
        int32_t best = -1;
        // Starts one past the last allowed position, so a record at 99999 can still win the first
        // comparison.
        uint32_t bestPosition = CHALLENGE_LAST_POSITION + 1;
        for (size_t i = 0; i < records.size(); ++i) {
            const ChallengeRecord& r = records[i];
            // The cast turns a negative position into a huge one: -1 becomes 4294967295, fails the
            // range test and leaves the challenge out of the list.
            const uint32_t position = static_cast<uint32_t>(r.position);
            // "<=" keeps the last of equal positions: the higher challenge number comes first.
            if (r.available && !r.listed && position <= CHALLENGE_LAST_POSITION && position <= bestPosition) {
                best = static_cast<int32_t>(i);
                bestPosition = position;
            }
        }
        // What is left is unavailable or out of range, so later passes would find nothing either.
        if (best < 0)
            break;
        ChallengeRecord& chosen = records[static_cast<size_t>(best)];
        chosen.listed = true;
        // Taken before the push, so the first chosen record gets row 0.
        chosen.row = static_cast<int32_t>(order.size());
        order.push_back(best);
    }
    return order;
}

void CChallengeSelect::OnAdded(bool)
{
    m_ClearFirst = 1;
    AddScreenLayout(*this, CHALLENGE_LAYOUT);
    AddScreenButtons(*this, CHALLENGE_BUTTONS, 2);
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    m_Description =
        new CUITextField(-1, world ? world->GetStyleFont(3) : nullptr, nullptr, ox + 241, oy + 389, ox + 604, oy + 452);
    m_Description->SetLineCount(5);
    m_Description->SetEnabled(false);
    m_UIManager->Add(m_Description);
    m_Difficulty = AddDifficultyGroup(*this, EASY_ID);
    m_List =
        new CUIScrollListBox(LIST_ID, world ? world->GetStyleFont(4) : nullptr, m_SpriteSet->CreateSprite("Cursor"),
                             ox + 240, oy + 211, ox + 605, oy + 382, 5, m_SpriteSet, 610, 215);
    // Must come before the rows are added: the strings go in by the returned order, which keeps
    // list index and record row equal.
    m_Records = ReadChallenges(CHALLENGE_FILE);
    for (int32_t index : ListChallenges(m_Records))
        m_List->AddString(m_Records[static_cast<size_t>(index)].title.c_str());
    if (m_List->GetCount() > 0)
        m_List->SetSelection(0, true);
    m_UIManager->Add(m_List);
}

void CChallengeSelect::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (world)
        world->m_MouseOverUI = 1;
    int32_t chosen = -1;
    // The listed test keeps out records without a row, whose row stays -1. With no match chosen
    // stays -1, the description is left as it is and Start does nothing.
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].listed && m_Records[i].row == m_List->GetSelection())
            chosen = static_cast<int32_t>(i);
    if (chosen >= 0) {
        m_Description->Clear();
        m_Description->AddText(m_Records[static_cast<size_t>(chosen)].description.c_str());
    }
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == START_ID) {
        // Released before the early returns below, so a refused start does not leave the button
        // pressed.
        m_UIManager->SetState(START_ID, StateNormal);
        if (chosen < 0)
            return;
        const ChallengeRecord& record = m_Records[static_cast<size_t>(chosen)];
        // The name only has to contain the extension somewhere. The "Oops" default contains
        // neither, so a challenge without a level entry is refused.
        const bool isLevel = record.level.find(".lev") != std::string::npos;
        const bool isSave = !isLevel && record.level.find(".sav") != std::string::npos;
        // A challenge that names neither kind of file cannot start: refused before anything is unloaded.
        if (!isLevel && !isSave)
            return;
        // Subtracting EASY_ID turns the active button's id into an index from 0: id 5 gives 0.
        const int32_t money = DifficultyMoney(m_Difficulty->GetActiveId() - EASY_ID);
        if (!StartLevelSequence(*this, LEVEL_LAYER_PLAY, isLevel, isSave, record.level, 128))
            return;
        CResortModel* layer = world->GetResortModel();
        layer->SetScenario(chosen + 1, 0);
        // Replaces the cash with the level's own starting money plus the difficulty's amount; a
        // negative amount means the easy one is used instead.
        if (layer->GetStats())
            layer->GetStats()->m_Cash =
                layer->GetWorldParams().m_StartingMoney + (money >= 0 ? money : DIFFICULTY_EASY_MONEY);
    } else if (clicked == CANCEL_ID) {
        m_UIManager->SetState(CANCEL_ID, StateNormal);
        ReturnFromMenuScreen(*this);
    }
}
