// The settings screen.
#include "ui/screens/GameSettings.h"

#include "core/Settings.h"
#include "core/SoundMan.h"
#include "hub/GameWorld.h"
#include "platform/Keyboard.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/LevelStart.h"
#include "ui/screens/ScreenLayout.h"

namespace {

// Shows the stored settings as rows of radio buttons and writes the selected buttons back while
// the screen is open. OnAdded turns each setting into a button id, which is the row's first id
// plus an index, and ApplySettings reverses this through the step tables. Update applies the rows
// and then the volumes whenever there is a sound manager. The screen size goes its own way: the
// two arrows step it and save at once. OK forces a last save and leaves the screen.
enum : int32_t {
    OK_ID = 1,
    LEFT_ID = 2,
    RIGHT_ID = 3,
    HARDWARE_ID = 5,
    SOFTWARE_ID = 4,
    TEXTURE_FIRST_ID = 6,
    EFFECT_FIRST_ID = 10,
    MUSIC_FIRST_ID = 20,
    FIFTH_FIRST_ID = 31,
};

const ScreenLayout SETTINGS_LAYOUT = {"data/ui/settings/settings.bin", "background", 255, 0, 0};
const ScreenButtonRow SETTINGS_BUTTONS[] = {
    {"okbutton", 13, OK_ID, -1, -1, nullptr},
    {"LeftRez", SCREEN_NO_HOTKEY, LEFT_ID, -4, -3, nullptr},
    {"RightRez", SCREEN_NO_HOTKEY, RIGHT_ID, -4, -3, nullptr},
};
const float TEXTURE_STEPS[3] = {0.0f, 0.5f, 1.0f};
const int32_t TEXTURE_X[3] = {318, 408, 537};
const int32_t VOLUME_X[6] = {318, 384, 427, 473, 519, 566};
const int32_t FIFTH_X[5] = {318, 374, 428, 485, 542};
// Used only to pick the button that is shown as selected.
const int32_t FIFTH_SENSITIVITY[5] = {512, 768, 1024, 1280, 1536};

struct TRadio
{
    int32_t id, x, y;
};

// Builds a radio row, selects one button and hands the group to the screen's UI manager. The
// returned pointer serves for reading the active id later.
CUIButtonGroup* AddRow(CUIActionLayer& screen, const TRadio* buttons, int32_t count, int32_t selectedId)
{
    auto* group = new CUIButtonGroup();
    group->MakeRadio();
    for (int32_t i = 0; i < count; ++i)
        if (CSpriteAnim* sprite = screen.m_SpriteSet->CreateSprite("RadioButton"))
            group->Add(new CUIButton(buttons[i].id, sprite, buttons[i].x, buttons[i].y, -1, MenuClickSound(),
                                     MenuHoverSound()));
    group->SelectOnly(selectedId);
    // The active index is looked up by id because a button whose sprite is missing is not added,
    // so a place in the group need not match the place in the table.
    for (int32_t i = 0; i < group->GetCount(); ++i)
        if (group->GetChildren()[static_cast<size_t>(i)]->m_Id == selectedId)
            group->m_ActiveIndex = i;
    screen.m_UIManager->Add(group);
    return group;
}

CSettings* Settings() { return GetSettings(); }

} // namespace

// The order matches VOLUME_X and the indices of VolumeButtonIndex, so the three have to change
// together.
const float VOLUME_STEPS[6] = {0.0f, 0.1f, 0.4f, 0.7f, 0.9f, 1.0f};

// Only the width is looked at: both 1280 sizes step down to 1024 x 768. A step beyond either end,
// down from 640 or up from 1280, changes nothing.
void StepScreenSize(int32_t& width, int32_t& height, int32_t direction, bool ctrl, bool shift)
{
    switch (width) {
    case 640:
        if (direction > 0)
            width = 800, height = 600;
        break;
    case 800:
        if (direction < 0)
            width = 640, height = 480;
        else
            width = 1024, height = 768;
        break;
    case 1024:
        if (direction < 0)
            width = 800, height = 600;
        else if (shift)
            width = 1280, height = 1024;
        else if (ctrl)
            width = 1280, height = 960;
        break;
    case 1280:
        if (direction < 0)
            width = 1024, height = 768;
        break;
    default: width = 640, height = 480; break;
    }
}

int32_t ScreenSizeFrame(int32_t& width, int32_t& height)
{
    switch (width) {
    case 640: return 0;
    case 800: return 1;
    case 1024: return 2;
    case 1280: return 3;
    default: width = 640, height = 480; return 0;
    }
}

int32_t VolumeButtonIndex(float volume)
{
    // The added 0.05 keeps a stored step from being cut to the tenth below: 0.4 gives 4.5, then 4,
    // which is button 2. The step 0.7 gives 7 and takes the default, button 3, as do values
    // between the steps, such as 0.2.
    switch (static_cast<int32_t>((volume + 0.05f) * 10.0f)) {
    case 0: return 0;
    case 1: return 1;
    case 4: return 2;
    case 9: return 4;
    case 10: return 5;
    default: return 3;
    }
}

void CGameSettings::OnAdded(bool)
{
    CSettings* settings = Settings();
    AddScreenLayout(*this, SETTINGS_LAYOUT);
    AddScreenButtons(*this, SETTINGS_BUTTONS, 3);
    m_Rezs = m_SpriteSet->CreateSprite("Rezs");
    if (m_Rezs) {
        // The frame number stands for the screen size, so the sprite must not animate.
        m_Rezs->m_Animating = false;
        m_UIManager->Add(new CUISprite(-1, m_Rezs, -4, -3));
    }
    // The rows stay null in this case, which ApplySettings detects by m_Renderer.
    if (!settings)
        return;
    // The settings' own fields go in by reference, so a stored width outside the four known ones,
    // such as 1152, is corrected to 640 x 480 just by opening the screen.
    const int32_t frame = ScreenSizeFrame(settings->m_Display.width, settings->m_Display.height);
    if (m_Rezs)
        m_Rezs->SetFrame(frame);

    const TRadio renderer[] = {{HARDWARE_ID, 17, 289}, {SOFTWARE_ID, 166, 289}};
    m_Renderer = AddRow(*this, renderer, 2, settings->m_Display.renderer == 1 ? SOFTWARE_ID : HARDWARE_ID);

    TRadio texture[3];
    for (int32_t i = 0; i < 3; ++i)
        texture[i] = {TEXTURE_FIRST_ID + i, TEXTURE_X[i], 81};
    const float detail = settings->m_Display.textureDetail;
    // Only exactly 1 and exactly 0 select the outer buttons. Any other detail selects the middle
    // one, and applying the row then stores 0.5: a stored 0.3 does not survive.
    m_Texture = AddRow(*this, texture, 3, TEXTURE_FIRST_ID + (detail == 1.0f ? 2 : detail == 0.0f ? 0 : 1));

    TRadio effects[6], music[6];
    for (int32_t i = 0; i < 6; ++i) {
        effects[i] = {EFFECT_FIRST_ID + i, VOLUME_X[i], 186};
        music[i] = {MUSIC_FIRST_ID + i, VOLUME_X[i], 289};
    }
    m_Effects = AddRow(*this, effects, 6, EFFECT_FIRST_ID + VolumeButtonIndex(settings->m_EffectVolume));
    m_Music = AddRow(*this, music, 6, MUSIC_FIRST_ID + VolumeButtonIndex(settings->m_MusicVolume));

    TRadio fifth[5];
    for (int32_t i = 0; i < 5; ++i)
        fifth[i] = {FIFTH_FIRST_ID + i, FIFTH_X[i], 394};
    // The middle button is the fallback for a sensitivity that is not in the table, such as 800,
    // so the loop can pass over index 2.
    int32_t fifthId = FIFTH_FIRST_ID + 2;
    const int32_t sensitivity = static_cast<int32_t>(settings->m_MouseSensitivity);
    for (int32_t i = 0; i < 5; ++i)
        if (i != 2 && FIFTH_SENSITIVITY[i] == sensitivity)
            fifthId = FIFTH_FIRST_ID + i;
    m_Fifth = AddRow(*this, fifth, 5, fifthId);
}

void CGameSettings::ApplySettings(bool forceSave)
{
    CSettings* settings = Settings();
    // OnAdded makes all the rows together, so testing the first covers the others.
    if (!settings || !m_Renderer)
        return;
    const int32_t oldRenderer = settings->m_Display.renderer;
    const float oldDetail = settings->m_Display.textureDetail;
    const float oldEffects = settings->m_EffectVolume;
    const float oldMusic = settings->m_MusicVolume;
    const int32_t renderer = m_Renderer->GetActiveId();
    if (renderer == SOFTWARE_ID)
        settings->m_Display.renderer = 1;
    else if (renderer == HARDWARE_ID)
        settings->m_Display.renderer = 0;
    // A row without a valid selection yields an index outside the table. The range tests here and
    // below then leave the stored value alone.
    const int32_t music = m_Music->GetActiveId() - MUSIC_FIRST_ID;
    if (music >= 0 && music < 6)
        settings->m_MusicVolume = VOLUME_STEPS[music];
    const int32_t effects = m_Effects->GetActiveId() - EFFECT_FIRST_ID;
    if (effects >= 0 && effects < 6)
        settings->m_EffectVolume = VOLUME_STEPS[effects];
    const int32_t texture = m_Texture->GetActiveId() - TEXTURE_FIRST_ID;
    if (texture >= 0 && texture < 3)
        settings->m_Display.textureDetail = TEXTURE_STEPS[texture];
    (void)m_Fifth->GetActiveId(); // shown only: the sensitivity is set elsewhere
    // Writing the file on every tick would rewrite it thirty times a second for nothing: only a change is saved.
    const bool changed = oldRenderer != settings->m_Display.renderer ||
                         oldDetail != settings->m_Display.textureDetail || oldEffects != settings->m_EffectVolume ||
                         oldMusic != settings->m_MusicVolume;
    if (changed || forceSave)
        settings->Save();
}

// Steps the size in the settings, shows its frame and saves on each call, even when the size could
// not go further.
void CGameSettings::StepResolution(int32_t direction)
{
    CSettings* settings = Settings();
    if (!settings)
        return;
    // The high bit of the key state tells that the key is down at this moment.
    StepScreenSize(settings->m_Display.width, settings->m_Display.height, direction,
                   (PlatformGetAsyncKeyState(VK_CONTROL) & 0x8000) != 0,
                   (PlatformGetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);
    const int32_t frame = ScreenSizeFrame(settings->m_Display.width, settings->m_Display.height);
    if (m_Rezs)
        m_Rezs->SetFrame(frame);
    settings->Save();
}

void CGameSettings::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    if (world)
        world->m_MouseOverUI = 1;
    CSoundMan* sound = world ? world->GetSoundMan() : nullptr;
    if (sound) {
        // The rows must reach the settings before ApplyVolumes reads them, so that a newly chosen
        // volume is heard in the same update.
        ApplySettings();
        sound->ApplyVolumes(Settings());
    }
    const int32_t clicked = m_UIManager->GetClicked();
    if (clicked == OK_ID) {
        m_UIManager->SetState(OK_ID, StateNormal);
        if (sound)
            sound->StopMusic();
        // Forced, so the file is written even when no row has changed, and also when there was no
        // sound manager to trigger the call above.
        ApplySettings(true);
        ReturnFromMenuScreen(*this);
    } else if (clicked == LEFT_ID || clicked == RIGHT_ID) {
        StepResolution(clicked == LEFT_ID ? -1 : 1);
        // Puts the arrow back to normal once its step is done.
        m_UIManager->SetState(clicked, StateNormal);
    }
}
