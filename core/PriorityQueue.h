// Binary heap of objects that know their own place in it, so a changed priority is restored without a search.
#pragma once

#include "core/QueueableObject.h"

#include <vector>

// Holds pointers it does not own. Invariant: each element's heap index is its position and no child comes out
// before its parent.
class CPriorityQueue
{
public:
    void Push(CQueueableObject* object);
    // The element that comes out first, or null when empty; its heap index becomes -1.
    CQueueableObject* Pop();
    // Restores the order after the object's priority changed while it is in this queue.
    void Update(CQueueableObject* object);
    // Every element's heap index becomes -1; the storage stays.
    void Clear();
    bool IsEmpty() const { return m_Heap.empty(); }
    int Size() const { return static_cast<int>(m_Heap.size()); }
    CQueueableObject* Top() const { return m_Heap.empty() ? nullptr : m_Heap[0]; }
    void SiftDown(int i);

private:
    void SiftUp(int i);
    void Place(int i, CQueueableObject* object);

    std::vector<CQueueableObject*> m_Heap;
};
