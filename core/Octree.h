// The world's spatial index of bounded objects: queries by box, by intersection object and by ray march.
#pragma once

#include "core/Box.h"
#include "core/OctreeNode.h"

#include <cstdint>
#include <vector>

class CBoundedObject;
class GenericIntersection;
class RayInfo;

constexpr int OCTREE_DEFAULT_LEVEL_LIMIT = 5;
// InsertObjectToDepth descends at most this many levels, whatever it is asked (depths are kept in 8 bits and
// every level doubles the nodes a point can be filed under).
constexpr int OCTREE_MAX_LEVELS = 16;
constexpr size_t OCTREE_RESULT_RESERVE = 100000;

// Does not own its objects. An object matches a query's mask when its flags contain every bit of the mask (mask 0
// matches everything). Queries are not re-entrant: a TestIntersection must not run another octree query.
class COctree
{
public:
    COctree();
    // RemoveAll; the objects themselves are not deleted.
    ~COctree();
    COctree(const COctree&) = delete;
    COctree& operator=(const COctree&) = delete;

    // Clears the tree and makes a new, empty root with the bounds.
    void Init(const TBox& bounds);
    // Files the object as deep as its size allows (nodes down to createDepth are made on demand); the reserved
    // argument has no effect. An object outside the root's box is stored in the root.
    void InsertObject(CBoundedObject* object, int reserved = 7, int createDepth = 3);
    // Files static geometry at least at depth 4, descending at most levelLimit levels.
    void InsertObjectToDepth(CBoundedObject* object, int levelLimit);
    void RemoveObject(CBoundedObject* object);
    // After the object's box changed: RemoveObject, then InsertObject with the same arguments.
    void UpdateObject(CBoundedObject* object, int reserved = 7, int createDepth = 3);

    // Appends every matching object whose box overlaps the box (inclusive); with no list the octree's own result
    // list is emptied and used. Returns the list filled.
    std::vector<CBoundedObject*>& QueryBox(const TBox& box, std::vector<CBoundedObject*>* list, uint32_t mask);
    // Every matching object in the tree, same list rule.
    std::vector<CBoundedObject*>& QueryAll(std::vector<CBoundedObject*>* list, uint32_t mask);
    // The nearest hit of the query among the objects whose boxes overlap its bounds; out (when given) gets the
    // object and the query's hit record the hit. On a miss the hit record is left as it was.
    bool Query(GenericIntersection* query, CBoundedObject** out, uint32_t mask);
    // Marches the ray through the cells. Without nearest the first object hit ends the march; with nearest the
    // nearest object of the first cell in which anything is hit wins. margin sets the step past each cell.
    bool QueryRay(RayInfo* ray, CBoundedObject** out, uint32_t mask, bool nearest, float margin);
    // Empties the tree; the objects are not deleted.
    void RemoveAll();
    // A new root with the bounds, every object stored again.
    void Rebuild(const TBox& bounds);
    // Rebuild around the union of the stored objects' boxes grown by margin (nothing happens for an empty tree),
    // so that objects filed before the world's extent was known spread over the tree again.
    bool RebuildAroundObjects(float margin);
    // The union of the boxes of every stored object; false when there is none.
    bool GetContentBounds(TBox& out);

    bool HasRoot() const { return m_Root != nullptr; }
    COctreeNode* GetRoot() const { return m_Root; }
    // The root's box, or the empty box without a root.
    TBox GetRootBox() const { return m_Root != nullptr ? m_Root->m_Box : TBox(); }
    // Ray queries skip objects whose owner is this value while it is set (null: none skipped).
    void SetRayExclusion(const void* owner) { m_RayExclusion = owner; }
    const void* GetRayExclusion() const { return m_RayExclusion; }
    int32_t GetQueryStamp() const { return m_QueryStamp; }
    int GetLevelLimit() const { return m_LevelLimit; }
    std::vector<CBoundedObject*>& GetResults() { return m_Results; }

private:
    void BeginQuery();
    void MakeRoot(const TBox& bounds);
    void NodeInsert(COctreeNode* node, CBoundedObject* object, int depth, int createDepth);
    void NodeInsertToDepth(COctreeNode* node, CBoundedObject* object, int levels);
    void QueryNode(COctreeNode* node, const TBox& box, uint32_t mask, std::vector<CBoundedObject*>& out);
    void CollectNode(COctreeNode* node, uint32_t mask, std::vector<CBoundedObject*>& out);
    void RemoveBySearch(COctreeNode* node, const TBox& grown, CBoundedObject* object);
    static void PrepareBackRefs(CBoundedObject* object);

    COctreeNode* m_Root = nullptr;
    // The stamp of the running (or last) query.
    int32_t m_QueryStamp = 0;
    int32_t m_LevelLimit = OCTREE_DEFAULT_LEVEL_LIMIT;
    const void* m_RayExclusion = nullptr;
    std::vector<CBoundedObject*> m_Results;
};

// Levels below the root an object of this box can descend before it would touch 16 or more cells.
int OctreeDepthEstimate(const TBox& objectBox, const TBox& rootBox, int levelLimit);
