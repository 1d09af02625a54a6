// Input actions shared by the game layers.
#include "world/RootGameLogic.h"

#include "world/SkiWorld.h"

namespace {
// Both start null and hold one opener each: installing another replaces it, and installing null
// turns the hook off.
TEscapeMenuOpener g_EscapeMenuOpener = nullptr;
TEscapeMenuOpener g_PauseOverlayOpener = nullptr;
} // namespace

void SetEscapeMenuOpener(TEscapeMenuOpener opener) { g_EscapeMenuOpener = opener; }
void SetPauseOverlayOpener(TEscapeMenuOpener opener) { g_PauseOverlayOpener = opener; }

void OpenPauseOverlay()
{
    if (g_PauseOverlayOpener)
        g_PauseOverlayOpener();
}

void CRootGameLogic::OpenEscapeMenu()
{
    if (g_EscapeMenuOpener)
        g_EscapeMenuOpener();
}

void CRootGameLogic::HandleInput(const TInputEvent& event)
{
    // Null when the world is missing or of another class: zooming is then ignored, while Escape
    // still works.
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (event.action == ACTION_ESCAPE) {
        if (!MenuOpenFlag) {
            OpenEscapeMenu();
            // Set after the opener returns, overwriting any value it gave the flag; further
            // Escapes do nothing until the flag is 0 again.
            MenuOpenFlag = 1;
        }
    } else if (event.action == ACTION_ZOOM_IN) {
        if (world)
            world->ZoomIn();
    } else if (event.action == ACTION_ZOOM_OUT) {
        if (world)
            world->ZoomOut();
    }
    // The local player's own input handling joins here once sessions carry players.
}
