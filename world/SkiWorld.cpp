// The ski world.
#include "world/SkiWorld.h"

#include "net/SessionManager.h"
#include "world/SkiLogicLayer.h"

uint8_t MenuOpenFlag = 0;
uint8_t TextEntryFlag = 0;

CSkiWorld::CSkiWorld(void* window, void* instance) : CGameWorld(window, instance)
{
    // Local play: the world's own session with three teams and the one local player.
    SetNetworkMode(1);
    Reset();
    if (CSessionManager* session = GetSessionManager()) {
        session->Setup(3, 1, true, true, false, nullptr, nullptr, false);
        session->JoinLocalPlayer("", 0, 0);
    }
}

bool CSkiWorld::IsMenuOpen() const
{
    for (const CGameActionLayer* layer : GetLayers())
        if (IsMenuLayer(layer))
            return true;
    return m_Paused;
}

void CSkiWorld::ZoomOut()
{
    // Only the overhead view zooms by steps; the follow view's field of view is the ski camera's.
    if (m_PerspectiveView)
        return;
    if (++m_ZoomIndex >= ZOOM_LEVELS) {
        m_ZoomIndex = ZOOM_LEVELS - 1;
        return;
    }
    if (m_LogicLayer)
        m_LogicLayer->EndFrameAll(true);
    RefreshCamera();
}

void CSkiWorld::ZoomIn()
{
    if (m_PerspectiveView)
        return;
    if (--m_ZoomIndex < 0) {
        m_ZoomIndex = 0;
        return;
    }
    if (m_LogicLayer)
        m_LogicLayer->EndFrameAll(true);
    RefreshCamera();
}
