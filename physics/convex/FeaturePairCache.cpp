// A chained hash table keyed by the two node addresses, grown through a list of primes.
#include "physics/convex/FeaturePairCache.h"

#include <cstdint>

namespace {

// Remembers two features for each ordered pair of nodes in a hash table with chained entries.
// FindOrInsert grows the table when needed, then returns the pair's entry or links in a new one,
// taken from the free list before the store. Forget moves a node's entries to that free list, and
// node destructors call it so that no entry outlives its node. The prime sizes ascend, and
// PrimeAtLeast relies on that order.
constexpr size_t PRIMES[] = {53ull,        97ull,         193ull,        389ull,       769ull,       1543ull,
                             3079ull,      6151ull,       12289ull,      24593ull,     49157ull,     98317ull,
                             196613ull,    393241ull,     786433ull,     1572869ull,   3145739ull,   6291469ull,
                             12582917ull,  25165843ull,   50331653ull,   100663319ull, 201326611ull, 402653189ull,
                             805306457ull, 1610612741ull, 3221225473ull, 4294967291ull};

} // namespace

FeaturePairCache& FeaturePairCache::Get()
{
    // Never destroyed: polyhedron trees of static resources forget themselves in it at exit.
    static FeaturePairCache* cache = new FeaturePairCache(3000);
    return *cache;
}

// 3000 gives 3079, the first prime in the list that is large enough.
size_t FeaturePairCache::PrimeAtLeast(size_t size)
{
    for (size_t prime : PRIMES)
        if (prime >= size)
            return prime;
    return PRIMES[std::size(PRIMES) - 1];
}

FeaturePairCache::FeaturePairCache(size_t size) : m_Buckets(PrimeAtLeast(size), nullptr) {}

// The shifts make the order of the pair count: with 53 buckets, first 0x20 and second 0x10 land in
// bucket 3, swapped in bucket 11. The bucket count is a parameter so that Reserve can hash for a
// table not yet in place.
size_t FeaturePairCache::Bucket(const CPolyhedronNode* first, const CPolyhedronNode* second, size_t buckets) const
{
    // The whole address on 64 bits: nodes of one allocator share their high half.
    const uint64_t f = uint64_t(reinterpret_cast<uintptr_t>(first));
    const uint64_t s = uint64_t(reinterpret_cast<uintptr_t>(second));
    return size_t(((s >> 16) ^ (s << 16) ^ f) % uint64_t(buckets));
}

void FeaturePairCache::Reserve(size_t size)
{
    if (size <= m_Buckets.size())
        return;
    const size_t count = PrimeAtLeast(size);
    // Past the last prime the table stays as it is and the chains grow longer.
    if (count <= m_Buckets.size())
        return;
    std::vector<FeaturePairEntry*> buckets(count, nullptr);
    for (FeaturePairEntry* head : m_Buckets) {
        while (head != nullptr) {
            // Saved first, because relinking overwrites next. Entries are relinked and not copied,
            // so references to them survive growth.
            FeaturePairEntry* next = head->next;
            const size_t b = Bucket(head->first, head->second, count);
            head->next = buckets[b];
            buckets[b] = head;
            head = next;
        }
    }
    m_Buckets.swap(buckets);
}

FeaturePairEntry* FeaturePairCache::Find(const CPolyhedronNode* first, const CPolyhedronNode* second) const
{
    for (FeaturePairEntry* e = m_Buckets[Bucket(first, second, m_Buckets.size())]; e != nullptr; e = e->next)
        if (e->first == first && e->second == second)
            return e;
    return nullptr;
}

FeaturePairEntry& FeaturePairCache::FindOrInsert(const CPolyhedronNode* first, const CPolyhedronNode* second)
{
    // Must come before the bucket is computed, since growth changes it. The table holds at most
    // one entry per bucket on average: pair 3080 takes it from 3079 to 6151 buckets.
    Reserve(m_Count + 1);
    const size_t b = Bucket(first, second, m_Buckets.size());
    for (FeaturePairEntry* e = m_Buckets[b]; e != nullptr; e = e->next)
        if (e->first == first && e->second == second)
            return *e;
    FeaturePairEntry* entry;
    // A reused entry is overwritten whole below, so no features of its former pair remain.
    if (m_Free != nullptr) {
        entry = m_Free;
        m_Free = m_Free->next;
    } else {
        entry = &m_Store.emplace_back();
    }
    *entry = FeaturePairEntry{m_Buckets[b], first, second, nullptr, nullptr};
    m_Buckets[b] = entry;
    ++m_Count;
    return *entry;
}

// The node may stand on either side of a pair, so every bucket has to be walked.
void FeaturePairCache::Forget(const CPolyhedronNode* node)
{
    if (m_Count == 0)
        return;
    for (FeaturePairEntry*& head : m_Buckets) {
        // Pointing at the link and not at the entry lets the head and later entries be unlinked
        // alike.
        FeaturePairEntry** link = &head;
        while (*link != nullptr) {
            FeaturePairEntry* e = *link;
            if (e->first == node || e->second == node) {
                *link = e->next;
                e->next = m_Free;
                m_Free = e;
                --m_Count;
            } else {
                // Advances only past kept entries; after a removal the link already names the next
                // one.
                link = &e->next;
            }
        }
    }
}

void FeaturePairCache::Clear()
{
    std::fill(m_Buckets.begin(), m_Buckets.end(), nullptr);
    m_Store.clear();
    // The free entries lived in the store just cleared, so the list must be emptied with it. The
    // bucket count stays.
    m_Free = nullptr;
    m_Count = 0;
}

// Asking creates the entry if it is new. f1 and f2 receive copies, so changing them later does not
// update the cache.
void GetCachedFeaturePair(const CPolyhedronNode* first, const CPolyhedronNode* second, Feature*& f1, Feature*& f2)
{
    FeaturePairEntry& e = FeaturePairCache::Get().FindOrInsert(first, second);
    f1 = e.f1;
    f2 = e.f2;
}
