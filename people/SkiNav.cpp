// The grid path finder, the grid walk, the segment clip and the smoothed skiing line.
#include "people/SkiNav.h"

#include "core/Random.h"
#include "core/ScratchVector.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "terrain/QuadBucket.h"
#include "world/SearchNode.h"
#include "world/SkiLogicLayer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Who moves decides the step cost; resolved once per search rather than once per step.
enum class EMoverKind { Guest, Snowmobile, Other };

struct TMover
{
    EMoverKind kind = EMoverKind::Other;
    int32_t level = 3;
};

TMover ResolveMover(CCorvaneElement* mover)
{
    TMover m;
    if (auto* guest = dynamic_cast<CSkier*>(mover)) {
        m.kind = EMoverKind::Guest;
        m.level = std::clamp(guest->m_Stats.m_Ability, 0, 3);
    } else if (auto* staff = dynamic_cast<CStaffMember*>(mover)) {
        if (staff->m_StaffType == STAFF_TYPE_SNOWMOBILE_PATROL || staff->m_StaffType == STAFF_TYPE_SNOWMOBILE_TOUR)
            m.kind = EMoverKind::Snowmobile;
    }
    return m;
}

// The comfortable drop per step of each ability level.
constexpr float COMFORT_DROP[4] = {-2.0f, -5.0f, -10.0f, -30.0f};

float EdgeCost(const TMover& mover, const CQuadBucket* from, const CQuadBucket* to)
{
    const uint32_t flags = to->m_Flags;
    switch (mover.kind) {
    case EMoverKind::Guest: {
        const float d = to->m_Centre.z - from->m_Centre.z;
        const float t = COMFORT_DROP[mover.level];
        float cost;
        if (d > 0.0f)
            cost = 30.0f * d;
        else if (d >= t)
            cost = 20.0f * (1.0f - d / t);
        else
            cost = 5.0f * (t - d);
        if (flags & CF_OBJECT)
            cost += 1000.0f;
        else if (flags & CF_PATH)
            cost += 5.0f;
        else if (flags & CF_TREES)
            cost += 100.0f;
        else if (flags & CF_RESTRICTED)
            cost += 80.0f;
        else
            cost += 10.0f + 0.2f * to->m_SnowWear;
        if (flags & CF_MOGULS) {
            if (mover.level == 0)
                cost += 10.0f;
            else if (mover.level >= 2)
                cost -= 5.0f;
        }
        return cost + static_cast<float>(GameRand() % 10);
    }
    case EMoverKind::Snowmobile:
        if (flags & CF_OBJECT)
            return 1010.0f;
        if (flags & CF_TREES)
            return 110.0f;
        if (flags & CF_PATH)
            return 15.0f;
        return 10.0f;
    case EMoverKind::Other: break;
    }
    return to->m_Centre.z - from->m_Centre.z;
}

// The open queue of the grid search: the binary heap of CPriorityQueue with the same sift rules (so equal totals
// come out in the same order), comparing the nodes' totals directly instead of through the virtual order, which
// the search calls a few hundred thousand times on a large map.
class CGridOpenQueue
{
public:
    bool IsEmpty() const { return m_Heap.empty(); }
    void Push(CSearchNode* node)
    {
        m_Heap.push_back(node);
        node->m_HeapIndex = static_cast<int32_t>(m_Heap.size() - 1);
        SiftUp(node->m_HeapIndex);
    }
    CSearchNode* Pop()
    {
        CSearchNode* root = m_Heap[0];
        root->m_HeapIndex = -1;
        CSearchNode* last = m_Heap.back();
        m_Heap.pop_back();
        if (!m_Heap.empty()) {
            Place(0, last);
            SiftDown(0);
        }
        return root;
    }
    void Update(CSearchNode* node)
    {
        const int32_t i = node->m_HeapIndex;
        if (i > 0 && !(m_Heap[static_cast<size_t>((i - 1) / 2)]->m_TotalCost < node->m_TotalCost))
            SiftUp(i);
        else
            SiftDown(i);
    }
    void Clear()
    {
        for (CSearchNode* n : m_Heap)
            n->m_HeapIndex = -1;
        m_Heap.clear();
    }
    void Release()
    {
        Clear();
        std::vector<CSearchNode*>().swap(m_Heap);
    }

private:
    void Place(int32_t i, CSearchNode* node)
    {
        m_Heap[static_cast<size_t>(i)] = node;
        node->m_HeapIndex = i;
    }
    void SiftUp(int32_t i)
    {
        CSearchNode* node = m_Heap[static_cast<size_t>(i)];
        while (i > 0) {
            const int32_t parent = (i - 1) / 2;
            CSearchNode* p = m_Heap[static_cast<size_t>(parent)];
            if (p->m_TotalCost < node->m_TotalCost)
                break;
            Place(i, p);
            i = parent;
        }
        Place(i, node);
    }
    void SiftDown(int32_t i)
    {
        const int32_t n = static_cast<int32_t>(m_Heap.size());
        CSearchNode* node = m_Heap[static_cast<size_t>(i)];
        for (;;) {
            const int32_t l = 2 * i + 1, r = l + 1;
            int32_t child;
            if (r < n) {
                CSearchNode* a = m_Heap[static_cast<size_t>(l)];
                CSearchNode* b = m_Heap[static_cast<size_t>(r)];
                if (node->m_TotalCost < a->m_TotalCost && node->m_TotalCost < b->m_TotalCost)
                    break;
                child = a->m_TotalCost < b->m_TotalCost ? l : r;
            } else if (l < n) {
                if (node->m_TotalCost < m_Heap[static_cast<size_t>(l)]->m_TotalCost)
                    break;
                child = l;
            } else {
                break;
            }
            Place(i, m_Heap[static_cast<size_t>(child)]);
            i = child;
        }
        Place(i, node);
    }

    std::vector<CSearchNode*> m_Heap;
};

// The node pool (one node per cell, indexed like the cells), its search counter and the open queue.
struct TGridSearch
{
    std::unique_ptr<CSearchNode[]> nodes;
    size_t count = 0;
    int32_t counter = 0;
    CGridOpenQueue open;
    int32_t neighbours[8] = {};
    int32_t expanded = 0;
};

TGridSearch& Grid()
{
    static TGridSearch grid;
    return grid;
}

std::vector<CellCrossing>& ClipCrossings()
{
    static std::vector<CellCrossing> crossings;
    return crossings;
}

std::vector<CellCrossing>& SmoothCrossings()
{
    static std::vector<CellCrossing> crossings;
    return crossings;
}

// The smoothed line before it is copied into the mover's path.
std::vector<TVector3>& SmoothPoints()
{
    static std::vector<TVector3> points;
    return points;
}

// A path buffer that must grow is grown at once to room for this many points (3 kB) or for the longest path planned
// so far, whichever is more, up to PATH_ROOM_TO_LONGEST points: buffers are handed from departed guests to new ones,
// and growing them one doubling at a time would keep a resort with a steady flow of guests allocating.
constexpr size_t PATH_MIN_ROOM = 256;
constexpr size_t PATH_ROOM_TO_LONGEST = 512;
size_t g_LongestPath = 0;

// Paths longer than that (across much of the map) are few at a time: their buffers come from shared spares and go
// back when their mover's next path is short, so every mover that once had a long path does not keep a long buffer
// and the next mover to get one does not allocate it.
struct TLongPaths;
using TLongPathRoom = TRoomPool<TVector3, TLongPaths, PATH_ROOM_TO_LONGEST>;

// Room for n points in a mover's path with one allocation, rounded up to a power of two: a path that outgrows its
// buffer at least doubles it, so the buffers of movers that keep replanning soon stop growing.
void MakeRoom(std::vector<TVector3>& path, size_t n)
{
    g_LongestPath = std::max(g_LongestPath, n);
    if (n <= path.capacity())
        return;
    if (n > PATH_ROOM_TO_LONGEST) {
        TLongPathRoom::Reserve(path, n);
        return;
    }
    path.reserve(std::bit_ceil(std::max({n, std::min(2 * path.capacity(), PATH_ROOM_TO_LONGEST), PATH_MIN_ROOM,
                                         std::min(g_LongestPath, PATH_ROOM_TO_LONGEST)})));
}

float Estimate(int32_t column, int32_t row, int32_t goalColumn, int32_t goalRow, float height, float goalHeight)
{
    const float dc = static_cast<float>(std::abs(column - goalColumn));
    const float dr = static_cast<float>(std::abs(row - goalRow));
    float e = 10.0f * (1.5f * std::max(dc, dr) + 0.375f * std::min(dc, dr));
    if (goalHeight >= height)
        e += 10.0f * (goalHeight - height);
    return e;
}

} // namespace

float PathEdgeCost(CCorvaneElement* mover, const CQuadBucket* from, const CQuadBucket* to)
{
    if (!from || !to)
        return 0.0f;
    return EdgeCost(ResolveMover(mover), from, to);
}

int32_t GetLastPathNodesExpanded() { return Grid().expanded; }

void ReleasePathFinder()
{
    TGridSearch& g = Grid();
    g.open.Release();
    g.nodes.reset();
    g.count = 0;
    g.counter = 0;
    g.expanded = 0;
    std::vector<CellCrossing>().swap(ClipCrossings());
    std::vector<CellCrossing>().swap(SmoothCrossings());
    std::vector<TVector3>().swap(SmoothPoints());
}

bool FindPath(CSkiLogicLayer* layer, CCorvaneElement* mover, const TVector3& start, const TVector3& goal,
              std::vector<TVector3>& path, bool allowDiagonal)
{
    TGridSearch& g = Grid();
    g.expanded = 0;
    path.clear();
    path.push_back(goal);
    if (!layer)
        return false;
    const size_t cells = layer->Cells().size();
    const int32_t columns = layer->GetColumns();
    const int32_t rows = layer->GetRows();
    if (cells == 0 || columns <= 0 || rows <= 0 || static_cast<size_t>(columns) * rows != cells)
        return false;
    if (g.count < cells) {
        g.open.Clear();
        g.nodes = std::make_unique<CSearchNode[]>(cells);
        g.count = cells;
        g.counter = 0;
    }
    if (g.counter == INT32_MAX) {
        // Stamps start again rather than wrap into ones that old nodes still carry.
        for (size_t i = 0; i < g.count; ++i)
            g.nodes[i].m_SearchStamp = 0;
        g.counter = 0;
    }
    const int32_t stamp = ++g.counter;

    CQuadBucket* startCell = layer->GetCellAtPoint(start.x, start.y);
    CQuadBucket* goalCell = layer->GetCellAtPoint(goal.x, goal.y);
    if (!startCell || !goalCell)
        return false;
    if (startCell == goalCell)
        return true;
    CQuadBucket* cellArray = layer->Cells().data();
    const int32_t startIndex = static_cast<int32_t>(startCell - cellArray);
    const int32_t goalIndex = static_cast<int32_t>(goalCell - cellArray);
    const int32_t sc = startIndex % columns, sr = startIndex / columns;
    const int32_t gc = goalIndex % columns, gr = goalIndex / columns;
    const float goalHeight = goalCell->m_Centre.z;

    // Only cells in a box around start and goal are expanded.
    const int32_t cc = (sc + gc) >> 1;
    const int32_t cr = (sr + gr) >> 1;
    const int32_t w = ((std::abs(sc - gc) + std::abs(sr - gr)) >> 1) + 2;
    const int32_t minC = std::max(0, cc - w), maxC = std::min(columns - 1, cc + w);
    const int32_t minR = std::max(0, cr - w), maxR = std::min(rows - 1, cr + w);

    const TMover who = ResolveMover(mover);
    CSearchNode* nodes = g.nodes.get();
    g.open.Clear();
    CSearchNode& first = nodes[startIndex];
    first.m_CostSoFar = 0.0f;
    first.m_Estimate = 0.0f;
    first.m_TotalCost = 0.0f;
    first.m_Parent = -1;
    g.open.Push(&first);

    while (!g.open.IsEmpty()) {
        CSearchNode* node = g.open.Pop();
        node->m_SearchStamp = stamp;
        ++g.expanded;
        const int32_t index = static_cast<int32_t>(node - nodes);
        if (index == goalIndex) {
            size_t steps = 0;
            for (int32_t at = index; at >= 0; at = nodes[at].m_Parent)
                ++steps;
            MakeRoom(path, path.size() + steps);
            for (int32_t at = index; at >= 0; at = nodes[at].m_Parent)
                path.push_back(cellArray[at].m_Centre);
            g.open.Clear();
            return true;
        }
        const int32_t c = index % columns, r = index / columns;
        int32_t n = 0;
        const auto add = [&](int32_t nc, int32_t nr) {
            if (nc >= minC && nc <= maxC && nr >= minR && nr <= maxR)
                g.neighbours[n++] = nc + columns * nr;
        };
        add(c, r + 1);
        add(c, r - 1);
        add(c + 1, r);
        add(c - 1, r);
        if (allowDiagonal) {
            add(c + 1, r + 1);
            add(c + 1, r - 1);
            add(c - 1, r + 1);
            add(c - 1, r - 1);
        }
        const CQuadBucket* here = &cellArray[index];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t ni = g.neighbours[k];
            CSearchNode& next = nodes[ni];
            if (next.m_SearchStamp == stamp)
                continue;
            const CQuadBucket* there = &cellArray[ni];
            const float cost = node->m_CostSoFar + EdgeCost(who, here, there);
            if (next.m_HeapIndex == -1) {
                next.m_CostSoFar = cost;
                next.m_Estimate = Estimate(ni % columns, ni / columns, gc, gr, there->m_Centre.z, goalHeight);
                next.m_Parent = index;
                next.m_TotalCost = cost + next.m_Estimate;
                g.open.Push(&next);
            } else if (cost < next.m_CostSoFar) {
                next.m_CostSoFar = cost;
                next.m_Parent = index;
                next.m_TotalCost = cost + next.m_Estimate;
                g.open.Update(&next);
            }
        }
    }
    g.open.Clear();
    return false;
}

void GridRaycast(CSkiLogicLayer* layer, std::vector<CellCrossing>& crossings, const TVector2& from, const TVector2& to)
{
    if (!layer)
        return;
    if (from.x == to.x && from.y == to.y) {
        crossings.push_back({layer->GetCellAtPoint(from.x, from.y), from, to});
        return;
    }
    float ax, ay, bx, by;
    layer->WorldToCell(from.x, from.y, ax, ay);
    layer->WorldToCell(to.x, to.y, bx, by);
    const float dx = bx - ax, dy = by - ay;
    float stepX = FLT_MAX, nextX = FLT_MAX, stepY = FLT_MAX, nextY = FLT_MAX;
    if (dx != 0.0f) {
        stepX = std::fabs(1.0f / dx);
        nextX = std::max((std::floor(ax) - ax) / dx, (std::ceil(ax) - ax) / dx);
    }
    if (dy != 0.0f) {
        stepY = std::fabs(1.0f / dy);
        nextY = std::max((std::floor(ay) - ay) / dy, (std::ceil(ay) - ay) / dy);
    }
    // A segment on the grid crosses at most columns + rows + 1 cells; far-away or huge segments (whose steps
    // vanish against the float's precision) stop there instead of walking for ever.
    const int64_t limit = 2 * (static_cast<int64_t>(layer->GetColumns()) + layer->GetRows()) + 4;
    const float limitX = std::max(1.0f, static_cast<float>(layer->GetColumns())) - 0.5f;
    const float limitY = std::max(1.0f, static_cast<float>(layer->GetRows())) - 0.5f;
    const auto world = [&](float t) {
        TVector2 p;
        layer->CellToWorld(ax + dx * t, ay + dy * t, p.x, p.y);
        return p;
    };
    float t0 = 0.0f, t1 = 0.0f;
    int64_t steps = 0;
    do {
        if (nextX >= 1.0f && nextY >= 1.0f) {
            t1 = 1.0f;
        } else if (nextX < nextY) {
            t1 = nextX;
            nextX += stepX;
        } else {
            t1 = nextY;
            nextY += stepY;
        }
        const float mid = 0.5f * (t0 + t1);
        // Clamped to the grid before the truncation, so no point converts outside the int range.
        const float mx = std::clamp(ax + dx * mid, -1.0f, limitX);
        const float my = std::clamp(ay + dy * mid, -1.0f, limitY);
        CQuadBucket* cell = std::isfinite(mx) && std::isfinite(my)
                                ? layer->GetCellAt(static_cast<int32_t>(mx), static_cast<int32_t>(my))
                                : nullptr;
        crossings.push_back({cell, world(t0), world(t1)});
        t0 = t1;
    } while (t1 < 1.0f && ++steps < limit);
}

TVector2 ClipSegmentToTerrain(CSkiLogicLayer* layer, const TVector2& from, const TVector2& to, float low, float high)
{
    std::vector<CellCrossing>& crossings = ClipCrossings();
    crossings.clear();
    GridRaycast(layer, crossings, from, to);
    if (crossings.empty())
        return from;
    float previous = layer->GetHeightAt(from.x, from.y, nullptr, false);
    const CTerrainVertex* vertices = layer->GetVertexArray();
    const auto along = [](const CellCrossing& c, float t) {
        // A step whose heights leave no room for the division stops at the crossing's entry.
        if (!std::isfinite(t))
            t = 0.0f;
        return TVector2(c.entry.x + t * (c.exit.x - c.entry.x), c.entry.y + t * (c.exit.y - c.entry.y));
    };
    for (const CellCrossing& c : crossings) {
        if (!c.cell)
            return c.entry;
        if (c.cell->m_Flags & SKI_LINE_BLOCKING_FLAGS)
            return c.entry;
        const float h = c.cell->GetHeightAt(vertices, c.exit.x, c.exit.y, nullptr, false);
        if (h > high)
            return along(c, std::clamp((high - previous) / (h - previous + 0.1f), 0.0f, 1.0f));
        if (h < low)
            return along(c, (previous - low) / (previous - h + 0.1f));
        previous = h;
    }
    return to;
}

void SmoothSkierPath(CSkiLogicLayer* layer, CCorvaneElement* mover, const std::vector<TVector3>& coarse,
                     std::vector<TVector3>& out)
{
    const int32_t n = static_cast<int32_t>(coarse.size());
    if (n == 0)
        return;
    out.clear();
    if (n == 1 || !layer) {
        out.push_back(coarse[0]);
        return;
    }
    // Built in the finder's own buffer and copied once, so the mover's path grows at most once per plan.
    std::vector<TVector3>& line = SmoothPoints();
    line.clear();
    line.push_back(coarse[0]);
    const TMover who = ResolveMover(mover);
    const int32_t level = who.kind == EMoverKind::Guest ? who.level : 3;
    std::vector<CellCrossing>& crossings = SmoothCrossings();
    const int32_t lookAhead = 3 + GameRand() % 3;
    int32_t i = 0;
    while (i < n - 1) {
        const int32_t u = std::min(i + lookAhead + GameRand() % 3, n - 1);
        const TVector3& pi = coarse[static_cast<size_t>(i)];
        const TVector3& pu = coarse[static_cast<size_t>(u)];
        crossings.clear();
        GridRaycast(layer, crossings, TVector2(pi.x, pi.y), TVector2(pu.x, pu.y));
        const bool blocked = std::any_of(crossings.begin(), crossings.end(), [](const CellCrossing& c) {
            return c.cell && (c.cell->m_Flags & SKI_LINE_BLOCKING_FLAGS);
        });
        if (blocked) {
            for (int32_t k = i + 1; k <= u; ++k)
                line.push_back(coarse[static_cast<size_t>(k)]);
            i = u;
            continue;
        }
        const float vx = std::fabs(pi.x - pu.x), vy = std::fabs(pi.y - pu.y), vz = std::fabs(pi.z - pu.z);
        const float big = std::max({vx, vy, vz});
        float m = big + 0.25f * (vx + vy + vz - big);
        if (m <= 0.0f)
            m = 1.0f;
        const float slope = (pu.z - pi.z) / m;
        for (int32_t k = 0; k < 2; ++k) {
            float a = 0.0f;
            if (slope > 0.0f) {
                const float r = static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX);
                switch (level) {
                case 0: a = 6.0f * r * slope; break;
                case 1: a = (4.0f * r + 1.0f) * slope; break;
                case 2: a = (r + 4.0f) * slope; break;
                default: a = 3.0f * slope; break;
                }
            }
            const float k0 = 0.5f * static_cast<float>(k), k1 = 0.5f * static_cast<float>(k + 1);
            const TVector2 p0(pi.x + (pu.x - pi.x) * k0, pi.y + (pu.y - pi.y) * k0);
            const TVector2 p1(pi.x + (pu.x - pi.x) * k1, pi.y + (pu.y - pi.y) * k1);
            const TVector2 normal(p0.y - p1.y, p1.x - p0.x);
            const TVector2 r1(p0.x + 0.25f * (p1.x - p0.x), p0.y + 0.25f * (p1.y - p0.y));
            const float h1 = layer->GetHeightAt(p1.x, p1.y, nullptr, false);
            const float hr1 = layer->GetHeightAt(r1.x, r1.y, nullptr, false);
            const TVector2 q2(p0.x + 0.75f * (p1.x - p0.x), p0.y + 0.75f * (p1.y - p0.y));
            const TVector2 r2 = ClipSegmentToTerrain(layer, q2, TVector2(q2.x + a * normal.x, q2.y + a * normal.y),
                                                     std::min(h1, hr1), std::max(h1, hr1));
            for (const float t : {0.2f, 0.4f, 0.6f, 0.8f}) {
                const float s = 1.0f - t;
                const float b0 = s * s * s, b1 = 3.0f * s * s * t, b2 = 3.0f * s * t * t, b3 = t * t * t;
                const float x = b0 * p0.x + b1 * r1.x + b2 * r2.x + b3 * p1.x;
                const float y = b0 * p0.y + b1 * r1.y + b2 * r2.y + b3 * p1.y;
                line.push_back(TVector3(x, y, layer->GetHeightAt(x, y, nullptr, false)));
            }
        }
        i = u;
    }
    MakeRoom(out, line.size());
    out.assign(line.begin(), line.end());
    TLongPathRoom::Settle(out);
}
