// The record of a ski jump, half-pipe or race course in saved games (one field list for both directions), its
// pieces last.
#include "facilities/Jump.h"

#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

namespace {

// version, frame, position, direction, kind code, cell index.
constexpr uint64_t PIECE_RECORD_BYTES = 4 + 4 + 12 + 12 + 4 + 4;

} // namespace

// The order of the calls is the file format for both directions, so a field added or moved here
// changes the record. Guests, the repairer and the lift are written as element ids; loading keeps
// the ids and leaves the pointers unset until the load fix-up.
template <typename TArchive>
bool CJump::Serialize(TArchive& ar, TArchived<TArchive, CJump>& jump, TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = 0;
    if (!ar.Version(version, JUMP_RECORD_VERSION, JUMP_RECORD_VERSION, "CJump::Read", "jump record"))
        return false;
    int32_t waypoints = static_cast<int32_t>(jump.m_Line.Waypoints().size());
    if (!ar.Count(waypoints, MAX_JUMP_WAYPOINTS, 12))
        return false;
    ar.Resize(jump.m_Line.Waypoints(), static_cast<size_t>(waypoints));
    for (auto& point : jump.m_Line.Waypoints())
        ar.Vec3(point);
    std::vector<int32_t> queueIds;
    // An empty place in the queue is written as id 0, so the length and order of the line are
    // kept.
    if constexpr (!TArchive::LOADING)
        for (const CSkier* skier : jump.m_Line.Queue())
            queueIds.push_back(skier ? GuestElement(skier)->GetElementId() : 0);
    int32_t queued = static_cast<int32_t>(queueIds.size());
    if (!ar.Count(queued, MAX_JUMP_QUEUE, 4))
        return false;
    ar.Resize(queueIds, static_cast<size_t>(queued));
    for (auto& id : queueIds)
        ar.I32(id);
    auto& stats = jump.m_Stats;
    CBaseStructureStats::SerializeBlock(ar, stats);
    int32_t repairer = stats.m_RepairerId;
    // With no pointer set, the stored id is written instead, so a record saved before the fix-up
    // keeps its reference. The feeding lift follows the same rule.
    if constexpr (!TArchive::LOADING)
        repairer = stats.m_Repairer ? StaffElement(stats.m_Repairer)->GetElementId() : stats.m_RepairerId;
    ar.I32(repairer);
    if (!CCorvaneElement::SerializeBaseBlock(ar, jump, layer))
        return false;
    int32_t feedingLift = jump.m_FeedingLiftId;
    if constexpr (!TArchive::LOADING)
        feedingLift = jump.m_FeedingLift ? jump.m_FeedingLift->GetElementId() : jump.m_FeedingLiftId;
    ar.I32(feedingLift);
    ar.Vec3(jump.m_Position);
    ar.Vec3(jump.m_Direction);
    ar.Bool(jump.m_Flipped);
    ar.I32(jump.m_Kind);
    int32_t cellIndex = jump.m_Cell ? jump.m_Cell->m_CellIndex : -1;
    ar.I32(cellIndex);
    int32_t pieces = static_cast<int32_t>(jump.m_Pieces.size());
    // PIECE_RECORD_BYTES adds up to 40 and has to follow any change to the fields in
    // CSkiJumpElement::Serialize.
    if (!ar.Count(pieces, MAX_JUMP_PIECES, PIECE_RECORD_BYTES))
        return false;
    if constexpr (TArchive::LOADING) {
        // Waypoints, stats and the base block were read straight into the jump, so a false answer
        // leaves it partly filled.
        if (!ar.Ok())
            return false;
        jump.m_QueueIds = std::move(queueIds);
        jump.m_Line.Queue().clear();
        jump.m_FeedingLiftId = feedingLift;
        jump.m_FeedingLift = nullptr;
        stats.m_RepairerId = repairer;
        stats.m_Repairer = nullptr;
        // A cell index outside the grid leaves the facility off the map rather than pointing anywhere.
        jump.m_Cell = layer && cellIndex >= 0 ? layer->GetCell(cellIndex) : nullptr;
        // An unknown kind still has its pieces consumed (into pieces of no type), so the file stays in step.
        jump.m_Definition = FindJumpDefinition(jump.m_Kind);
        jump.m_Pieces.clear();
        for (int32_t k = 0; k < pieces; ++k) {
            auto piece = std::make_unique<CSkiJumpElement>();
            // The piece keeps the jump's address, so the jump must stay where it is in memory
            // while it has pieces.
            piece->m_Owner = &jump;
            piece->m_Definition = jump.m_Definition;
            if (!CSkiJumpElement::Serialize(ar, *piece, layer))
                return false;
            jump.m_Pieces.push_back(std::move(piece));
        }
    } else {
        // The pieces' own answers are not looked at; the result comes from the archive they share.
        for (const auto& piece : jump.m_Pieces)
            CSkiJumpElement::Serialize(ar, *piece, layer);
    }
    return ar.Ok();
}

template bool CJump::Serialize(CLoadArchive&, CJump&, CResortModel*);
template bool CJump::Serialize(CSaveArchive&, const CJump&, const CResortModel*);
