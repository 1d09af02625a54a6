// A small lit scene around one mesh instance, drawn through the software back end: the mesh viewer and the
// scene tests use it to look at meshes.
#pragma once

#include "core/Camera.h"
#include "render/SoftwareRasterizer.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"

#include <cstdint>
#include <vector>

class CMeshInstance;

struct TMeshViewOptions
{
    int32_t m_Width = 320;
    int32_t m_Height = 240;
    // The camera turns about the mesh's centre by the yaw and looks down by the pitch (radians).
    float m_Yaw = 0.6f;
    float m_Pitch = 0.35f;
    // Distance in mesh radii.
    float m_Distance = 2.6f;
    bool m_Fog = false;
    uint32_t m_Background = 0xFF7890B8;
};

class CMeshView
{
public:
    CSoftwareRasterizer m_Rasterizer;
    CCamera m_Camera;
    CFogParams m_Fog;
    CLightSet m_Lights;
    CDirectionalLight m_Sun;
    CAmbientLight m_Ambient;
    CMeshRenderer m_Context;

    // Draws through the given back end (set up for the options' size by the caller), else its own software one.
    explicit CMeshView(const TMeshViewOptions& options, CRasterizerInterface* rasterizer = nullptr);
    // Aims the camera at the bounds' centre from the options' direction and distance.
    void FrameBounds(const TVector3& centre, float radius);
    // One frame: clear, every instance, the deferred items, present.
    bool Draw(const std::vector<CMeshInstance*>& instances);
    bool SaveBmp(const char* path)
    {
        m_Context.m_Rasterizer->SaveScreenshot(path);
        return true;
    }

private:
    TMeshViewOptions m_Options;
};
