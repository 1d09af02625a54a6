// The screens' shared layout code and the frame loop's services.
#include "ui/screens/ScreenLayout.h"

#include "core/SoundCueTable.h"
#include "hub/GameWorld.h"
#include "hub/UIActionLayer.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"

namespace {

// Places a screen's art and buttons in a centred 640 x 480 frame and passes three frame loop
// requests on to installed callbacks. AddScreenLayout loads the pack that AddScreenButtons takes
// its sprites from, so the layout goes first unless the layer's sprite set is already loaded. The
// callbacks sit in one shared record, and a request whose callback is null does nothing.
TScreenHost g_Host;

int32_t CueSound(int32_t cue)
{
    CSoundCueTable* table = GetSoundCueTable();
    return table ? table->GetCue(cue) : 0;
}

} // namespace

void ScreenFrameOrigin(int32_t& x, int32_t& y)
{
    CGameWorld* world = GetGameWorld();
    const int32_t w = world ? world->GetClientWidth() : 640;
    const int32_t h = world ? world->GetClientHeight() : 480;
    // An 800 x 600 client gives the origin (80, 60); a client smaller than the frame gives a
    // negative origin, so the frame stays centred and its edges fall outside.
    x = w / 2 - 320;
    y = h / 2 - 240;
}

int32_t MenuClickSound() { return CueSound(CUE_UI_DOWNCLICK); }
int32_t MenuHoverSound() { return CueSound(CUE_UI_ROLLOVER); }

bool AddScreenLayout(CUIActionLayer& layer, const ScreenLayout& layout, int32_t backgroundId)
{
    // A sprite set that is already loaded is used as it is, whatever pack the layout names.
    if (!layer.m_SpriteSet->IsLoaded() && !layer.m_SpriteSet->Load(layout.pack))
        return false;
    CSpriteAnim* background = layer.m_SpriteSet->CreateSprite(layout.background);
    if (!background)
        return false;
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    layer.m_UIManager->Add(new CUISprite(backgroundId, background, ox + layout.x, oy + layout.y));
    return true;
}

void AddScreenButtons(CUIActionLayer& layer, const ScreenButtonRow* rows, size_t count)
{
    int32_t ox = 0, oy = 0;
    ScreenFrameOrigin(ox, oy);
    const int32_t click = MenuClickSound();
    const int32_t hover = MenuHoverSound();
    for (size_t i = 0; i < count; ++i) {
        const ScreenButtonRow& row = rows[i];
        CSpriteAnim* sprite = layer.m_SpriteSet->CreateSprite(row.sprite);
        if (!sprite)
            continue;
        // The row keeps its hotkey in an unsigned byte, which cannot hold -1, so 255 marks "none"
        // and becomes -1 here.
        const int32_t hotkey = row.hotkey == SCREEN_NO_HOTKEY ? -1 : row.hotkey;
        layer.m_UIManager->Add(new CUIButton(row.id, sprite, ox + row.x, oy + row.y, hotkey, click, hover));
    }
}

void SetScreenHost(const TScreenHost& host) { g_Host = host; }

void UseLevelRenderer()
{
    if (g_Host.useLevelRenderer)
        g_Host.useLevelRenderer();
}

void UseMenuRenderer()
{
    if (g_Host.useMenuRenderer)
        g_Host.useMenuRenderer();
}

void RestartTickClock()
{
    if (g_Host.restartTickClock)
        g_Host.restartTickClock();
}
