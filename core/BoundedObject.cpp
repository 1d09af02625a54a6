// Bounded objects: query flags, contact list and the default intersection test.
#include "core/BoundedObject.h"

#include "core/DebugPrintf.h"
#include "core/GenericIntersection.h"
#include "core/OctreeNode.h"

// Keeps an object's ties to the octree and to its contact records consistent while it is linked,
// stamped and destroyed. Contact nodes belong to others and carry their own links, so linking
// allocates nothing, and a node can leave its list without knowing which object heads it.
void TContactNode::Unlink()
{
    if (m_PrevNext != nullptr) {
        *m_PrevNext = m_Next;
        if (m_Next != nullptr)
            m_Next->m_PrevNext = m_PrevNext;
    }
    m_Next = nullptr;
    m_PrevNext = nullptr;
    m_Stamp = -1;
}

CBoundedObject::~CBoundedObject()
{
    if (m_BackRefs != nullptr) {
        // Must run before the delete below, because removal reads the back-references.
        if (IsInOctree())
            COctreeNode::RemoveByBackRefs(this);
        delete m_BackRefs;
        m_BackRefs = nullptr;
    } else if (IsInOctree()) {
        // Without back-references the object cannot find its nodes; the owner should have removed it.
        DebugPrintf("CBoundedObject: deleted while still in an octree!\n");
    }
    // Unlinking the head moves m_Contacts on to the next node, which ends the loop.
    while (m_Contacts != nullptr)
        m_Contacts->Unlink();
}

bool CBoundedObject::TestIntersection(GenericIntersection* query) { return query->TestBox(m_Box); }

void CBoundedObject::Render(CMeshRenderer*) {}

void CBoundedObject::SetQueryFlags(bool a, bool b, bool c, bool d, bool e)
{
    auto put = [this](uint32_t bit, bool on) {
        if (on)
            m_Flags |= bit;
        else
            m_Flags &= ~bit;
    };
    put(BOUNDED_QUERY_A, a);
    put(BOUNDED_QUERY_B, b);
    put(BOUNDED_QUERY_C, c);
    put(BOUNDED_QUERY_D, d);
    // Exactly one of the two E bits is set after a call, so a query can select either state.
    put(BOUNDED_QUERY_E_TRUE, e);
    put(BOUNDED_QUERY_E_FALSE, !e);
}

void CBoundedObject::LinkContact(TContactNode* node)
{
    // Unlinking first makes it valid to link a node that is already in this list.
    node->Unlink();
    node->m_Next = m_Contacts;
    node->m_PrevNext = &m_Contacts;
    if (m_Contacts != nullptr)
        m_Contacts->m_PrevNext = &node->m_Next;
    m_Contacts = node;
}

void CBoundedObject::SetFrameStamp(int32_t stamp)
{
    if (m_BackRefs != nullptr)
        for (TOctreeBackRef& ref : *m_BackRefs)
            ref.m_FrameStamp = stamp;
    for (TContactNode* n = m_Contacts; n != nullptr; n = n->m_Next)
        n->m_Stamp = stamp;
}
