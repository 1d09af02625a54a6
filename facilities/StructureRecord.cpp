// The structure's record in saved games: one field list for both directions.
#include "facilities/Structure.h"

#include "core/DebugPrintf.h"
#include "facilities/FacilityHooks.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainEquipment.h"
#include "world/ResortModel.h"

namespace {

// Moves one structure between memory and its saved record through a single template, so the order
// of the calls in Serialize is the record's layout in both directions. Write passes a save archive
// and leaves the entrance out. Read passes a load archive and then turns the plain fields into a
// working structure: it counts the definition, joins the footprint cells, rebuilds looks, line
// points and lights, and enters the list. Pointers travel as ids or cell indices. Read returns
// false when a field fails, the definition is unknown or the footprint leaves the grid.
constexpr size_t STRUCTURE_TEXT_BYTES = 100;
// Fields 48 to 52: position, direction, flag A, the reserved word and the three cell words.
constexpr size_t STRUCTURE_RECORD_TAIL_BYTES = 12 + 12 + 1 + 4 + 12;

// The ids of a list that only the record carries, or that the loader resolves later.
template <typename TArchive>
bool SerializeIds(TArchive& ar, std::vector<int32_t>& ids, uint64_t limit)
{
    // The count goes in front of the ids and has to pass the limit before the list is resized, so
    // a damaged count ends here and not in a huge allocation.
    int32_t count = static_cast<int32_t>(ids.size());
    if (!ar.Count(count, limit, 4))
        return false;
    ar.Resize(ids, static_cast<size_t>(count));
    for (auto& id : ids)
        ar.I32(id);
    return ar.Ok();
}

} // namespace

// Field order is the file format: moving or inserting a field shifts everything behind it in
// existing saves. A new field therefore needs a higher version and a test like the ones below. A
// save works on a const structure and model, so code that changes members sits behind LOADING.
template <typename TArchive>
bool CStructure::Serialize(TArchive& ar, TArchived<TArchive, CStructure>& s, TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = 0;
    if (!ar.Version(version, 1, STRUCTURE_RECORD_VERSION, "CStructure::Read", "structure record"))
        return false;
    // A version 1 record goes straight to the price, version 2 puts the power flag before it, and
    // version 3 puts the staff points before that. Fields an old record lacks keep the values the
    // structure already has. The flag count may be lower than STRUCTURE_STAFF_POINTS; the loop
    // then fills only the first flags.
    if (version >= 3) {
        int32_t points = STRUCTURE_STAFF_POINTS;
        ar.I32(points);
        int32_t flags = STRUCTURE_STAFF_POINTS;
        if (!ar.Count(flags, STRUCTURE_STAFF_POINTS, 1))
            return false;
        for (int32_t k = 0; k < flags; ++k)
            ar.Bool(s.m_StaffPointTaken[static_cast<size_t>(k)]);
    }
    if (version >= 2)
        ar.Bool(s.m_Powered);
    ar.F32(s.m_Price);
    auto& stats = s.m_Stats;
    int32_t texts = static_cast<int32_t>(stats.m_Texts.size());
    // Each text fills a fixed field of 100 bytes, so a count of 3 announces 300 bytes.
    if (!ar.Count(texts, MAX_STRUCTURE_TEXTS, STRUCTURE_TEXT_BYTES))
        return false;
    ar.Resize(stats.m_Texts, static_cast<size_t>(texts));
    for (auto& text : stats.m_Texts)
        ar.FixedString(text, STRUCTURE_TEXT_BYTES);
    ar.I32(stats.m_LifetimeGuests);
    ar.Bool(stats.m_Closed);
    ar.I32(stats.m_StaffCounter);
    // A save prefers the id of the live repairer and falls back to the stored id, so a structure
    // whose repairer is not resolved yet still saves the right one.
    int32_t repairer = stats.m_RepairerId;
    if constexpr (!TArchive::LOADING)
        repairer = stats.m_Repairer ? StaffElement(stats.m_Repairer)->GetElementId() : stats.m_RepairerId;
    ar.I32(repairer);
    int32_t classId = s.m_ClassId;
    ar.I32(classId);
    ar.Bool(s.m_Drawn);
    ar.Vec3(s.m_ScreenPosition);
    int32_t cellIndex = -1;
    if constexpr (!TArchive::LOADING)
        cellIndex = s.m_Cell ? s.m_Cell->m_CellIndex : -1;
    ar.I32(cellIndex);
    for (auto& spare : s.m_Spare)
        ar.I32(spare);
    ar.Bool(s.m_Removed);
    ar.FixedString(s.m_Name, ELEMENT_NAME_FIELD_BYTES);
    ar.I32(s.m_SoundSlot);
    ar.Bool(s.m_StepFlag);
    ar.I32(s.m_ElementId);
    int32_t waypoints = static_cast<int32_t>(s.m_Line.Waypoints().size());
    if (!ar.Count(waypoints, MAX_STRUCTURE_WAYPOINTS, 12))
        return false;
    ar.Resize(s.m_Line.Waypoints(), static_cast<size_t>(waypoints));
    for (auto& point : s.m_Line.Waypoints())
        ar.Vec3(point);
    // A save rebuilds the ids from the live queue and writes an empty place as 0, which keeps the
    // others at their positions. A load collects them in this local list and moves it into the
    // member after the class check.
    std::vector<int32_t> queueIds = s.m_QueueIds;
    if constexpr (!TArchive::LOADING) {
        queueIds.clear();
        for (const CSkier* skier : s.m_Line.Queue())
            queueIds.push_back(skier ? GuestElement(skier)->GetElementId() : 0);
    }
    if (!SerializeIds(ar, queueIds, MAX_STRUCTURE_QUEUE))
        return false;
    std::vector<int32_t> elementIds = s.m_ElementIds;
    if (!SerializeIds(ar, elementIds, MAX_STRUCTURE_QUEUE))
        return false;
    ar.F32(s.m_AnimationFrame);
    ar.Vec3(s.m_FirstLinePoint);
    ar.U8(s.m_SnowLevel);
    ar.U8(s.m_DrawnSnowLevel);
    ar.Vec3(s.m_Anchor);
    ar.Bool(s.m_FlagB);
    // The guests and staff heading here: informational, a load skips them.
    std::vector<int32_t> guests, staff;
    if constexpr (!TArchive::LOADING) {
        if (layer) {
            for (const auto& [id, skier] : layer->GetSkiers())
                if (GuestTargetId(*skier) == s.m_ElementId)
                    guests.push_back(id);
            for (const auto& [id, member] : layer->GetStaff())
                if (StaffTargetId(*member) == s.m_ElementId)
                    staff.push_back(id);
        }
    }
    int32_t g = static_cast<int32_t>(guests.size()), st = static_cast<int32_t>(staff.size());
    ar.I32(g);
    ar.I32(st);
    if constexpr (TArchive::LOADING) {
        // Both lists follow the two counts; each count is checked against what is left of the record.
        if (g < 0 || st < 0 || !ar.Reader().CanRead(static_cast<uint64_t>(g) + static_cast<uint64_t>(st), 4)) {
            ar.Fail();
            return false;
        }
        ar.Reader().Skip((static_cast<size_t>(g) + static_cast<size_t>(st)) * 4);
    } else {
        for (auto id : guests)
            ar.I32(id);
        for (auto id : staff)
            ar.I32(id);
    }
    ar.F32(stats.m_Value);
    ar.F32(stats.m_MinimumValue);
    ar.F32(stats.m_ValueLossPerTick);
    ar.I32(stats.m_Occupants);
    ar.F32(stats.m_Condition);
    ar.F32(stats.m_Revenue);
    ar.F32(stats.m_MaintenanceCosts);
    ar.F32(stats.m_RunningCosts);
    ar.Bool(stats.m_Broken);
    int32_t key = s.m_Definition.m_Key, type = s.m_Definition.m_Type;
    ar.I32(key);
    ar.I32(type);
    // Values that were read into locals reach the members only from here on. A wrong class or an
    // unknown cell fails the whole archive, while an unknown definition drops just this record.
    if constexpr (TArchive::LOADING) {
        if (classId != CLASS_ID_STRUCTURE) {
            DebugPrintf("CStructure::Read: a record of class %d\n", classId);
            ar.Fail();
            return false;
        }
        s.m_QueueIds = std::move(queueIds);
        s.m_ElementIds = std::move(elementIds);
        stats.m_RepairerId = repairer;
        // The cell index names a cell of the grid or none.
        if (cellIndex == -1) {
            s.m_Cell = nullptr;
        } else {
            s.m_Cell = layer ? layer->GetCell(cellIndex) : nullptr;
            if (!s.m_Cell) {
                ar.Fail();
                return false;
            }
        }
        const TStructureDefinition* definition = FindStructureDefinitionByType(type, key);
        if (!definition) {
            // The rest of the record has a known size: skip it so the next record still reads.
            DebugPrintf("CStructure::Read: no structure definition of type %d key %d, dropped\n", type, key);
            // The tail is 12 + 12 + 1 + 4 + 12 = 41 bytes and has to match the fields after this
            // block; a field added there must be added to the constant too.
            if (!ar.Need(STRUCTURE_RECORD_TAIL_BYTES))
                return false;
            ar.Reader().Skip(STRUCTURE_RECORD_TAIL_BYTES);
            return false;
        }
        s.m_Definition = *definition;
    }
    ar.Vec3(s.m_Position);
    ar.Vec3(s.m_Direction);
    ar.Bool(s.m_FlagA);
    ar.I32(s.m_Reserved);
    // A save writes the index, column and row, or -1, 0, 0 without a cell. A load reads the words
    // into this array only to move past them, since the cell was already resolved from the earlier
    // index.
    int32_t cellWords[3] = {cellIndex, s.m_Cell ? s.m_Cell->m_Column : 0, s.m_Cell ? s.m_Cell->m_Row : 0};
    for (auto& word : cellWords)
        ar.I32(word);
    return ar.Ok();
}

// The template body is in this source file, so both directions are instantiated here for the
// linker.
template bool CStructure::Serialize(CLoadArchive&, CStructure&, CResortModel*);
template bool CStructure::Serialize(CSaveArchive&, const CStructure&, const CResortModel*);

bool CStructure::Write(CByteWriter& file, CResortModel* layer)
{
    // The level start recreates the entrance.
    if (m_Definition.m_Type == STRUCTURE_ENTRANCE)
        return true;
    CSaveArchive ar(file);
    return Serialize(ar, static_cast<const CStructure&>(*this), static_cast<const CResortModel*>(layer));
}

bool CStructure::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    m_Layer = layer;
    m_Line.SetLayer(layer);
    if (!Serialize(ar, *this, layer))
        return false;
    if (TStructureDefinition* listed = FindStructureDefinitionByType(m_Definition.m_Type, m_Definition.m_Key))
        ++listed->m_Count;
    // A footprint off the grid is the file's mistake: the structure cannot stand there.
    if (layer) {
        // The whole footprint is tested before the first cell is told of the structure, so a
        // rejected one leaves no pointer to itself in the grid.
        for (CQuadBucket* cell : Footprint()) {
            if (!cell) {
                DebugPrintf("CStructure::Read: %s stands off the grid, dropped\n", m_Name.c_str());
                return false;
            }
        }
        for (CQuadBucket* cell : Footprint())
            cell->AddElement(this);
        const auto points = FootprintPoints();
        // The cell under the first footprint point replaces the one found from the saved index.
        if (!points.empty())
            m_Cell = layer->GetCellAtPoint(points.front().first, points.front().second);
    }
    // This overrides the saved removed flag: a structure that loads starts as present and built.
    m_Removed = false;
    m_State = STRUCTURE_STATE_BUILT;
    BindDefinitionLooks();
    FindLinePoints();
    MakeLights();
    // A shop brings its machines back (their cells were not saved); the first shop of the load is enough.
    if (IsMachineShop() && layer && layer->GetEquipment().empty())
        CTerrainEquipment::CreatePair(layer);
    m_BrokenMarker = m_Stats.m_Broken;
    EnterList();
    return true;
}
