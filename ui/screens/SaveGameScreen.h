// The save screen: the running game (or, in the editor, the level) saved under a typed name; entries of the list
// can be deleted.
#pragma once

#include "hub/UIActionLayer.h"

#include <string>

class CUIScrollListBox;
class CUITextField;

constexpr int32_t SAVE_NAME_MAX_LENGTH = 30;

// The name with every character a file name may not hold (and every control character) made an underscore; a
// name of blanks only becomes empty.
std::string SanitiseSaveName(const std::string& name);

class CSaveGameScreen : public CUIActionLayer
{
public:
    const char* GetName() override { return "CSaveGameScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CUIScrollListBox* m_List = nullptr;
    CUITextField* m_Name = nullptr;
    bool m_Editor = false;
};
