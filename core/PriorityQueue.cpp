// Heap operations of the priority queue.
#include "core/PriorityQueue.h"

#include <cassert>

// Keeps a binary heap in a vector, the children of i at 2i + 1 and 2i + 2, ordered by the objects'
// own Compare. Push appends and sifts up, Pop moves the last element to the root and sifts down,
// and Update picks one of the two directions. The sifts move objects through Place, which keeps
// each stored index true.
void CPriorityQueue::Place(int i, CQueueableObject* object)
{
    m_Heap[i] = object;
    object->m_HeapIndex = i;
}

void CPriorityQueue::Push(CQueueableObject* object)
{
    assert(object != nullptr && object->m_HeapIndex == -1 && "an object stands in at most one queue");
    if (m_Heap.size() == m_Heap.capacity())
        m_Heap.reserve(m_Heap.empty() ? 1 : m_Heap.size() * 2);
    m_Heap.push_back(object);
    object->m_HeapIndex = static_cast<int32_t>(m_Heap.size() - 1);
    SiftUp(object->m_HeapIndex);
}

CQueueableObject* CPriorityQueue::Pop()
{
    if (m_Heap.empty())
        return nullptr;
    CQueueableObject* root = m_Heap[0];
    // With a single element, last is the root itself; nothing is placed afterwards, so the -1
    // stands.
    root->m_HeapIndex = -1;
    CQueueableObject* last = m_Heap.back();
    m_Heap.pop_back();
    if (!m_Heap.empty()) {
        Place(0, last);
        SiftDown(0);
    }
    return root;
}

void CPriorityQueue::Update(CQueueableObject* object)
{
    const int i = object->m_HeapIndex;
    // An object of no queue, or of another one, is left alone rather than corrupting this heap.
    if (i < 0 || i >= Size() || m_Heap[i] != object)
        return;
    // One direction is enough: an object that goes before its parent also goes before everything
    // below it.
    if (i > 0 && !m_Heap[(i - 1) / 2]->Compare(object))
        SiftUp(i);
    else
        SiftDown(i);
}

void CPriorityQueue::Clear()
{
    for (CQueueableObject* o : m_Heap)
        o->m_HeapIndex = -1;
    m_Heap.clear();
}

void CPriorityQueue::SiftUp(int i)
{
    CQueueableObject* object = m_Heap[i];
    while (i > 0) {
        const int parent = (i - 1) / 2;
        CQueueableObject* p = m_Heap[parent];
        // If Compare is false both ways for equals, the object climbs past an equal parent.
        if (p->Compare(object))
            break;
        Place(i, p);
        Place(parent, object);
        i = parent;
    }
}

void CPriorityQueue::SiftDown(int i)
{
    const int n = Size();
    for (;;) {
        CQueueableObject* object = m_Heap[i];
        const int l = 2 * i + 1;
        const int r = 2 * i + 2;
        int child;
        if (r < n) {
            if (object->Compare(m_Heap[l]) && object->Compare(m_Heap[r]))
                return;
            // The child that comes out first must rise, or it would end up below its sibling.
            child = m_Heap[l]->Compare(m_Heap[r]) ? l : r;
        } else if (l < n) {
            if (object->Compare(m_Heap[l]))
                return;
            child = l;
        } else {
            return;
        }
        CQueueableObject* c = m_Heap[child];
        Place(i, c);
        Place(child, object);
        i = child;
    }
}
