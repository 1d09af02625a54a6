// The ski game's world: the game world with the resort's logic layer, views and help text.
#pragma once

#include "core/GameWorld.h"

class CUILabel;

class CSkiWorld : public CGameWorld
{
public:
    CSkiWorld(void* window, void* instance);

    void SetHelpTextLabel(CUILabel* label) { m_HelpTextLabel = label; }
    CUILabel* GetHelpTextLabel() const { return m_HelpTextLabel; }
    void ClearHelpText() {}
    bool HasLogicLayer() const { return m_LogicLayer != nullptr; }
    void ReleaseLogicLayer() { m_LogicLayer = nullptr; }
    // Rebuilds the off-screen surfaces of the overhead view for the current raster size.
    void RecreateScrollSurfaces() {}
    // Every placed element's end-of-frame step.
    void EndOfFrame() {}

private:
    CUILabel* m_HelpTextLabel = nullptr;
    void* m_LogicLayer = nullptr;
};
