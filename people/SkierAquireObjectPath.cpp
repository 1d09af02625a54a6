// The route search over the guest, the usable lifts and the target, its costs and its saved record.
#include "people/SkierAquireObjectPath.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/SearchOpenQueue.h"
#include "people/Skier.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Costs of a lift whose definition gives no usable speed or loading rate: dear enough that a guest climbs
// rather than counts on it, finite so that the search's sums stay numbers.
constexpr float UNUSABLE_LIFT_COST = 1.0e9f;
// The least room a guest's route gets: a few lifts and the two targets.
constexpr size_t MIN_ROUTE_ROOM = 8;
// The largest absolute component plus a quarter of the other two: the searches' quick 3-D length.
float QuickLength(float x, float y, float z)
{
    x = std::fabs(x);
    y = std::fabs(y);
    z = std::fabs(z);
    const float big = std::max({x, y, z});
    return big + 0.25f * (x + y + z - big);
}

// MoveCost's terms, inline: a search weighs every candidate from every element it expands.
inline float MoveCostBetween(const TVector3& a, const TVector3& b)
{
    const float dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y), dz = std::fabs(b.z - a.z);
    const float big = std::max({dx, dy, dz});
    const float rest = dx + dy + dz - big;
    if (b.z > a.z)
        return 15.0f * dz + 1.2f * big + 0.3f * rest;
    const float length = big + 0.25f * rest;
    if (length <= 0.0f)
        return 0.0f;
    return length * (1.2f - 0.6f * 1.4144272f * std::min(dz / length, 0.707f));
}

// What every edge into an element adds up: where a guest joins it and, for a lift, the ride and the wait at its
// line. Nothing a search reads changes while it runs, so each candidate's is worked out once a search rather than
// once an edge (a search weighs every candidate from every element it expands).
struct TRouteArrival
{
    TVector3 join;
    // +0 where there is none (no lift, nobody queued): a move is never negative, so adding it leaves the move as
    // it is, to the bit, and every edge adds both.
    float ride = 0.0f;
    float wait = 0.0f;
};

// The arrival at an element whose join point is already read.
TRouteArrival ArrivalAt(CCorvaneElement* to, const TVector3& join)
{
    TRouteArrival arrival;
    arrival.join = join;
    TGuestLiftRide lift;
    if (to->GetClassId() != CLASS_ID_LIFT || !GetGuestLiftRide(to, lift))
        return arrival;
    const TVector3& first = lift.first;
    // The ride weighs the largest component of the climb 10 and the others 2.5: ten quick lengths.
    const float ride = QuickLength(lift.top.x - first.x, lift.top.y - first.y, lift.top.z - first.z);
    const float speed = lift.speed;
    const float capacity = lift.capacity;
    const float seconds = lift.secondsBetweenChairs;
    arrival.ride = speed > 0.0f ? 10.0f * ride / speed : UNUSABLE_LIFT_COST;
    const float queued = static_cast<float>(lift.queued);
    const float rate = seconds > 0.0f ? capacity / seconds : 0.0f;
    if (queued > 0.0f)
        arrival.wait = rate > 0.0f && std::isfinite(rate) ? 5.0f * queued / rate : UNUSABLE_LIFT_COST;
    return arrival;
}

TRouteArrival ArrivalAt(CCorvaneElement* to) { return ArrivalAt(to, GetRouteJoinPoint(to)); }

// The terms are added in one order (move, ride, wait), so an edge costs the same to the bit however it is reached
// and whether its move was weighed now or kept from an earlier search.
inline float AddArrival(float move, const TRouteArrival& to) { return (move + to.ride) + to.wait; }

float EdgeCost(const TVector3& exit, const TRouteArrival& to) { return AddArrival(MoveCostBetween(exit, to.join), to); }

bool SameBits(const TVector3& a, const TVector3& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// The walks between lifts, kept from search to search: every search of a resort weighs the moves from lifts' tops
// to lifts' lines, and few of those points move between searches. Each search reads every placed lift's exit and
// join point again and weighs again only the moves whose points differ from the ones they were weighed from (to
// the bit), so a move read from the table is the one the search would weigh: a lift built, removed or moved, a line
// that grows past its waypoints (its join point follows the last guest) all show as points that differ. The table
// is indexed by the lifts' places in id order; a lift coming or going shifts the places and so the points.
struct TLiftMoves
{
    // Every placed lift, usable or not, in id order, and its points this search.
    std::vector<CCorvaneElement*> lifts;
    std::vector<TVector3> exits;
    std::vector<TVector3> joins;
    // The points the table was weighed from, and the table: row = from a lift's exit, column = to a lift's join.
    std::vector<TVector3> weighedExits;
    std::vector<TVector3> weighedJoins;
    std::vector<float> moves;
    std::vector<int32_t> staleColumns;
    size_t count = 0;

    void Refresh()
    {
        const size_t n = lifts.size();
        if (n != count) {
            count = n;
            moves.assign(n * n, 0.0f);
            weighedExits = exits;
            weighedJoins = joins;
            for (size_t from = 0; from < n; ++from)
                WeighRow(from);
            return;
        }
        staleColumns.clear();
        for (size_t to = 0; to < n; ++to) {
            if (!SameBits(joins[to], weighedJoins[to])) {
                weighedJoins[to] = joins[to];
                staleColumns.push_back(static_cast<int32_t>(to));
            }
        }
        for (size_t from = 0; from < n; ++from) {
            if (!SameBits(exits[from], weighedExits[from])) {
                weighedExits[from] = exits[from];
                WeighRow(from);
            } else {
                float* row = moves.data() + from * n;
                for (const int32_t to : staleColumns)
                    row[to] = MoveCostBetween(weighedExits[from], weighedJoins[static_cast<size_t>(to)]);
            }
        }
    }
    void WeighRow(size_t from)
    {
        float* row = moves.data() + from * count;
        for (size_t to = 0; to < count; ++to)
            row[to] = MoveCostBetween(weighedExits[from], weighedJoins[to]);
    }
};

// A node of the route search: the candidates by their index, then the guest (the start).
struct TRouteNode
{
    float costSoFar = 0.0f;
    float estimate = 0.0f;
    // The node it was reached from, -1 for the start.
    int32_t parent = -1;
};
// The heap index of a node the search has closed (-1 is a node in no queue yet).
constexpr int32_t CLOSED = -2;

struct TRouteSearch
{
    CSearchOpenQueue open;
    std::vector<CCorvaneElement*> candidates;
    // The candidates' arrivals, index for index.
    std::vector<TRouteArrival> arrivals;
    // The candidates' places among the placed lifts (-1 for a target that is none).
    std::vector<int32_t> places;
    std::vector<int32_t> live;
    TLiftMoves liftMoves;
    // The nodes and their heap indices (-1 while in no queue), index for index with the candidates and the start.
    std::vector<TRouteNode> nodes;
    std::vector<int32_t> heapIndex;
    std::vector<CCorvaneElement*> result;
};

TRouteSearch& Route()
{
    static TRouteSearch search;
    return search;
}

} // namespace

float MoveCost(const TVector3& a, const TVector3& b) { return MoveCostBetween(a, b); }

float RouteEdgeCost(CCorvaneElement* from, CCorvaneElement* to)
{
    return EdgeCost(GetRouteExitPoint(from), ArrivalAt(to));
}

float RouteEstimate(CCorvaneElement* from, CCorvaneElement* target)
{
    const TVector3 a = GetRouteExitPoint(from);
    const TVector3 b = GetRouteJoinPoint(target);
    return QuickLength(b.x - a.x, b.y - a.y, b.z - a.z);
}

bool CSkierAquireObjectPath::Search(CSkier* guest, int32_t targetId)
{
    CResortModel* layer = guest ? guest->m_Layer : nullptr;
    if (!layer)
        return false;
    CCorvaneElement* target = layer->FindAny(targetId);
    if (!target)
        return false;
    if (target->GetClassId() == CLASS_ID_RUN_MARKER || target->GetClassId() == CLASS_ID_JUMP) {
        if (CCorvaneElement* lift = GetFeedingLift(target))
            target = lift;
    }
    if (target->IsRemoved())
        return false;

    TRouteSearch& s = Route();
    // Lifts in the order they were placed (element ids grow with creation), whatever the registry's hashing.
    TLiftMoves& table = s.liftMoves;
    table.lifts.clear();
    for (const auto& [id, element] : layer->GetPlacedElements()) {
        if (element && element->GetClassId() == CLASS_ID_LIFT)
            table.lifts.push_back(element);
    }
    // The registry lists its elements by id already, so the sort is only checked for.
    const auto byId = [](const CCorvaneElement* a, const CCorvaneElement* b) {
        return a->GetElementId() < b->GetElementId();
    };
    if (!std::is_sorted(table.lifts.begin(), table.lifts.end(), byId))
        std::sort(table.lifts.begin(), table.lifts.end(), byId);
    table.exits.clear();
    table.joins.clear();
    for (CCorvaneElement* lift : table.lifts) {
        table.exits.push_back(GetRouteExitPoint(lift));
        table.joins.push_back(GetRouteJoinPoint(lift));
    }
    table.Refresh();
    s.candidates.clear();
    s.places.clear();
    s.arrivals.clear();
    s.candidates.push_back(target);
    s.places.push_back(-1);
    s.arrivals.push_back(ArrivalAt(target));
    for (size_t k = 0; k < table.lifts.size(); ++k) {
        CCorvaneElement* lift = table.lifts[k];
        if (lift == target) {
            s.places[0] = static_cast<int32_t>(k);
        } else if (IsElementUsable(lift)) {
            s.candidates.push_back(lift);
            s.places.push_back(static_cast<int32_t>(k));
            s.arrivals.push_back(ArrivalAt(lift, table.joins[k]));
        }
    }

    // The nodes are numbered by the search: the candidates, then the guest. Their records are the search's own,
    // in flat arrays, and the open queue holds totals by value: the graph is small and complete, so the search
    // weighs and compares far more often than it does anything else.
    const auto count = static_cast<int32_t>(s.candidates.size());
    const int32_t start = count;
    s.nodes.assign(static_cast<size_t>(count) + 1, TRouteNode{});
    s.heapIndex.assign(static_cast<size_t>(count) + 1, -1);
    CCorvaneElement* const* candidates = s.candidates.data();
    const TRouteArrival* arrivals = s.arrivals.data();
    const int32_t* places = s.places.data();
    const TVector3* liftExits = table.weighedExits.data();
    const float* moves = table.moves.data();
    const size_t liftCount = table.count;
    TRouteNode* nodes = s.nodes.data();
    int32_t* heapIndex = s.heapIndex.data();
    // The estimate's end, the target's join point (the first candidate is the target).
    const TVector3 goal = arrivals[0].join;
    s.open.Bind(heapIndex);
    s.open.Clear();
    s.result.clear();
    const auto element = [&](int32_t index) -> CCorvaneElement* { return index == start ? guest : candidates[index]; };
    const auto exitOf = [&](int32_t index) {
        return index < count && places[index] >= 0 ? liftExits[places[index]] : GetRouteExitPoint(element(index));
    };
    s.live.resize(static_cast<size_t>(count));
    int32_t* live = s.live.data();
    int32_t liveCount = count;
    for (int32_t i = 0; i < count; ++i)
        live[i] = i;
    s.open.Push(0.0f, start);
    while (!s.open.IsEmpty()) {
        const int32_t mi = s.open.Pop();
        // Closed: a popped node is never queued again.
        heapIndex[mi] = CLOSED;
        CCorvaneElement* m = element(mi);
        if (m == target) {
            for (int32_t p = nodes[mi].parent; p != -1; p = nodes[p].parent)
                s.result.push_back(element(p));
            break;
        }
        const TVector3 exit = exitOf(mi);
        const float costSoFar = nodes[mi].costSoFar;
        // From a lift its moves come from the table (the guest's own are weighed now); the target, when it is no
        // lift, has no column there.
        const float* row = mi != start ? moves + static_cast<size_t>(places[mi]) * liftCount : nullptr;
        // The nodes not closed yet, in index order: the popped one and any closed since the last pass drop out
        // as the pass goes.
        int32_t kept = 0;
        for (int32_t k = 0; k < liveCount; ++k) {
            const int32_t i = live[k];
            const int32_t place = heapIndex[i];
            if (place == CLOSED)
                continue;
            live[kept++] = i;
            const float move = row && places[i] >= 0 ? row[places[i]] : MoveCostBetween(exit, arrivals[i].join);
            const float g = costSoFar + AddArrival(move, arrivals[i]);
            TRouteNode& n = nodes[i];
            if (place == -1) {
                const TVector3 from = exitOf(i);
                n.costSoFar = g;
                n.estimate = QuickLength(goal.x - from.x, goal.y - from.y, goal.z - from.z);
                n.parent = mi;
                s.open.Push(g + n.estimate, i);
            } else if (g < n.costSoFar) {
                n.costSoFar = g;
                n.parent = mi;
                s.open.Update(i, g + n.estimate);
            }
        }
        liveCount = kept;
    }
    s.open.Clear();

    m_Route.clear();
    // Room for the longest route there can be (every usable lift, the target, the requested target), rounded up so
    // that lifts breaking down and coming back do not make a guest's route allocate again.
    const size_t longest = s.candidates.size() + 1;
    if (longest > m_Route.capacity())
        m_Route.reserve(std::bit_ceil(std::max<size_t>(longest, MIN_ROUTE_ROOM)));
    if (s.result.size() >= 2) {
        for (size_t i = s.result.size() - 1; i-- > 0;)
            m_Route.push_back(s.result[i]->GetElementId());
    }
    if (s.result.empty())
        DebugPrintf("Warning: Aquire Search Path not found!\n");
    m_Route.push_back(target->GetElementId());
    // A run marker or jump follows the lift that feeds it; a target reached directly is named once, or the guest
    // would ride the lift (or visit the building) a second time.
    if (targetId != target->GetElementId())
        m_Route.push_back(targetId);
    return true;
}

int32_t CSkierAquireObjectPath::IndexOf(const CResortModel* layer, const CCorvaneElement* element) const
{
    if (!layer || !element)
        return -1;
    for (size_t i = 0; i < m_Route.size(); ++i) {
        if (m_Route[i] != 0 && layer->FindAny(m_Route[i]) == element)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool CSkierAquireObjectPath::DropMissing(const CResortModel* layer)
{
    if (!layer || m_Route.empty())
        return true;
    const int32_t finalTarget = m_Route.back();
    bool targetKept = false;
    std::vector<int32_t> kept;
    kept.reserve(m_Route.size());
    for (size_t i = 0; i < m_Route.size(); ++i) {
        const int32_t id = m_Route[i];
        const CCorvaneElement* element = id != 0 ? layer->FindAny(id) : nullptr;
        if (element && !element->IsRemoved()) {
            kept.push_back(id);
            if (i + 1 == m_Route.size())
                targetKept = true;
        } else {
            DebugPrintf("CSkierAquireObjectPath: route element %d is gone, dropped\n", id);
        }
    }
    m_Route.swap(kept);
    if (!targetKept)
        DebugPrintf("CSkierAquireObjectPath: route target %d is gone\n", finalTarget);
    return targetKept;
}

template <typename TArchive>
bool CSkierAquireObjectPath::Serialize(TArchive& ar, TArchived<TArchive, CSkierAquireObjectPath>& path,
                                       const CResortModel* layer)
{
    for (auto* list : {&path.m_Route, &path.m_SecondList}) {
        int32_t count = static_cast<int32_t>(list->size());
        if (!ar.Count(count, MAX_ROUTE_IDS, 4)) {
            DebugPrintf("CSkierAquireObjectPath::Read: a route of %d ids refused\n", count);
            return false;
        }
        if constexpr (TArchive::LOADING) {
            // Appended as stored; the guest's tick drops ids whose element has gone when it uses the route.
            for (int32_t i = 0; i < count; ++i) {
                int32_t id = 0;
                ar.I32(id);
                list->push_back(id);
            }
        } else {
            for (const int32_t id : *list) {
                const bool gone = layer && (id == 0 || !layer->FindAny(id));
                ar.I32(gone ? 0 : id);
            }
        }
    }
    return ar.Ok();
}

void CSkierAquireObjectPath::Write(CByteWriter& file, const CResortModel* layer) const
{
    CSaveArchive ar(file);
    Serialize(ar, *this, layer);
}

bool CSkierAquireObjectPath::Read(CByteReader& file)
{
    CLoadArchive ar(file);
    return Serialize(ar, *this, nullptr);
}

template bool CSkierAquireObjectPath::Serialize<CLoadArchive>(CLoadArchive&, CSkierAquireObjectPath&,
                                                              const CResortModel*);
template bool CSkierAquireObjectPath::Serialize<CSaveArchive>(CSaveArchive&, const CSkierAquireObjectPath&,
                                                              const CResortModel*);
