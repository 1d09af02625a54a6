// A node of a body's tree of convex shapes: a leaf holds one convex piece, a compound node the hull of all its
// children's vertices. Queries test the compound hulls first and descend only where they overlap.
#pragma once

#include "physics/convex/PolyhedronRef.h"
#include "physics/convex/QuatTransform.h"
#include "physics/convex/RigidTransform.h"

#include <vector>

constexpr size_t POLYHEDRON_NODE_NAME_BYTES = 80;

class CPolyhedronNode
{
public:
    PolyhedronRef m_Polyhedron;
    float m_Volume = 0.0f;
    // Integrals of x, y, z over the solid.
    TVector3 m_FirstMoments;
    // Integrals of x^2, y^2, z^2.
    TVector3 m_SecondMoments;
    // Integrals of yz, zx, xy.
    TVector3 m_Products;
    // The largest distance from the centroid to a vertex of this node's polyhedron.
    float m_Radius = 0.0f;
    // Frame relative to the parent.
    TQuatTransform m_Placement;
    TQuatTransform m_PlacementInverse;
    // Node frame to the tree's reference frame, and back.
    TRigidTransform m_ToReference;
    TRigidTransform m_FromReference;
    // Owned.
    std::vector<CPolyhedronNode*> m_Children;
    char m_Name[POLYHEDRON_NODE_NAME_BYTES] = {};

    CPolyhedronNode() = default;
    // Shares the polyhedron, copies every number, transform and the name, and deep-copies the children in order.
    CPolyhedronNode(const CPolyhedronNode& source);
    CPolyhedronNode& operator=(const CPolyhedronNode&) = delete;
    // The children first, then the polyhedron handle.
    ~CPolyhedronNode();

    static CPolyhedronNode* Clone(const CPolyhedronNode& source) { return new CPolyhedronNode(source); }
    // A new polyhedron, the hull of every child's vertices placed by the child's placement, its vertices named
    // "v0", "v1" ...; the hull's result (0 success, 1 failure; on failure the vertices stay, without faces).
    int32_t BuildCompoundHull();
    // Volume and moments (a leaf by integrating over its faces, a compound node by summing its children moved
    // into its frame) and the radius.
    void ComputeMassProperties();
};

// Destroys the children (recursively), releases the polyhedron and frees the node.
void DestroyPolyhedronTree(CPolyhedronNode* node);
