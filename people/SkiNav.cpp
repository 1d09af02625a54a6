// The grid path finder, the grid walk, the segment clip and the smoothed skiing line.
#include "people/SkiNav.h"

#include "core/Random.h"
#include "core/ScratchVector.h"
#include "people/SearchOpenQueue.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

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

// The part of a step's cost that the to-cell alone decides for a mover: its height, the add for its flags (and
// wear) and the add for moguls. A search reads these once for every cell it reaches, into a flat array, rather
// than each cell's record for each of its up to eight neighbours.
struct TCellCost
{
    float z = 0.0f;
    float flagAdd = 0.0f;
    float mogulAdd = 0.0f;
};

TCellCost CellCost(const TMover& mover, const CQuadBucket* cell)
{
    TCellCost c;
    c.z = cell->m_Centre.z;
    const uint32_t flags = cell->m_Flags;
    switch (mover.kind) {
    case EMoverKind::Guest:
        if (flags & CF_OBJECT)
            c.flagAdd = 1000.0f;
        else if (flags & CF_PATH)
            c.flagAdd = 5.0f;
        else if (flags & CF_TREES)
            c.flagAdd = 100.0f;
        else if (flags & CF_RESTRICTED)
            c.flagAdd = 80.0f;
        else
            c.flagAdd = 10.0f + 0.2f * cell->m_SnowWear;
        // Adding 0 to the (positive) cost leaves it as it is, so every level adds its mogul term.
        if (flags & CF_MOGULS)
            c.mogulAdd = mover.level == 0 ? 10.0f : (mover.level >= 2 ? -5.0f : 0.0f);
        break;
    case EMoverKind::Snowmobile:
        c.flagAdd = (flags & CF_OBJECT) ? 1010.0f : (flags & CF_TREES) ? 110.0f : (flags & CF_PATH) ? 15.0f : 10.0f;
        break;
    case EMoverKind::Other: break;
    }
    return c;
}

// One step onto a cell from a cell of height fromZ; draw gives the guest's random 0..32767 (the search draws from a
// copy of the game generator it keeps in a register).
template <class TDraw>
float StepCost(const TMover& mover, float fromZ, const TCellCost& to, TDraw&& draw)
{
    switch (mover.kind) {
    case EMoverKind::Guest: {
        const float d = to.z - fromZ;
        const float t = COMFORT_DROP[mover.level];
        // All three slopes worked out and one picked: the choice is as random as the ground, so no branch.
        const float up = 30.0f * d, easy = 20.0f * (1.0f - d / t), steep = 5.0f * (t - d);
        float cost = d > 0.0f ? up : (d >= t ? easy : steep);
        cost += to.flagAdd;
        cost += to.mogulAdd;
        return cost + static_cast<float>(draw() % 10);
    }
    case EMoverKind::Snowmobile: return to.flagAdd;
    case EMoverKind::Other: break;
    }
    return to.z - fromZ;
}

// The game generator's step, run on a local copy of its state inside a search and written back when the search
// ends, so a search draws exactly the numbers GameRand would have given it without a call per step.
struct TLocalRand
{
    uint32_t state;
    int operator()()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

// A node of the grid search, one per cell in flat arrays that persist from search to search. The heap index and the
// search stamp live in arrays of their own: the heap rewrites the index on every sift step and every neighbour's
// stamp is read, and 4 bytes a cell keep those in cache.
struct TGridNode
{
    float costSoFar = 0.0f;
    float estimate = 0.0f;
    // The cell index the node was reached from, -1 for the start.
    int32_t parent = 0;
};

// The node pool (one node per cell, indexed like the cells), its search counter and the open queue.
// The side of the square blocks of cells whose step terms a search reads together.
constexpr int32_t COST_BLOCK = 16;

struct TGridSearch
{
    std::unique_ptr<TGridNode[]> nodes;
    // -1 while the node is in no queue.
    std::unique_ptr<int32_t[]> heapIndex;
    // The search that last closed each node; a node is closed by writing the stamp, never by clearing a pass.
    std::unique_ptr<int32_t[]> stamps;
    // The cells of the blocks the current search reached, as its mover sees them, and the search that last read
    // each block.
    std::unique_ptr<TCellCost[]> costs;
    std::unique_ptr<int32_t[]> blockStamps;
    size_t count = 0;
    int32_t counter = 0;
    CSearchOpenQueue open;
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

// A node's neighbours in the order the search weighs them (the order decides which draw each step gets): the four
// straight steps, then the four diagonal ones.
constexpr int32_t STEP_COLUMNS[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr int32_t STEP_ROWS[8] = {1, -1, 0, 0, 1, -1, 1, -1};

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
    const TMover who = ResolveMover(mover);
    return StepCost(who, from->m_Centre.z, CellCost(who, to), GameRand);
}

int32_t GetLastPathNodesExpanded() { return Grid().expanded; }

void ReleasePathFinder()
{
    TGridSearch& g = Grid();
    g.open.Release();
    g.open.Bind(nullptr);
    g.nodes.reset();
    g.heapIndex.reset();
    g.stamps.reset();
    g.costs.reset();
    g.blockStamps.reset();
    g.count = 0;
    g.counter = 0;
    g.expanded = 0;
    std::vector<CellCrossing>().swap(ClipCrossings());
    std::vector<CellCrossing>().swap(SmoothCrossings());
    std::vector<TVector3>().swap(SmoothPoints());
}

bool FindPath(CResortModel* layer, CCorvaneElement* mover, const TVector3& start, const TVector3& goal,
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
        g.nodes = std::make_unique<TGridNode[]>(cells);
        g.heapIndex = std::make_unique<int32_t[]>(cells);
        std::fill_n(g.heapIndex.get(), cells, -1);
        g.stamps = std::make_unique<int32_t[]>(cells);
        g.costs = std::make_unique<TCellCost[]>(cells);
        // At most a block per cell, whatever the grid's shape.
        g.blockStamps = std::make_unique<int32_t[]>(cells);
        g.open.Bind(g.heapIndex.get());
        g.count = cells;
        g.counter = 0;
    }
    if (g.counter == INT32_MAX) {
        // Stamps start again rather than wrap into ones that old nodes still carry.
        std::fill_n(g.stamps.get(), g.count, 0);
        std::fill_n(g.blockStamps.get(), g.count, 0);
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
    // The cells' terms are read a block of cells at a time, when the search first reaches a cell of the block: a
    // search that heads straight for its goal reaches a small part of its window, and a block's records lie in a
    // few runs of memory where one cell's neighbours lie far apart.
    TCellCost* costs = g.costs.get();
    int32_t* blockStamps = g.blockStamps.get();
    const int32_t blockColumns = (columns + COST_BLOCK - 1) / COST_BLOCK;
    const auto reach = [&](int32_t nc, int32_t nr) {
        // Cells in the window are never negative: the block is found by shifts.
        constexpr auto block = static_cast<uint32_t>(COST_BLOCK);
        const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(nr) / block) * blockColumns +
                          static_cast<int32_t>(static_cast<uint32_t>(nc) / block);
        if (blockStamps[b] == stamp)
            return;
        blockStamps[b] = stamp;
        const int32_t c0 = nc - nc % COST_BLOCK, r0 = nr - nr % COST_BLOCK;
        const int32_t c1 = std::min(c0 + COST_BLOCK, columns), r1 = std::min(r0 + COST_BLOCK, rows);
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
                costs[c + columns * r] = CellCost(who, &cellArray[c + columns * r]);
    };
    reach(sc, sr);
    TGridNode* nodes = g.nodes.get();
    int32_t* stamps = g.stamps.get();
    const int32_t* heapIndex = g.heapIndex.get();
    TLocalRand draw{GameGetRandState()};
    g.open.Clear();
    TGridNode& first = nodes[startIndex];
    first.costSoFar = 0.0f;
    first.estimate = 0.0f;
    first.parent = -1;
    g.open.Push(0.0f, startIndex);

    int32_t neighbours[8], neighbourColumns[8], neighbourRows[8];
    const int32_t stepCount = allowDiagonal ? 8 : 4;
    int32_t stepOffsets[8];
    for (int32_t k = 0; k < 8; ++k)
        stepOffsets[k] = STEP_COLUMNS[k] + columns * STEP_ROWS[k];
    while (!g.open.IsEmpty()) {
        const int32_t index = g.open.Pop();
        TGridNode& node = nodes[index];
        stamps[index] = stamp;
        ++g.expanded;
        if (index == goalIndex) {
            GameSeedRand(draw.state);
            size_t steps = 0;
            for (int32_t at = index; at >= 0; at = nodes[at].parent)
                ++steps;
            MakeRoom(path, path.size() + steps);
            for (int32_t at = index; at >= 0; at = nodes[at].parent)
                path.push_back(cellArray[at].m_Centre);
            g.open.Clear();
            return true;
        }
        const int32_t c = index % columns, r = index / columns;
        int32_t n = 0;
        if (c > minC && c < maxC && r > minR && r < maxR) {
            // Inside the window's border every neighbour is in it.
            n = stepCount;
            for (int32_t k = 0; k < stepCount; ++k) {
                neighbourColumns[k] = c + STEP_COLUMNS[k];
                neighbourRows[k] = r + STEP_ROWS[k];
                neighbours[k] = index + stepOffsets[k];
            }
        } else {
            for (int32_t k = 0; k < stepCount; ++k) {
                const int32_t nc = c + STEP_COLUMNS[k], nr = r + STEP_ROWS[k];
                if (nc >= minC && nc <= maxC && nr >= minR && nr <= maxR) {
                    neighbourColumns[n] = nc;
                    neighbourRows[n] = nr;
                    neighbours[n++] = nc + columns * nr;
                }
            }
        }
        const float hereZ = costs[index].z;
        const float costHere = node.costSoFar;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t ni = neighbours[k];
            if (stamps[ni] == stamp)
                continue;
            TGridNode& next = nodes[ni];
            const bool reached = heapIndex[ni] != -1;
            if (!reached)
                reach(neighbourColumns[k], neighbourRows[k]);
            const TCellCost& there = costs[ni];
            const float cost = costHere + StepCost(who, hereZ, there, draw);
            if (!reached) {
                next.costSoFar = cost;
                next.estimate = Estimate(neighbourColumns[k], neighbourRows[k], gc, gr, there.z, goalHeight);
                next.parent = index;
                g.open.Push(cost + next.estimate, ni);
            } else if (cost < next.costSoFar) {
                next.costSoFar = cost;
                next.parent = index;
                g.open.Update(ni, cost + next.estimate);
            }
        }
    }
    GameSeedRand(draw.state);
    g.open.Clear();
    return false;
}

void GridRaycast(CResortModel* layer, std::vector<CellCrossing>& crossings, const TVector2& from, const TVector2& to)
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

TVector2 ClipSegmentToTerrain(CResortModel* layer, const TVector2& from, const TVector2& to, float low, float high)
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

void SmoothSkierPath(CResortModel* layer, CCorvaneElement* mover, const std::vector<TVector3>& coarse,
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
