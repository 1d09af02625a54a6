// The choice of fog before the follow view starts: three distances at which the fog closes in, or none. The
// choice is applied to the world's fog and the view that follows the element begins.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CSkiWorld;

constexpr const char* FOG_DIALOG_PACK = "data/ui/vek/fog.bin";
constexpr float FOG_OFF_DISTANCE = 50000.0f;

enum EFogChoice : int32_t {
    FOG_CHOICE_NEAR = 1,
    FOG_CHOICE_MIDDLE = 2,
    FOG_CHOICE_FAR = 3,
    FOG_CHOICE_NONE = 4,
};

// The fog distance of a choice (1..4); 0 for any other id.
float FogChoiceDistance(int32_t choice);

class CFogSettingsDialog : public CUIActionLayer
{
public:
    explicit CFogSettingsDialog(int32_t elementId);
    ~CFogSettingsDialog() override;
    const char* GetName() override { return "CFogSettingsDialog"; }

    void OnAdded(bool announce) override;
    void Update(float dt) override;

    // Applies a choice: the distance into the follow view's preset, the world's fog on with it (off for none),
    // the dialog closed and the view begun.
    void Choose(int32_t choice);
    int32_t GetElementId() const { return m_ElementId; }
    // The open dialog, or none.
    static CFogSettingsDialog* GetOpen();

private:
    int32_t m_ElementId = 0;
};

// Opens the choice for the element; true when it is open (a second request waits for the first).
bool OpenFogChoice(CSkiWorld& world, int32_t elementId);
