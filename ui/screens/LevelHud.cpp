// The level's heads-up display.
#include "ui/screens/LevelHud.h"

#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/NavigationBar.h"
#include "world/SkiEditLayer.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiWorld.h"

namespace {

void CreateHud(CSkiLogicLayer& layer)
{
    CSkiWorld* world = layer.GetSkiWorld();
    if (!world)
        return;
    // The map editor takes the reduced bar.
    CNavigationBar* bar = dynamic_cast<CSkiEditLayer*>(&layer) ? new CTerrainEditNavigationBar() : new CNavigationBar();
    bar->m_ButtonsHidden = 0;
    world->AddLayer(bar);
}

void CreateMinimap(CSkiLogicLayer& layer)
{
    CSkiWorld* world = layer.GetSkiWorld();
    if (!world)
        return;
    world->AddLayer(new CMiniMapWindow(dynamic_cast<CSkiEditLayer*>(&layer) != nullptr));
}

void RedrawMinimap(CSkiLogicLayer& layer)
{
    if (CMiniMapWindow* window = CMiniMapWindow::GetCurrent())
        window->RedrawMap();
}

} // namespace

void RegisterLevelScreens()
{
    CSkiLogicLayer::LevelScreens().createHud = &CreateHud;
    CSkiLogicLayer::LevelScreens().createMinimap = &CreateMinimap;
    CSkiLogicLayer::LevelScreens().redrawMinimap = &RedrawMinimap;
}
