// The UI layer base.
#include "hub/UIActionLayer.h"

#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"

CUIActionLayer::CUIActionLayer()
{
    m_UIManager = new CUIManager();
    m_SpriteSet = new CSpriteSet();
}

CUIActionLayer::~CUIActionLayer()
{
    delete m_SpriteSet;
    delete m_UIManager;
}

void CUIActionLayer::Update(float dt)
{
    // A layer waiting for deletion takes no more input and no longer advances its widgets.
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    CGameWorld* world = GetGameWorld();
    // The world's own input manager comes first; the global one serves when there is no world or
    // it has none.
    CInputMan* input = world && world->GetInputMan() ? world->GetInputMan() : ::GetInputMan();
    int x = 0, y = 0;
    input->GetMousePosition(x, y);
    // Polled state takes the same virtual path as pointer events, so an override of MouseEvent
    // sees both.
    MouseEvent(x, y, input->IsMouseButtonDown(0));
    // The widgets get the time scaled by 1000: a dt of 0.02 is passed as 20.
    if (m_UIManager)
        m_UIManager->Update(dt * 1000.0f);
}

void CUIActionLayer::HandleInput(const TInputEvent& event)
{
    if (event.action == 0) {
        if (m_UIManager)
            m_UIManager->OnKey(static_cast<int>(event.a), static_cast<int>(event.b));
    } else if (event.action == INPUT_POINTER_RELEASE) {
        MouseEvent(static_cast<int>(event.a), static_cast<int>(event.b), false);
    } else if (event.action == INPUT_POINTER_PRESS) {
        MouseEvent(static_cast<int>(event.a), static_cast<int>(event.b), true);
    }
}

void CUIActionLayer::MouseEvent(int x, int y, bool down)
{
    CGameWorld* world = GetGameWorld();
    // Either condition drops the whole event, releases included.
    if ((world && world->m_MouseOverUI) || m_InputBlocked)
        return;
    if (m_UIManager)
        m_UIManager->OnMouse(x, y, down);
}

bool CUIActionLayer::BeginDraw(CMeshRenderer* renderContext, SurfaceInfo** view, TSurfaceView& surface)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (m_ClearFirst && rasterizer) {
        // The back buffer is unlocked before the clear, and the null view makes the code below
        // lock it again.
        if (*view) {
            *view = nullptr;
            rasterizer->UnlockBackBuffer();
        }
        rasterizer->Clear(false, true, 0);
    }
    if (!*view) {
        if (!rasterizer)
            return false;
        *view = rasterizer->LockBackBuffer();
        if (!*view)
            return false;
    }
    const SurfaceInfo& info = **view;
    // The green mask tells the two 16-bit layouts apart: 0x3E0 has five green bits, 0x7E0 has six.
    if (info.greenMask == 0x3E0)
        g_ScreenDepth = 15;
    else if (info.greenMask == 0x7E0)
        g_ScreenDepth = 16;
    else
        g_ScreenDepth = static_cast<int32_t>(info.bytesPerPixel * 8);
    if (m_SpriteSet)
        m_SpriteSet->Reload();
    surface.bits = static_cast<uint8_t*>(info.pixels);
    surface.width = static_cast<int32_t>(info.width);
    surface.height = static_cast<int32_t>(info.height);
    surface.pitch = info.pitch;
    // Two bytes per pixel would give 16 for both layouts, so the depth found above is used; four
    // bytes give 32.
    surface.bitsPerPixel = info.bytesPerPixel == 2 ? g_ScreenDepth : static_cast<int32_t>(info.bytesPerPixel * 8);
    return true;
}

void CUIActionLayer::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    TSurfaceView surface;
    if (BeginDraw(renderContext, view, surface) && m_UIManager)
        m_UIManager->Draw(surface, 0, 0);
}
