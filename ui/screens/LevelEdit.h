// The map editor's start: a level file, a height map or a blank map of a chosen size.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CUIScrollListBox;
class CUIButtonGroup;
class CUITextField;

enum ELevelEditSource : int32_t {
    LEVEL_EDIT_HEIGHT_MAPS = 6,
    LEVEL_EDIT_LEVELS = 7,
    LEVEL_EDIT_BLANK = 8,
};

class CLevelEdit : public CUIActionLayer
{
public:
    const char* GetName() override { return "CLevelEdit"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    CUIScrollListBox* m_List = nullptr;
    CUITextField* m_SizeField = nullptr;
    CUIButtonGroup* m_Source = nullptr;
    int32_t m_ListKind = LEVEL_EDIT_LEVELS;
};
