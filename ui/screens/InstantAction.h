// Free play: a level file from the level folder with a chosen difficulty.
#pragma once

#include "hub/UIActionLayer.h"

class CUIScrollListBox;
class CUIButtonGroup;

class CInstantAction : public CUIActionLayer
{
public:
    const char* GetName() override { return "CInstantAction"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CUIScrollListBox* m_List = nullptr;
    CUIButtonGroup* m_Difficulty = nullptr;
};
