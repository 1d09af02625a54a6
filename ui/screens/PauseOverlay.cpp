// The pause picture.
#include "ui/screens/PauseOverlay.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "world/SkiWorld.h"

// Puts a centred pause picture on the world's layers; in its own Update the layer marks itself for
// deletion once the world is no longer a CSkiWorld with its menu open.
void OpenPauseOverlayOverLevel()
{
    if (CGameWorld* world = GetGameWorld())
        world->AddLayer(new CPauseOverlay());
}

void CPauseOverlay::OnAdded(bool)
{
    m_SpriteSet->Load("data/ui/pause/pause.bin");
    CGameWorld* world = GetGameWorld();
    if (CSpriteAnim* picture = m_SpriteSet->CreateSprite("pause"); picture && world)
        m_UIManager->Add(new CUISprite(0, picture, world->GetClientWidth() / 2, world->GetClientHeight() / 2));
}

void CPauseOverlay::Update(float dt)
{
    CUIActionLayer::Update(dt);
    if (m_Flags & OBJECT_PENDING_DELETE)
        return;
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    if (!world || !world->IsMenuOpen())
        m_Flags |= OBJECT_PENDING_DELETE;
}

void CPauseOverlay::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    // While MenuOpenFlag is set the layer only skips drawing, so the picture can return when the
    // flag clears.
    if (!MenuOpenFlag)
        CUIActionLayer::Draw(renderContext, view);
}
