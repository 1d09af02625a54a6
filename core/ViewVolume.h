// A convex volume built from a camera: planes plus three 2-D outlines, for quick box and sphere classification.
#pragma once

#include "core/Box.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

#include <cstdint>
#include <vector>

class CCamera;

// One bounding plane; a point is outside when a x + b y + c z + d > 0.
struct TViewPlane
{
    // Bit 0 x, bit 1 y, bit 2 z: the box corner lying furthest along the normal (through TBox::GetCorner) ...
    uint8_t m_PositiveMask = 0;
    // ... and the one lying least along it.
    uint8_t m_NegativeMask = 0;
    TVector4 m_Plane;
    TVector3 m_Point;
    TVector3 m_Normal;
};

// One edge of a projected outline; a 2-D point is outside when nx u + ny v + d > 0.
struct TOutlineEdge
{
    // Bit 0 the first coordinate, bit 1 the second, chosen as for planes.
    uint8_t m_PositiveMask = 0;
    uint8_t m_NegativeMask = 0;
    float m_NX = 0.0f;
    float m_NY = 0.0f;
    float m_D = 0.0f;
};

class CViewVolume
{
public:
    // The box of the volume's corner points.
    TBox m_Bounds;
    // 5 for the whole view, 6 for a slice; m_Planes holds that many.
    int m_PlaneCount = 0;
    std::vector<TViewPlane> m_Planes;
    // Outlines of the projections onto (x, y), (y, z) and (z, x); a list may be empty.
    std::vector<TOutlineEdge> m_Outlines[3];

    CViewVolume() = default;
    // A slice of the camera's view; box is in the coordinates of CCamera::GetViewVolumePoint.
    CViewVolume(const CCamera& camera, const TBox& box);

    // The whole view: four side planes through the eye and the far plane (no near plane).
    void FromCamera(const CCamera& camera);
    void FromCameraAndBox(const CCamera& camera, const TBox& box);
    // -1 outside, 0 crossing, 1 inside.
    int TestBox(const TBox& box) const;
    int TestSphere(const TVector3& centre, float radius) const;

    // The finishing steps of both builders: plane equations and masks, then the outlines of the points.
    void SetPlanes();
    void BuildProjections(const TVector3* points, int count);

private:
    void Reset(int planeCount);
};

// Graham scan: out becomes the point indices of the convex outline, the pivot (lowest y, then lowest x) first,
// then clockwise back to the pivot; empty when the points span no area. Collinear points are dropped.
void ConvexHull2D(const TVector2* points, int count, std::vector<int>& out);
