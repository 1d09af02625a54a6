// The tour vehicle's boarding, outing, return and drop-off.
#include "people/SnowmobileTour.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/MaintenanceGuy.h"
#include "people/SkiNav.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>

// Takes waiting guests from a building on a drive to a random spot and back, in a loop that Work
// advances by substeps: board, choose, drive out, plan back, return, drop off, park and board
// again. m_Passengers holds guest ids from PickUpPassengers until ReleasePassengers, and
// CarryPassengers moves those guests along with the vehicle. The driving substeps follow m_Path
// and m_DrivePoint, so a planning substep has to come before them. If the home building is missing
// when boarding or choosing, the tour calls Quit.
int32_t CSnowmobileTour::NameCounter = 0;

CSnowmobileTour::CSnowmobileTour() : CStaffMember(STAFF_TYPE_SNOWMOBILE_TOUR) { m_PreviewFrame = TOUR_PREVIEW_FRAME; }

CSnowmobileTour::~CSnowmobileTour() { --NameCounter; }

void CSnowmobileTour::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, TOUR_MESH_SLOT, &WORKER_ANIMATION_NAMES, "Snowmobile Tour", NameCounter);
    // The vehicle stands drawn from the start (its frames follow the worker's idle).
    if (!loading)
        m_Animation.SetAnimation(SKIER_ANIM_IDLE_NO_SKIS, true);
}

float CSnowmobileTour::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().chopperPatrol, layer);
}

void CSnowmobileTour::Quit()
{
    const CResortStats* stats = m_Layer ? m_Layer->GetStats() : nullptr;
    // Works out beforehand whether the tour can go on: the home must still exist and the cash must
    // cover one tick's wage. A missing layer or missing stats do not count against it. With a wage
    // of 0.02 and cash of 0.01 the result is false, and the passengers are let go before the base
    // class acts.
    const bool keeps = m_HomeId > 0 && (!m_Layer || m_Layer->FindAny(m_HomeId)) &&
                       (!stats || static_cast<double>(GetWagePerTick(m_Layer)) <= stats->m_Cash);
    if (!keeps)
        ReleasePassengers();
    CStaffMember::Quit();
}

void CSnowmobileTour::PickUpPassengers()
{
    CCorvaneElement* home = m_Layer && m_HomeId > 0 ? m_Layer->FindAny(m_HomeId) : nullptr;
    CStructure* building = AsStructure(home);
    if (!building) {
        Quit();
        return;
    }
    for (const auto& [id, guest] : m_Layer->GetSkiers()) {
        // Passengers already aboard count toward the limit, and guests beyond it stay waiting for
        // a later boarding.
        if (m_Passengers.size() >= TOUR_MAX_PASSENGERS)
            break;
        if (!guest || guest->IsRemoved() || guest->m_TargetId != m_HomeId ||
            guest->m_StateMachine.m_SubState != BUILDING_VISIT_WAITING_FOR_TOUR)
            continue;
        // The new substep and the cleared target keep the guest from being picked again, and the
        // building's occupants go down by one for each guest taken, so these changes belong
        // together.
        guest->m_StateMachine.SetSubState(BUILDING_VISIT_ON_TOUR, true);
        guest->m_TargetId = 0;
        RemoveStructureOccupant(*building);
        m_Passengers.push_back(id);
    }
}

bool CSnowmobileTour::DriveToward(float tickMs, float radius)
{
    // The distance grows with tickMs, so the speed does not depend on the length of a tick.
    return DriveAlongPath(m_DrivePoint, TOUR_DRIVE_RATE * tickMs, radius);
}

void CSnowmobileTour::CarryPassengers()
{
    if (!m_Layer)
        return;
    // Ids whose guest has gone are dropped in the same pass that moves the others. Work calls this
    // after DriveToward, so the guests get the vehicle's new position and not that of the tick
    // before.
    std::erase_if(m_Passengers, [this](int32_t id) {
        CSkier* guest = m_Layer->FindSkier(id);
        if (!guest || guest->IsRemoved())
            return true;
        guest->m_Position = m_Position;
        m_Layer->UpdateElementCell(guest);
        return false;
    });
}

void CSnowmobileTour::ReleasePassengers()
{
    // The guests stay where CarryPassengers last put them and choose afresh what to do. The list
    // is emptied even without a layer, so no id is released twice.
    if (m_Layer)
        for (int32_t id : m_Passengers)
            if (CSkier* guest = m_Layer->FindSkier(id))
                guest->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
    m_Passengers.clear();
}

bool CSnowmobileTour::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    CCorvaneElement* homeElement = m_HomeId > 0 ? layer->FindAny(m_HomeId) : nullptr;
    CStructure* home = AsStructure(homeElement);
    m_Animation.SetAnimation(SKIER_ANIM_IDLE_NO_SKIS);
    switch (sm.m_SubState) {
    case TOUR_BOARD:
        if (!home) {
            Quit();
            break;
        }
        PickUpPassengers();
        next(TOUR_CHOOSE);
        break;
    case TOUR_CHOOSE: {
        if (!home) {
            Quit();
            break;
        }
        TFacilityCare care;
        // While the building is broken or closed the substep does not change, so the vehicle waits
        // with its passengers aboard and tests again next tick.
        if ((GetFacilityCare(homeElement, care) && care.broken) || IsStructureClosed(*home))
            break;
        const int32_t cells = layer->GetColumns() * layer->GetRows();
        // The test for cells above zero also prevents a remainder by zero. On a map of 100 by 80
        // there are 8000 cells, and a draw of 12345 picks cell 4345.
        CQuadBucket* cell = cells > 0 ? layer->GetCell(GameRand() % cells) : nullptr;
        // A wooded cell is no place to drive to: draw again next tick.
        if (!cell || cell->HasFlags(CF_TREES))
            break;
        m_Path.Clear();
        if (m_Path.PlanPath(layer, this, cell->m_Centre, true)) {
            m_DrivePoint = m_Position;
            next(TOUR_DRIVE_OUT);
        } else {
            // An unreachable spot cuts the outing short: the tour goes straight to the way back
            // and does not draw another cell.
            next(TOUR_PLAN_BACK);
        }
        break;
    }
    case TOUR_DRIVE_OUT:
        if (DriveToward(tickMs, TOUR_DESTINATION_REACH))
            next(TOUR_PLAN_BACK);
        CarryPassengers();
        break;
    case TOUR_PLAN_BACK:
        m_Path.Clear();
        // Without a route the substep stays as it is, and planning is tried again next tick.
        if (m_HomeId > 0 && m_Path.PlanPathTo(layer, this, m_HomeId, true)) {
            m_DrivePoint = m_Position;
            next(TOUR_RETURN);
        }
        break;
    case TOUR_RETURN:
        if (DriveToward(tickMs, TOUR_RELEASE_REACH))
            next(TOUR_DROP_OFF);
        CarryPassengers();
        break;
    case TOUR_DROP_OFF:
        // The passengers get off at TOUR_RELEASE_REACH from home. TOUR_PARK then drives on along
        // the path planned in TOUR_PLAN_BACK, so the path must not be cleared here.
        ReleasePassengers();
        next(TOUR_PARK);
        break;
    case TOUR_PARK:
        if (DriveToward(tickMs, TOUR_DESTINATION_REACH))
            next(TOUR_BOARD);
        break;
    default: next(TOUR_BOARD); break;
    }
    layer->UpdateElementCell(this);
    return true;
}

std::string CSnowmobileTour::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    switch (m_StateMachine.m_SubState) {
    case TOUR_BOARD: return "Picking up passengers.";
    case TOUR_DROP_OFF: return "Dropping off passengers.";
    case TOUR_DRIVE_OUT:
    case TOUR_RETURN: return "Touring the mountain.";
    // Choosing, planning back and parking show no text.
    default: return "";
    }
}

void CSnowmobileTour::WriteKind(CByteWriter& file) const
{
    file.WriteI32(TOUR_RECORD_VERSION);
    // The count comes before the ids because ReadKind needs it to know how many to read.
    file.WriteI32(static_cast<int32_t>(m_Passengers.size()));
    for (int32_t id : m_Passengers)
        file.WriteI32(id);
    file.WriteF32(m_DrivePoint.x);
    file.WriteF32(m_DrivePoint.y);
    file.WriteF32(m_DrivePoint.z);
}

bool CSnowmobileTour::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version != TOUR_RECORD_VERSION) {
        DebugPrintf("CSnowmobileTour::Read: unknown tour record version %d\n", version);
        file.Fail();
        return false;
    }
    const int32_t count = file.ReadI32();
    // The count is checked before the loop, so a damaged file cannot make it read a huge number of
    // ids.
    if (!file.IsOk() || count < 0 || static_cast<size_t>(count) > TOUR_MAX_PASSENGERS) {
        DebugPrintf("CSnowmobileTour::Read: %d passengers refused\n", count);
        file.Fail();
        return false;
    }
    m_Passengers.clear();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = file.ReadI32();
        // The guests load after the staff: an id naming nobody is dropped at the first tick.
        if (id > 0)
            m_Passengers.push_back(id);
    }
    // Read into a local first, so a file that ends early leaves m_DrivePoint as it was; one
    // component that is not finite resets the whole point to the default.
    TVector3 drive;
    drive.x = file.ReadF32();
    drive.y = file.ReadF32();
    drive.z = file.ReadF32();
    if (!file.IsOk())
        return false;
    m_DrivePoint = std::isfinite(drive.x) && std::isfinite(drive.y) && std::isfinite(drive.z) ? drive : TVector3();
    return true;
}
