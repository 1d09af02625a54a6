// The challenges: nine scenarios from the challenge list, each a level or saved game with a description.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

class CUIScrollListBox;
class CUIButtonGroup;
class CUITextField;

constexpr int32_t CHALLENGE_COUNT = 9;
constexpr uint32_t CHALLENGE_LAST_POSITION = 99999;
constexpr const char* CHALLENGE_FILE = "data/challenges/challenges.ini";

struct ChallengeRecord
{
    std::string description;
    std::string title;
    std::string level;
    bool available = true;
    bool listed = false;
    int32_t row = -1;
    int32_t position = 0;
};

// The nine records of the file (missing keys and an unreadable file give the "Oops" defaults).
std::vector<ChallengeRecord> ReadChallenges(const char* file);
// Gives the available records rows by position (0..99999 compared unsigned; on a tie the higher number first)
// and returns the record indices in row order.
std::vector<int32_t> ListChallenges(std::vector<ChallengeRecord>& records);

class CChallengeSelect : public CUIActionLayer
{
public:
    const char* GetName() override { return "CChallengeSelect"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CUIScrollListBox* m_List = nullptr;
    CUITextField* m_Description = nullptr;
    CUIButtonGroup* m_Difficulty = nullptr;
    std::vector<ChallengeRecord> m_Records;
};
