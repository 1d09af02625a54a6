// The opening animation: plays once with its sound; a click skips it.
#include "ui/screens/SplashScreenLogic.h"

#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "platform/Clock.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ScreenLayout.h"
#include "ui/screens/SplashScreen.h"

namespace {
// Plays the opening animation with its sound and then inserts the splash layer. OnAdded builds the
// picture and the skip button; Update waits for a click on that button or for the last frame, then
// marks this layer for deletion, stops the sounds and puts the splash at the bottom of the world's
// layers.
constexpr int32_t OPENING_ID = 0;
constexpr int32_t SKIP_BUTTON_ID = 0;
} // namespace

CSplashScreenLogic::CSplashScreenLogic() = default;
CSplashScreenLogic::~CSplashScreenLogic() = default;

void CSplashScreenLogic::OnAdded(bool)
{
    m_ClearFirst = 1;
    m_StartTime = PlatformTimeMs();
    m_SpriteSet->Load("data/ui/splash/open.bin");
    m_Opening = m_SpriteSet->CreateSprite("Opening");
    if (m_Opening) {
        CUISprite* element = new CUISprite(OPENING_ID, m_Opening, 0, 0);
        element->m_DoubleSize = 1;
        m_Opening->m_Loop = true;
        m_Opening->m_Visible = true;
        m_Opening->m_Animating = true;
        m_UIManager->Add(element);
    }
    CGameWorld* world = GetGameWorld();
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    // The sound manager is non-null only when the world is, so the world needs no test of its own
    // here.
    if (sound && world->GetResourceLibrary())
        sound->Play(world->GetResourceLibrary()->Find("avi.wav"), false, false, 0);
    if (CSpriteAnim* skip = m_SpriteSet->CreateSprite("NillButton"))
        m_UIManager->Add(new CUIButton(SKIP_BUTTON_ID, skip, 0, 0));
    // Comes last so that the time spent loading the pack above is left out of the ticks too.
    RestartTickClock();
}

void CSplashScreenLogic::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    const int32_t clicked = m_UIManager->GetClicked();
    // The sprite loops, so the end is recognised by its last frame index: an animation of 50
    // frames ends at index 49. Without an opening sprite only the click counts.
    const bool ended =
        clicked == SKIP_BUTTON_ID || (m_Opening && m_Opening->m_FrameIndex == m_Opening->GetFrameCount() - 1);
    if (!ended)
        return;
    m_UIManager->SetState(SKIP_BUTTON_ID, StateNormal);
    m_Flags |= OBJECT_PENDING_DELETE;
    CGameWorld* world = GetGameWorld();
    if (CSoundMan* sound = world ? world->GetSoundMan() : nullptr)
        sound->StopAll();
    if (world)
        world->InsertLayerAtBottom(new CSplashScreen());
}
