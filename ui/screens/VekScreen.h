// The scenario popup: a message panel whose OK moves the scenario one step on, or a lone button in the lower left
// corner that moves it one step back.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>
#include <string>

struct TScenarioRecord;

enum EVekForm : int32_t {
    VEK_MESSAGE = 0,
    VEK_BACK_BUTTON = 1,
};

class CVekScreen : public CUIActionLayer
{
public:
    CVekScreen(int32_t kind, const char* text, TScenarioRecord* owner, int32_t form);
    ~CVekScreen() override;
    const char* GetName() override { return "CVekScreen"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    std::string m_Text;
    TScenarioRecord* m_Owner = nullptr;
    int32_t m_Kind = 0;
    int32_t m_Form = VEK_MESSAGE;
};

// Shows a message panel for the record unless one of its popups is open; false when one is.
bool ShowScenarioPopup(int32_t kind, const char* text, TScenarioRecord* record);
// Shows the back button for the record unless one of its popups is open.
bool ShowScenarioBackButton(TScenarioRecord* record);
// The record's open popup, or none.
CVekScreen* GetScenarioPopup(const TScenarioRecord* record);
// Lets the scenario scripts of the logic layer put these popups up.
void RegisterScenarioPopups();
