// The triangle trees of the most recently tested Bezier patches: tessellated at the instance's level of detail,
// placed in world space and sorted into boxes. A miss rebuilds the least recently used entry.
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <array>
#include <cstdint>
#include <list>
#include <vector>

class CPatchInstance;
class GenericIntersection;

constexpr size_t PATCH_CACHE_ENTRIES = 64;
constexpr uint16_t PATCH_CACHE_NO_SLOT = 0xFFFF;

struct TPatchCollisionVertex
{
    float u = 0.0f;
    float v = 0.0f;
    TVector3 position;
};

struct TPatchCollisionTriangle
{
    uint16_t a = 0, b = 0, c = 0;
    TBox box;
    TVector3 normal;
};

struct TPatchCollisionItem
{
    uint16_t index = 0;
    uint8_t isTriangle = 1;
};

struct TPatchCollisionNode
{
    TBox box;
    std::vector<TPatchCollisionItem> items;
};

class PatchCollisionEntry
{
public:
    const CPatchInstance* m_Owner = nullptr;
    int32_t m_PatchIndex = -1;
    std::list<PatchCollisionEntry*>::iterator m_LruPosition;
    std::vector<TPatchCollisionVertex> m_Vertices;
    std::vector<TPatchCollisionTriangle> m_Triangles;
    // Node 0 is the root.
    std::vector<TPatchCollisionNode> m_Nodes;

    void Build(CPatchInstance* instance, uint32_t patch);
    // The nearest triangle hit, its barycentric pair replaced by the patch parameters there.
    bool Query(GenericIntersection& query) const;
};

class PatchCollisionCache
{
public:
    static PatchCollisionCache& Get();

    PatchCollisionEntry& Lookup(CPatchInstance* instance, uint32_t patch);
    // Every entry of the instance holds nothing again.
    void Forget(const CPatchInstance* instance);
    // The number of tessellations and tree builds so far.
    uint32_t GetBuildCount() const { return m_Builds; }
    // Least recently used first.
    const std::list<PatchCollisionEntry*>& GetRecency() const { return m_Recency; }

private:
    void Create();

    bool m_Created = false;
    std::array<PatchCollisionEntry, PATCH_CACHE_ENTRIES> m_Entries;
    std::list<PatchCollisionEntry*> m_Recency;
    uint32_t m_Builds = 0;
};
