// The level's heads-up display.
#include "ui/screens/LevelHud.h"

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

} // namespace

void RegisterLevelScreens()
{
    CSkiLogicLayer::LevelScreens().createHud = &CreateHud;
}
