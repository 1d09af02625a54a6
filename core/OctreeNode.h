// A cell of the octree: its box, up to eight children and the objects stored in it (not owned).
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CBoundedObject;

constexpr uint32_t OCTREE_DEPTH_MASK = 0xFF;
// Set when the node is made, cleared when its first child is made; not set again when children are pruned.
constexpr uint32_t OCTREE_LEAF_FLAG = 0x1000;

class COctreeNode
{
public:
    TBox m_Box;
    TVector3 m_Centre;
    // Owned. Child i covers the upper half in x when bit 2 of i is set, in y for bit 1 and in z for bit 0.
    COctreeNode* m_Children[8] = {};
    COctreeNode* m_Parent = nullptr;
    std::vector<CBoundedObject*> m_Objects;
    int32_t m_QueryStamp = 0;
    // Low 8 bits: the depth (0 for the root); OCTREE_LEAF_FLAG.
    uint32_t m_DepthAndFlags = OCTREE_LEAF_FLAG;

    COctreeNode(const TBox& box, COctreeNode* parent);
    // Deletes the children, not the objects.
    ~COctreeNode();
    COctreeNode(const COctreeNode&) = delete;
    COctreeNode& operator=(const COctreeNode&) = delete;

    int GetDepth() const { return static_cast<int>(m_DepthAndFlags & OCTREE_DEPTH_MASK); }
    bool IsLeaf() const { return (m_DepthAndFlags & OCTREE_LEAF_FLAG) != 0; }
    bool HasChildren() const;
    // The 8-bit set of children a box reaches.
    uint32_t ChildMask(const TBox& box) const;
    // The index of the child holding p (upper half where p is strictly above the centre).
    int ChildIndexOf(const TVector3& p) const;
    TBox ChildBox(int i) const;
    // Makes child i when it does not exist yet; the node stops being a leaf.
    COctreeNode* MakeChild(int i);
    // Appends the object and, when it keeps back-references, one for this node.
    void Store(CBoundedObject* object);
    // Takes the entry out of the list (the last entry fills the hole and its back-reference follows it).
    void RemoveEntryAt(int index);
    // Deletes the node when it has no children, no objects and a parent, then examines the parent the same way.
    static void Prune(COctreeNode* node);
    // Takes the object out of every node its back-references name, pruning them; empties the back-references and
    // clears BOUNDED_IN_OCTREE.
    static void RemoveByBackRefs(CBoundedObject* object);
};
