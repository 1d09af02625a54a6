// Sphere-tree building, copying and bounds.
#include "core/SphereTreeNode.h"

#include <cmath>
#include <utility>

// Keeps a tree of spheres as nested owned arrays: SetChildCount allocates a node's children and
// Destroy frees the subtree below it. FitToChildren reads direct children only, so a tree has to
// be fitted from the leaves upwards. CloneTransformed and GetBox recurse over the whole tree.
CSphereTreeNode::~CSphereTreeNode() { Destroy(); }

CSphereTreeNode::CSphereTreeNode(CSphereTreeNode&& other) noexcept
    : m_Centre(other.m_Centre), m_Radius(other.m_Radius), m_ChildCount(other.m_ChildCount),
      m_Children(other.m_Children), m_Stamp(other.m_Stamp)
{
    // The source becomes a leaf, so its destructor cannot free the array this node now owns.
    other.m_Children = nullptr;
    other.m_ChildCount = 0;
}

CSphereTreeNode& CSphereTreeNode::operator=(CSphereTreeNode&& other) noexcept
{
    if (this != &other) {
        // The old children go first; overwriting the pointer would leak them.
        Destroy();
        m_Centre = other.m_Centre;
        m_Radius = other.m_Radius;
        m_ChildCount = other.m_ChildCount;
        m_Children = other.m_Children;
        m_Stamp = other.m_Stamp;
        other.m_Children = nullptr;
        other.m_ChildCount = 0;
    }
    return *this;
}

void CSphereTreeNode::SetChildCount(int n)
{
    Destroy();
    if (n <= 0)
        return;
    m_Children = new CSphereTreeNode[static_cast<size_t>(n)];
    m_ChildCount = n;
}

void CSphereTreeNode::FitToChildren(float margin)
{
    if (IsLeaf())
        return;
    TBox box;
    box.FromCenterRadius(m_Children[0].m_Centre, m_Children[0].m_Radius);
    for (int i = 1; i < m_ChildCount; ++i) {
        TBox c;
        box.Merge(c.FromCenterRadius(m_Children[i].m_Centre, m_Children[i].m_Radius));
    }
    m_Centre = box.Center();
    // Half the box's diagonal reaches its corners: a box of 2 by 2 by 1 has a diagonal of 3 and
    // gives 1.5 plus the margin.
    m_Radius = box.Size().Length() * 0.5f + margin;
}

CSphereTreeNode* CSphereTreeNode::CloneTransformed(const COrientation* frame, CSphereTreeNode* into) const
{
    CSphereTreeNode* out = into != nullptr ? into : new CSphereTreeNode();
    out->m_Centre = frame != nullptr ? frame->LocalToWorld(m_Centre) : m_Centre;
    out->m_Radius = m_Radius;
    out->m_Stamp = SPHERE_STAMP_NONE;
    // This frees whatever children the target had and makes empty slots. The recursion fills those
    // slots in place, so only the root can be a separate allocation, which the caller then owns.
    out->SetChildCount(IsLeaf() ? 0 : m_ChildCount);
    for (int i = 0; i < out->m_ChildCount; ++i)
        m_Children[i].CloneTransformed(frame, &out->m_Children[i]);
    return out;
}

CSphereTreeNode* CSphereTreeNode::CloneTransformed(const CSphereTreeNode& tree, const COrientation* frame,
                                                   CSphereTreeNode* into)
{
    return tree.CloneTransformed(frame, into);
}

TBox CSphereTreeNode::GetBox() const
{
    TBox box;
    if (IsLeaf())
        return box.FromCenterRadius(m_Centre, m_Radius);
    // An inner node's own sphere plays no part; the box comes from the leaves alone.
    box = m_Children[0].GetBox();
    for (int i = 1; i < m_ChildCount; ++i)
        box.Merge(m_Children[i].GetBox());
    return box;
}

void CSphereTreeNode::Destroy()
{
    // delete[] runs each child's destructor, which frees that child's subtree.
    delete[] m_Children;
    m_Children = nullptr;
    m_ChildCount = 0;
}
