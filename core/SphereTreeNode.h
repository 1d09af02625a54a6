// A node of a bounding-sphere tree: a centre and radius, and an owned array of children (none for a leaf).
#pragma once

#include "core/Box.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstdint>

// The stamp of a node whose cached centre belongs to no frame yet.
constexpr int32_t SPHERE_STAMP_NONE = INT32_MIN;

class CSphereTreeNode
{
public:
    TVector3 m_Centre;
    float m_Radius = 0.0f;
    int32_t m_ChildCount = 0;
    // Owned array of m_ChildCount nodes, or null.
    CSphereTreeNode* m_Children = nullptr;
    // The frame stamp for which m_Centre was last computed (world-space copies only).
    int32_t m_Stamp = 0;

    CSphereTreeNode() = default;
    ~CSphereTreeNode();
    CSphereTreeNode(const CSphereTreeNode&) = delete;
    CSphereTreeNode& operator=(const CSphereTreeNode&) = delete;
    CSphereTreeNode(CSphereTreeNode&& other) noexcept;
    CSphereTreeNode& operator=(CSphereTreeNode&& other) noexcept;

    // n fresh children (zero centre and radius, no children); the old ones are freed. n <= 0 leaves a leaf.
    void SetChildCount(int n);
    // Centre and radius enclose the children's boxes, the radius grown by margin.
    void FitToChildren(float margin = 0.0f);
    // A deep copy (into a new node when into is null) with centres through frame->LocalToWorld (copied when frame
    // is null) and radii copied; the copy's stamps match no frame stamp.
    CSphereTreeNode* CloneTransformed(const COrientation* frame, CSphereTreeNode* into = nullptr) const;
    static CSphereTreeNode* CloneTransformed(const CSphereTreeNode& tree, const COrientation* frame,
                                             CSphereTreeNode* into);
    // A leaf: centre +- radius; an inner node: the union of its children's boxes.
    TBox GetBox() const;
    // Frees the children of the whole tree; this node becomes a leaf.
    void Destroy();
    bool IsLeaf() const { return m_ChildCount <= 0 || m_Children == nullptr; }
};
