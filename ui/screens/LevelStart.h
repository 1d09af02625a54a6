// What the level start screens share: the one-frame loading picture, the start sequence, file lists, the
// difficulty money and the way back from a menu screen.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

class CUIListBox;

class CLoadingGame : public CUIActionLayer
{
public:
    const char* GetName() override { return "CLoadingGame"; }
    void OnAdded(bool announce) override;
    // Shown for the one frame the start sequence draws, then gone.
    void Update(float dt) override;
};

enum ELevelLayerKind {
    LEVEL_LAYER_PLAY,
    LEVEL_LAYER_EDITOR,
};

// Switches to the level renderer, shows the loading picture, unloads a running level and starts the new one. On
// success the screen is marked removed, the menu-open flag cleared and every sound stopped; on failure the
// renderer goes back to the menus', the player is told why and the screen stays.
bool StartLevelSequence(CUIActionLayer& screen, ELevelLayerKind kind, bool fromFile, bool secondFlag,
                        const std::string& path, int32_t size);

// The names of the files in the folder that match the pattern, in listing order.
std::vector<std::string> ListLevelFiles(const char* folder, const char* pattern);
// A file's name without its extension (a leading dot is no extension).
std::string FileRowName(const std::string& fileName);
// The height maps of "data/HEIGHT_MAPS": "<name>_foliage.bmp" beside "<name>.bmp" is that map's tree map, no map
// of its own, and is left out.
std::vector<std::string> ListHeightMaps();
// Empties the list, appends one row per name and selects row 0 (when there is one).
void FillFileList(CUIListBox& list, const std::vector<std::string>& names);
// The selected row without its line end; empty when nothing is selected.
std::string SelectedRowText(const CUIListBox& list);

// The starting cash of a level: the level's bonus plus the difficulty's sum.
constexpr int32_t DIFFICULTY_EASY_MONEY = 50000;
constexpr int32_t DIFFICULTY_MEDIUM_MONEY = 20000;
constexpr int32_t DIFFICULTY_HARD_MONEY = 10000;
// The difficulty money of radio position 0 (easy), 1 (medium) or 2 (hard); -1 for none selected.
int32_t DifficultyMoney(int32_t position);

// Adds three difficulty radio buttons (ids first, first + 1, first + 2) at the shared client places, the middle
// one selected.
class CUIButtonGroup;
CUIButtonGroup* AddDifficultyGroup(CUIActionLayer& screen, int32_t firstId);

// Leaves a menu screen: back to the escape menu while a level runs, else to a new title menu.
void ReturnFromMenuScreen(CUIActionLayer& screen);

// The map size of the editor's blank map from the size field's text: 32 to 256, an empty field 32.
int32_t ClampMapSize(const std::string& text);
