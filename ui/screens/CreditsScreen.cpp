// The credits.
#include "ui/screens/CreditsScreen.h"

#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ScreenLayout.h"
#include "ui/screens/TitleScreen.h"

namespace {
// Plays the credits: stops the music, puts up a background and an OK button, and moves one tall
// sprite upwards behind a fixed clip window. OnAdded creates the sprite and sets the starting
// offset, and Update lowers that offset with time and wraps it. OK marks the screen for deletion
// and brings in the title screen.
constexpr int32_t CREDITS_OK_ID = 2;
constexpr int32_t CREDITS_LIST_ID = 1;
} // namespace

CCreditsScreen::CCreditsScreen() = default;
CCreditsScreen::~CCreditsScreen() = default;

void CCreditsScreen::OnAdded(bool)
{
    CGameWorld* world = GetGameWorld();
    if (CSoundMan* sound = world ? world->GetSoundMan() : nullptr)
        sound->StopMusic();
    m_SpriteSet->Load("data/ui/main/credits.bin");
    if (CSpriteAnim* background = m_SpriteSet->CreateSprite("Background"))
        m_UIManager->Add(new CUISprite(0, background, 0, 0));
    if (CSpriteAnim* ok = m_SpriteSet->CreateSprite("OkButton"))
        m_UIManager->Add(new CUIButton(CREDITS_OK_ID, ok, 0, 0, -1, MenuClickSound(), MenuHoverSound()));
    m_List = m_SpriteSet->CreateSprite("CreditsList");
    if (m_List) {
        // Cuts the list to the window, since it is drawn at positions above and below it.
        m_List->m_Clip = {m_Left, m_Top, m_Right, m_Bottom};
        m_UIManager->Add(new CUISprite(CREDITS_LIST_ID, m_List, m_Left, m_Top));
    }
    m_Offset = CREDITS_START_OFFSET;
}

void CCreditsScreen::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    if (world)
        world->m_MouseOverUI = 1;
    if (m_List) {
        m_Offset -= dt * CREDITS_SCROLL_SPEED;
        // At minus its height the list has wholly left the top. It restarts at 430 - 70 + 1 = 361,
        // just below the bottom edge.
        if (m_Offset < -static_cast<float>(m_List->GetHeight()))
            m_Offset = static_cast<float>(m_Bottom - m_Top + 1);
        // The element draws its sprite where it puts it: move both.
        if (CUIElement* element = m_UIManager->Find(CREDITS_LIST_ID)) {
            // The cast relies on CREDITS_LIST_ID being given to a CUISprite in OnAdded.
            auto* sprite = static_cast<CUISprite*>(element);
            sprite->m_X = m_Left;
            sprite->m_Y = static_cast<int32_t>(m_Offset) + m_Top;
        }
        m_List->m_X = static_cast<float>(m_Left);
        m_List->m_Y = m_Offset + static_cast<float>(m_Top);
    }
    if (m_UIManager->GetClicked() == CREDITS_OK_ID) {
        m_Flags |= OBJECT_PENDING_DELETE;
        if (world)
            world->InsertLayer(new CTitleScreen());
    }
}
