// Octree cells: child layout, storing and removing entries, pruning.
#include "core/OctreeNode.h"

#include "core/BoundedObject.h"
#include "core/DebugPrintf.h"

// Implements one octree cell: which children a box or point falls into, and the upkeep of the
// object list. Store and RemoveEntryAt keep each back-reference's node and index in step with the
// list, which lets RemoveByBackRefs take an object out without searching the tree. Prune then
// deletes cells left empty, working upwards and stopping at the root.
COctreeNode::COctreeNode(const TBox& box, COctreeNode* parent) : m_Box(box), m_Centre(box.Center()), m_Parent(parent)
{
    const uint32_t depth = parent != nullptr ? static_cast<uint32_t>(parent->GetDepth() + 1) : 0u;
    m_DepthAndFlags = (depth & OCTREE_DEPTH_MASK) | OCTREE_LEAF_FLAG;
}

// Deletes the whole subtree but leaves back-references alone, so those naming its nodes must be
// cleared beforehand, as COctree::RemoveAll does.
COctreeNode::~COctreeNode()
{
    for (COctreeNode*& child : m_Children) {
        delete child;
        child = nullptr;
    }
}

bool COctreeNode::HasChildren() const
{
    for (const COctreeNode* child : m_Children)
        if (child != nullptr)
            return true;
    return false;
}

// Starts with all eight children and drops a half for each axis on which the box lies on one side
// of the centre. With the centre at 0, a box from (1, -1, -3) to (2, 1, -1) keeps 0xF0 for x, both
// halves for y and 0x55 for z: 0x50, children 4 and 6.
uint32_t COctreeNode::ChildMask(const TBox& box) const
{
    static const uint32_t UPPER[3] = {0xF0, 0xCC, 0xAA};
    static const uint32_t LOWER[3] = {0x0F, 0x33, 0x55};
    uint32_t mask = 0xFF;
    for (int a = 0; a < 3; ++a) {
        const float c = m_Centre.GetComponent(a);
        if (box.min.GetComponent(a) >= c)
            mask &= UPPER[a];
        else if (box.max.GetComponent(a) < c)
            mask &= LOWER[a];
    }
    return mask;
}

int COctreeNode::ChildIndexOf(const TVector3& p) const
{
    return (p.x > m_Centre.x ? 4 : 0) | (p.y > m_Centre.y ? 2 : 0) | (p.z > m_Centre.z ? 1 : 0);
}

// For a node from 0 to 8 on each axis, child 5 has bits 2 and 0 set and spans (4, 0, 4) to (8, 4,
// 8).
TBox COctreeNode::ChildBox(int i) const
{
    const TVector3 half = m_Box.Size() * 0.5f;
    TBox box;
    box.min.Set(m_Box.min.x + ((i & 4) ? half.x : 0.0f), m_Box.min.y + ((i & 2) ? half.y : 0.0f),
                m_Box.min.z + ((i & 1) ? half.z : 0.0f));
    box.max = box.min + half;
    return box;
}

COctreeNode* COctreeNode::MakeChild(int i)
{
    if (m_Children[i] == nullptr) {
        m_Children[i] = new COctreeNode(ChildBox(i), this);
        m_DepthAndFlags &= ~OCTREE_LEAF_FLAG;
    }
    return m_Children[i];
}

void COctreeNode::Store(CBoundedObject* object)
{
    m_Objects.push_back(object);
    if (object->m_BackRefs != nullptr) {
        TOctreeBackRef ref;
        ref.m_Node = this;
        ref.m_Index = static_cast<int32_t>(m_Objects.size() - 1);
        object->m_BackRefs->push_back(ref);
    }
    if (m_Parent == nullptr)
        DebugPrintf("Object added to root\n");
}

// Removing index 1 from A, B, C, D gives A, D, C, and D's reference changes from 3 to 1. The
// removed object's own back-reference is left for the caller to clear.
void COctreeNode::RemoveEntryAt(int index)
{
    const int last = static_cast<int>(m_Objects.size()) - 1;
    if (index < 0 || index > last)
        return;
    if (index != last) {
        CBoundedObject* moved = m_Objects[last];
        m_Objects[index] = moved;
        if (moved->m_BackRefs != nullptr)
            for (TOctreeBackRef& ref : *moved->m_BackRefs)
                if (ref.m_Node == this && ref.m_Index == last) {
                    ref.m_Index = index;
                    break;
                }
    }
    m_Objects.pop_back();
}

// The node may be gone on return, so callers must not use the pointer afterwards.
void COctreeNode::Prune(COctreeNode* node)
{
    while (node != nullptr && node->m_Parent != nullptr && node->m_Objects.empty() && !node->HasChildren()) {
        COctreeNode* parent = node->m_Parent;
        for (COctreeNode*& child : parent->m_Children)
            if (child == node)
                child = nullptr;
        delete node;
        node = parent;
    }
}

void COctreeNode::RemoveByBackRefs(CBoundedObject* object)
{
    std::vector<TOctreeBackRef>* refs = object->m_BackRefs;
    if (refs != nullptr) {
        for (size_t r = 0; r < refs->size(); ++r) {
            COctreeNode* node = (*refs)[r].m_Node;
            int index = (*refs)[r].m_Index;
            if (node == nullptr)
                continue;
            // The entry should stand where the back-reference says; search the node's list if it does not.
            if (index < 0 || index >= static_cast<int>(node->m_Objects.size()) || node->m_Objects[index] != object) {
                index = -1;
                for (int i = 0; i < static_cast<int>(node->m_Objects.size()); ++i)
                    if (node->m_Objects[i] == object) {
                        index = i;
                        break;
                    }
            }
            if (index >= 0)
                node->RemoveEntryAt(index);
            // Pruning cannot delete a node named by a later back-reference, since that node still
            // holds the object.
            Prune(node);
        }
        refs->clear();
    }
    object->m_Flags &= ~BOUNDED_IN_OCTREE;
}
