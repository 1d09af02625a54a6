// The intersection query that carries a moving body's polyhedron tree through the octree, and the closest-feature
// queries between two polyhedron trees that it runs.
#pragma once

#include "core/GenericIntersection.h"
#include "physics/convex/RigidTransform.h"

struct Feature;
class CPolyhedronNode;

// Only another polyhedron tree can be hit: boxes, triangles and spheres answer false.
class CPolyhedronInfo : public GenericIntersection
{
public:
    CPolyhedronNode* m_Node = nullptr;
    const COrientation* m_StartFrame = nullptr;
    const COrientation* m_EndFrame = nullptr;

    // The last query's contact points in world space: on the moving body, on the other body.
    static TVector3 s_ContactPoints[2];
    // The per-query distance line goes to the debugger output only while this is set.
    static bool s_DebugOutput;

    CPolyhedronInfo() { m_Kind = INTERSECTION_KIND_POLYHEDRON; }

    // A box of half-size 100 around the end position.
    void GetBounds(TBox& out) const override;
    void GetDirection(TVector3& out) const override;
    bool TestBox(const TBox&) override { return false; }
    bool TestTriangle(const TVector3&, const TVector3&, const TVector3&, const TVector3&, bool,
                      const TBox* = nullptr) override
    {
        return false;
    }
    bool TestTriangle2Sided(const TVector3&, const TVector3&, const TVector3&, const TVector3&, bool,
                            const TBox* = nullptr) override
    {
        return false;
    }
    bool TestSphere(const TVector3&, float) override { return false; }
    // Measured at the end of the move; a hit (negative distance) is measured again at the start to place it along
    // the move.
    bool TestPolyhedron(CPolyhedronNode* other, const COrientation* otherFrame) override;
};

// How far from a hull's nearest vertex (along the contact normal) other vertices still count as touching.
constexpr float CONTACT_PATCH_BAND = 0.02f;

// Where one impulse stands for a contact of several features (faces meeting flat, an edge on a face): the middle
// of the range both hulls' touching vertices cover across the normal, at the point's height along it. A corner
// alone keeps the point. The normal points from other towards mover.
TVector3 ContactPatchCentre(const CPolyhedronNode& mover, const COrientation& moverFrame, const CPolyhedronNode& other,
                            const COrientation& otherFrame, const TVector3& normal, const TVector3& point);
// Body frame to world.
TRigidTransform FrameTransform(const COrientation& frame);
// The distance between two trees (> 0 apart); t maps node1's tree frame into node2's; the points come back in
// each tree's frame. A node without a usable hull is far away unless it has children to descend into.
float VClipQuery(CPolyhedronNode* node1, CPolyhedronNode* node2, const TRigidTransform& t, TVector3& cp1, TVector3& cp2,
                 int32_t* steps = nullptr);
// The contact normal of a final feature pair in world space, pointing from f2's body towards f1's (a face of f2
// gives its own outward normal, a face of f1 its normal negated).
TVector3 FeaturePairNormal(const Feature* f1, const COrientation& frameA, const Feature* f2,
                           const COrientation& frameB);
// Where along a move the hull contact happens, from the distance at the start (d0) and at the end (dEnd < 0):
// the distance taken as linear in the move's parameter, so d0 / (d0 - dEnd), 0 when the start already touches.
float PolyhedronContactFraction(float d0, float dEnd);
