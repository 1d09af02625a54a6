// For every ordered pair of polyhedron tree nodes queried, the feature pair where the last closest-feature run
// ended, so that the next run between the same nodes starts there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CPolyhedronNode;
struct Feature;

struct FeaturePairEntry
{
    FeaturePairEntry* next = nullptr;
    const CPolyhedronNode* first = nullptr;
    const CPolyhedronNode* second = nullptr;
    Feature* f1 = nullptr;
    Feature* f2 = nullptr;
};

class FeaturePairCache
{
public:
    // The program's one cache (made with room for 3000 pairs on first use).
    static FeaturePairCache& Get();

    explicit FeaturePairCache(size_t size = 3000);
    FeaturePairCache(const FeaturePairCache&) = delete;
    FeaturePairCache& operator=(const FeaturePairCache&) = delete;

    // The entry of the ordered pair, made (features null) when there is none.
    FeaturePairEntry& FindOrInsert(const CPolyhedronNode* first, const CPolyhedronNode* second);
    // The entry, or null.
    FeaturePairEntry* Find(const CPolyhedronNode* first, const CPolyhedronNode* second) const;
    // Drops every entry that names the node, so that a later node at the same address starts afresh.
    void Forget(const CPolyhedronNode* node);
    void Clear();

    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

    // The smallest prime of the table's list not below size (the last one when none is as large).
    static size_t PrimeAtLeast(size_t size);

private:
    size_t Bucket(const CPolyhedronNode* first, const CPolyhedronNode* second, size_t buckets) const;
    void Reserve(size_t size);

    std::vector<FeaturePairEntry*> m_Buckets;
    // Entries live here at stable addresses; forgotten ones wait on the free list.
    std::deque<FeaturePairEntry> m_Store;
    FeaturePairEntry* m_Free = nullptr;
    size_t m_Count = 0;
};

// The cached pair of the two nodes (null features for a pair never queried).
void GetCachedFeaturePair(const CPolyhedronNode* first, const CPolyhedronNode* second, Feature*& f1, Feature*& f2);
