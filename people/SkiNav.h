// Paths over the terrain cell grid: an A* search from the cell under a start point to the cell under a goal point
// whose step cost depends on who moves, the cells a straight segment crosses, a segment cut where the ground stops
// a mover, and the curved skiing line a guest on skis follows instead of the cell centres.
//
// A path is a vector of points stored goal first: element 0 is the exact goal point and the last element is the
// point nearest the mover, so movers consume it from the back.
//
// The five operations share process-wide scratch state (the node pool, the open queue, the crossing vectors) and
// run on the main thread only; none of them may be entered again while it runs.
#pragma once

#include "core/Vector2.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCorvaneElement;
class CQuadBucket;
class CResortModel;

// Staff kinds that drive over the snow rather than walk (their steps ignore the slope).
constexpr int32_t STAFF_TYPE_SNOWMOBILE_PATROL = 5;
constexpr int32_t STAFF_TYPE_SNOWMOBILE_TOUR = 12;
// Cells a smoothed skiing line and a clipped sideways swerve never cross: building, trees, walking path.
constexpr uint32_t SKI_LINE_BLOCKING_FLAGS = 0x1003;

// One step of a grid walk: the cell crossed and where the segment enters and leaves it, in world coordinates.
struct CellCrossing
{
    CQuadBucket* cell = nullptr;
    TVector2 entry;
    TVector2 exit;
};

// True when a path was found (or start and goal share a cell): path = goal point, goal cell centre, the centres
// on the way, start cell centre. False when the search ran out of open nodes within its window or a cell is
// missing: path = the goal point alone.
bool FindPath(CResortModel* layer, CCorvaneElement* mover, const TVector3& start, const TVector3& goal,
              std::vector<TVector3>& path, bool allowDiagonal);
// The cost of one step between neighbouring cells for this mover (a guest draws a random 0..9 on top).
float PathEdgeCost(CCorvaneElement* mover, const CQuadBucket* from, const CQuadBucket* to);
// Appends the crossings of the segment (world x, y) in order from the first point to the second.
void GridRaycast(CResortModel* layer, std::vector<CellCrossing>& crossings, const TVector2& from, const TVector2& to);
// Where a mover along the segment has to stop: the entry of the first building, tree or path cell, or where the
// ground leaves the band low .. high; the to point when nothing stops it.
TVector2 ClipSegmentToTerrain(CResortModel* layer, const TVector2& from, const TVector2& to, float low, float high);
// Rewrites a path from FindPath into the sampled curved line of a guest on skis (out keeps goal-first order).
void SmoothSkierPath(CResortModel* layer, CCorvaneElement* mover, const std::vector<TVector3>& coarse,
                     std::vector<TVector3>& out);

// What the last FindPath did: nodes popped from the open queue (benchmarks and tests read it).
int32_t GetLastPathNodesExpanded();
// Frees the node pool and the scratch vectors (the next search allocates them again).
void ReleasePathFinder();
