// The render-target list.
#include "scene/RenderTargetList.h"

#include "scene/RenderTarget.h"

// Defined here, where CRenderTarget is complete, so that unique_ptr can delete the targets.
CRenderTargetList::CRenderTargetList() = default;
CRenderTargetList::~CRenderTargetList() = default;

void CRenderTargetList::Clear() { m_Targets.clear(); }
