// The lift's record in saved games: one field list for both directions.
#include "facilities/Lift.h"

#include "core/DebugPrintf.h"
#include "facilities/FacilityHooks.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>

#include <cstdio>

template <typename TArchive>
bool CLift::Serialize(TArchive& ar, TArchived<TArchive, CLift>& lift, TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = 0;
    if (!ar.Version(version, 1, LIFT_RECORD_VERSION, "CLift::Read", "lift record"))
        return false;
    ar.Vec3(lift.m_ServicePoint);
    int32_t texts = 0;
    // The texts list is always empty; a file that says otherwise has a layout nobody knows.
    if (!ar.Count(texts, 0, 1))
        return false;
    int32_t waypoints = static_cast<int32_t>(lift.m_Line.Waypoints().size());
    if (!ar.Count(waypoints, 4096, 12))
        return false;
    ar.Resize(lift.m_Line.Waypoints(), static_cast<size_t>(waypoints));
    for (auto& point : lift.m_Line.Waypoints())
        ar.Vec3(point);
    std::vector<int32_t> queueIds;
    if constexpr (!TArchive::LOADING)
        for (const CSkier* skier : lift.m_Line.Queue())
            queueIds.push_back(skier ? GuestElement(skier)->GetElementId() : 0);
    int32_t queued = static_cast<int32_t>(queueIds.size());
    if (!ar.Count(queued, 65536, 4))
        return false;
    ar.Resize(queueIds, static_cast<size_t>(queued));
    for (auto& id : queueIds)
        ar.I32(id);
    ar.I32(lift.m_Kind);
    ar.I32(lift.m_RunningTicks);
    ar.Bool(lift.m_FallFlag);
    auto& stats = lift.m_Stats;
    CBaseStructureStats::SerializeBlock(ar, stats);
    int32_t repairer = stats.m_RepairerId;
    if constexpr (!TArchive::LOADING)
        repairer = stats.m_Repairer ? StaffElement(stats.m_Repairer)->GetElementId() : stats.m_RepairerId;
    ar.I32(repairer);
    if (!CCorvaneElement::SerializeBaseBlock(ar, lift, layer))
        return false;
    // The second copies of the statistics; loading keeps these.
    ar.F32(stats.m_Condition);
    ar.F32(stats.m_RunningCosts);
    ar.F32(stats.m_MaintenanceCosts);
    ar.I32(stats.m_Occupants);
    ar.I32(stats.m_LifetimeGuests);
    ar.I32(stats.m_Reserved[0]);
    ar.I32(stats.m_Reserved[1]);
    ar.Bool(stats.m_Broken);
    ar.I32(lift.m_DefinitionKey);
    ar.Vec3(lift.m_Position);
    int32_t cellIndex = lift.m_Cell ? lift.m_Cell->m_CellIndex : -1;
    int32_t column = lift.m_Cell ? lift.m_Cell->m_Column : lift.m_SavedColumn;
    int32_t row = lift.m_Cell ? lift.m_Cell->m_Row : lift.m_SavedRow;
    ar.I32(cellIndex);
    ar.I32(column);
    ar.I32(row);
    ar.F64(lift.m_CablePosition);
    ar.F64(lift.m_Speed);
    if (!CSkiLiftElement::SerializePlacement(ar, lift.m_Exit.m_Position))
        return false;
    int32_t poles = static_cast<int32_t>(lift.m_Poles.size());
    int32_t chairs = static_cast<int32_t>(lift.m_Chairs.size());
    if (version >= 2) {
        if (!ar.Count(poles, MAX_LIFT_POLES, 16))
            return false;
    } else {
        uint8_t count = static_cast<uint8_t>(poles);
        ar.U8(count);
        poles = count;
    }
    if constexpr (TArchive::LOADING) {
        // The count is checked against what remains before a pole is made.
        if (!ar.Ok())
            return false;
        lift.DropPoles();
        lift.m_Poles.Reset(static_cast<size_t>(poles));
    }
    for (int32_t k = 0; k < poles; ++k)
        if (!CSkiLiftElement::SerializePlacement(ar, lift.m_Poles[static_cast<size_t>(k)].m_Position))
            return false;
    if (version >= 2) {
        if (!ar.Count(chairs, MAX_LIFT_CHAIRS, 8))
            return false;
    } else {
        uint8_t count = static_cast<uint8_t>(chairs);
        ar.U8(count);
        chairs = count;
    }
    // The chairs are made anew from the loop when the lift is read: their records give only their riders.
    std::vector<std::vector<int32_t>> riderIds;
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok())
            return false;
        riderIds.resize(static_cast<size_t>(chairs));
    } else {
        for (const auto& chair : lift.m_Chairs)
            riderIds.push_back(chair.RiderIds());
    }
    for (auto& ids : riderIds)
        if (!CLiftChairInstance::SerializeRiders(ar, ids))
            return false;
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok())
            return false;
        lift.m_Stats.m_RepairerId = repairer;
        lift.m_SavedColumn = column;
        lift.m_SavedRow = row;
        lift.m_QueueIds = queueIds;
        lift.m_SavedRiderIds = std::move(riderIds);
    }
    return ar.Ok();
}

template bool CLift::Serialize(CLoadArchive&, CLift&, CResortModel*);
template bool CLift::Serialize(CSaveArchive&, const CLift&, const CResortModel*);

bool CLift::Write(CByteWriter& file, CResortModel* layer)
{
    m_Stage = LIFT_STAGE_BUILT;
    CSaveArchive ar(file);
    return Serialize(ar, *static_cast<const CLift*>(this), static_cast<const CResortModel*>(layer));
}

bool CLift::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    const int32_t kind = m_Kind;
    // The record is consumed whole before anything else is decided, so the next record still reads.
    if (!Serialize(ar, *this, layer))
        return false;
    // The saved game's group made this class; a record of another kind or class would be saved elsewhere next.
    if (m_Kind != kind || m_ClassId != CLASS_ID_LIFT) {
        DebugPrintf("CLift::Read: a record of kind %d, class %d in the lifts of kind %d\n", m_Kind, m_ClassId, kind);
        return false;
    }
    // Every piece stands on the map: a station or pole far off it would string a cable of absurd length.
    if (layer && layer->HasTerrain()) {
        const float x1 = GRID_ORIGIN + layer->GetColumns() * CELL_SIZE, y1 = GRID_ORIGIN + layer->GetRows() * CELL_SIZE;
        auto onMap = [&](const TVector3& p) {
            return std::isfinite(p.z) && p.x >= GRID_ORIGIN && p.x <= x1 && p.y >= GRID_ORIGIN && p.y <= y1;
        };
        bool inside = onMap(m_Position) && onMap(m_Exit.m_Position);
        for (const auto& pole : m_Poles)
            inside = inside && onMap(pole.m_Position);
        if (!inside) {
            DebugPrintf("CLift::Read: a lift piece stands off the map\n");
            return false;
        }
    }
    m_Layer = layer;
    m_Line.SetLayer(layer);
    m_Stage = LIFT_STAGE_BUILT;
    m_Definition = FindLiftDefinition(m_DefinitionKey);
    if (!m_Definition) {
        DebugPrintf("CLift::Read: lift definition %d is not loaded\n", m_DefinitionKey);
        return false;
    }
    ++m_Definition->m_BuiltCount;
    char name[160];
    std::snprintf(name, sizeof(name), "%s %i", m_Definition->m_Name.c_str(), m_Definition->m_BuiltCount);
    SetName(name);
    m_Exit.m_Mesh = m_Definition->m_MeshObjects[LIFT_MESH_END];
    NamePieces();
    m_Capacity = m_Definition->m_Capacity;
    m_ShowSkiers = m_Definition->m_ShowSkiers;
    m_ChairSpacing = static_cast<double>(m_Definition->m_SecondsBetweenChairs) * m_Definition->m_Speed;
    m_Cell = nullptr;
    if (layer && layer->HasTerrain()) {
        m_Cell = layer->GetCellChecked(m_SavedColumn, m_SavedRow);
        if (m_Cell)
            m_Cell->AddElement(this);
    }
    const std::vector<std::vector<int32_t>> riderIds = std::move(m_SavedRiderIds);
    m_SavedRiderIds.clear();
    SettlePoles();
    // The cable is rebuilt from the meshes; the saved waypoints (a mesh may have changed) and service point stay.
    const std::vector<TVector3> waypoints = m_Line.Waypoints();
    const TVector3 servicePoint = m_ServicePoint;
    BuildCable();
    m_Line.Waypoints() = waypoints;
    m_ServicePoint = servicePoint;
    m_ChairsMade = false;
    CreateChairs();
    MakeLights();
    // A lift read broken puts its wrench back up at its first tick (below): the game is read while the screen
    // that loads it ticks, and a marker inserted now would land under the level's own layer, which hides it.
    // Saved chair records go to the new chairs in order; records beyond the chairs go to the last one.
    for (size_t k = 0; k < riderIds.size() && !m_Chairs.empty(); ++k) {
        CLiftChairInstance& chair = m_Chairs[std::min(k, m_Chairs.size() - 1)];
        if (k < m_Chairs.size())
            chair.m_Riders.clear();
        for (int32_t id : riderIds[k])
            if (CSkier* skier = layer ? layer->FindAnySkier(id) : nullptr)
                chair.m_Riders.push_back(skier);
    }
    // The queue's guests come back by id (ids that name no guest are dropped), only now: the new chairs are placed
    // by a pass of the loop, and a chair standing at the boarding point then would board the line's front guest,
    // whom the saved riders put on above would drop from the chair, leaving it riding on none.
    m_Line.Queue().clear();
    if (layer)
        for (int32_t id : m_QueueIds)
            if (CSkier* skier = layer->FindAnySkier(id))
                m_Line.Queue().push_back(skier);
    return true;
}
