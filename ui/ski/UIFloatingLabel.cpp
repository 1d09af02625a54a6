// The floating label.
#include "ui/ski/UIFloatingLabel.h"

#include "hub/GameWorld.h"
#include "render/Image.h"
#include "ui/kit/UILabel.h"

// Draws an owned label at a fixed place and marks the layer deleted when its count of updates runs
// out.
CUIFloatingLabel::~CUIFloatingLabel() { delete m_Label; }

void CUIFloatingLabel::Update(float dt)
{
    if (IsPendingDelete())
        return;
    CUIActionLayer::Update(dt);
    // The test comes before the decrement: a lifetime of 3 passes three updates and is marked
    // deleted in the fourth.
    if (m_Lifetime <= 0)
        MarkDeleted();
    --m_Lifetime;
}

void CUIFloatingLabel::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (IsPendingDelete() || m_X < 0 || m_Y < 0)
        return;
    CGameWorld* world = GetGameWorld();
    if (world && (m_X > world->GetViewWidth() || m_Y > world->GetViewHeight()))
        return;
    TSurfaceView surface;
    if (BeginDraw(renderContext, view, surface) && m_Label)
        m_Label->Draw(surface, m_X, m_Y);
}
