// The level's heads-up display.
#include "ui/screens/LevelHud.h"
#include "ui/screens/VekScreen.h"

#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "people/GuestHooks.h"
#include "play/SkiEditLayer.h"
#include "scene/ContactEffects.h"
#include "scene/PuffSystem.h"
#include "ui/screens/EditWorldParams.h"
#include "ui/screens/ElementDialogOpeners.h"
#include "ui/screens/FogSettingsDialog.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/LevelEventKeeper.h"
#include "ui/screens/LiftsConstructionToolBar.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/NavigationBar.h"
#include "ui/screens/Precipitation.h"
#include "ui/screens/StructureMarkers.h"
#include "ui/screens/VekScreen.h"
#include "ui/ski/UIDialog.h"
#include "world/Avalanche.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

namespace {

// The strips of the bar the dialogs keep clear of (the logic layer's drag region has the same margins).
constexpr int32_t DIALOG_AREA_MARGIN = 40;

void CreateHud(CResortModel& layer)
{
    CSkiWorld* world = layer.GetSkiWorld();
    if (!world)
        return;
    // The map editor takes the reduced bar.
    CNavigationBar* bar = dynamic_cast<CSkiEditLayer*>(&layer) ? new CTerrainEditNavigationBar() : new CNavigationBar();
    bar->m_ButtonsHidden = 0;
    // Dialogs are placed and dragged between the bar's strips.
    const int32_t w = world->GetClientWidth(), h = world->GetClientHeight();
    CUIDialog::SetDragRegion(0, DIALOG_AREA_MARGIN, w - 1, h - DIALOG_AREA_MARGIN);
    CUIDialog::ResetCascade();
    // The weather, the facility markers and the placement panel lie under the bar.
    LoadThoughtIcons();
    SetThoughtIconSource(&GetThoughtIcon);
    world->AddLayer(new CPrecipitationKeeper());
    world->AddLayer(new CStructureMarkerKeeper());
    world->AddLayer(new CHighLevelStatistics());
    world->AddLayer(bar);
    // Under everything: it turns what the tick posted into widgets once the whole pass has run.
    world->InsertLayerAtBottom(new CLevelEventKeeper());
}

void CreateMinimap(CResortModel& layer)
{
    CSkiWorld* world = layer.GetSkiWorld();
    if (!world)
        return;
    world->AddLayer(new CMiniMapWindow(dynamic_cast<CSkiEditLayer*>(&layer) != nullptr));
}

void RedrawMinimap(CResortModel& layer)
{
    if (CMiniMapWindow* window = CMiniMapWindow::GetCurrent())
        window->RedrawMap();
}

} // namespace

void RegisterLevelScreens()
{
    RegisterScenarioPopups();
    CResortModel::LevelScreens().createHud = &CreateHud;
    CLiftsConstructionToolBar::s_MakeJump = [](CResortModel* layer, int32_t index) -> CCorvaneElement* {
        CJump* jump = CreateJumpForIndex(index);
        if (jump && !jump->InitFromDefinition(layer, index, 10.0f, 10.0f)) {
            delete jump;
            return nullptr;
        }
        return jump;
    };
    // A lift that breaks down puts its own wrench up, just above the layer that ticks it: under the trays.
    SetBrokenMarkerFactory([](int32_t elementId) -> CGameActionLayer* { return new CStructureBroken(elementId); });
    // Lifts, jumps and run markers open their info dialogs through these.
    InstallElementDialogOpeners();
    // A sliding avalanche throws fine dust into the world's puffs.
    CAvalanche::DustPuffs() = [](int32_t kind, const TVector3& position, const TVector3& velocity, float size,
                                 float spread, int32_t count, float fade) {
        CGameWorld* world = GetGameWorld();
        if (CContactEffects* effects = world ? world->GetContactEffects() : nullptr)
            effects->GetPuffSystem().AddEmitter(kind == DUST_PUFF_KIND ? PUFF_FINE_DUST : kind, position, velocity,
                                                count, size, spread, fade, nullptr);
    };
    CResortModel::LevelScreens().createMinimap = &CreateMinimap;
    CResortModel::LevelScreens().redrawMinimap = &RedrawMinimap;
    CResortModel::LevelScreens().openWorldParams = &OpenWorldParamsDialog;
    CResortModel::LevelScreens().openFogChoice = &OpenFogChoice;
}
