// The title menu.
#include "ui/screens/TitleScreen.h"

#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "platform/Window.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/ChallengeSelect.h"
#include "ui/screens/CreditsScreen.h"
#include "ui/screens/GameSettings.h"
#include "ui/screens/InstantAction.h"
#include "ui/screens/LevelEdit.h"
#include "ui/screens/LoadGame.h"
#include "ui/screens/ScreenLayout.h"
#include "world/SkiWorld.h"

namespace {

// Runs the title menu as one layer. Opening it builds the background and buttons from the two
// tables below and starts the tune; each update then turns a clicked button id into a new screen
// or a quit. The ids tie these steps together: TITLE_BUTTONS gives them out and ScreenFor maps
// them to screens, so a button for a new screen needs both a row and a case.
const ScreenLayout TITLE_LAYOUT = {"data/ui/main/main.bin", "main", 255, 0, 0};

const ScreenButtonRow TITLE_BUTTONS[] = {
    {"MAIN_InstantActionButton", 'I', TITLE_INSTANT_ACTION, 0, 0, nullptr},
    {"MAIN_ChallengesButton", 'C', TITLE_CHALLENGES, 0, 0, nullptr},
    {"MAIN_LoadGame", 'L', TITLE_LOAD_GAME, 0, 0, nullptr},
    {"MAIN_MapEditor", 'J', TITLE_MAP_EDITOR, 0, 0, nullptr},
    {"MAIN_Settings", 'G', TITLE_SETTINGS, 0, 0, nullptr},
    {"MAIN_Quit", 'N', TITLE_QUIT, 0, 0, nullptr},
    {"MAIN_Credits", 'E', TITLE_CREDITS, 0, 0, nullptr},
};

CGameActionLayer* ScreenFor(int32_t id)
{
    // Each call allocates a new screen, so call it only to hand the result on. With no click the
    // id is -1, which falls to the default and keeps the menu open.
    switch (id) {
    case TITLE_INSTANT_ACTION: return new CInstantAction();
    case TITLE_CHALLENGES: return new CChallengeSelect();
    case TITLE_LOAD_GAME: return new CLoadGame();
    case TITLE_SETTINGS: return new CGameSettings();
    case TITLE_CREDITS: return new CCreditsScreen();
    case TITLE_MAP_EDITOR: return new CLevelEdit();
    default: return nullptr;
    }
}

} // namespace

void PlayTitleTune()
{
    CGameWorld* world = GetGameWorld();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    // A non-null sound implies a non-null world, so the last test may use world. An occupied
    // exclusive voice is left alone, so reopening the menu does not restart the tune.
    if (!sound || sound->IsExclusivePlaying() || !world->GetResourceLibrary())
        return;
    sound->PlayExclusive(world->GetResourceLibrary()->Find("skiquennetditty.wav"), true, 0);
}

CTitleScreen::CTitleScreen() = default;
CTitleScreen::~CTitleScreen() = default;

void CTitleScreen::OnAdded(bool)
{
    MenuOpenFlag = 1;
    m_ClearFirst = 1;
    AddScreenLayout(*this, TITLE_LAYOUT);
    AddScreenButtons(*this, TITLE_BUTTONS, sizeof(TITLE_BUTTONS) / sizeof(TITLE_BUTTONS[0]));
    PlayTitleTune();
    m_Countdown = TITLE_DEAF_UPDATES;
    RestartTickClock();
}

void CTitleScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    if (world)
        world->m_MouseOverUI = 1;
    --m_Countdown;
    const int32_t clicked = m_UIManager->GetClicked();
    // The countdown drops before this test: from 15, the first 14 updates discard clicks and the
    // 15th is the first to act on one. Resetting the button keeps a discarded click from counting
    // later.
    if (m_Countdown > 0) {
        if (clicked != -1)
            m_UIManager->SetState(clicked, StateNormal);
        return;
    }
    if (clicked == TITLE_QUIT) {
        m_Flags |= OBJECT_PENDING_DELETE;
        PlatformPostQuitMessage(TITLE_QUIT_EXIT_CODE);
        return;
    }
    CGameActionLayer* next = ScreenFor(clicked);
    if (!next)
        return;
    m_Flags |= OBJECT_PENDING_DELETE;
    if (world)
        world->InsertLayer(next);
}
