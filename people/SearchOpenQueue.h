// The open queue of the guests' searches over nodes numbered by the search: totals held by value, in heap order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

// One entry of the open queue: the node's total cost kept beside its index, so the sifts compare totals without
// reading the nodes.
struct TSearchOpenEntry
{
    float total;
    int32_t index;
};

// The open queue of the guests' searches (the grid path and the route): the binary heap of CPriorityQueue with the
// same sift rules (so equal totals come out in the same order, and a search pops the nodes it always popped), over
// entries held by value. The nodes' heap indices live in an array of the search's own, bound before use.
class CSearchOpenQueue
{
public:
    bool IsEmpty() const { return m_Size == 0; }
    void Bind(int32_t* heapIndex) { m_HeapIndex = heapIndex; }
    void Push(float total, int32_t index)
    {
        m_FiniteOnly = m_FiniteOnly && std::isfinite(total);
        if (m_Size == m_Capacity) [[unlikely]]
            Grow();
        ++m_Size;
        SiftUp(m_Size - 1, {total, index});
    }
    int32_t Pop()
    {
        const int32_t root = m_Heap[0].index;
        m_HeapIndex[root] = -1;
        const TSearchOpenEntry last = m_Heap[m_Size - 1];
        --m_Size;
        if (m_Size != 0) {
            if (m_FiniteOnly)
                SiftDownFromRoot(last);
            else
                SiftDown(0, last);
        }
        return root;
    }
    // The node's total fell while it was queued.
    void Update(int32_t index, float total)
    {
        m_FiniteOnly = m_FiniteOnly && std::isfinite(total);
        const int32_t i = m_HeapIndex[index];
        const TSearchOpenEntry e{total, index};
        if (i > 0 && !(m_Heap[(i - 1) / 2].total < total))
            SiftUp(i, e);
        else
            SiftDown(i, e);
    }
    void Clear()
    {
        for (int32_t i = 0; i < m_Size; ++i)
            m_HeapIndex[m_Heap[i].index] = -1;
        m_Size = 0;
        m_FiniteOnly = true;
    }
    void Release()
    {
        if (m_HeapIndex)
            Clear();
        m_Heap.reset();
        m_Capacity = 0;
    }

private:
    // The entries live in an array of their own rather than a vector: a push then only compares its size with the
    // room, and stays small enough to be inlined into the searches' loops.
    [[gnu::noinline]] void Grow()
    {
        const int32_t room = std::max(2 * m_Capacity, 64);
        auto grown = std::make_unique<TSearchOpenEntry[]>(static_cast<size_t>(room));
        std::copy_n(m_Heap.get(), m_Size, grown.get());
        m_Heap = std::move(grown);
        m_Capacity = room;
    }
    void Place(int32_t i, const TSearchOpenEntry& e)
    {
        m_Heap[i] = e;
        m_HeapIndex[e.index] = i;
    }
    // Moves e (bound for slot i) up past every parent whose total is not below its own.
    void SiftUp(int32_t i, const TSearchOpenEntry& e)
    {
        TSearchOpenEntry* heap = m_Heap.get();
        while (i > 0) {
            const int32_t parent = (i - 1) / 2;
            if (heap[parent].total < e.total)
                break;
            Place(i, heap[parent]);
            i = parent;
        }
        Place(i, e);
    }
    // Moves e (bound for slot i) down while it is not below both children, towards the lower child (the right one
    // on a tie).
    void SiftDown(int32_t i, const TSearchOpenEntry& e)
    {
        const int32_t n = m_Size;
        TSearchOpenEntry* heap = m_Heap.get();
        for (;;) {
            const int32_t l = 2 * i + 1, r = l + 1;
            int32_t child;
            if (r < n) {
                const float a = heap[l].total, b = heap[r].total;
                if (e.total < a && e.total < b)
                    break;
                child = a < b ? l : r;
            } else if (l < n) {
                if (e.total < heap[l].total)
                    break;
                child = l;
            } else {
                break;
            }
            Place(i, heap[child]);
            i = child;
        }
        Place(i, e);
    }

    // The pop's sift with the same moves as SiftDown(0, e), found bottom-up: down the path of lower children to
    // its end without looking at e (one comparison a level instead of two), then up to the first place from the
    // top where e is below the child. Totals never decrease down that path, so it is the place SiftDown stops at;
    // that needs totals that compare (no NaN), which m_FiniteOnly tracks.
    void SiftDownFromRoot(const TSearchOpenEntry& e)
    {
        const int32_t n = m_Size;
        TSearchOpenEntry* heap = m_Heap.get();
        int32_t path[32];
        int32_t depth = 0;
        for (int32_t i = 0;;) {
            const int32_t l = 2 * i + 1;
            if (l >= n)
                break;
            const int32_t r = l + 1;
            i = r < n && !(heap[l].total < heap[r].total) ? r : l;
            path[depth++] = i;
        }
        // path[k - 1] is the slot k levels down; climb while e is below the entry there.
        int32_t stop = depth;
        while (stop > 0 && e.total < heap[path[stop - 1]].total)
            --stop;
        int32_t slot = 0;
        for (int32_t k = 0; k < stop; ++k) {
            Place(slot, heap[path[k]]);
            slot = path[k];
        }
        Place(slot, e);
    }

    std::unique_ptr<TSearchOpenEntry[]> m_Heap;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
    int32_t* m_HeapIndex = nullptr;
    bool m_FiniteOnly = true;
};
