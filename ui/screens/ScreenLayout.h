// What every front-end and menu screen shares: its layout record, its table of buttons, the 640 x 480 frame it is
// laid out in, and the few services of the frame loop the screens call (installed by the start-up, which sits
// above the screens).
#pragma once

#include <cstddef>
#include <cstdint>

class CUIActionLayer;

// A screen's art pack and its background sprite (the alpha byte is kept for the record's shape; it is always 255).
struct ScreenLayout
{
    const char* pack;
    const char* background;
    uint8_t alpha;
    int32_t x;
    int32_t y;
};

constexpr uint8_t SCREEN_NO_HOTKEY = 255;

// One button of a screen's table, placed at the frame origin plus (x, y).
struct ScreenButtonRow
{
    const char* sprite;
    uint8_t hotkey;
    int32_t id;
    int32_t x;
    int32_t y;
    const char* helpText;
};

// The origin of the 640 x 480 menu frame centred in the client area.
void ScreenFrameOrigin(int32_t& x, int32_t& y);
// The sound ids of the menu cues "ui_downclick" and "ui_rollover" (0 without a cue table).
int32_t MenuClickSound();
int32_t MenuHoverSound();

// Loads the layout's pack into the layer's sprite set and adds the background as a sprite element with this id at
// the frame origin plus the layout's offset; false when the pack or its background is missing (the screen still
// works, without the picture).
bool AddScreenLayout(CUIActionLayer& layer, const ScreenLayout& layout, int32_t backgroundId = 0);
// Adds the table's buttons in order, each with the menu click and hover sounds; rows whose sprite the pack lacks
// are left out.
void AddScreenButtons(CUIActionLayer& layer, const ScreenButtonRow* rows, size_t count);

// The frame loop's services: switching the renderer between the menus and a level, and restarting the tick clock
// so that time spent loading is not caught up in ticks.
struct TScreenHost
{
    void (*useLevelRenderer)() = nullptr;
    void (*useMenuRenderer)() = nullptr;
    void (*restartTickClock)() = nullptr;
};
void SetScreenHost(const TScreenHost& host);
void UseLevelRenderer();
void UseMenuRenderer();
void RestartTickClock();
