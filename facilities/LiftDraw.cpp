// How a lift draws its bottom station and its cable, as meshes in the perspective view and as pre-rendered
// sprites in the overhead view. The top station, poles and chairs draw themselves from their own cells; the first
// piece to draw in a frame draws the cable.
#include "facilities/Lift.h"

#include "core/Camera.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Colours are written as alpha, red, green, blue from the top byte down, the order in which
// PackColour takes them apart.
constexpr uint32_t OUTLINE_GREEN = 0xFF00FF00u;
constexpr uint32_t OUTLINE_RED = 0xFFFF0000u;
// A dark steel rope: visible on snow by day and against the lit ground at night.
constexpr uint32_t CABLE_COLOUR = 0xFF282C30u;
// Lifts the bottom station's meshes off its position in Draw; DrawOverlay projects the plain
// position.
constexpr float STATION_RAISE = 0.05f;
// A projected cable span longer than this many pixels is off any sensible screen: it is not walked.
constexpr int32_t MAX_CABLE_SPAN_PIXELS = 4096;

// One 8-bit colour channel placed under a surface's channel mask.
uint32_t PackChannel(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    // Finds the mask's highest set bit, then moves the value's bit 7 onto it. For a red mask of
    // 0xF800, top is 15 and shift is 8, so 0xFF becomes 0xFF00 and is masked to 0xF800. For a blue
    // mask of 0x001F, top is 4 and shift is -3, so 0x30 becomes 6.
    int32_t top = 31;
    while (top > 0 && !(mask & (1u << top)))
        --top;
    const int32_t shift = top - 7;
    const uint32_t placed = shift >= 0 ? value << shift : value >> -shift;
    return placed & mask;
}

// The alpha byte is dropped. On a 5-6-5 surface CABLE_COLOUR packs to 0x2800 | 0x0160 | 0x0006 =
// 0x2966.
uint32_t PackColour(uint32_t argb, const SurfaceInfo& target)
{
    return PackChannel((argb >> 16) & 0xFF, target.redMask) | PackChannel((argb >> 8) & 0xFF, target.greenMask) |
           PackChannel(argb & 0xFF, target.blueMask);
}

} // namespace

// Never below 1, even without a mesh, because callers use the result as a divisor.
int32_t LiftMeshFrames(const CSpriteCachedMesh* mesh) { return mesh ? std::max(mesh->GetFramesPerDirection(), 1) : 1; }

// The length is not normalised. A straight up or down vector has no heading, so +x stands in and
// the result is never zero.
TVector3 LiftHorizontal(const TVector3& d)
{
    TVector3 h{d.x, d.y, 0.0f};
    if (h.x == 0.0f && h.y == 0.0f)
        return TVector3{1.0f, 0.0f, 0.0f};
    return h;
}

// Red appears only while a station is being placed where it may not stand.
uint32_t CLift::GetOutlineColour() const
{
    const bool placing = m_Stage == LIFT_STAGE_BOTTOM || m_Stage == LIFT_STAGE_TOP;
    return placing && !m_Placeable ? OUTLINE_RED : OUTLINE_GREEN;
}

// The sum relies on the slot order: three snow levels by day, then the same three by night. A pole
// at level 2 in the dark is 9 + 2 + 3 = 14, LIFT_MESH_MIDDLE_NHS. The slot may hold no mesh, so
// callers test the result.
CSpriteCachedMesh* CLift::GetPieceMesh(int32_t firstSlot, const CQuadBucket* cell) const
{
    if (!m_Definition)
        return nullptr;
    const int32_t level = cell ? std::clamp(cell->GetSnowCoverLevel(), 0, 2) : 0;
    const bool dark = m_Layer && m_Layer->IsDark();
    return m_Definition->m_MeshObjects[static_cast<size_t>(firstSlot + level + (dark ? 3 : 0))];
}

// Roofs have no night looks, so darkness must not be added: LIFT_MESH_END_ROOF is 21, level 2
// gives 23, and three more would leave the array.
CSpriteCachedMesh* CLift::GetRoofMesh(int32_t firstSlot, const CQuadBucket* cell) const
{
    if (!m_Definition || !m_Definition->m_RoofAsSeparatePiece)
        return nullptr;
    const int32_t level = cell ? std::clamp(cell->GetSnowCoverLevel(), 0, 2) : 0;
    return m_Definition->m_MeshObjects[static_cast<size_t>(firstSlot + level)];
}

// The caller passes the stamp of its own view, so the perspective and overhead cables do not use
// up each other's turn. Without a world there is no frame counter and each call counts as the
// first. The lift is marked drawn even when the answer is false.
bool CLift::FirstDrawThisFrame(int32_t& stamp)
{
    CSkiWorld* world = m_Layer ? m_Layer->GetSkiWorld() : nullptr;
    m_Drawn = true;
    if (!world)
        return true;
    if (stamp == world->m_FrameCounter)
        return false;
    stamp = world->m_FrameCounter;
    return true;
}

// The path is a closed loop: it ends on the point it began with, or is empty when there are fewer
// than two cable points.
std::vector<TVector3> CLift::GetCablePath() const
{
    std::vector<TVector3> path;
    const size_t count = m_CablePoints.size();
    if (count < 2)
        return path;
    if (m_Stage != LIFT_STAGE_BUILT || m_Chairs.empty() || m_LoopLength <= 0.0) {
        for (const TCablePoint& point : m_CablePoints)
            path.push_back(point.m_Position);
        path.push_back(m_CablePoints.front().m_Position);
        return path;
    }
    // The chairs between the cable points of their segments, in loop order, so the drawn rope sags with them.
    std::vector<std::vector<std::pair<double, TVector3>>> between(count);
    for (const auto& chair : m_Chairs) {
        // The chair's distance along the loop, wrapped once into the range above 0 up to the loop
        // length. With a loop of 100, offset 70 and cable position 45 give 115, then 15. A chair
        // at exactly 0 becomes 100, so it sorts last in its segment.
        double d = chair.m_LoopOffset + m_CablePosition;
        if (d <= 0.0)
            d += m_LoopLength;
        if (d > m_LoopLength)
            d -= m_LoopLength;
        // An index outside the cable points is pulled to the nearest segment, as it picks a list
        // in between.
        const size_t segment = std::min(static_cast<size_t>(std::max(chair.m_SegmentIndex, 0)), count - 1);
        between[segment].emplace_back(d, chair.m_Position);
    }
    path.reserve(count + m_Chairs.size() + 1);
    for (size_t i = 0; i < count; ++i) {
        path.push_back(m_CablePoints[i].m_Position);
        auto& chairs = between[i];
        // The array order of the chairs need not follow the rope once some have wrapped, and
        // unsorted points would make the line double back.
        std::sort(chairs.begin(), chairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [d, at] : chairs)
            path.push_back(at);
    }
    path.push_back(m_CablePoints.front().m_Position);
    return path;
}

void CLift::DrawCable(CMeshRenderer* renderContext)
{
    // The context is tested first so that a call without one does not use up the frame's turn. The
    // stage comes last, so an unbuilt lift is still stamped and marked drawn.
    if (!renderContext || !FirstDrawThisFrame(m_DrawStamp) || m_Stage != LIFT_STAGE_BUILT)
        return;
    const std::vector<TVector3> path = GetCablePath();
    for (size_t i = 1; i < path.size(); ++i)
        renderContext->AddLine(path[i - 1], path[i], CABLE_COLOUR);
}

bool CLift::Draw(CMeshRenderer* renderContext)
{
    if (!renderContext || !m_Definition)
        return false;
    DrawCable(renderContext);
    const int32_t ticks = std::max(m_RunningTicks, 0);
    CSpriteCachedMesh* begin = m_Definition->m_MeshObjects[LIFT_MESH_BEGIN];
    const TVector3 bottom{m_Position.x, m_Position.y, m_Position.z + STATION_RAISE};
    // Frames are counted from the bare daylight mesh whichever look is drawn, so a change of snow
    // or light does not shift the animation.
    if (CSpriteCachedMesh* mesh = GetPieceMesh(LIFT_MESH_BEGIN, m_Cell))
        mesh->RenderMesh(renderContext, bottom, static_cast<float>(ticks % LiftMeshFrames(begin)), m_Direction);
    if (CSpriteCachedMesh* roof = GetRoofMesh(LIFT_MESH_BEGIN_ROOF, m_Cell))
        roof->RenderMesh(renderContext, bottom, static_cast<float>(ticks % LiftMeshFrames(roof)), m_Direction);
    return true;
}

void CLift::DrawCableOverlay(CMeshRenderer* renderContext, const SurfaceInfo& target)
{
    // Unlike DrawCable, this also draws while the top station is being placed; GetCablePath then
    // gives the bare cable points.
    if (renderContext && FirstDrawThisFrame(m_OverlayStamp) && m_Stage != LIFT_STAGE_BOTTOM)
        DrawCablePixels(renderContext, target);
}

void CLift::DrawCablePixels(CMeshRenderer* renderContext, const SurfaceInfo& target) const
{
    // Pixels are written as 16-bit values, so other surface depths are left alone.
    if (!target.pixels || target.bytesPerPixel != 2 || !renderContext->m_Camera)
        return;
    const std::vector<TVector3> path = GetCablePath();
    if (path.size() < 2)
        return;
    const CCamera& camera = *renderContext->m_Camera;
    CSkiWorld* world = m_Layer ? m_Layer->GetSkiWorld() : nullptr;
    const float radius = world ? world->m_OrbitRadius : 0.0f;
    uint16_t* depth = GetPickBuffer();
    const uint16_t colour = static_cast<uint16_t>(PackColour(CABLE_COLOUR, target));
    const int32_t width = static_cast<int32_t>(target.width), height = static_cast<int32_t>(target.height);
    auto* bytes = static_cast<uint8_t*>(target.pixels);
    struct TScreenPoint
    {
        float x, y, z;
    };
    // An orthographic projection: view y and z are scaled to the screen without dividing by
    // distance, and view x gives only the depth.
    auto project = [&](const TVector3& p) {
        const TVector3 v = camera.WorldToView(p);
        return TScreenPoint{renderContext->m_CentreX - v.y * renderContext->m_OrthoScale,
                            renderContext->m_CentreY - v.z * renderContext->m_OrthoScale,
                            static_cast<float>(SpriteAnchorDepth(v.x, radius, renderContext->m_InvFar))};
    };
    TScreenPoint a = project(path[0]);
    for (size_t i = 1; i < path.size(); ++i) {
        const TScreenPoint b = project(path[i]);
        const float dx = b.x - a.x, dy = b.y - a.y;
        // One step per pixel of the longer axis leaves no gaps. From (10, 20) to (14, 22) there
        // are 4 steps, giving (10, 20), (11, 20), (12, 21), (13, 21), (14, 22).
        const int32_t steps = static_cast<int32_t>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
        // Only the span's bounding box is compared with the screen, so single pixels can still
        // fall outside and are tested again below.
        const bool inside = std::max({a.x, b.x}) >= 0.0f && std::min({a.x, b.x}) < width &&
                            std::max({a.y, b.y}) >= 0.0f && std::min({a.y, b.y}) < height;
        if (inside && steps <= MAX_CABLE_SPAN_PIXELS) {
            for (int32_t s = 0; s <= steps; ++s) {
                // A span seen end on has no steps; it still draws one pixel, without dividing by
                // zero.
                const float t = steps > 0 ? static_cast<float>(s) / static_cast<float>(steps) : 0.0f;
                const int32_t x = static_cast<int32_t>(a.x + dx * t), y = static_cast<int32_t>(a.y + dy * t);
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const float z = std::clamp(a.z + (b.z - a.z) * t, 0.0f, 65535.0f);
                // The depth buffer is indexed by the target's width in pixels, while the colour
                // rows below advance by the pitch in bytes.
                const size_t at = static_cast<size_t>(y) * target.width + static_cast<size_t>(x);
                if (depth) {
                    // Only a strictly nearer pixel is drawn, and it records its depth, so a
                    // farther strand walked later does not cover it. Without a depth buffer the
                    // later strand wins.
                    if (static_cast<uint16_t>(z) >= depth[at])
                        continue;
                    depth[at] = static_cast<uint16_t>(z);
                }
                reinterpret_cast<uint16_t*>(bytes + static_cast<ptrdiff_t>(y) * target.pitch)[x] = colour;
            }
        }
        // Moves on even when the span was skipped, so the next one starts at its true end.
        a = b;
    }
}

bool CLift::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!renderContext || !target || !renderContext->m_Camera || !m_Definition)
        return false;
    // The cable goes first so that the station sprites are drawn after it.
    DrawCableOverlay(renderContext, *target);
    const bool outline = IsOutlined();
    const uint32_t colour = GetOutlineColour();
    const int32_t frame = std::max(m_RunningTicks, 0) % LiftMeshFrames(m_Definition->m_MeshObjects[LIFT_MESH_BEGIN]);
    const TVector3 bottom = renderContext->m_Camera->WorldToView(m_Position);
    if (CSpriteCachedMesh* mesh = GetPieceMesh(LIFT_MESH_BEGIN, m_Cell))
        mesh->RenderSprite(renderContext, bottom, *target, frame, m_Direction, shadeLevel, outline, colour);
    if (CSpriteCachedMesh* roof = GetRoofMesh(LIFT_MESH_BEGIN_ROOF, m_Cell))
        roof->RenderSprite(renderContext, bottom, *target, frame, m_Direction, shadeLevel, outline, colour);
    return true;
}
