// A registry of elements by id: looked up through a hash map, walked in id order. Whatever walks a registry (the
// tick, collisions, saves, the rating) meets the elements in the same order however the resort came to be (built,
// loaded, or with elements come and gone), so no result depends on the order a hash map happens to keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename T>
class CIdRegistry
{
public:
    using TEntry = std::pair<int32_t, T*>;
    using const_iterator = typename std::vector<TEntry>::const_iterator;

    // Room for entries elements, and for keeping the map nodes of up to spareNodes removed ones for the next
    // arrivals, so that a steady flow of elements allocates nothing.
    void Reserve(size_t entries, size_t spareNodes = 0)
    {
        m_ById.reserve(entries);
        m_Order.reserve(entries);
        m_MaxSpareNodes = spareNodes;
        m_SpareNodes.reserve(spareNodes);
    }

    // Registers the element under its id; false for none or a taken id.
    bool Insert(T* element) { return element && Insert(element, element->GetElementId()); }
    // The same, with the element's id given (for a caller that sees T only declared).
    bool Insert(T* element, int32_t id)
    {
        if (!element)
            return false;
        if (m_SpareNodes.empty()) {
            if (!m_ById.emplace(id, element).second)
                return false;
        } else {
            auto node = std::move(m_SpareNodes.back());
            m_SpareNodes.pop_back();
            node.key() = id;
            node.mapped() = element;
            auto placed = m_ById.insert(std::move(node));
            if (!placed.inserted) {
                m_SpareNodes.push_back(std::move(placed.node));
                return false;
            }
        }
        // Ids are handed out in rising order, so a new element almost always goes last.
        if (m_Order.empty() || m_Order.back().first < id)
            m_Order.emplace_back(id, element);
        else
            m_Order.insert(LowerBound(id), TEntry(id, element));
        return true;
    }

    T* Find(int32_t id) const
    {
        const auto at = m_ById.find(id);
        return at == m_ById.end() ? nullptr : at->second;
    }

    // Removes the entry of id when it is element's (given as T or as a base of T); false when id names another
    // element or none.
    template <typename U>
    bool Erase(int32_t id, const U* element)
    {
        const auto at = m_ById.find(id);
        if (at == m_ById.end() || at->second != element)
            return false;
        if (m_SpareNodes.size() < m_MaxSpareNodes)
            m_SpareNodes.push_back(m_ById.extract(at));
        else
            m_ById.erase(at);
        m_Order.erase(LowerBound(id));
        ++m_Removals;
        return true;
    }

    void Clear()
    {
        m_ById.clear();
        m_Order.clear();
        ++m_Removals;
    }

    // Counts the erasures and clears so far. An id never changes its element while registered, so a walk over a
    // copy of the entries taken when this read n finds every entry still registered as long as it still reads n,
    // and needs no look-up to tell.
    uint64_t Removals() const { return m_Removals; }

    size_t size() const { return m_Order.size(); }
    bool empty() const { return m_Order.empty(); }
    // In id order.
    const_iterator begin() const { return m_Order.begin(); }
    const_iterator end() const { return m_Order.end(); }
    const std::vector<TEntry>& InIdOrder() const { return m_Order; }

private:
    typename std::vector<TEntry>::iterator LowerBound(int32_t id)
    {
        return std::lower_bound(m_Order.begin(), m_Order.end(), id,
                                [](const TEntry& entry, int32_t key) { return entry.first < key; });
    }

    std::unordered_map<int32_t, T*> m_ById;
    std::vector<TEntry> m_Order;
    std::vector<typename std::unordered_map<int32_t, T*>::node_type> m_SpareNodes;
    size_t m_MaxSpareNodes = 0;
    uint64_t m_Removals = 0;
};
