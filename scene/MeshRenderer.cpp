// The render context.
#include "scene/MeshRenderer.h"

#include "render/RasterizerInterface.h"

bool CMeshRenderer::Setup(CRasterizerInterface* rasterizer, CCamera* camera, CFogParams* fog, CLightSet* lights,
                          uint32_t flags)
{
    m_Rasterizer = rasterizer;
    m_Camera = camera;
    m_Fog = fog;
    m_Lights = lights;
    m_RenderFlags = flags;
    return rasterizer != nullptr;
}
