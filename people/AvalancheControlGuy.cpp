// The avalanche-control driver's round: choose a cell, drive, walk out, fire, let the snow settle, come back.
#include "people/AvalancheControlGuy.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "world/AvalancheManager.h"
#include "world/AvalancheQuery.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves a vehicle and its rider as two positions through one state machine: each Work call
// performs the current sub-state and may choose the next. FindTarget picks a cell, Work enters it
// in the process-wide claim list, and ReleaseClaim takes it out once the snow has settled or when
// no path leads there. While the rider is aboard his position is derived from the vehicle's; on
// foot he moves alone. InitRide and the second constructor let other rider kinds reuse the class.
// WriteKind and ReadKind must keep the same field order.
constexpr int32_t RIDER_MESH_SLOT = 16;
constexpr int32_t VEHICLE_MESH_SLOT = 26;
constexpr int32_t ANIM_RIDE = 57;
constexpr int32_t ANIM_WALK = 13;
constexpr int32_t ANIM_SHOOT = 14;
constexpr int32_t ANIM_SHOOT_OUT = 15;
// The mortar fires this many frames before the end of its motion.
constexpr int32_t SHOT_FRAMES_BEFORE_END = 16;
constexpr int32_t IMPACT_TICKS = 10;
// Distance walked per Work call, about 0.148 units; unlike the driving rate it is not scaled by
// tickMs.
constexpr float RIDER_STEP = 10.0f / 67.5f;
// Compared with a squared length, so the rider fires from more than 10 units away from the
// vehicle.
constexpr float FIRING_DISTANCE_SQUARED = 100.0f;
constexpr float SHELLING_RANGE = 100.0f;
constexpr float HOME_RANGE = 1.0f;
constexpr float HOME_SLACK = 1.5f;
constexpr uint32_t HELD_OUTLINE = 0xff00ff00u;
constexpr const char* SHOT_SOUND = "data/sounds/other/shootmortor.wav";
constexpr const char* EXPLOSION_SOUND = "data/sounds/other/mortorexplosion.wav";

// Cell indexes shared by all drivers. An entry is added when a driver chooses a cell or is loaded
// with one, and FindTarget passes over every cell listed here.
std::vector<int32_t> g_ClaimedCells;
bool g_Shelling = false;

bool IsClaimed(const CQuadBucket* cell)
{
    return std::find(g_ClaimedCells.begin(), g_ClaimedCells.end(), cell->m_CellIndex) != g_ClaimedCells.end();
}

// Erases a single entry; a null cell or one that is not listed changes nothing.
void RemoveClaim(const CQuadBucket* cell)
{
    if (!cell)
        return;
    auto at = std::find(g_ClaimedCells.begin(), g_ClaimedCells.end(), cell->m_CellIndex);
    if (at != g_ClaimedCells.end())
        g_ClaimedCells.erase(at);
}

// The process-wide flag, and the layer's for its overhead view.
void SetShelling(CResortModel* layer, bool shelling)
{
    g_Shelling = shelling;
    if (CAvalancheManager* avalanches = layer->GetAvalancheManager())
        avalanches->m_Shelling = shelling;
}

// Sums the cell and its eight neighbours. For a cell in column 0 or row 0 this asks GetSlideDanger
// about index -1 as well.
float DangerAround(const CResortModel& layer, const CQuadBucket& cell)
{
    float sum = 0.0f;
    for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i)
            sum += GetSlideDanger(layer, cell.m_Column + i, cell.m_Row + j);
    return sum;
}

} // namespace

// Slot 12 and 57 ride, 13 walks, 14 fires the mortar, 15 puts it away, 11 flails; every other motion idles.
TAnimationNames AVALANCHE_RIDER_ANIMATION_NAMES = {
    "idle",  "idle", "idle", "idle",        "idle",           "idle", "idle", "idle", "idle", "idle", "idle",
    "flail", "Ride", "walk", "ShootCannon", "ShootCannonOut", "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle", "idle", "idle",        "idle",           "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle", "idle", "idle",        "idle",           "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle", "idle", "idle",        "idle",           "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle", "Ride", "idle",        "idle",           "idle", "fly",  "fly",  "fly",
};

int32_t CAvalancheControlGuy::NameCounter = 0;

bool IsAvalancheShellingActive() { return g_Shelling; }

bool CAvalancheControlGuy::IsShellingActive() { return g_Shelling; }

const std::vector<int32_t>& CAvalancheControlGuy::GetClaimedCells() { return g_ClaimedCells; }

// The claims and the flag are process-wide and outlive any one layer, so they have to be emptied
// explicitly.
void CAvalancheControlGuy::ClearClaims()
{
    g_ClaimedCells.clear();
    g_Shelling = false;
}

CAvalancheControlGuy::CAvalancheControlGuy() : CStaffMember(STAFF_TYPE_AVALANCHE_CONTROL)
{
    m_PreviewFrame = AVALANCHE_PREVIEW_FRAME;
}

// Leaves m_PreviewFrame alone, and with another staff type the destructor leaves NameCounter alone
// too.
CAvalancheControlGuy::CAvalancheControlGuy(int32_t staffType) : CStaffMember(staffType) {}

CAvalancheControlGuy::~CAvalancheControlGuy()
{
    // Riders of other kinds count their own names.
    if (m_StaffType == STAFF_TYPE_AVALANCHE_CONTROL)
        --NameCounter;
    // A claim of a driver who is gone would keep the cell from every colleague.
    RemoveClaim(m_TargetCell);
}

void CAvalancheControlGuy::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitRide(layer, x, y, loading, RIDER_MESH_SLOT, VEHICLE_MESH_SLOT, &AVALANCHE_RIDER_ANIMATION_NAMES,
             "Avalanche Control", NameCounter);
    // A loaded driver gets his facing and sub-state from the saved record, so they are set only
    // for a new one.
    if (!loading) {
        m_RiderFacing = m_Direction;
        m_StateMachine.SetSubState(AVALANCHE_WAIT, true);
    }
}

void CAvalancheControlGuy::InitRide(CResortModel* layer, float x, float y, bool loading, int32_t riderSlot,
                                    int32_t vehicleSlot, const TAnimationNames* names, const char* namePrefix,
                                    int32_t& nameCounter)
{
    InitKind(layer, x, y, loading, riderSlot, names, namePrefix, nameCounter);
    m_VehicleSlot = vehicleSlot;
    // Zeroed first, so without a vehicle mesh the rider sits at the vehicle's own position.
    m_SeatPoint = TVector3();
    if (CSpriteCachedMesh* vehicle = GetPeopleMesh(layer, vehicleSlot))
        vehicle->FindAttachPoint("string,sit", m_SeatPoint);
    if (!loading)
        PlaceRider();
}

float CAvalancheControlGuy::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().chopperPatrol, layer);
}

// The claim is found through m_TargetCell, so it must be removed before the pointer is cleared.
void CAvalancheControlGuy::ReleaseClaim()
{
    RemoveClaim(m_TargetCell);
    m_TargetCell = nullptr;
}

CQuadBucket* CAvalancheControlGuy::FindTarget() const
{
    // The manager's own list rather than a copy: a driver with nothing to shell asks every tick.
    const CAvalancheManager* avalanches = m_Layer ? m_Layer->GetAvalancheManager() : nullptr;
    if (!avalanches)
        return nullptr;
    CQuadBucket* best = nullptr;
    CQuadBucket* second = nullptr;
    float bestDanger = -1.0f;
    for (CQuadBucket* cell : avalanches->m_ProneCells) {
        if (!cell || IsClaimed(cell))
            continue;
        // The first urgent cell in list order wins at once, even if a later one is more dangerous.
        if (cell->m_AvalancheDanger > AVALANCHE_URGENT_DANGER)
            return cell;
        if (cell->m_AvalancheDanger > bestDanger) {
            // second is the cell that best last displaced. Unclaimed dangers of 3, 8 and 5, none
            // of them urgent, give best 8 and second 3; the 5 displaces nothing and is passed
            // over.
            second = best;
            best = cell;
            bestDanger = cell->m_AvalancheDanger;
        }
    }
    if (!best || !(bestDanger > AVALANCHE_LEAST_DANGER))
        return nullptr;
    // The runner-up wins only if its 3 by 3 neighbourhood is strictly more dangerous; on a tie the
    // best single cell stays.
    return second && DangerAround(*m_Layer, *second) > DangerAround(*m_Layer, *best) ? second : best;
}

void CAvalancheControlGuy::ClearDanger()
{
    if (m_TargetCell && m_Layer)
        ShellProneSlope(*m_Layer, m_TargetCell->m_Column, m_TargetCell->m_Row);
}

// Turns the seat point from vehicle axes into world axes. With the vehicle at (10, 20, 3), forward
// (0, 1, 0) and seat (0.5, 0.25, 1), left is (-1, 0, 0) and the rider lands at (9.75, 20.5, 4).
void CAvalancheControlGuy::PlaceRider()
{
    const TVector3 forward = FlatUnit(TVector3(), m_Direction);
    const TVector3 left(-forward.y, forward.x, 0.0f);
    m_RiderPosition = m_Position + forward * m_SeatPoint.x + left * m_SeatPoint.y + TVector3(0.0f, 0.0f, m_SeatPoint.z);
    m_RiderFacing = forward;
}

// Puts the rider one step from the vehicle towards the point and takes his height from the
// terrain, since the seat height no longer applies.
void CAvalancheControlGuy::StepOffToward(CResortModel* layer, const TVector3& point)
{
    const TVector3 aim = FlatUnit(m_Position, point);
    m_RiderFacing = aim;
    m_RiderPosition = m_Position + aim;
    m_RiderPosition.z = layer->GetHeightAt(m_RiderPosition.x, m_RiderPosition.y, nullptr, false);
}

bool CAvalancheControlGuy::DriveToward(float tickMs, float radius)
{
    const bool arrived = DriveAlongPath(m_DrivePoint, AVALANCHE_DRIVE_RATE * tickMs, radius);
    // Must follow the move, or the rider would trail the vehicle by one tick.
    PlaceRider();
    return arrived;
}

// Runs one sub-state per call; a change made by next takes effect in the following call, because
// sub was read beforehand. It returns true in every case, even without a layer.
bool CAvalancheControlGuy::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    const int32_t sub = sm.m_SubState;
    // Relies on the numeric order of the sub-states: those up to AVALANCHE_DRIVE and from
    // AVALANCHE_MOUNT on are spent aboard. A new sub-state has to be placed accordingly.
    if (sub <= AVALANCHE_DRIVE || sub >= AVALANCHE_MOUNT)
        m_Animation.SetAnimation(ANIM_RIDE);
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    // Without a sequence list no frame could end the firing and putting-away steps, so they move
    // on at once instead of stalling the round.
    const bool noMotion = !m_Animation.GetSequenceList();
    switch (sub) {
    case AVALANCHE_WAIT: {
        CCorvaneElement* home = m_HomeId > 0 ? layer->FindAny(m_HomeId) : nullptr;
        TFacilityCare care;
        // A home for which GetFacilityCare returns false counts as not broken.
        const bool broken = home && GetFacilityCare(home, care) && care.broken;
        const CAvalancheManager* avalanches = layer->GetAvalancheManager();
        // The tick test comes first, so the driver waits out the delay even when prone cells are
        // already listed.
        if (sm.m_Ticks > AVALANCHE_WAIT_TICKS && home && IsStructureAvailable(home) && !broken && avalanches &&
            !avalanches->m_ProneCells.empty())
            next(AVALANCHE_CHOOSE);
        break;
    }
    case AVALANCHE_CHOOSE:
        m_TargetCell = FindTarget();
        if (m_TargetCell) {
            // Claimed in the same call that found it, so the next driver to run FindTarget already
            // skips this cell.
            g_ClaimedCells.push_back(m_TargetCell->m_CellIndex);
            next(AVALANCHE_PLAN);
        } else if (m_Position.x - m_HomePoint.x > HOME_SLACK || m_Position.y - m_HomePoint.y > HOME_SLACK) {
            next(AVALANCHE_PLAN_HOME);
        }
        break;
    case AVALANCHE_PLAN:
        m_Path.Clear();
        if (m_TargetCell && m_Path.PlanPath(layer, this, m_TargetCell->m_Centre, true)) {
            // The drive point must start at the vehicle's present position, because it still holds
            // the end of the previous drive.
            m_DrivePoint = m_Position;
            m_TargetPoint = m_TargetCell->m_Centre;
            next(AVALANCHE_DRIVE);
        } else {
            // A cell he cannot reach is left for another try rather than kept from his colleagues.
            ReleaseClaim();
            next(AVALANCHE_PLAN_HOME);
        }
        break;
    case AVALANCHE_DRIVE:
        // The drive ends within SHELLING_RANGE of the target, not on it, so the vehicle stays off
        // the slope's centre.
        if (DriveToward(tickMs, SHELLING_RANGE))
            next(AVALANCHE_DISMOUNT);
        break;
    case AVALANCHE_DISMOUNT: {
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
        StepOffToward(layer, m_TargetPoint);
        next(AVALANCHE_WALK_OUT);
        // AVALANCHE_WALK_OUT sets no motion of its own, so the walk has to be started here.
        m_Animation.SetAnimation(ANIM_WALK, true);
        break;
    }
    case AVALANCHE_WALK_OUT: {
        const TVector3 aim = FlatUnit(m_RiderPosition, m_TargetPoint);
        m_RiderFacing = aim;
        m_RiderPosition += aim * RIDER_STEP;
        m_RiderPosition.z = layer->GetHeightAt(m_RiderPosition.x, m_RiderPosition.y, nullptr, false);
        // He starts 1 unit out and gains about 0.148 per call, so on level ground this takes about
        // 61 calls. The height difference counts towards the distance as well.
        if ((m_RiderPosition - m_Position).LengthSquared() > FIRING_DISTANCE_SQUARED)
            next(AVALANCHE_FIRE);
        break;
    }
    case AVALANCHE_FIRE:
        m_RiderFacing = FlatUnit(m_RiderPosition, m_TargetPoint);
        m_Animation.SetAnimation(ANIM_SHOOT);
        // With a motion of 40 frames the shot falls on frame 24. The test is for equality, so the
        // animation has to land on exactly that frame.
        if (noMotion || m_Animation.m_Frame == m_Animation.GetLength() - SHOT_FRAMES_BEFORE_END) {
            if (m_Drawn)
                PlayOneShot(SHOT_SOUND);
            next(AVALANCHE_IMPACT);
        }
        break;
    case AVALANCHE_IMPACT:
        // Repeated on each call of this sub-state, not just once, until the explosion ends it.
        ClearDanger();
        if (sm.m_Ticks > IMPACT_TICKS) {
            if (m_Drawn)
                PlayOneShot(EXPLOSION_SOUND);
            next(AVALANCHE_SETTLE);
        }
        break;
    case AVALANCHE_SETTLE:
        // The flag is raised again on each call, so a driver loaded in the middle of settling
        // switches it back on.
        if (sm.m_Ticks < AVALANCHE_SETTLE_TICKS) {
            SetShelling(layer, true);
        } else {
            SetShelling(layer, false);
            next(AVALANCHE_PUT_AWAY);
            // The claim is kept through firing and settling, so no colleague picks the cell while
            // it is still being dealt with.
            ReleaseClaim();
        }
        break;
    case AVALANCHE_PUT_AWAY:
        m_Animation.SetAnimation(ANIM_SHOOT_OUT);
        if (noMotion || m_Animation.IsAtLastFrame())
            next(AVALANCHE_WALK_BACK);
        break;
    case AVALANCHE_WALK_BACK:
        m_Animation.SetAnimation(ANIM_WALK);
        // Within half a unit he counts as back; AVALANCHE_MOUNT then puts him exactly on the seat.
        if ((m_RiderPosition - m_Position).Length() >= 0.5f) {
            const TVector3 aim = FlatUnit(m_RiderPosition, m_Position);
            m_RiderFacing = aim;
            m_RiderPosition += aim * std::min(RIDER_STEP, (m_RiderPosition - m_Position).Length());
            m_RiderPosition.z = layer->GetHeightAt(m_RiderPosition.x, m_RiderPosition.y, nullptr, false);
        } else {
            m_RiderFacing = m_Direction;
            next(AVALANCHE_MOUNT);
        }
        break;
    case AVALANCHE_MOUNT:
        PlaceRider();
        // Goes back to choosing rather than home, so he can shell several cells in one outing.
        next(AVALANCHE_CHOOSE);
        break;
    case AVALANCHE_PLAN_HOME:
        m_Path.Clear();
        if (m_Path.PlanPath(layer, this, m_HomePoint, true)) {
            m_DrivePoint = m_Position;
            m_TargetPoint = m_HomePoint;
            next(AVALANCHE_DRIVE_HOME);
        } else {
            // With no path home he looks for another cell instead, and tries the way home again
            // later.
            next(AVALANCHE_CHOOSE);
        }
        break;
    case AVALANCHE_DRIVE_HOME:
        if (DriveToward(tickMs, HOME_RANGE))
            next(AVALANCHE_WAIT);
        break;
    default:
        // Another kind's resume step starts the round again.
        next(AVALANCHE_WAIT);
        break;
    }
    // Driving may have carried the vehicle into another cell, so this comes after the switch,
    // whichever step ran.
    layer->UpdateElementCell(this);
    return true;
}

bool CAvalancheControlGuy::LeaveResort(CResortModel* layer)
{
    // Read before the base call, so the test below uses the step he was on when asked to leave,
    // whatever that call does to the state machine.
    const int32_t sub = m_StateMachine.m_SubState;
    const bool going = CStaffMember::LeaveResort(layer);
    if (sub <= 1) {
        m_Animation.SetAnimation(ANIM_RIDE);
        PlaceRider();
    }
    return going;
}

// Only the working state has its own texts. AVALANCHE_PLAN and AVALANCHE_SETTLE have no case and
// show the default text.
std::string CAvalancheControlGuy::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    switch (m_StateMachine.m_SubState) {
    case AVALANCHE_WAIT:
    case AVALANCHE_CHOOSE: return "Watching for signs of danger";
    case AVALANCHE_DRIVE:
    case AVALANCHE_DISMOUNT:
    case AVALANCHE_WALK_OUT:
    case AVALANCHE_FIRE: return "Eliminating avalanche danger";
    case AVALANCHE_IMPACT: return "Evaluating result";
    case AVALANCHE_PUT_AWAY:
    case AVALANCHE_WALK_BACK:
    case AVALANCHE_MOUNT: return "Returning to snowmobile";
    case AVALANCHE_PLAN_HOME:
    case AVALANCHE_DRIVE_HOME: return "Returning to base.";
    default: return "Thinking...";
    }
}

bool CAvalancheControlGuy::Draw(CMeshRenderer* renderContext)
{
    CSpriteCachedMesh* rider = GetMesh();
    CSpriteCachedMesh* vehicle = GetPeopleMesh(m_Layer, m_VehicleSlot);
    // Both meshes are required: if either is missing, neither is drawn and the caller gets false.
    if (!rider || !vehicle || !renderContext || m_Animation.m_AnimationIndex < 0)
        return false;
    const float frame = m_Animation.GetFramePosition();
    vehicle->RenderMesh(renderContext, m_Position, frame, GetFacing());
    rider->RenderMesh(renderContext, m_RiderPosition, frame, GetFacing());
    return true;
}

bool CAvalancheControlGuy::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    CSpriteCachedMesh* rider = GetMesh();
    CSpriteCachedMesh* vehicle = GetPeopleMesh(m_Layer, m_VehicleSlot);
    if (!rider || !vehicle || m_Animation.m_AnimationIndex < 0)
        return false;
    // True here means that the driver can be drawn as sprites, although there is nothing to draw
    // on in this call.
    if (!renderContext || !target)
        return true;
    const int32_t frame = rider->SpriteFrameFor(m_Animation.GetFramePosition());
    // In the held state only the rider is drawn, at the pointer; the vehicle is left out until he
    // is put down.
    if (m_StateMachine.m_State == STAFF_STATE_HELD && m_Layer) {
        rider->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                              frame, m_RiderFacing, false);
        return true;
    }
    const bool held = m_Layer && m_Layer->GetHeldElement() == this;
    vehicle->RenderSprite(renderContext, m_ScreenPosition, *target, 0, GetFacing(), shadeLevel, held, HELD_OUTLINE);
    // The vehicle has a ready screen position, but the rider's world position must be projected,
    // which needs a camera.
    if (renderContext->m_Camera)
        rider->RenderSprite(renderContext, renderContext->m_Camera->WorldToView(m_RiderPosition), *target, frame,
                            m_RiderFacing, shadeLevel, held, HELD_OUTLINE);
    return true;
}

// ReadKind depends on this exact order. The record takes 61 bytes: version 4, cell 4, rider 24,
// filler 4, drive point 12, flag 1, reserved point 12.
void CAvalancheControlGuy::WriteKind(CByteWriter& file) const
{
    file.WriteI32(AVALANCHE_RECORD_VERSION);
    // The index is stored because a pointer means nothing after loading; -1 stands for no target.
    file.WriteI32(m_TargetCell ? m_TargetCell->m_CellIndex : -1);
    for (const TVector3* v : {&m_RiderPosition, &m_RiderFacing}) {
        file.WriteF32(v->x);
        file.WriteF32(v->y);
        file.WriteF32(v->z);
    }
    // Filler that ReadKind reads and drops; leaving it out would shift all later fields by four
    // bytes.
    file.WriteI32(0);
    for (float c : {m_DrivePoint.x, m_DrivePoint.y, m_DrivePoint.z})
        file.WriteF32(c);
    file.WriteU8(m_ReservedFlag);
    for (float c : {m_ReservedPoint.x, m_ReservedPoint.y, m_ReservedPoint.z})
        file.WriteF32(c);
}

// Older records are shorter: version 0 has neither cell nor rider vectors (33 bytes), version 1
// lacks only the cell (57 bytes).
bool CAvalancheControlGuy::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    // An unknown version has an unknown length, so the reader is marked as failed rather than left
    // at a wrong offset.
    if (version < 0 || version > AVALANCHE_RECORD_VERSION) {
        DebugPrintf("CAvalancheControlGuy::Read: unknown avalanche control record version %d\n", version);
        file.Fail();
        return false;
    }
    auto vec = [&file](TVector3& v) {
        v.x = file.ReadF32();
        v.y = file.ReadF32();
        v.z = file.ReadF32();
        // One bad component clears the whole vector, so no NaN or infinity gets into later
        // position arithmetic.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            v.Set(0.0f, 0.0f, 0.0f);
    };
    int32_t cell = -1;
    if (version >= 2)
        cell = file.ReadI32();
    if (version >= 1) {
        vec(m_RiderPosition);
        vec(m_RiderFacing);
    }
    file.ReadI32();
    vec(m_DrivePoint);
    m_ReservedFlag = file.ReadU8();
    vec(m_ReservedPoint);
    // Checked before the cell is claimed, so a record that is cut short adds nothing to the shared
    // list.
    if (!file.IsOk())
        return false;
    // A cell index outside this terrain names no cell: the driver has nothing claimed.
    const int32_t cells = layer ? layer->GetColumns() * layer->GetRows() : 0;
    m_TargetCell = cell >= 0 && cell < cells ? layer->GetCell(cell) : nullptr;
    // The claim list itself is not part of the record; each loaded driver enters his own cell
    // again.
    if (m_TargetCell)
        g_ClaimedCells.push_back(m_TargetCell->m_CellIndex);
    return true;
}
