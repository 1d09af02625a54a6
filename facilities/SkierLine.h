// The waiting line of a facility: a marked path of waypoints (0 is the front) and the guests standing on it, front
// first. The line only positions and orders guests; its owner decides when the first one is admitted.
#pragma once

#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSkier;
class CResortModel;

// Stands in for a waypoint while a line has none.
constexpr TVector3 SKIER_LINE_FALLBACK_POINT{1100.0f, 1020.0f, 1000.0f};
// Admitting with this substate takes the first guest when it stands near the front (lifts).
constexpr int32_t SKIER_LINE_ANY_SUBSTATE = -1;
// Room a line's queue has from the start. A longer line takes a larger queue from the lines' shared spares and
// gives it back once it is short again, so a busy line does not allocate as guests join it.
constexpr size_t SKIER_LINE_QUEUE_ROOM = 64;

class CSkierLine
{
public:
    CSkierLine();
    ~CSkierLine();
    CSkierLine(const CSkierLine&) = delete;
    CSkierLine& operator=(const CSkierLine&) = delete;

    void AddWaypoint(const TVector3& point) { m_Waypoints.push_back(point); }
    // Appends the guest at the back; its spot is the waypoint count (behind the marked path). Returns that spot.
    int32_t AddSkier(CSkier* skier);
    int32_t IndexOf(const CSkier* skier) const;
    void RemoveSkier(const CSkier* skier);
    // Where the guest walks next; with advance the guest may move up one spot.
    TVector3 GetNextSpot(CSkier* skier, bool advance);
    // The first guest when it may be admitted (near the front for SKIER_LINE_ANY_SUBSTATE, else in the substate),
    // taken off the queue; none otherwise.
    CSkier* TakeFirstSkier(int32_t subState);
    CSkier* GetFirstIfAtFront(CSkier* skier) const;
    TVector3 GetJoinPoint() const;
    bool IsOnWaypoints(const CSkier* skier) const;
    TVector3 GetFirstPoint() const;
    TVector3 GetLastPoint() const;
    void SnapPointsToTerrain(CResortModel* layer);
    // Releases every queued guest; the waypoints stay.
    void Clear();
    void ClearWaypoints() { m_Waypoints.clear(); }

    const std::vector<TVector3>& Waypoints() const { return m_Waypoints; }
    std::vector<TVector3>& Waypoints() { return m_Waypoints; }
    const std::vector<CSkier*>& Queue() const { return m_Queue; }
    std::vector<CSkier*>& Queue() { return m_Queue; }
    // The diagnostic of the last lookup of a guest that was not queued (not shown to the player).
    const std::string& LastDiagnostic() const { return m_Diagnostic; }

    // The layer whose elements name a lost guest's target in the diagnostic.
    void SetLayer(CResortModel* layer) { m_Layer = layer; }

    // A guest leaves the line to choose something else: its route references go and it starts over.
    static void ReleaseSkier(CSkier* skier);

private:
    TVector3 WaypointAt(int32_t index) const;

    std::vector<TVector3> m_Waypoints;
    std::vector<CSkier*> m_Queue;
    std::string m_Diagnostic;
    CResortModel* m_Layer = nullptr;
};
