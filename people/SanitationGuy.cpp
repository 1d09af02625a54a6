// The sanitation worker's choice of a dirty cell, walk, sweep and way home.
#include "people/SanitationGuy.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float WALK_ARRIVAL = 5.0f;
constexpr const char* SWEEP_SOUND = "data/sounds/other/sweeping.wav";

} // namespace

// Slots 10 and 11 flail, 12 walks, 15 cleans and 61 to 63 fly; every other slot idles.
TAnimationNames CLEANER_ANIMATION_NAMES = {
    "idle", "idle", "idle",  "idle", "idle", "idle", "idle", "idle", "idle", "idle", "flail", "flail", "walk",
    "idle", "idle", "clean", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",  "idle",  "idle",
    "idle", "idle", "idle",  "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",  "idle",  "idle",
    "idle", "idle", "idle",  "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",  "idle",  "idle",
    "idle", "idle", "idle",  "idle", "idle", "idle", "idle", "idle", "idle", "fly",  "fly",   "fly",
};

int32_t CSanitationGuy::NameCounter = 0;

CSanitationGuy::CSanitationGuy() : CStaffMember(STAFF_TYPE_SANITATION) { m_PreviewFrame = SANITATION_PREVIEW_FRAME; }

CSanitationGuy::~CSanitationGuy() { --NameCounter; }

void CSanitationGuy::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, SANITATION_MESH_SLOT, &CLEANER_ANIMATION_NAMES, "Sanitation", NameCounter);
    if (!loading)
        m_Animation.SetAnimation(1, true);
}

float CSanitationGuy::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().sanitation, layer);
}

// Finds the nearest listed cell that no cleaner has reserved. This cleaner's own m_TargetCellIndex
// counts as taken too, so it has to be back at -1 before he chooses again. Returns null when
// nothing is free or near enough.
CQuadBucket* CSanitationGuy::ChooseCell(CResortModel* layer) const
{
    if (!layer)
        return nullptr;
    std::vector<int32_t> taken;
    // The staff list mixes all kinds of members. The cast yields null for the others and for an
    // empty entry, so both are passed over.
    for (const auto& [id, member] : layer->GetStaff())
        if (auto* cleaner = dynamic_cast<const CSanitationGuy*>(member); cleaner && cleaner->m_TargetCellIndex >= 0)
            taken.push_back(cleaner->m_TargetCellIndex);
    CQuadBucket* best = nullptr;
    float bestDistance = 0.0f;
    for (CQuadBucket* cell : GetSpecialCells()) {
        if (!cell || std::find(taken.begin(), taken.end(), cell->m_CellIndex) != taken.end())
            continue;
        // Squared lengths order the cells just as real ones do and save the root; the limit below
        // is squared to match.
        const float d = (cell->m_Centre - m_Position).LengthSquared();
        // Ties keep the earlier cell of the list.
        if (!best || d < bestDistance) {
            best = cell;
            bestDistance = d;
        }
    }
    // When the nearest free cell is too far, the others are as well, so the reach is tested once
    // at the end.
    return best && bestDistance < SANITATION_REACH_SQUARED ? best : nullptr;
}

// Runs one tick of the round: rest, choose, walk, sweep, and choose again until no cell is left to
// take. Then he goes home and rests. The reservation in m_TargetCellIndex is made when a walk
// begins and given up when the cell is swept or the trip is dropped.
bool CSanitationGuy::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    switch (sm.m_SubState) {
    case SANITATION_REST:
        m_Animation.SetAnimation(CLEANER_ANIM_IDLE);
        if (sm.m_Ticks > SANITATION_REST_TICKS)
            next(SANITATION_CHOOSE);
        break;
    case SANITATION_CHOOSE: {
        if (GetSpecialCells().empty()) {
            next(SANITATION_GO_HOME);
            break;
        }
        CQuadBucket* cell = ChooseCell(layer);
        if (!cell) {
            next(SANITATION_GO_HOME);
            break;
        }
        m_Path.Clear();
        // The plan comes before the reservation, so a failed one leaves no cell blocked for
        // colleagues.
        if (!m_Path.PlanPath(layer, this, cell->m_Centre, true)) {
            Quit();
            break;
        }
        m_Animation.SetAnimation(CLEANER_ANIM_WALK);
        next(SANITATION_WALK);
        m_TargetPoint = cell->m_Centre;
        // A plan can succeed without leaving any points; then he heads straight for the centre.
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        // From here on ChooseCell passes this cell over for the other cleaners.
        m_TargetCellIndex = cell->m_CellIndex;
        break;
    }
    case SANITATION_WALK: {
        const CQuadBucket* target = layer->GetCellAtPoint(m_TargetPoint.x, m_TargetPoint.y);
        // Someone else swept it meanwhile.
        if (target && !target->HasFlags(CF_DIRTY_SNOW)) {
            m_TargetCellIndex = -1;
            next(SANITATION_CHOOSE);
            break;
        }
        if (MoveAlongPath(layer, WALK_ARRIVAL, false)) {
            if (m_Drawn)
                PlayOneShot(SWEEP_SOUND);
            m_Animation.SetAnimation(CLEANER_ANIM_CLEAN, true);
            next(SANITATION_SWEEP);
        }
        break;
    }
    case SANITATION_SWEEP: {
        // He sweeps the cell he stands in. Off the grid there is none, so he gives up the
        // reservation and chooses again.
        CQuadBucket* cell = layer->GetCellAtPoint(m_Position.x, m_Position.y);
        if (!cell) {
            m_TargetCellIndex = -1;
            next(SANITATION_CHOOSE);
            break;
        }
        m_Animation.SetAnimation(CLEANER_ANIM_CLEAN);
        // Once, when the broom has come half way (a short or fast motion may skip the exact frame).
        if (m_TargetCellIndex >= 0 && m_Animation.m_Frame >= m_Animation.GetLength() / 2) {
            cell->ClearFlags(CF_DIRTY_SNOW);
            m_TargetCellIndex = -1;
        }
        // The half-way mark lies at or before the last frame, so the reservation is already gone
        // when he chooses again. With a length of 30 he leaves from frame 29 on.
        if (m_Animation.m_Frame >= m_Animation.GetLength() - 1)
            next(SANITATION_CHOOSE);
        break;
    }
    case SANITATION_GO_HOME: {
        CCorvaneElement* home = m_HomeId > 0 ? layer->FindAny(m_HomeId) : nullptr;
        // He can rest only at a structure that still stands; without one he quits.
        if (!home || home->GetClassId() != CLASS_ID_STRUCTURE) {
            Quit();
            break;
        }
        // Closer than one unit to where the route joins the building he is home already and rests
        // without planning a walk.
        if (EstimateLength(GetRouteJoinPoint(home) - m_Position) >= 1.0f) {
            m_Path.Clear();
            if (!m_Path.PlanPathTo(layer, this, m_HomeId, true)) {
                Quit();
                break;
            }
            m_Animation.SetAnimation(CLEANER_ANIM_WALK);
            next(SANITATION_WALK_HOME);
            m_TargetPoint = m_HomePoint;
            m_TargetId = m_HomeId;
            m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        } else {
            m_Animation.SetAnimation(CLEANER_ANIM_PUT_DOWN);
            next(SANITATION_REST);
        }
        break;
    }
    case SANITATION_WALK_HOME:
        // Only dirt he can take turns him round: dirt out of reach (or a colleague's) would send him back and
        // forth between choosing and planning home every tick, never arriving.
        if (!GetSpecialCells().empty() && ChooseCell(layer)) {
            next(SANITATION_CHOOSE);
            break;
        }
        if (MoveAlongPath(layer, WALK_ARRIVAL, false)) {
            m_Animation.SetAnimation(CLEANER_ANIM_PUT_DOWN);
            next(SANITATION_REST);
        }
        break;
    // Any other sub-state starts the round from the rest.
    default: next(SANITATION_REST); break;
    }
    // x and y may have changed in this tick, so the height and the cell he is filed in follow
    // after the step.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
    return true;
}

// The walk home also shows the cleaning text; only resting and choosing read as waiting.
std::string CSanitationGuy::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    const int32_t sub = m_StateMachine.m_SubState;
    return sub == SANITATION_REST || sub == SANITATION_CHOOSE ? "Waiting for something to clean."
                                                              : "Cleaning up the dirty snow.";
}

// An index of -1 is written as it is and read back as no reservation.
void CSanitationGuy::WriteKind(CByteWriter& file) const
{
    file.WriteI32(SANITATION_RECORD_VERSION);
    file.WriteI32(m_TargetCellIndex);
}

bool CSanitationGuy::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    // Version 0 is accepted here: such a record ends after the version and holds no index.
    if (version < 0 || version > SANITATION_RECORD_VERSION) {
        DebugPrintf("CSanitationGuy::Read: unknown sanitation record version %d\n", version);
        file.Fail();
        return false;
    }
    // Set first, so an old record or an index that is turned down leaves no reservation behind.
    m_TargetCellIndex = -1;
    if (version >= 1) {
        const int32_t index = file.ReadI32();
        // An index off the grid names no cell: the member chooses again.
        const int32_t cells = layer ? layer->GetColumns() * layer->GetRows() : 0;
        if (index >= 0 && index < cells)
            m_TargetCellIndex = index;
    }
    return file.IsOk();
}
