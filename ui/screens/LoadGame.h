// The load screen: the saved games, and the chosen one started.
#pragma once

#include "hub/UIActionLayer.h"

class CUIScrollListBox;

class CLoadGame : public CUIActionLayer
{
public:
    const char* GetName() override { return "CLoadGame"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CUIScrollListBox* m_List = nullptr;
};
