// Planning a mover's path to a point or an element, consuming it, and its saved record.
#include "people/SkierManeuverPath.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/SkiNav.h"
#include "people/Skier.h"
#include "people/SkierAquireObjectPath.h"
#include "people/StaffMember.h"
#include "world/ResortModel.h"

#include <cmath>

namespace {

// The coarse cell path of a guest on skis before it is smoothed.
std::vector<TVector3>& CoarsePath()
{
    // The buffer outlives the call and is shared by every mover, so its contents must be used up
    // before another plan starts, and two plans must not run at once.
    static std::vector<TVector3> coarse;
    return coarse;
}

} // namespace

// Stores the target and empties the old path before anything can fail, so a mover left without a
// path gets the new target from PopNextPoint and not points of its previous plan.
bool CSkierManeuverPath::PlanPath(CResortModel* layer, CCorvaneElement* mover, const TVector3& point,
                                  bool allowDiagonal)
{
    m_TargetPoint = point;
    m_Points.clear();
    if (!mover)
        return false;
    const TVector3 start = *mover->GetPosition();
    auto* guest = dynamic_cast<CSkier*>(mover);
    // Staff, and guests who still need rentals, take the grid path as it is found. For other
    // guests the grid path is only an intermediate result, and m_Points receives the smoothed
    // line.
    if (!guest || guest->m_Stats.m_NeedsRentals) {
        if (FindPath(layer, mover, start, m_TargetPoint, m_Points, allowDiagonal))
            return true;
    } else {
        std::vector<TVector3>& coarse = CoarsePath();
        if (FindPath(layer, mover, start, m_TargetPoint, coarse, allowDiagonal)) {
            SmoothSkierPath(layer, mover, coarse, m_Points);
            return true;
        }
    }
    DebugPrintf("SkiNav Path Does Not Exist for %s!\n", mover->GetName().c_str());
    return false;
}

// Turns the element id into a point and hands it to PlanPath. An id of 0, a null layer or an id
// that is not found is no error: a guest then aims at its own m_TargetPoint, which is separate
// from the path's, and any other mover at the spot where it stands.
bool CSkierManeuverPath::PlanPathTo(CResortModel* layer, CCorvaneElement* mover, int32_t id, bool allowDiagonal)
{
    if (!mover)
        return false;
    auto* guest = dynamic_cast<CSkier*>(mover);
    CCorvaneElement* element = layer && id != 0 ? layer->FindAny(id) : nullptr;
    TVector3 point;
    if (!element) {
        point = guest ? guest->m_TargetPoint : *mover->GetPosition();
    } else {
        switch (element->GetClassId()) {
        case CLASS_ID_STRUCTURE: {
            CStructure* structure = AsStructure(element);
            // The entrance gets a fixed aiming point, so it must be told apart before the general
            // case asks for a route join point.
            if (element == layer->GetEntrance() || (structure && StructureType(*structure) == STRUCTURE_ENTRANCE))
                point = ENTRANCE_TARGET_POINT;
            else
                point = GetRouteJoinPoint(element);
            break;
        }
        case CLASS_ID_LIFT: {
            CLift* lift = AsLift(element);
            auto* staff = dynamic_cast<CStaffMember*>(mover);
            // A guest walking away from the lift's top aims at the top station.
            if (guest && lift && guest->m_StateMachine.m_SubState == LIFT_VISIT_LEAVING_TOP)
                point = LiftTopPosition(*lift);
            else if (staff)
                staff->GetWorkPoint(point, element);
            else
                point = GetRouteJoinPoint(element);
            break;
        }
        case CLASS_ID_JUMP: point = GetRouteJoinPoint(element); break;
        default: point = *element->GetPosition(); break;
        }
    }
    return PlanPath(layer, mover, point, allowDiagonal);
}

// With points stored as C, B, A, successive calls return A, B and C, then the target point on each
// further call. Callers that must notice the end of the path check IsEmpty.
TVector3 CSkierManeuverPath::PopNextPoint()
{
    if (m_Points.empty())
        return m_TargetPoint;
    const TVector3 next = m_Points.back();
    m_Points.pop_back();
    return next;
}

bool IsPointOnTerrain(const CResortModel* layer, const TVector3& point)
{
    // Tested before the layer, so a NaN or infinite coordinate is refused even when there are no
    // bounds to compare with.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    if (!layer)
        return true;
    // Both edges count as terrain: a grid of 100 columns reaches from GRID_ORIGIN to GRID_ORIGIN
    // plus 100 cell sizes inclusive. Height is not bounded.
    const float maxX = GRID_ORIGIN + static_cast<float>(layer->GetColumns()) * layer->GetCellSize();
    const float maxY = GRID_ORIGIN + static_cast<float>(layer->GetRows()) * layer->GetCellSize();
    return point.x >= GRID_ORIGIN && point.x <= maxX && point.y >= GRID_ORIGIN && point.y <= maxY;
}

void AppendSavedPathPoints(std::vector<TVector3>& points, const std::vector<TVector3>& loaded,
                           const CResortModel* layer, const char* where)
{
    int32_t dropped = 0;
    // Kept points retain their order. As paths are consumed from the back, the loaded points are
    // visited before those already in the vector.
    for (const TVector3& p : loaded) {
        if (IsPointOnTerrain(layer, p))
            points.push_back(p);
        else
            ++dropped;
    }
    if (dropped > 0)
        DebugPrintf("%s: %d path points off the terrain dropped\n", where, dropped);
}

template <typename TArchive>
bool CSkierManeuverPath::Serialize(TArchive& ar, TArchived<TArchive, CSkierManeuverPath>& path,
                                   const CResortModel* layer)
{
    // Works on a copy, because the path is const when saving and must stay untouched when a load
    // is refused.
    TVector3 target = path.m_TargetPoint;
    ar.Vec3(target);
    int32_t count = static_cast<int32_t>(path.m_Points.size());
    // The count is checked before it sizes the vector below.
    if (!ar.Count(count, MAX_MANEUVER_PATH_POINTS, 12)) {
        DebugPrintf("CSkierManeuverPath::Load: a path of %d points refused\n", count);
        return false;
    }
    if constexpr (TArchive::LOADING) {
        // Points off the terrain (or not numbers) are dropped below, not refused.
        std::vector<TVector3> loaded(static_cast<size_t>(count));
        for (TVector3& p : loaded)
            ar.Vec3Unchecked(p);
        if (!ar.Ok())
            return false;
        // Where the mover heads once the points are used up: one off the terrain would walk it out of the
        // resort, so the record is refused rather than guessed at.
        if (!IsPointOnTerrain(layer, target)) {
            DebugPrintf("CSkierManeuverPath::Load: target point (%g, %g, %g) off the terrain refused\n", target.x,
                        target.y, target.z);
            ar.Fail();
            return false;
        }
        path.m_TargetPoint = target;
        AppendSavedPathPoints(path.m_Points, loaded, layer, "CSkierManeuverPath::Load");
    } else {
        for (const TVector3& p : path.m_Points)
            ar.Vec3(p);
    }
    return ar.Ok();
}

void CSkierManeuverPath::Save(CByteWriter& file) const
{
    CSaveArchive ar(file);
    // The layer is used only when loading, so none is needed here.
    Serialize(ar, *this, nullptr);
}

bool CSkierManeuverPath::Load(CByteReader& file, const CResortModel* layer)
{
    CLoadArchive ar(file);
    return Serialize(ar, *this, layer);
}

// The template's body is in this source file, so other files can link only to the instantiations
// listed here; another archive type needs its own line.
template bool CSkierManeuverPath::Serialize<CLoadArchive>(CLoadArchive&, CSkierManeuverPath&, const CResortModel*);
template bool CSkierManeuverPath::Serialize<CSaveArchive>(CSaveArchive&, const CSkierManeuverPath&,
                                                          const CResortModel*);
