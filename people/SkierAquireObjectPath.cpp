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
    float ride = 0.0f;
    float wait = 0.0f;
    bool lift = false;
    bool queued = false;
};

TRouteArrival ArrivalAt(CCorvaneElement* to)
{
    TRouteArrival arrival;
    arrival.join = GetRouteJoinPoint(to);
    TGuestLiftRide lift;
    if (to->GetClassId() != CLASS_ID_LIFT || !GetGuestLiftRide(to, lift))
        return arrival;
    arrival.lift = true;
    const TVector3& first = lift.first;
    // The ride weighs the largest component of the climb 10 and the others 2.5: ten quick lengths.
    const float ride = QuickLength(lift.top.x - first.x, lift.top.y - first.y, lift.top.z - first.z);
    const float speed = lift.speed;
    const float capacity = lift.capacity;
    const float seconds = lift.secondsBetweenChairs;
    arrival.ride = speed > 0.0f ? 10.0f * ride / speed : UNUSABLE_LIFT_COST;
    const float queued = static_cast<float>(lift.queued);
    const float rate = seconds > 0.0f ? capacity / seconds : 0.0f;
    if (queued > 0.0f) {
        arrival.queued = true;
        arrival.wait = rate > 0.0f && std::isfinite(rate) ? 5.0f * queued / rate : UNUSABLE_LIFT_COST;
    }
    return arrival;
}

// The terms are added in one order (move, ride, wait), so an edge costs the same to the bit however it is reached.
float EdgeCost(const TVector3& exit, const TRouteArrival& to)
{
    float cost = MoveCostBetween(exit, to.join);
    if (!to.lift)
        return cost;
    cost += to.ride;
    if (to.queued)
        cost += to.wait;
    return cost;
}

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
    s.candidates.clear();
    s.candidates.push_back(target);
    const size_t firstLift = s.candidates.size();
    for (const auto& [id, element] : layer->GetPlacedElements()) {
        if (element && element != target && element->GetClassId() == CLASS_ID_LIFT && IsElementUsable(element))
            s.candidates.push_back(element);
    }
    std::sort(s.candidates.begin() + static_cast<std::ptrdiff_t>(firstLift), s.candidates.end(),
              [](const CCorvaneElement* a, const CCorvaneElement* b) { return a->GetElementId() < b->GetElementId(); });
    s.arrivals.clear();
    for (CCorvaneElement* candidate : s.candidates)
        s.arrivals.push_back(ArrivalAt(candidate));

    // The nodes are numbered by the search: the candidates, then the guest. Their records are the search's own,
    // in flat arrays, and the open queue holds totals by value: the graph is small and complete, so the search
    // weighs and compares far more often than it does anything else.
    const auto count = static_cast<int32_t>(s.candidates.size());
    const int32_t start = count;
    s.nodes.assign(static_cast<size_t>(count) + 1, TRouteNode{});
    s.heapIndex.assign(static_cast<size_t>(count) + 1, -1);
    CCorvaneElement* const* candidates = s.candidates.data();
    const TRouteArrival* arrivals = s.arrivals.data();
    TRouteNode* nodes = s.nodes.data();
    int32_t* heapIndex = s.heapIndex.data();
    // The estimate's end, the target's join point (the first candidate is the target).
    const TVector3 goal = arrivals[0].join;
    s.open.Bind(heapIndex);
    s.open.Clear();
    s.result.clear();
    const auto element = [&](int32_t index) -> CCorvaneElement* { return index == start ? guest : candidates[index]; };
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
        const TVector3 exit = GetRouteExitPoint(m);
        const float costSoFar = nodes[mi].costSoFar;
        // The popped element itself is closed, so the closed test passes it over too.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t place = heapIndex[i];
            if (place == CLOSED)
                continue;
            const float g = costSoFar + EdgeCost(exit, arrivals[i]);
            TRouteNode& n = nodes[i];
            if (place == -1) {
                const TVector3 from = GetRouteExitPoint(candidates[i]);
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
