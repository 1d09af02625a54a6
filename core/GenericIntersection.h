// The intersection query base: one virtual test per primitive kind and the hit record they fill.
#pragma once

#include "core/Box.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstdint>

class CPolyhedronNode;
class CSphereTreeNode;

// "No hit" in a hit record's t.
constexpr float INTERSECTION_NO_HIT = 3.4028235e38f;

// Query kinds: collision objects choose their test by it.
constexpr int32_t INTERSECTION_KIND_GENERIC = 0;
constexpr int32_t INTERSECTION_KIND_RAY = 1;
constexpr int32_t INTERSECTION_KIND_BEAM = 2;
constexpr int32_t INTERSECTION_KIND_BEAM_ARRAY = 4;
constexpr int32_t INTERSECTION_KIND_POLYHEDRON = 5;

// Query flags.
// Sphere tests record where they hit; without it they answer yes or no.
constexpr uint32_t INTERSECT_RECORD_HIT = 0x1;
// Beams: a start that already touches a triangle or an edge hits at t = 0.
constexpr uint32_t INTERSECT_START_CONTACT = 0x8;
// TestSphereTree stops at the first leaf that is hit.
constexpr uint32_t INTERSECT_FIRST_LEAF = 0x10;
// Collision objects test rays against their exact mesh instead of their sphere tree.
constexpr uint32_t INTERSECT_EXACT_MESH = 0x20;
// With INTERSECT_START_CONTACT: the start must also lie over the triangle.
constexpr uint32_t INTERSECT_START_OVER_TRIANGLE = 0x40;
// Mesh ray tests alpha-test textured faces.
constexpr uint32_t INTERSECT_ALPHA_TEST = 0x80;
// Skip that alpha test for textures with texture flag 0x2000.
constexpr uint32_t INTERSECT_SKIP_ALPHA_FLAGGED = 0x100;
// A shared query instance that its user must not delete.
constexpr uint32_t INTERSECT_SHARED_INSTANCE = 0x80000000u;

// 36 bytes; mesh picking saves and restores it whole.
struct IntersectionHit
{
    TVector3 point;
    // Parameter of the hit along the query, 0 at the start and 1 at the end; INTERSECTION_NO_HIT for none.
    float t = INTERSECTION_NO_HIT;
    // Position on the primitive (barycentric weights of corners 1 and 2 on a triangle).
    float u = 0.0f;
    float v = 0.0f;
    TVector3 normal;

    IntersectionHit() = default;
    bool IsHit() const { return t < INTERSECTION_NO_HIT; }
};
static_assert(sizeof(IntersectionHit) == 36, "the hit record is saved and restored as 36 bytes");

// What a geometry owner hands to TestSphereTree: its tree in its own space, its frame (null: already in world
// space), the frame stamp, and a tree of the same shape that caches the world-space centres (null: not cached).
struct TSphereTreeQuery
{
    const CSphereTreeNode* m_Tree = nullptr;
    const COrientation* m_Frame = nullptr;
    int32_t m_Stamp = 0;
    CSphereTreeNode* m_WorldTree = nullptr;
};

// Every test that records a hit answers true only for a hit nearer than the t the record holds when it is called,
// and then stores it; a miss or a farther hit leaves the record as it was. A query can so be run over many
// primitives and ends holding the nearest. Callers that want the first hit of a fresh query reset t (ResetHit).
// Sphere tests without INTERSECT_RECORD_HIT only answer whether the sphere is touched.
class GenericIntersection
{
public:
    int32_t m_Kind = INTERSECTION_KIND_GENERIC;
    uint32_t m_Flags = INTERSECT_RECORD_HIT;
    IntersectionHit m_Hit;

    GenericIntersection() = default;
    virtual ~GenericIntersection() = default;

    virtual void GetBounds(TBox& out) const;
    virtual void GetDirection(TVector3& out) const;
    virtual bool TestBox(const TBox& box) = 0;
    // One-sided: only a query moving against the normal hits. box may give the triangle's box (used by beam arrays).
    virtual bool TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                              bool wholeParallelogram, const TBox* box = nullptr) = 0;
    virtual bool TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                                    bool wholeParallelogram, const TBox* box = nullptr) = 0;
    virtual bool TestSphere(const TVector3& centre, float radius) = 0;
    // Walks the tree breadth first; inner nodes as yes-or-no tests, leaves with the caller's flags.
    virtual bool TestSphereTree(const TSphereTreeQuery& query);
    virtual bool TestPolyhedron(CPolyhedronNode* node, const COrientation* frame) = 0;

    // Kind, flags and hit record into this object (a mesh's ray test keeps a result this way).
    void CopyConstruct(const GenericIntersection& other);
    void ResetHit() { m_Hit = IntersectionHit(); }

protected:
    GenericIntersection(const GenericIntersection&) = default;
    GenericIntersection& operator=(const GenericIntersection&) = default;

    // Runs a test that writes the record as it goes (from a record reset to no hit) and keeps what it wrote only
    // for a hit nearer than the record held before; a yes-or-no test never keeps anything.
    template <class Test>
    bool KeepNearer(bool yesOrNo, Test&& test)
    {
        const IntersectionHit before = m_Hit;
        m_Hit.t = INTERSECTION_NO_HIT;
        const bool hit = test();
        if (yesOrNo) {
            m_Hit = before;
            return hit;
        }
        if (hit && m_Hit.t < before.t)
            return true;
        m_Hit = before;
        return false;
    }
};
