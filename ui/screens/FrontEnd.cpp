// The interface's part of the start-up.
#include "ui/screens/FrontEnd.h"

#include "ui/screens/EscapeMenuScreen.h"
#include "ui/screens/PauseOverlay.h"
#include "ui/screens/SaveGameScreen.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/RootGameLogic.h"

// Treats the save and escape screens as menu layers by their dynamic type, hooks the escape menu
// and pause openers into the game, and starts the interface by inserting the splash screen at the
// bottom of the layers.
bool CFrontEndWorld::IsMenuLayer(const CGameActionLayer* layer) const
{
    return dynamic_cast<const CSaveGameScreen*>(layer) || dynamic_cast<const CEscapeMenuScreen*>(layer);
}

void InstallFrontEnd()
{
    SetEscapeMenuOpener(&OpenEscapeMenuOverLevel);
    SetPauseOverlayOpener(&OpenPauseOverlayOverLevel);
}

void StartFrontEnd(CGameWorld& world) { world.InsertLayerAtBottom(new CSplashScreenLogic()); }
