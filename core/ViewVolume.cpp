// View volumes: building planes and outlines from a camera, and classifying boxes and spheres against them.
#include "core/ViewVolume.h"

#include "core/Camera.h"

#include <cmath>
#include <iterator>

namespace {

// Turns a camera, or a slice of its view, into outward-facing planes, a bounding box and three
// flat outlines, then sorts boxes and spheres into outside, crossing or inside. Both builders keep
// one order: Reset, corner points and bounds, plane normals and points, SetPlanes, then
// BuildProjections, which gets its outlines from ConvexHull2D. TestBox tries the bounds first,
// then planes, then outlines; TestSphere uses the planes alone. A positive distance means outside
// throughout.
constexpr float HULL_ANGLE_EPSILON = 0.0001f;

float PlaneDistanceOf(const TViewPlane& p, const TVector3& v)
{
    return p.m_Plane.x * v.x + p.m_Plane.y * v.y + p.m_Plane.z * v.z + p.m_Plane.w;
}

// Camera-space normals of the whole view: left, right, top, bottom (through the eye), far.
void CameraSpaceNormals(const CCamera& camera, TVector3 (&n)[5])
{
    // Camera space looks along +x, with +y left and +z up. A point straight ahead, (1, 0, 0),
    // gives -s against each side plane, so it is inside while s is positive.
    const float s = camera.m_SinHalf;
    const float k = camera.m_CosHalf;
    n[0].Set(-s, k, 0);
    n[1].Set(-s, -k, 0);
    n[2].Set(-s, 0, k);
    n[3].Set(-s, 0, -k);
    n[4].Set(1, 0, 0);
}

} // namespace

CViewVolume::CViewVolume(const CCamera& camera, const TBox& box) { FromCameraAndBox(camera, box); }

void CViewVolume::Reset(int planeCount)
{
    m_Bounds = TBox();
    m_PlaneCount = planeCount;
    m_Planes.assign(static_cast<size_t>(planeCount), TViewPlane());
    // BuildProjections appends and may stop early, so edges of an earlier build would survive
    // without this.
    for (auto& outline : m_Outlines)
        outline.clear();
}

void CViewVolume::FromCamera(const CCamera& camera)
{
    Reset(5);
    const COrientation& frame = camera.m_Frame;
    TVector3 points[5];
    for (int i = 0; i < 4; ++i) {
        TVector3 c;
        camera.GetFarPlaneCorner(c, i);
        points[i] = frame.LocalToWorld(c);
    }
    points[4] = frame.m_Position;
    m_Bounds.FromPoints(points[0], points[1]);
    for (int i = 2; i < 5; ++i)
        m_Bounds.AddPoint(points[i]);

    TVector3 normals[5];
    CameraSpaceNormals(camera, normals);
    for (int i = 0; i < 5; ++i) {
        m_Planes[i].m_Normal = frame.LocalToWorldDir(normals[i]);
        // The four sides meet in the eye; for the far plane one far corner is enough.
        m_Planes[i].m_Point = i < 4 ? frame.m_Position : points[0];
    }
    SetPlanes();
    BuildProjections(points, 5);
}

void CViewVolume::FromCameraAndBox(const CCamera& camera, const TBox& box)
{
    Reset(6);
    const COrientation& frame = camera.m_Frame;
    // Far corners first (top left, top right, bottom left, bottom right), then the near ones in the same order.
    static const int CORNER_ORDER[8] = {7, 5, 3, 1, 6, 4, 2, 0};
    TVector3 points[8];
    for (int i = 0; i < 8; ++i) {
        TVector3 u, p;
        box.GetCorner(u, CORNER_ORDER[i]);
        camera.GetViewVolumePoint(p, u);
        points[i] = frame.LocalToWorld(p);
    }
    m_Bounds.FromPoints(points[0], points[1]);
    for (int i = 2; i < 8; ++i)
        m_Bounds.AddPoint(points[i]);

    // Left, top, bottom, right, far, near; each through one corner point.
    static const int THROUGH[6] = {0, 1, 2, 3, 0, 4};
    TVector3 normals[6];
    if (camera.m_Orthographic) {
        normals[0] = frame.m_YAxis;
        normals[1] = frame.m_ZAxis;
        normals[2] = -frame.m_ZAxis;
        normals[3] = -frame.m_YAxis;
        normals[4] = frame.m_XAxis;
        normals[5] = -frame.m_XAxis;
    } else {
        TVector3 n[5];
        CameraSpaceNormals(camera, n);
        // Reordered to match THROUGH, because entry i of both describes the same plane.
        // CameraSpaceNormals has no near normal, hence the literal one facing back to the eye.
        const TVector3 local[6] = {n[0], n[2], n[3], n[1], n[4], TVector3(-1, 0, 0)};
        for (int i = 0; i < 6; ++i)
            normals[i] = frame.LocalToWorldDir(local[i]);
    }
    for (int i = 0; i < 6; ++i) {
        m_Planes[i].m_Normal = normals[i];
        m_Planes[i].m_Point = points[THROUGH[i]];
    }
    SetPlanes();
    BuildProjections(points, 8);
}

void CViewVolume::SetPlanes()
{
    for (TViewPlane& p : m_Planes) {
        const TVector3& n = p.m_Normal;
        p.m_Plane.Set(n.x, n.y, n.z, -n.Dot(p.m_Point));
        p.m_PositiveMask = 0;
        p.m_NegativeMask = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // A zero component lands in the negative mask, which changes no distance. Normal (0.6,
            // -0.8, 0) gives masks 1 and 6; corner 6 has minimum x and maximum y and z, the least
            // along that normal.
            if (n.GetComponent(axis) > 0.0f)
                p.m_PositiveMask |= static_cast<uint8_t>(1 << axis);
            else
                p.m_NegativeMask |= static_cast<uint8_t>(1 << axis);
        }
    }
}

void CViewVolume::BuildProjections(const TVector3* points, int count)
{
    std::vector<TVector2> flat(static_cast<size_t>(count));
    std::vector<int> hull;
    for (int proj = 0; proj < 3; ++proj) {
        const int a = proj;
        const int b = (proj + 1) % 3;
        for (int i = 0; i < count; ++i)
            flat[i].Set(points[i].GetComponent(a), points[i].GetComponent(b));
        ConvexHull2D(flat.data(), count, hull);
        if (hull.size() < 3)
            return; // this projection and the later ones stay empty
        std::vector<TOutlineEdge>& edges = m_Outlines[proj];
        for (size_t i = 0; i + 1 < hull.size(); ++i) {
            const TVector2& p = flat[hull[i]];
            const TVector2& q = flat[hull[i + 1]];
            TOutlineEdge e;
            // The outline runs clockwise, so a quarter turn left points outwards. For the edge
            // from (0, 0) to (0, 2) the normal is (-2, 0), and (-1, 1) scores 2, outside. The
            // normal is not scaled to unit length, so only the sign of a score has meaning.
            e.m_NX = -(q.y - p.y);
            e.m_NY = q.x - p.x;
            e.m_D = -(e.m_NX * p.x + e.m_NY * p.y);
            if (e.m_NX > 0.0f)
                e.m_PositiveMask |= 1;
            else
                e.m_NegativeMask |= 1;
            if (e.m_NY > 0.0f)
                e.m_PositiveMask |= 2;
            else
                e.m_NegativeMask |= 2;
            edges.push_back(e);
        }
    }
}

int CViewVolume::TestBox(const TBox& box) const
{
    if (!box.Overlaps(m_Bounds))
        return -1;
    // A box around the whole volume also has parts outside it, so the answer is crossing.
    if (box.Contains(m_Bounds))
        return 0;
    if (m_Planes.empty())
        return 1;
    bool wholeInside = true;
    for (const TViewPlane& p : m_Planes) {
        TVector3 c;
        if (PlaneDistanceOf(p, box.GetCorner(c, p.m_NegativeMask)) > 0.0f)
            return -1;
        // The corner above rejects the box when even its least outlying point is outside; this
        // opposite corner decides full containment, and touching the plane already counts as
        // crossing.
        if (PlaneDistanceOf(p, box.GetCorner(c, p.m_PositiveMask)) >= 0.0f)
            wholeInside = false;
    }
    if (wholeInside)
        return 1;
    // A box near an edge of the volume can straddle planes without lying wholly beyond one of
    // them; the outlines can still separate it.
    for (int proj = 0; proj < 3; ++proj) {
        const int a = proj;
        const int b = (proj + 1) % 3;
        // The rectangle's corners indexed by the 2-bit mask: bit 0 the first coordinate's maximum, bit 1 the second's.
        float cu[4], cv[4];
        for (int m = 0; m < 4; ++m) {
            cu[m] = (m & 1) ? box.max.GetComponent(a) : box.min.GetComponent(a);
            cv[m] = (m & 2) ? box.max.GetComponent(b) : box.min.GetComponent(b);
        }
        for (const TOutlineEdge& e : m_Outlines[proj]) {
            const int m = e.m_NegativeMask;
            if (e.m_NX * cu[m] + e.m_NY * cv[m] + e.m_D > 0.0f)
                return -1;
        }
    }
    return 0;
}

int CViewVolume::TestSphere(const TVector3& centre, float radius) const
{
    bool crossing = false;
    for (const TViewPlane& p : m_Planes) {
        // A true distance only with unit normals. With radius 2, a d of 3 is outside, 2 or -1
        // crosses, and -2 is inside.
        const float d = PlaneDistanceOf(p, centre);
        if (d > radius)
            return -1;
        // No early return, because a later plane may still put the sphere outside.
        if (d > -radius)
            crossing = true;
    }
    return crossing ? 0 : 1;
}

void ConvexHull2D(const TVector2* points, int count, std::vector<int>& out)
{
    out.clear();
    if (count <= 0)
        return;
    // From the lowest, then leftmost point, the other directions span angles 0 to pi, so the sort
    // by angle has no wrap-around to handle.
    int pivot = 0;
    for (int i = 1; i < count; ++i)
        if (points[i].y < points[pivot].y || (points[i].y == points[pivot].y && points[i].x < points[pivot].x))
            pivot = i;
    const TVector2 pv = points[pivot];

    struct Entry
    {
        int index;
        float angle;
        float dist2;
    };
    std::vector<Entry> sorted;
    sorted.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const TVector2 d = points[i] - pv;
        const float dist2 = d.LengthSquared();
        if (dist2 == 0.0f)
            continue; // the pivot and its duplicates
        const Entry e{i, std::atan2(d.y, d.x), dist2};
        bool placed = false;
        for (auto it = sorted.begin(); it != sorted.end(); ++it) {
            if (std::fabs(it->angle - e.angle) < HULL_ANGLE_EPSILON) {
                // Same direction from the pivot: only the farther point can be on the outline.
                if (e.dist2 > it->dist2)
                    *it = e;
                placed = true;
                break;
            }
            if (it->angle > e.angle) {
                sorted.insert(it, e);
                placed = true;
                break;
            }
        }
        if (!placed)
            sorted.push_back(e);
    }
    // Ending with the pivot makes the scan check the last corner too and closes the outline.
    sorted.push_back(Entry{pivot, 0.0f, 0.0f});
    // Fewer than two distinct directions from the pivot means a single point or a line, so out
    // stays empty.
    if (sorted.size() <= 2)
        return;

    std::vector<int> stack;
    stack.reserve(sorted.size() + 1);
    stack.push_back(pivot);
    stack.push_back(sorted[0].index);
    stack.push_back(sorted[1].index);
    size_t next = 2;
    while (next < sorted.size()) {
        const int pIndex = sorted[next].index;
        if (stack.size() < 2) {
            stack.push_back(pIndex);
            ++next;
            continue;
        }
        const TVector2& u = points[stack[stack.size() - 1]];
        const TVector2& v = points[stack[stack.size() - 2]];
        const TVector2& p = points[pIndex];
        // Positive means a left turn from v through u to p: (0, 0), (1, 0), (1, 1) gives 1 and p
        // is kept. Otherwise u is dropped and the same p is tried against the pair before it.
        if ((v.y - u.y) * (p.x - u.x) - (v.x - u.x) * (p.y - u.y) > 0.0f) {
            stack.push_back(pIndex);
            ++next;
        } else {
            stack.pop_back();
        }
    }
    // The scan ran counter-clockwise, and BuildProjections needs clockwise order for outward
    // normals. A unit square numbered counter-clockwise from its lower left corner comes out as 0,
    // 3, 2, 1, 0.
    out.assign(stack.rbegin(), stack.rend());
}
