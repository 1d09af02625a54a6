// The mesh viewer's scene.
#include "tools/meshview/MeshView.h"

#include "scene/MeshInstance.h"

#include <cmath>

namespace {

// Sets up a camera, a sun, an ambient light and optional fog, and draws mesh instances with them.
// The constructor ties these members to the render context, FrameBounds then places the camera,
// and Draw renders and presents one frame. FrameBounds has to run before Draw for the camera to
// look at the mesh, since the constructor sets only its lens and clip range.
constexpr float SUN_COLOR[3] = {0.95f, 0.9f, 0.8f};
constexpr float AMBIENT_COLOR[3] = {0.4f, 0.42f, 0.5f};
constexpr float VIEW_FIELD_OF_VIEW = 0.9f;

} // namespace

CMeshView::CMeshView(const TMeshViewOptions& options, CRasterizerInterface* rasterizer) : m_Options(options)
{
    TDisplayDescription display;
    display.width = options.m_Width;
    display.height = options.m_Height;
    display.depth = 16;
    display.renderer = 1;
    // The member rasterizer is created only when the caller brings none; it gets no window.
    if (!rasterizer)
        m_Rasterizer.CreateForWindow(nullptr, display);
    m_Camera.SetFieldOfView(VIEW_FIELD_OF_VIEW);
    m_Camera.m_Near = 0.3f;
    m_Camera.m_Far = 2000.0f;
    TVector3 direction(0.45f, 0.6f, -0.65f);
    direction.Normalize();
    // The direction is normalised first, so the sun's position lies exactly 1000 units from the
    // origin, against the way it shines.
    m_Sun.Set(SUN_COLOR, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
    m_Ambient.Set(AMBIENT_COLOR, TBox({-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}), LIGHT_FLAG_COLLECT, 0.0f);
    m_Lights.Add(&m_Sun);
    m_Lights.Add(&m_Ambient);
    if (options.m_Fog) {
        TFogSettings fog;
        fog.m_Uniform = 1;
        fog.m_FogDistance = 40.0f;
        fog.m_LowColor = fog.m_HighColor = options.m_Background;
        m_Fog.Set(fog);
    }
    m_Context.Setup(rasterizer ? rasterizer : &m_Rasterizer, &m_Camera, &m_Fog, &m_Lights,
                    RENDER_PERSPECTIVE_CORRECT | RENDER_FOG | 0x0C);
}

void CMeshView::FrameBounds(const TVector3& centre, float radius)
{
    // The offset is a spherical one whose length is always d. With the default options and radius
    // 1, d is 2.6 and the offset about (-2.02, -1.38, 0.89): behind, to the side and above.
    const float d = radius * m_Options.m_Distance;
    const float cp = std::cos(m_Options.m_Pitch);
    const TVector3 offset(-std::cos(m_Options.m_Yaw) * cp * d, -std::sin(m_Options.m_Yaw) * cp * d,
                          std::sin(m_Options.m_Pitch) * d);
    // The frame starts from identity so that nothing of an earlier aim remains, and the position
    // is set before PointAt because the aim depends on where the camera stands.
    m_Camera.m_Frame.SetIdentity();
    m_Camera.m_Frame.m_Position = centre + offset;
    m_Camera.m_Frame.PointAt(centre, true);
}

bool CMeshView::Draw(const std::vector<CMeshInstance*>& instances)
{
    if (!m_Context.BeginFrame())
        return false;
    m_Context.Clear(true, true, m_Options.m_Background);
    // Sorting stays on until the deferred items are flushed, and the flush has to come before the
    // frame ends.
    m_Context.SetSortTransparent(true);
    for (CMeshInstance* instance : instances)
        m_Context.DrawMesh(instance);
    m_Context.FlushDeferred(false);
    m_Context.SetSortTransparent(false);
    m_Context.EndFrame();
    m_Context.m_Rasterizer->Present();
    return true;
}
