// The overhead camera.
#include "world/SkiObserverCam.h"

#include "core/MathUtil.h"
#include "core/RayInfo.h"
#include "terrain/QuadBucketNode.h"
#include "world/CorvaneElement.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// UpdateSkiCamera keeps its unsnapped m_Reference while the view stays within this distance and
// axis tolerance of it. A larger jump, such as one made through SetPosition, makes the view the
// new reference.
constexpr float REFERENCE_DISTANCE = 10.0f;
constexpr float REFERENCE_AXIS_TOLERANCE = 0.01f;
constexpr float STOP_SPEED = 1.0f;
// Fits the map square, once turned by 45 degrees, into -1..1: a turned corner lies at 1.414, and
// 1.414 * 0.7071 = 1.
constexpr float MARKER_SCALE = 0.70710678f;
constexpr float COS45 = 0.70710678f;
constexpr float SIN45 = 0.70710678f;

// Where the segment from s along d (t from 0 to 1) meets the plane of constant coordinate axis = value, with
// the other two coordinates inside [lo, hi] of the rectangle; false when it runs parallel or misses.
bool HitSideFace(const TVector3& s, const TVector3& d, int axis, float value, const TVector3& lo, const TVector3& hi,
                 float& t)
{
    const float da = axis == 0 ? d.x : d.y;
    if (da == 0.0f)
        return false;
    // t counts in lengths of d, so 0 is s itself and 1 the far end. It is written before the range
    // checks, so a caller may use it only when the function returns true.
    t = (value - (axis == 0 ? s.x : s.y)) / da;
    if (t < 0.0f || t > 1.0f)
        return false;
    const TVector3 p = s + d * t;
    const float across = axis == 0 ? p.y : p.x;
    const float acrossLo = axis == 0 ? lo.y : lo.x, acrossHi = axis == 0 ? hi.y : hi.x;
    return across >= acrossLo && across <= acrossHi && p.z >= lo.z && p.z <= hi.z;
}
} // namespace

CResortModel* CSkiObserverCam::Layer() const { return m_World ? m_World->GetResortModel() : nullptr; }

// In view space x is the depth along the line of sight, y grows towards the left of the screen and
// z towards its top. KeepTerrainAhead reads x, ClampToTerrain y and z.
bool CSkiObserverCam::TerrainCornersInView(TVector3 out[8]) const
{
    CResortModel* layer = Layer();
    if (!layer || !layer->GetQuadTreeRoot())
        return false;
    const TBox& box = layer->GetQuadTreeRoot()->m_Box;
    for (int i = 0; i < 8; ++i)
        out[i] = m_Camera.m_Frame.WorldToLocal(box.GetCorner(i));
    return true;
}

// The ground point is stored even without a terrain. With one, the frame is set on the point
// itself and then moved along the line of sight only, so the point stays in the middle of the
// picture.
void CSkiObserverCam::SetPosition(float x, float y, float z)
{
    m_GroundPoint = TVector3(x, y, z);
    CResortModel* layer = Layer();
    if (layer && layer->GetQuadTreeRoot()) {
        m_Camera.m_Frame.m_Position = m_GroundPoint;
        KeepTerrainAhead();
    }
}

void CSkiObserverCam::KeepTerrainAhead()
{
    TVector3 corners[8];
    if (!TerrainCornersInView(corners))
        return;
    float nearest = corners[0].x;
    for (const TVector3& c : corners)
        nearest = std::min(nearest, c.x);
    // Moving along the line of sight changes the depths but not an orthographic picture. With the
    // nearest corner at 30 the camera backs off by 70, with it at 250 it advances by 150; either
    // way the corner ends at 100.
    m_Camera.m_Frame.m_Position += m_Camera.m_Frame.m_XAxis * (nearest - SKI_CAMERA_TERRAIN_AHEAD);
}

void CSkiObserverCam::ClampToTerrain()
{
    TVector3 corners[8];
    if (!TerrainCornersInView(corners))
        return;
    float minY = corners[0].y, maxY = corners[0].y, minZ = corners[0].z, maxZ = corners[0].z;
    for (const TVector3& c : corners) {
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
        minZ = std::min(minZ, c.z);
        maxZ = std::max(maxZ, c.z);
    }
    COrientation& f = m_Camera.m_Frame;
    // When the box lies wholly to one side, the camera moves just far enough to bring its closest
    // edge to the view's centre: with maxY = -20 it moves by -20 and that corner lands on 0. A
    // range that spans zero needs no move.
    if (maxY < 0.0f)
        f.m_Position += f.m_YAxis * maxY;
    else if (minY > 0.0f)
        f.m_Position += f.m_YAxis * minY;
    if (maxZ < 0.0f)
        f.m_Position += f.m_ZAxis * maxZ;
    else if (minZ > 0.0f)
        f.m_Position += f.m_ZAxis * minZ;
}

TVector3 CSkiObserverCam::ScreenToGround(int32_t pixelX, int32_t pixelY)
{
    const float w = m_World ? static_cast<float>(m_World->GetViewWidth()) : 640.0f;
    const float h = m_World ? static_cast<float>(m_World->GetViewHeight()) : 480.0f;
    const float m = std::max(w, h);
    // Both axes are divided by the longer side, which keeps pixels square. In a 640 by 480 view,
    // pixel (480, 240) gives sx = 0.5 and sy = 0, a quarter of the ortho width from the centre.
    const float sx = (2.0f * static_cast<float>(pixelX) - w) / m;
    const float sy = (2.0f * static_cast<float>(pixelY) - h) / m;
    const COrientation& f = m_Camera.m_Frame;
    const float half = 0.5f * m_Camera.m_OrthoWidth;
    // The signs are negative because pixels count rightwards and downwards while the view's axes
    // point left and up.
    const TVector3 onPlane = f.m_Position + f.m_YAxis * (-half * sx) + f.m_ZAxis * (-half * sy);
    return ProjectToGround(onPlane);
}

TVector3 CSkiObserverCam::ProjectToGround(const TVector3& point)
{
    CResortModel* layer = Layer();
    if (!layer || !layer->GetQuadTreeRoot())
        return point;
    const TVector3& x = m_Camera.m_Frame.m_XAxis;
    const float far = m_Camera.m_Far;
    // The line starts one far distance behind the point and ends two beyond it, so ground on
    // either side of the point can be hit.
    const TVector3 start = point - x * far;
    const TVector3 end = start + x * (far * 3.0f);
    RayInfo ray(start, end);
    if (layer->IntersectTerrain(ray) && ray.m_Hit.IsHit()) {
        const TVector3& p = ray.m_Hit.point;
        return TVector3(p.x, p.y, layer->GetHeightAt(p.x, p.y, nullptr, false));
    }

    // Past the terrain's edge: the box's side faces reaching down from its bottom, then up from its top.
    const TBox& box = layer->GetQuadTreeRoot()->m_Box;
    const TVector3 d = end - start;
    for (int pass = 0; pass < 2; ++pass) {
        const TVector3 lo(box.min.x, box.min.y, pass == 0 ? box.min.z - SKI_CAMERA_SIDE_DEPTH : box.max.z);
        const TVector3 hi(box.max.x, box.max.y, pass == 0 ? box.min.z : box.max.z + SKI_CAMERA_SIDE_DEPTH);
        bool found = false;
        // Below the box the crossing nearest the start wins, above it the farthest one. The
        // starting value is therefore the worst possible for the comparison of that pass.
        float best = pass == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        const struct
        {
            int axis;
            float value;
        } faces[4] = {{0, box.min.x}, {0, box.max.x}, {1, box.min.y}, {1, box.max.y}};
        for (const auto& face : faces) {
            float t = 0.0f;
            if (!HitSideFace(start, d, face.axis, face.value, lo, hi, t))
                continue;
            if (pass == 0 ? t < best : t > best) {
                best = t;
                found = true;
            }
        }
        if (found) {
            const TVector3 p = start + d * best;
            return TVector3(p.x, p.y, layer->GetHeightAt(p.x, p.y, nullptr, false));
        }
    }

    // Nowhere near: the grid corner closest to the line of sight.
    const int32_t lastC = layer->GetVertexColumns() - 1, lastR = layer->GetVertexRows() - 1;
    const int32_t corners[4][2] = {{0, 0}, {lastC, 0}, {0, lastR}, {lastC, lastR}};
    TVector3 best = point;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& c : corners) {
        const TVector3 v = layer->GetVertex(c[0], c[1]).m_Position;
        TVector3 nearest;
        ClosestPointOnLine(nearest, start, end, v);
        const float distance = ApproxLength(v - nearest);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = v;
        }
    }
    return TVector3(best.x, best.y, layer->GetHeightAt(best.x, best.y, nullptr, false));
}

// Picks a velocity, moves the unsnapped reference by it, and copies that position to the view,
// which is then clamped, set back from the terrain and snapped to pixels. The ground point and the
// minimap marker follow from the finished view, so these steps must stay in this order.
void CSkiObserverCam::UpdateSkiCamera(COrientation& frame, float dt, int32_t mode, int32_t viewDirection)
{
    COrientation& view = m_Camera.m_Frame;
    view.PointAt(view.m_Position + view.m_XAxis, true);
    CResortModel* layer = Layer();

    CCorvaneElement* followed = layer && layer->GetFocusElement() ? layer->FindAny(layer->GetFocusElement()) : nullptr;
    if (followed) {
        TVector3 local = view.WorldToLocal(*followed->GetPosition());
        // Depth is dropped, so the glide runs only across the screen.
        local.x = 0.0f;
        const float length = local.Length();
        if (length == 0.0f) {
            m_Velocity = TVector3();
        } else {
            TVector3 v = local * (SKI_CAMERA_SPEED / length);
            // The factor 0.025 is 1 / SKI_CAMERA_SLOW_DISTANCE, so speed has no jump at the
            // border: 40 units away gives 180, 20 gives 90, 10 gives 45. Change the two together.
            if (length < SKI_CAMERA_SLOW_DISTANCE)
                v = v * (length * 0.025f);
            m_Velocity = view.LocalToWorldDir(v);
        }
    } else if (layer) {
        const int32_t w = m_World->GetViewWidth(), h = m_World->GetViewHeight();
        TVector3 wanted;
        bool atEdge = false;
        if (layer->Play().GetPointerX() <= 0) {
            wanted.y = 1.0f;
            atEdge = true;
        } else if (layer->Play().GetPointerX() >= w - 1) {
            wanted.y -= 1.0f;
            atEdge = true;
        }
        if (layer->Play().GetPointerY() <= 0) {
            wanted.z = 1.0f;
            atEdge = true;
        } else if (layer->Play().GetPointerY() >= h - 1) {
            wanted.z -= 1.0f;
            atEdge = true;
        }
        if (atEdge) {
            // In a corner both axes are set; normalizing keeps the diagonal as fast as a straight
            // scroll.
            wanted.Normalize();
            const TVector3 target = view.LocalToWorldDir(wanted) * SKI_CAMERA_SPEED;
            TVector3 change = target - m_Velocity;
            // Velocity may change by only this much in one step: with dt = 0.05 that is 10 units
            // per second, so full speed from rest takes about 0.9 seconds.
            const float limit = SKI_CAMERA_ACCELERATION * dt;
            const float length = ApproxLength(change);
            if (length > limit)
                change = change * (limit / length);
            m_Velocity += change;
        } else {
            m_Velocity = m_Velocity * m_Damping;
            // Cuts off the slow remainder of the damping, so that the view comes to a full stop.
            if (ApproxLength(m_Velocity) < STOP_SPEED)
                m_Velocity = TVector3();
        }
    }

    if (!view.IsNear(m_Reference, REFERENCE_DISTANCE, REFERENCE_AXIS_TOLERANCE)) {
        m_Reference = view;
    }
    // The motion adds up in the reference, not in the snapped view. Otherwise a step smaller than
    // a pixel would be rounded away each time and slow scrolling would stall.
    m_Reference.m_Position += m_Velocity * dt;
    view.m_Position = m_Reference.m_Position;
    ClampToTerrain();
    KeepTerrainAhead();

    // Whole pixels across the screen, so that the overhead picture can be reused shifted.
    const float clientWidth = m_World ? static_cast<float>(m_World->GetClientWidth()) : 640.0f;
    if (m_Camera.m_OrthoWidth > 0.0f) {
        // k is pixels per world unit. With 640 pixels over 320 units k = 2, and a coordinate of
        // 10.3 becomes floor(20.6) / 2 = 10.0. The depth lx needs no snapping, since it does not
        // shift the picture.
        const float k = clientWidth / m_Camera.m_OrthoWidth;
        const TVector3& p = view.m_Position;
        const float lx = p.Dot(m_Reference.m_XAxis);
        const float ly = std::floor(p.Dot(m_Reference.m_YAxis) * k) / k;
        const float lz = std::floor(p.Dot(m_Reference.m_ZAxis) * k) / k;
        view.m_Position = m_Reference.m_XAxis * lx + m_Reference.m_YAxis * ly + m_Reference.m_ZAxis * lz;
    }

    // The layer is reached through m_World, so below this return m_World is known to be set.
    if (!layer)
        return;
    // During a quarter turn the camera keeps the grid point the turn orbits: projected again every step, the
    // pixel snapping above moves it a hair, each step's truncation to the grid then a whole cell, and the view
    // walks off to the map's corner.
    if (!m_World->m_ScrollCacheOff && !m_World->m_Rotating)
        m_GroundPoint = ProjectToGround(view.m_Position);
    const float lastX = layer->GetVertexColumns() > 0
                            ? layer->GetVertex(layer->GetVertexColumns() - 1, 0).m_Position.x - GRID_ORIGIN
                            : 0.0f;
    const float lastY =
        layer->GetVertexRows() > 0 ? layer->GetVertex(0, layer->GetVertexRows() - 1).m_Position.y - GRID_ORIGIN : 0.0f;
    if (lastX > 0.0f && lastY > 0.0f) {
        // u and v run from -1 to 1 across the map and are then turned by 45 degrees, which makes
        // the map a diamond: its first corner (-1, -1) lands on (0, 1), the corner (1, -1) on (1,
        // 0) and the centre on (0, 0).
        const float u = 2.0f * (m_GroundPoint.x - GRID_ORIGIN) / lastX - 1.0f;
        const float v = 2.0f * (m_GroundPoint.y - GRID_ORIGIN) / lastY - 1.0f;
        layer->Play().SetMinimapMarker((u * COS45 - v * SIN45) * MARKER_SCALE, -(u * SIN45 + v * COS45) * MARKER_SCALE);
    }
}
