// Base of everything that can stand in a CPriorityQueue: a virtual order and its own heap index.
#pragma once

#include <cstdint>

class CQueueableObject
{
public:
    CQueueableObject() = default;
    virtual ~CQueueableObject() = default;
    // True when this object must come out of the queue before the other.
    virtual bool Compare(const CQueueableObject* other) const = 0;

    // -1 while the object stands in no queue, otherwise its position in the heap.
    int32_t m_HeapIndex = -1;

protected:
    // A copied object stands in no queue, whatever the original does.
    CQueueableObject(const CQueueableObject&) : m_HeapIndex(-1) {}
    CQueueableObject& operator=(const CQueueableObject&) { return *this; }
};
