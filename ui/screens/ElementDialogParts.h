// What the element dialogs (lifts, jumps, runs, scenery objects, guests) share: their world and logic layer, the
// buttons of their overview pages, the status ticker and the open/closed choice.
#pragma once

#include <cstdint>
#include <string>

class CBaseStructureStats;
class CCorvaneElement;
class CResortModel;
class CSkiWorld;
class CSpriteSet;
class CTrueTypeFont;
class CUIButtonWithText;
class CUIManager;
class CUITextField;
class CUITicker;

constexpr int32_t DIALOG_NO_HOT_KEY = 255;

CSkiWorld* DialogWorld();
CResortModel* DialogLogicLayer();
CTrueTypeFont* DialogFont(int32_t style);

// A picture button with its pointer help text, added to the page.
CUIButtonWithText* AddDialogButton(CUIManager* page, CSpriteSet* pack, const char* sprite, int32_t id, int32_t x,
                                   int32_t y, const char* text);

// The ticker's text, by the facility's flags.
const char* FacilityStatusText(bool broken, bool closed);
// Once the text has scrolled out at the left the ticker starts again at its right edge with the given text;
// otherwise it moves step pixels left.
void StepTicker(CUITicker* ticker, const char* text, int32_t step);

// The open/closed choice of a facility's overview page. Show marks the button of the current state chosen (neither
// while broken); Apply acts on a chosen button: close while open, open while closed, never while broken.
void ShowOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, const CBaseStructureStats& stats);
void ApplyOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, CBaseStructureStats& stats);
// The choice as a new dialog starts it.
void StartOpenClosedChoice(CUIManager* page, int32_t openId, int32_t closeId, const CBaseStructureStats& stats);

// Opens the rename dialog for the element on the world's layer stack; null without a world.
class CRenameDialog;
CRenameDialog* OpenRenameDialog(CCorvaneElement* element);

// The statistics part of a lift, building, run marker or jump; null for any other element.
CBaseStructureStats* FacilityStatsOf(CCorvaneElement* element);

// A closing dialog lets go of its element: the player's hand and the camera focus no longer name it.
void ReleaseDialogElement(CCorvaneElement* element, int32_t elementId);

// The number fields of the editing dialogs: style font 2, the global art's caret, enabled, at most 64 digits and
// nothing but digits, showing the value; the rectangle is in the dialog's coordinates.
constexpr int32_t NUMBER_FIELD_MAX_LENGTH = 64;
CUITextField* AddNumberField(CUIManager* page, int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t value);
// The leading number of a text (an optional sign, then digits), saturated at the 32-bit range: a field holds up to
// 64 digits. 0 when there is none.
int32_t SaturatedNumber(const std::string& text);
// The number in a field's first line; 0 without a field.
int32_t FieldNumber(const CUITextField* field);
// Replaces a field's text with the number.
void SetFieldNumber(CUITextField* field, int32_t value);
