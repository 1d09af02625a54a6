// Render targets.
#include "scene/RenderTarget.h"

#include "render/Texture.h"
#include "scene/MeshRenderer.h"

// The render context must outlive the target, because the device copy is released through it
// before the texture is deleted.
CRenderTarget::~CRenderTarget()
{
    if (m_Texture && m_Texture->GetDeviceTexture() && m_RenderContext && m_RenderContext->m_Rasterizer)
        m_RenderContext->m_Rasterizer->ReleaseTexture(m_Texture, 0);
    m_Objects.clear();
    delete m_Texture;
}
