// A node of the guests' route search: the search bookkeeping and the order of the search's priority queue.
#pragma once

#include "core/QueueableObject.h"

#include <cstdint>
#include <cstring>

class CSearchNode : public CQueueableObject
{
public:
    // True when this node's total cost is strictly below the other's (nodes are only queued with nodes).
    bool Compare(const CQueueableObject* other) const override
    {
        const auto* node = dynamic_cast<const CSearchNode*>(other);
        return node && GetTotalCost() < node->GetTotalCost();
    }
    float GetTotalCost() const
    {
        float cost;
        std::memcpy(&cost, &m_SearchValues[2], sizeof(cost));
        return cost;
    }
    void SetTotalCost(float cost) { std::memcpy(&m_SearchValues[2], &cost, sizeof(cost)); }

    // Five 32-bit values of the search; the third is the total cost, a float.
    uint32_t m_SearchValues[5] = {};
};
