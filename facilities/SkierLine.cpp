/*
 * Keeps guests in order along a path of waypoints and works out where each one walks next. Every
 * guest carries its own spot number, which starts at the waypoint count and falls toward 0 at the
 * front, while the queue holds who stands before whom. The front guest follows the waypoints
 * alone; a later one heads for its own waypoint when the guest before it is further along, and
 * otherwise trails that guest by a fixed gap. TakeFirstSkier hands the front guest to the caller
 * without releasing it, whereas Clear releases everyone still queued.
 */
#include "facilities/SkierLine.h"

#include "core/DebugPrintf.h"
#include "core/ScratchVector.h"
#include "facilities/FacilityHooks.h"
#include "people/GuestStates.h"
#include "world/CorvaneElement.h"
#include "world/LayerQueries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// These are squares, to be compared with DistanceSquared without a root: 3 units count as on a
// spot, 4 as a free gap, 8 as close enough to board and 10 as at the front.
constexpr float SPOT_REACHED_SQUARED = 9.0f;
constexpr float GAP_SQUARED = 16.0f;
constexpr float BOARD_SQUARED = 64.0f;
constexpr float AT_FRONT_SQUARED = 100.0f;
constexpr float GAP = 4.0f;

// The spare queues of lines longer than their usual room.
struct TLineQueues;
using TLineQueueRoom = TRoomPool<CSkier*, TLineQueues, SKIER_LINE_QUEUE_ROOM>;

float DistanceSquared(const TVector3& a, const TVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// from plus GAP units toward to, by approximate length (0 counts as 1).
TVector3 StepToward(const TVector3& from, const TVector3& to)
{
    TVector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    float length = ApproxLength(d);
    if (length == 0.0f)
        length = 1.0f;
    // The step is not capped at the target: a length of 20 gives a fifth of the way, but a length
    // of 2 gives a scale of 2 and lands beyond it.
    const float s = GAP / length;
    return TVector3{from.x + d.x * s, from.y + d.y * s, from.z + d.z * s};
}

const TVector3& PositionOf(const CSkier* skier) { return GuestElement(skier)->m_Position; }

void Face(CSkier* skier, const TVector3& target)
{
    CCorvaneElement* guest = GuestElement(skier);
    const TVector3 d{target.x - guest->m_Position.x, target.y - guest->m_Position.y, target.z - guest->m_Position.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A guest standing exactly on the target gets a zero direction, which avoids a division by
    // zero.
    if (length > 0.0f)
        guest->m_Direction = TVector3{d.x / length, d.y / length, d.z / length};
    else
        guest->m_Direction = TVector3{0.0f, 0.0f, 0.0f};
}

} // namespace

CSkierLine::CSkierLine() { m_Queue.reserve(SKIER_LINE_QUEUE_ROOM); }

// Guests still queued are released here, so they must outlive the line.
CSkierLine::~CSkierLine() { Clear(); }

void CSkierLine::ReleaseSkier(CSkier* skier)
{
    if (skier)
        ReleaseGuest(*skier);
}

TVector3 CSkierLine::WaypointAt(int32_t index) const
{
    if (m_Waypoints.empty())
        return SKIER_LINE_FALLBACK_POINT;
    // A newly added guest has a spot one past the last index, so with three waypoints spot 3 is
    // read as waypoint 2.
    index = std::clamp(index, 0, static_cast<int32_t>(m_Waypoints.size()) - 1);
    return m_Waypoints[static_cast<size_t>(index)];
}

int32_t CSkierLine::AddSkier(CSkier* skier)
{
    TLineQueueRoom::Reserve(m_Queue, m_Queue.size() + 1);
    m_Queue.push_back(skier);
    GuestLineSpot(*skier) = static_cast<int32_t>(m_Waypoints.size());
    return GuestLineSpot(*skier);
}

int32_t CSkierLine::IndexOf(const CSkier* skier) const
{
    const auto it = std::find(m_Queue.begin(), m_Queue.end(), skier);
    return it == m_Queue.end() ? -1 : static_cast<int32_t>(it - m_Queue.begin());
}

void CSkierLine::RemoveSkier(const CSkier* skier)
{
    // The guest is only taken off the queue and keeps its spot number; one that is not queued
    // changes nothing.
    std::erase(m_Queue, skier);
    TLineQueueRoom::Settle(m_Queue);
}

TVector3 CSkierLine::GetNextSpot(CSkier* skier, bool advance)
{
    const int32_t index = IndexOf(skier);
    if (index < 0) {
        const CCorvaneElement* target = GuestTarget(*skier, m_Layer);
        const std::string name = target ? target->GetName() : std::string();
        char text[160];
        std::snprintf(text, sizeof(text), "Bad Skier Line Reference [%s]", name.c_str());
        m_Diagnostic = text;
        DebugPrintf("%s\n", text);
        // A guest that is not queued is told to stay where it stands.
        return PositionOf(skier);
    }
    // This is a reference, so the changes below are stored in the guest.
    int32_t& spot = GuestLineSpot(*skier);
    const int32_t last = std::max(0, static_cast<int32_t>(m_Waypoints.size()) - 1);
    // Nobody blocks the front guest, so with advance it moves up one spot per call without any
    // distance test, down to spot 0.
    if (index == 0) {
        if (advance) {
            if (spot > 0)
                --spot;
        } else {
            spot = std::clamp(spot, 0, last);
        }
        return WaypointAt(spot);
    }
    CSkier* ahead = m_Queue[static_cast<size_t>(index) - 1];
    const TVector3& aheadAt = PositionOf(ahead);
    // The spot is greater than the one ahead here, so a step down can at most make the two equal.
    // It needs both the guest ahead more than 4 units away and this guest within 3 units of its
    // own waypoint.
    if (GuestLineSpot(*ahead) < spot) {
        const TVector3 target = WaypointAt(spot);
        Face(skier, target);
        if (advance && DistanceSquared(PositionOf(skier), aheadAt) > GAP_SQUARED &&
            DistanceSquared(PositionOf(skier), target) <= SPOT_REACHED_SQUARED) {
            --spot;
            return WaypointAt(spot);
        }
        return target;
    }
    // Both share a spot, or this guest is nearer the front by number, so it aims for a point 4
    // units from the guest ahead, on its own side.
    Face(skier, aheadAt);
    return StepToward(aheadAt, PositionOf(skier));
}

CSkier* CSkierLine::TakeFirstSkier(int32_t subState)
{
    if (m_Queue.empty())
        return nullptr;
    CSkier* first = m_Queue.front();
    // Without a substate the distance to the front decides; with one, only the guest's substate
    // counts and its position is ignored.
    const bool admit = subState == SKIER_LINE_ANY_SUBSTATE
                           ? DistanceSquared(PositionOf(first), GetFirstPoint()) < BOARD_SQUARED
                           : GuestSubState(*first) == subState;
    if (!admit)
        return nullptr;
    m_Queue.erase(m_Queue.begin());
    TLineQueueRoom::Settle(m_Queue);
    return first;
}

CSkier* CSkierLine::GetFirstIfAtFront(CSkier* skier) const
{
    if (m_Queue.empty() || m_Queue.front() != skier)
        return nullptr;
    return DistanceSquared(PositionOf(skier), GetFirstPoint()) < AT_FRONT_SQUARED ? skier : nullptr;
}

TVector3 CSkierLine::GetJoinPoint() const
{
    if (m_Queue.empty())
        return GetLastPoint();
    const CSkier* lastGuest = m_Queue.back();
    // Once the last guest has a waypoint of its own, the end of the path is where newcomers join;
    // before that they line up behind the guest.
    if (IsOnWaypoints(lastGuest))
        return GetLastPoint();
    // Away from the guest before it: step from the guest a gap further along the line from there to the guest.
    const TVector3 from = m_Queue.size() >= 2 ? PositionOf(m_Queue[m_Queue.size() - 2]) : GetLastPoint();
    const TVector3& at = PositionOf(lastGuest);
    // With the earlier guest at x 10 and the last at x 14, this gives x 18, so the join point lies
    // further out than x 14. Two guests on one point give that same point.
    const TVector3 beyond{at.x + (at.x - from.x), at.y + (at.y - from.y), at.z + (at.z - from.z)};
    return StepToward(at, beyond);
}

bool CSkierLine::IsOnWaypoints(const CSkier* skier) const
{
    return GuestLineSpot(*skier) < static_cast<int32_t>(m_Waypoints.size());
}

TVector3 CSkierLine::GetFirstPoint() const
{
    return m_Waypoints.empty() ? SKIER_LINE_FALLBACK_POINT : m_Waypoints.front();
}

TVector3 CSkierLine::GetLastPoint() const
{
    return m_Waypoints.empty() ? SKIER_LINE_FALLBACK_POINT : m_Waypoints.back();
}

void CSkierLine::SnapPointsToTerrain(CResortModel* layer)
{
    if (!layer)
        return;
    for (TVector3& point : m_Waypoints)
        point.z = LayerGroundHeight(layer, point.x, point.y);
}

void CSkierLine::Clear()
{
    for (CSkier* skier : m_Queue)
        ReleaseSkier(skier);
    m_Queue.clear();
}
