// The splash picture.
#include "ui/screens/SplashScreen.h"

#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "platform/Keyboard.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ScreenLayout.h"
#include "ui/screens/TitleScreen.h"

namespace {

// Shows the splash picture until its countdown runs out or a skip key is read, then hands over to
// the title screen. OnAdded prepares the picture, discards old key presses and starts the
// countdown; Update counts down and polls the keys. Sounds and music are stopped at both ends.
constexpr int SKIP_KEYS[] = {VK_ESCAPE, VK_LBUTTON, VK_SPACE, VK_RBUTTON};

void StopSoundsAndMusic()
{
    CGameWorld* world = GetGameWorld();
    if (CSoundMan* sound = world ? world->GetSoundMan() : nullptr) {
        sound->StopAll();
        sound->StopMusic();
    }
}

} // namespace

CSplashScreen::CSplashScreen() = default;
CSplashScreen::~CSplashScreen() = default;

void CSplashScreen::OnAdded(bool)
{
    m_SpriteSet->Load("data/ui/splash/splash.bin");
    m_ClearFirst = 1;
    m_Splash = m_SpriteSet->CreateSprite("Splash");
    if (m_Splash) {
        m_Splash->m_Animating = false;
        // The picture stays hidden until the keys are cleared, the clock is restarted and the
        // sound is stopped.
        m_Splash->m_Visible = false;
        int32_t ox = 0, oy = 0;
        ScreenFrameOrigin(ox, oy);
        m_UIManager->Add(new CUISprite(0, m_Splash, ox, oy));
    }
    // A press made during the opening must not end the splash at once: reading the keys clears what they
    // remember.
    for (int key : SKIP_KEYS)
        PlatformGetAsyncKeyState(key);
    RestartTickClock();
    StopSoundsAndMusic();
    m_Armed = 1;
    if (m_Splash) {
        m_Splash->m_Loop = true;
        m_Splash->m_Visible = true;
        m_Splash->m_Animating = true;
    }
    m_Countdown = SPLASH_TICKS;
}

void CSplashScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    // Once marked for deletion the layer does nothing more, so a second title screen cannot be
    // inserted.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    if (m_Armed)
        --m_Countdown;
    bool pressed = false;
    for (int key : SKIP_KEYS)
        pressed = pressed || PlatformGetAsyncKeyState(key) != 0;
    // With 120 ticks and no key, the 120th update brings the countdown to 0 and passes this test.
    if (m_Countdown > 0 && !pressed)
        return;
    StopSoundsAndMusic();
    m_Flags |= OBJECT_PENDING_DELETE;
    if (CGameWorld* world = GetGameWorld())
        world->InsertLayerAtBottom(new CTitleScreen());
}
