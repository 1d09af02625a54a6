// The escape menu.
#include "ui/screens/EscapeMenuScreen.h"

#include "core/MusicPlayer.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/SaveGameScreen.h"
#include "ui/screens/ScreenLayout.h"
#include "ui/screens/TitleScreen.h"
#include "world/SkiWorld.h"

namespace {

// Lays a menu over the running level and turns its three buttons into saving, leaving for the
// title screen or playing on. OnAdded builds the buttons, fades the music out and may start a menu
// tune, whose voice it keeps in m_TuneVoice. Update then polls the UI manager for a clicked id,
// and each choice marks the layer for deletion, so the menu goes away whichever button is taken.
enum : int32_t {
    SAVE_ID = 4,
    ABORT_ID = 6,
    RESUME_ID = 7,
};

const ScreenLayout ESCAPE_LAYOUT = {"data/ui/EscapeMenu/escape.bin", "background", 255, 0, 0};
const ScreenButtonRow ESCAPE_BUTTONS[] = {
    {"SaveGame", SCREEN_NO_HOTKEY, SAVE_ID, 0, 0, nullptr},
    {"AbortGame", SCREEN_NO_HOTKEY, ABORT_ID, 0, 0, nullptr},
    {"ResumeGame", SCREEN_NO_HOTKEY, RESUME_ID, 0, 0, nullptr},
};

} // namespace

void OpenEscapeMenuOverLevel()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    auto* menu = new CEscapeMenuScreen();
    menu->m_TuneVoice = -1;
    world->AddLayer(menu);
}

void CEscapeMenuScreen::OnAdded(bool)
{
    MenuOpenFlag = 1;
    m_ClearFirst = 1;
    AddScreenLayout(*this, ESCAPE_LAYOUT);
    AddScreenButtons(*this, ESCAPE_BUTTONS, 3);
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    // The follow view hides the pointer; the menu needs it.
    if (world && world->IsPerspectiveView() && world->GetMouseCursor()) {
        if (CSpriteAnim* cursor = world->GetMouseCursor()->GetSprite()) {
            cursor->m_Visible = true;
            cursor->m_Animating = true;
            cursor->m_Loop = true;
        }
    }
    CMusicPlayer* music = GetMusicPlayer();
    if (music)
        music->FadeOut();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    // A sound manager found here implies a world, so world needs no test of its own. The tune
    // plays only without a music player or when that player has at most one track; otherwise
    // m_TuneVoice keeps the -1 from its creator and Resume stops no voice.
    if (sound && world->GetResourceLibrary() && (!music || music->GetTrackCount() <= 1))
        m_TuneVoice = sound->Play(world->GetResourceLibrary()->Find("skiquennetditty.wav"), true, true, 0);
}

void CEscapeMenuScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // A layer already marked for deletion must not read a click again, or it could insert a second
    // screen.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (!world)
        return;
    world->m_MouseOverUI = 1;
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == SAVE_ID) {
        m_Flags |= OBJECT_PENDING_DELETE;
        world->InsertLayer(new CSaveGameScreen());
    } else if (clicked == ABORT_ID) {
        if (world->HasLogicLayer())
            world->UnloadLogicLayer();
        m_Flags |= OBJECT_PENDING_DELETE;
        UseMenuRenderer();
        if (CSoundMan* sound = world->GetSoundMan())
            sound->StopAll();
        world->InsertLayer(new CTitleScreen());
    } else if (clicked == RESUME_ID) {
        m_Flags |= OBJECT_PENDING_DELETE;
        // Only resuming clears the flag that OnAdded set; the other two choices leave it at 1 and
        // insert another screen.
        MenuOpenFlag = 0;
        if (CSoundMan* sound = world->GetSoundMan(); sound && m_TuneVoice >= 0)
            sound->Stop(m_TuneVoice);
        m_TuneVoice = -1;
        if (CMusicPlayer* music = GetMusicPlayer())
            music->FadeIn();
    }
}
