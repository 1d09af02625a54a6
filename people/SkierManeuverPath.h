// The walking and skiing path of one mover (a guest or a staff member): the points still to visit and the final
// target point of the current plan. Planning goes through the grid path finder; a guest on skis gets the smoothed
// skiing line. Movers take one point at a time from the back with PopNextPoint.
#pragma once

#include "core/ByteArchive.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCorvaneElement;
class CResortModel;

// A path longer than this is no path a grid of at most 256 x 256 cells gives (a smoothed line has about four
// points per cell); a saved record that claims more is refused.
constexpr int32_t MAX_MANEUVER_PATH_POINTS = 65536;
// Where a mover heading for the resort entrance aims.
constexpr TVector3 ENTRANCE_TARGET_POINT{1021.0f, 1021.0f, 1000.0f};

class CSkierManeuverPath
{
public:
    // Plans from the mover's position to the point; false (with a debug line naming the mover) when no path
    // exists, and the mover then heads straight for the target point.
    bool PlanPath(CResortModel* layer, CCorvaneElement* mover, const TVector3& point, bool allowDiagonal);
    // Plans to where the mover meets the element with that id (the queue of a lift, building or jump, the
    // entrance, a staff member's work point, or the element's position).
    bool PlanPathTo(CResortModel* layer, CCorvaneElement* mover, int32_t id, bool allowDiagonal);
    // The next point to visit, taken off the path; the target point once the path is used up.
    TVector3 PopNextPoint();
    bool IsEmpty() const { return m_Points.empty(); }
    void Clear() { m_Points.clear(); }

    // The record: target point, point count, the points in vector order. Load appends the points to those the
    // path holds; with a layer, points outside its terrain are dropped with a debug line.
    void Save(CByteWriter& file) const;
    bool Load(CByteReader& file, const CResortModel* layer);
    template <typename TArchive>
    static bool Serialize(TArchive& ar, TArchived<TArchive, CSkierManeuverPath>& path, const CResortModel* layer);

    // Goal first: the next point to visit is the last element.
    std::vector<TVector3> m_Points;
    TVector3 m_TargetPoint;
};

// Appends the points of a saved path, dropping (with a debug line naming where) those outside the layer's terrain
// or not finite; no layer keeps every finite point. Shared by the guest's and the staff's records.
void AppendSavedPathPoints(std::vector<TVector3>& points, const std::vector<TVector3>& loaded,
                           const CResortModel* layer, const char* where);
// True when the point lies on the layer's terrain (x and y within the grid, every coordinate finite).
bool IsPointOnTerrain(const CResortModel* layer, const TVector3& point);
