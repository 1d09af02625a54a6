// The single render context: the current rasterizer, camera, fog, lights and render flags every draw receives.
#pragma once

#include <cstdint>

class CRasterizerInterface;
class CCamera;
class CFogParams;
class CLightSet;

class CMeshRenderer
{
public:
    // Makes the rasterizer current for drawing and keeps the camera, fog, lights and flags.
    bool Setup(CRasterizerInterface* rasterizer, CCamera* camera, CFogParams* fog, CLightSet* lights, uint32_t flags);

    CRasterizerInterface* m_Rasterizer = nullptr;
    CCamera* m_Camera = nullptr;
    CFogParams* m_Fog = nullptr;
    CLightSet* m_Lights = nullptr;
    uint32_t m_RenderFlags = 0;
    float m_TextureDetail = 1.0f;
    float m_LodScale = 1.0f;
};
