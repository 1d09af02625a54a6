// Base of everything the octree indexes: a world box, a flag word that queries filter on, and the back-references
// that make removal independent of the tree's size.
#pragma once

#include "core/Box.h"

#include <cstdint>
#include <vector>

class COctreeNode;
class CMeshRenderer;
class GenericIntersection;

// Flag word bits.
// Set while the object is stored in a tree (kept by the octree).
constexpr uint32_t BOUNDED_IN_OCTREE = 0x1;
// The object keeps no back-references; removal then searches the tree by its box.
constexpr uint32_t BOUNDED_NO_BACKREFS = 0x2;
// Query categories set by SetQueryFlags.
constexpr uint32_t BOUNDED_QUERY_A = 0x200;
constexpr uint32_t BOUNDED_QUERY_C = 0x400;
constexpr uint32_t BOUNDED_QUERY_E_TRUE = 0x800;
constexpr uint32_t BOUNDED_QUERY_D = 0x1000;
constexpr uint32_t BOUNDED_QUERY_B = 0x2000;
constexpr uint32_t BOUNDED_QUERY_E_FALSE = 0x10000000;

// One node that holds the object: the node, where the object stands in the node's list, and the frame stamp that
// drawing writes.
struct TOctreeBackRef
{
    COctreeNode* m_Node = nullptr;
    int32_t m_Index = -1;
    int32_t m_FrameStamp = -1;
};

// A record held elsewhere (a particle's tag node, a puff's owner link) that points at a bounded object, linked into
// that object's contact list. Not in a list: both links null and the stamp -1.
struct TContactNode
{
    TContactNode* m_Next = nullptr;
    // The field that points at this node: the list head or the previous node's m_Next.
    TContactNode** m_PrevNext = nullptr;
    int32_t m_Stamp = -1;

    bool IsLinked() const { return m_PrevNext != nullptr; }
    // Takes the node out of whatever list holds it; links become null and the stamp -1.
    void Unlink();
};

class CBoundedObject
{
public:
    // Owned; null for an object that keeps none.
    std::vector<TOctreeBackRef>* m_BackRefs = nullptr;
    // The number of the last query that looked at the object, so that one held by several nodes is examined once.
    int32_t m_QueryStamp = 0;
    // World space; the owner keeps it current and calls COctree::UpdateObject after moving it.
    TBox m_Box;
    uint32_t m_Flags = 0;
    // Head of the intrusive contact list.
    TContactNode* m_Contacts = nullptr;
    // Compared with the octree's ray exclusion value; null by default.
    const void* m_Owner = nullptr;

    CBoundedObject() = default;
    // Frees the back-references and unlinks every contact. An object still in a tree is taken out of it first
    // (through its back-references), so that the tree never holds a deleted object.
    virtual ~CBoundedObject();
    CBoundedObject(const CBoundedObject&) = delete;
    CBoundedObject& operator=(const CBoundedObject&) = delete;

    // By default the query's box test on the object's box; geometry owners test their real shapes.
    virtual bool TestIntersection(GenericIntersection* query);
    virtual void Render(CMeshRenderer* context);

    // 0x200 from a, 0x2000 from b, 0x400 from c, 0x1000 from d, and 0x800 when e is true or 0x10000000 when false.
    void SetQueryFlags(bool a, bool b, bool c, bool d, bool e);
    bool IsInOctree() const { return (m_Flags & BOUNDED_IN_OCTREE) != 0; }
    // Links the node at the head of the contact list, taking it out of any list it was in first (stamp -1).
    void LinkContact(TContactNode* node);
    // Marks the object drawn in this frame: the stamp goes to every back-reference and every contact node.
    void SetFrameStamp(int32_t stamp);
};
