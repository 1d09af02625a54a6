// The settings screen: renderer, screen size, texture detail and the two volumes, written straight into the
// settings and heard at once.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CSpriteAnim;
class CUIButtonGroup;
class CSettings;

// The next screen size from a width (640, 800, 1024, 1280) and a direction; 1024 goes up only with Ctrl (to
// 1280 x 960) or Shift (1280 x 1024, Shift first). Another width becomes 640 x 480.
void StepScreenSize(int32_t& width, int32_t& height, int32_t direction, bool ctrl, bool shift);
// The "Rezs" frame for a width; another width is replaced by 640 x 480 (frame 0).
int32_t ScreenSizeFrame(int32_t& width, int32_t& height);
// The index (0..5) of the volume button a stored volume selects.
int32_t VolumeButtonIndex(float volume);
extern const float VOLUME_STEPS[6];

class CGameSettings : public CUIActionLayer
{
public:
    const char* GetName() override { return "CGameSettings"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    void StepResolution(int32_t direction);
    // Writes the selected rows into the settings; saves the file when something changed (or when forced).
    void ApplySettings(bool forceSave = false);

    CSpriteAnim* m_Rezs = nullptr;
    CUIButtonGroup* m_Renderer = nullptr;
    CUIButtonGroup* m_Texture = nullptr;
    CUIButtonGroup* m_Effects = nullptr;
    CUIButtonGroup* m_Music = nullptr;
    CUIButtonGroup* m_Fifth = nullptr;
};
