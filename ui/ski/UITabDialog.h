// The dialog with a row of tabs, each tab owning one page of widgets; only the current page is drawn and takes
// input. The background sprite shows one frame per tab.
#pragma once

#include "ui/ski/UIDialog.h"

#include <vector>

class CUIButtonGroup;

constexpr const char* TAB_DIALOG_CHROME_PACK = "data/ui/CUITabDialog/CUITabDialog.bin";

class CUITabDialog : public CUIDialog
{
public:
    CUITabDialog() = default;
    ~CUITabDialog() override;

    // Subclasses call this first, then add their tabs and pages, then select the first tab.
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CCorvaneElement::Draw;
    void MouseEvent(int x, int y, bool down) override;

    // Uses the pack, or loads the default tab chrome (owned by the dialog); the tab sprites come from it.
    void LoadTabChrome(CSpriteSet* pack);
    void AddTab(int32_t x, int32_t y, const char* helpText, const char* spriteName);
    void AddAniTab(int32_t x, int32_t y, const char* helpText, const char* normalSprite, const char* pressedSprite,
                   float speed);
    // A tab that shows a help text but cannot be clicked; its page is reached with SelectTab.
    void AddSpriteTab(int32_t x, int32_t y, const char* helpText, const char* spriteName);
    void SelectTab(int32_t i);

    int32_t GetTabCount() const { return m_TabCount; }
    int32_t GetCurrentTab() const { return m_CurrentTab; }
    CUIManager* GetPage(int32_t i) const;
    CUIButtonGroup* GetTabRow() const { return m_TabRow; }

    std::vector<CUIManager*> m_Pages;
    CUIButtonGroup* m_TabRow = nullptr;
    int32_t m_TabCount = 0;
    int32_t m_CurrentTab = 0;
    CSpriteSet* m_TabPack = nullptr;

private:
    void AddPage();
    CSpriteSet* m_OwnTabPack = nullptr;
};
