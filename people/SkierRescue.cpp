// Wounded guests, their call for help and the patrol companion's fetch on its sled.
#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "people/ChopperPatrol.h"
#include "people/GuestFacilities.h"
#include "people/SkiNav.h"
#include "people/SkiPatrol.h"
#include "people/Skier.h"
#include "people/SnowmobilePatrol.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int32_t DEATH_TICKS = 5000;
constexpr int32_t RESCUE_CALL_TICKS = 20;
constexpr int32_t ANGEL_RISE_TICKS = 400;
constexpr int32_t EXAMINE_TICKS = 33;
// Taken off the injury on each treatment call: an injury of 0.5 needs about 500 calls.
constexpr float COMPANION_TREAT_STEP = 0.001f;
constexpr int32_t RELEASE_TICKS = 100;
constexpr int32_t BASE_REST_TICKS = 150;
constexpr float PATIENT_REACHED = 4.0f;
constexpr float ARRIVED = 5.0f;
// Compared with dx * dx + dy * dy, so the reach is 50 units.
constexpr float DROP_REACH_SQUARED = 2500.0f;
// The kind of jump the jumps' hook gives for a half-pipe (0 is a plain jump, 2 a race course).
constexpr int32_t GUEST_JUMP_HALF_PIPE = 1;
// Indexed with m_CrashVariant & 3, so it must keep exactly four entries.
constexpr int32_t LYING_STILL[4] = {SKIER_ANIM_FACE_PLANT_STILL, SKIER_ANIM_CRASH2_STILL, SKIER_ANIM_CRASH3_STILL,
                                    SKIER_ANIM_YARD_SALE_STILL};

bool IsLeaving(const CStaffMember& member) { return member.m_StateMachine.m_State == STAFF_STATE_LEAVING; }

// The path's next point, or the target point when the path is empty.
void TakeNextWaypoint(CSkier& guest)
{
    guest.m_NextWaypoint = guest.m_Path.IsEmpty() ? guest.m_TargetPoint : guest.m_Path.PopNextPoint();
}

} // namespace

// Runs each tick of the wounded state and returns false only once the guest is removed. It moves
// the body, turns a guest left without help into an angel, and repeats the call for rescue.
bool CSkier::DoWounded(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    // Dead is let through as well; otherwise the next call would turn the angel back into an
    // injured guest.
    if (m.m_PropelState != SELF_PROPEL_INJURED && m.m_PropelState != SELF_PROPEL_DEAD)
        m.SetPropelState(SELF_PROPEL_INJURED);
    SelfPropel(layer, ARRIVED, false);
    // The angel has risen out of sight.
    if (m_Removed)
        return false;
    // Any partner holds death off, but the tick count is not reset here. A guest that loses its
    // partner after tick 5000 dies on the next call.
    if (m.m_PropelState != SELF_PROPEL_DEAD && m_PartnerId == 0 && m.m_SubStateTicks > DEATH_TICKS) {
        m.SetPropelState(SELF_PROPEL_DEAD);
        // The name stays: the news and the dialog speak of the guest who died.
        m_Kind = SKIER_KIND_ANGEL;
        m_ColourVariant = 0;
        SelectMesh();
        m_Animation.SetAnimation(SKIER_ANIM_DEATH, true);
        m.m_PropelCounter = ANGEL_RISE_TICKS;
    }
    // Asks again on every twentieth tick, so a rescuer that has dropped this guest is replaced
    // without any message from it.
    if (m.m_SubStateTicks % RESCUE_CALL_TICKS == 0 && !IsRescueAssigned(layer))
        CallForRescue(layer);
    return true;
}

// The link counts only if both ends agree: m_PartnerId names the rescuer and the rescuer names
// this guest. A rescuer that is gone or has taken another patient gives false, and DoWounded calls
// again.
bool CSkier::IsRescueAssigned(CResortModel* layer) const
{
    if (!layer || m_PartnerId == 0)
        return false;
    // The partner id may belong to a staff member or to a patroller's companion, which is a skier,
    // so staff is searched first and skiers after it.
    if (const CStaffMember* member = layer->FindStaff(m_PartnerId)) {
        if (const auto* chopper = dynamic_cast<const CChopperPatrol*>(member))
            return chopper->m_RescueSkierId == GetElementId();
        if (const auto* snowmobile = dynamic_cast<const CSnowmobilePatrol*>(member))
            return snowmobile->m_RescueSkierId == GetElementId();
        return false;
    }
    const CSkier* companion = layer->FindAnySkier(m_PartnerId);
    return companion && companion->m_Kind == SKIER_KIND_SKI_PATROL && companion->m_PartnerId == GetElementId();
}

// Takes the first free rescuer in the order helicopter, snowmobile, patroller on skis; distance
// plays no part. Both ends of the link are written before returning true, as IsRescueAssigned
// needs them to match. When nobody is free, nothing is changed.
bool CSkier::CallForRescue(CResortModel* layer)
{
    if (!layer)
        return false;
    const int32_t me = GetElementId();
    // First a helicopter whose pad can send it out.
    for (const auto& [id, member] : layer->GetStaff()) {
        if (!member || member->m_StaffType != STAFF_TYPE_HELICOPTER_PATROL)
            continue;
        // The static cast relies on the m_StaffType test just above; the two must stay together.
        auto* chopper = static_cast<CChopperPatrol*>(member);
        CCorvaneElement* base = chopper->m_HomeId > 0 ? layer->FindAny(chopper->m_HomeId) : nullptr;
        // The helicopter needs a base that is available, must not be leaving and must have no
        // patient yet.
        if (!base || !IsStructureAvailable(base) || IsLeaving(*chopper) || chopper->m_RescueSkierId != 0)
            continue;
        chopper->m_RescueSkierId = me;
        chopper->m_StateMachine.SetState(STAFF_STATE_READY, 0);
        m_PartnerId = chopper->GetElementId();
        m_TargetId = base->GetElementId();
        return true;
    }
    // Then a snowmobile patrol with a garage to come from.
    for (const auto& [id, member] : layer->GetStaff()) {
        if (!member || member->m_StaffType != STAFF_TYPE_SNOWMOBILE_PATROL)
            continue;
        auto* snowmobile = static_cast<CSnowmobilePatrol*>(member);
        if (IsLeaving(*snowmobile) || snowmobile->m_RescueSkierId != 0 || snowmobile->m_HomeId <= 0 ||
            !layer->FindAny(snowmobile->m_HomeId))
            continue;
        snowmobile->m_RescueSkierId = me;
        // The place is taken at the moment of the call.
        snowmobile->m_TargetPoint = m_Position;
        snowmobile->m_StateMachine.SetState(STAFF_STATE_FORGET_TARGET, 0);
        m_PartnerId = snowmobile->GetElementId();
        m_TargetId = snowmobile->m_HomeId;
        return true;
    }
    // Last a patroller on skis. The companion starts its fetch at once: the target-gone state would forget the
    // patient it was just given.
    for (const auto& [id, member] : layer->GetStaff()) {
        if (!member || member->m_StaffType != STAFF_TYPE_SKI_PATROL)
            continue;
        CSkier* companion = static_cast<CSkiPatrol*>(member)->GetCompanion(layer);
        // A companion is free when it has no partner; it also needs an employer, because that
        // building is where DoPatrolRescue brings the patient.
        if (!companion || companion->m_PartnerId != 0 || companion->m_Stats.m_EmployerId == 0)
            continue;
        companion->m_PartnerId = me;
        companion->m_StateMachine.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_PLAN, true);
        m_PartnerId = companion->GetElementId();
        return true;
    }
    return false;
}

// Does one step of the fetch per call, chosen by the substate: plan, reach, examine, load, head
// for base, arrive, enter, treat, release. Planning hands over to the deciding state, which
// follows the route up to the patient. The substates from RESCUE_RETURN_TO_BASE to RESCUE_REST are
// a separate trip home that needs no patient.
void CSkier::DoPatrolRescue(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    const int32_t sub = m.m_SubState;
    // The patient is looked up by id on every call, so one that has vanished or been removed in
    // the meantime ends the fetch instead of being used.
    CSkier* patient = layer && m_PartnerId != 0 ? layer->FindAnySkier(m_PartnerId) : nullptr;
    if (patient && patient->IsRemoved())
        patient = nullptr;
    // A range test: it depends on the order of the enum, and a substate added between these two
    // would also run without a patient.
    const bool resting = sub >= RESCUE_RETURN_TO_BASE && sub <= RESCUE_REST;
    // After the release the companion waits with no patient of its own.
    const bool released = sub == RESCUE_RELEASE && m_PartnerId == 0;
    // Past this point the patient exists in every step from planning to treatment, which is why
    // those cases use it unchecked. Release and the trip home must cope without one.
    if (!patient && !resting && !released) {
        m_PartnerId = 0;
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        return;
    }
    CCorvaneElement* employer = layer && m_Stats.m_EmployerId != 0 ? layer->FindAny(m_Stats.m_EmployerId) : nullptr;
    switch (sub) {
    case RESCUE_PLAN:
        m_Path.Clear();
        m_Route.Clear();
        LeaveAllLines(layer);
        // The patient is the target only while the route is searched; below, the first element of
        // the route takes its place before the path is planned.
        m_TargetId = m_PartnerId;
        m_TargetPoint = patient->m_Position;
        // Without a route over the lifts the patroller skis straight for the patient.
        if (!SearchGuestRoute(layer, *this, m_PartnerId) || m_Route.m_Route.empty())
            m_Route.m_Route.assign(1, m_PartnerId);
        // The decision takes the route's elements one by one; the patient ends it in the fetch's next step.
        m_TargetId = m_Route.m_Route.front();
        PlanPathToTarget(layer);
        TakeNextWaypoint(*this);
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    case RESCUE_REACH_PATIENT:
        // Refreshed on each call, since a wounded guest is still moved by its own SelfPropel.
        m_TargetPoint = patient->m_Position;
        if (SelfPropel(layer, PATIENT_REACHED, true)) {
            // 33 calls count this down to zero, and the one after them moves on to the sled.
            m.m_Timer = EXAMINE_TICKS;
            m_Animation.SetAnimation(SKIER_ANIM_FIX);
            m.SetSubState(RESCUE_EXAMINE, false);
        }
        break;
    case RESCUE_EXAMINE:
        if (m.m_Timer > 0) {
            --m.m_Timer;
        } else {
            patient->m_Animation.SetAnimation(SKIER_ANIM_NONE);
            m.SetSubState(RESCUE_LOAD_SLED, false);
        }
        break;
    case RESCUE_LOAD_SLED:
        m_HasSled = true;
        m.SetSubState(RESCUE_HEAD_FOR_BASE, true);
        break;
    case RESCUE_HEAD_FOR_BASE:
        // The way home ends at the join point of the base's line, so the employer must be a
        // structure; for anything else the fetch is given up.
        if (CStructure* base = AsStructure(employer)) {
            m_TargetPoint = LineJoinPoint(StructureLine(*base));
            m_NextWaypoint = m_TargetPoint;
            m_TargetId = employer->GetElementId();
            PlanPathToTarget(layer);
            TakeNextWaypoint(*this);
            m.SetSubState(RESCUE_ARRIVE_AT_BASE, true);
        } else {
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
        break;
    // The position is copied before the patroller moves, so the patient gets the place where the
    // sled stood at the start of the call.
    case RESCUE_ARRIVE_AT_BASE:
        // The patient rides the sled: it is where the sled is.
        patient->m_Position = m_Position;
        if (SelfPropel(layer, ARRIVED, true))
            m.SetSubState(RESCUE_ENTER_BASE, true);
        break;
    case RESCUE_ENTER_BASE:
        m.SetSubState(RESCUE_TREAT, true);
        m_Animation.SetAnimation(SKIER_ANIM_NONE);
        m_HasSled = false;
        break;
    case RESCUE_TREAT:
        // Clamped at zero, so the test for a healed patient is met exactly; the release follows on
        // the next call.
        if (patient->m_Stats.m_Injury > 0.0f)
            patient->m_Stats.m_Injury = std::max(0.0f, patient->m_Stats.m_Injury - COMPANION_TREAT_STEP);
        else
            m.SetSubState(RESCUE_RELEASE, true);
        break;
    // Runs over many calls. The first frees the patient and sets the timer to 100, then already
    // counts it to 99; on the hundredth call it reaches 0 and the patroller steps out too.
    case RESCUE_RELEASE: {
        CStructure* base = AsStructure(employer);
        // If the base is gone, both come out where the patroller stands.
        const TVector3 door = base ? LineFirstPoint(StructureLine(*base)) : m_Position;
        auto standAtDoor = [&](CSkier& guest) {
            guest.m_Position.Set(door.x, door.y, layer->GetHeightAt(door.x, door.y, nullptr, false));
            // The cell has to follow each direct change of position.
            layer->UpdateElementCell(&guest);
        };
        if (patient) {
            standAtDoor(*patient);
            // Takes the patient out of all lines and drops its old route before it decides afresh.
            patient->ResetRoute(layer);
            patient->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
            patient->m_PartnerId = 0;
            // With the partner at zero, the released test above is true on the following calls and
            // lets the countdown go on without a patient.
            m_PartnerId = 0;
            m.m_Timer = RELEASE_TICKS;
        }
        --m.m_Timer;
        if (m.m_Timer < 1) {
            standAtDoor(*this);
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
        break;
    }
    case RESCUE_RETURN_TO_BASE:
        m_Route.Clear();
        m_Path.Clear();
        if (employer) {
            m_TargetId = employer->GetElementId();
            PlanPathToTarget(layer);
            // Must be set before the waypoint is taken, because an empty path falls back to this
            // point.
            m_TargetPoint = employer->m_Position;
            TakeNextWaypoint(*this);
            m.SetSubState(RESCUE_WALK_TO_BASE, true);
        } else {
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
        break;
    case RESCUE_WALK_TO_BASE:
        if (SelfPropel(layer, ARRIVED, true))
            m.SetSubState(RESCUE_REST, true);
        break;
    case RESCUE_REST:
        m_Stats.ResetNeeds();
        // The first tick count that ends the rest is 151.
        if (m.m_SubStateTicks > BASE_REST_TICKS)
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        break;
    default:
        m_PartnerId = 0;
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        break;
    }
}

// Returns the id of the nearest target within reach, or 0 for none. A patroller looks for injured
// guests, skiers and snowboarders look for jumps with a line, and other kinds find nothing.
int32_t CSkier::FindDropTarget(CResortModel* layer) const
{
    if (!layer)
        return 0;
    // Starting at the limit lets one comparison check both reach and nearness. Offsets of 30 and
    // 40 give 2500 and are refused; 30 and 39 give 2421 and are accepted. Height is ignored.
    float best = DROP_REACH_SQUARED;
    int32_t found = 0;
    auto consider = [&](const TVector3& point, int32_t id) {
        const float dx = point.x - m_Position.x, dy = point.y - m_Position.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = id;
        }
    };
    if (m_Kind == SKIER_KIND_SKI_PATROL) {
        for (const auto& [id, guest] : layer->GetSkiers())
            if (guest && guest != this && !guest->IsRemoved() && guest->m_Stats.m_Injury > 0.3f)
                consider(guest->m_Position, id);
        return found;
    }
    if (m_Kind != SKIER_KIND_SKIER && m_Kind != SKIER_KIND_SNOWBOARDER)
        return 0;
    for (const auto& [id, element] : layer->GetPlacedElements()) {
        TGuestJump jump;
        if (!element || !GetGuestJump(element, jump) || !jump.line)
            continue;
        // Skiers take plain jumps and race courses; boarders every kind, the half-pipe too.
        if (m_Kind == SKIER_KIND_SKIER && jump.kind == GUEST_JUMP_HALF_PIPE)
            continue;
        // Measured to the front of the jump's line, not to the position of the jump itself.
        consider(LineFirstPoint(*jump.line), element->GetElementId());
    }
    return found;
}

// Decides what a guest does where it was put down. With no target in reach, it lies wounded if
// injured or else looks for something new, and its route is not cleared here. With a target, the
// old route goes first; then a patroller starts a fetch, an injured guest lies down and a healthy
// one is routed to the jump.
void CSkier::DoDropped(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    const int32_t found = FindDropTarget(layer);
    auto lieDown = [&] {
        m.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
        // The mask keeps the index within the four poses: variant 5 gives entry 1.
        m_Animation.SetAnimation(LYING_STILL[m_CrashVariant & 3]);
    };
    if (found == 0) {
        if (m_Stats.m_Injury > 0.0f)
            lieDown();
        else
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        return;
    }
    // Saved now, because ResetRoute zeroes m_PartnerId.
    const int32_t oldPatient = m_PartnerId;
    ResetRoute(layer);
    if (m_Kind == SKIER_KIND_SKI_PATROL) {
        // The old patient is released only if it still names this patroller, so a link to another
        // rescuer survives. Once released, it calls for help again from DoWounded.
        if (CSkier* old = oldPatient != 0 ? layer->FindAnySkier(oldPatient) : nullptr;
            old && old->m_PartnerId == GetElementId())
            old->m_PartnerId = 0;
        // The fetch starts at once: the target-gone state would forget the new patient again.
        m_PartnerId = found;
        // Writes the other end of the link, so IsRescueAssigned holds and the patient does not
        // call a second rescuer.
        if (CSkier* patient = layer->FindAnySkier(found))
            patient->m_PartnerId = GetElementId();
        m.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_PLAN, true);
        return;
    }
    if (m_Stats.m_Injury > 0.0f) {
        lieDown();
        return;
    }
    // Routed, the guest is already on its way (the route sets its state); otherwise it decides again.
    if (!RouteTo(layer, found))
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
}

// Builds a skier employed by the building and adds it to the layer. Returns null, with nothing
// added, if the layer, the member or a building that is a structure is lacking, or if the layer
// refuses the skier.
CSkier* AddCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building, int32_t kind,
                          int32_t topState, std::optional<int32_t> animation)
{
    CStructure* structure = AsStructure(building);
    if (!layer || !member || !structure)
        return nullptr;
    // Two draws the companion's start never uses; kept so that every later draw stays where it was.
    GameRand();
    GameRand();
    const TVector3 p = LineLastPoint(StructureLine(*structure));
    auto* guest = new CSkier();
    guest->m_Kind = kind;
    // Init gets whole grid coordinates: the origin is subtracted from the end of the building's
    // line and the fraction is cut off.
    guest->Init(layer, std::trunc(p.x - GRID_ORIGIN), std::trunc(p.y - GRID_ORIGIN), false);
    CSkierStats& s = guest->m_Stats;
    // CallForRescue passes over companions without this id, and DoPatrolRescue uses it to find the
    // base.
    s.m_EmployerId = building->GetElementId();
    // Skill falls between 0.75 and 1, cash between 900 and 1100. Skill is drawn first; swapping
    // the two lines would change both values for the same random sequence.
    s.m_Skill = 0.75f + 0.25f * GameRandFraction();
    s.m_Cash = 900.0f + 200.0f * GameRandFraction();
    s.m_StartingCash = s.m_Cash;
    s.m_Hunger = 0.0f;
    s.m_Energy = 1.0f;
    s.m_Warmth = 1.0f;
    s.m_Bladder = 0.0f;
    s.m_Injury = 0.0f;
    s.m_Boredom = 0.0f;
    s.m_SafetyConcern = 0.0f;
    s.m_Ability = 3;
    s.m_NeedsRentals = false;
    guest->m_StateMachine.SetState(topState, 0, true);
    if (animation)
        guest->m_Animation.SetAnimation(*animation);
    guest->m_VisitTicks = INT32_MAX;
    if (!layer->AddSkier(guest)) {
        // A refused skier still belongs to this function and must be freed here.
        delete guest;
        return nullptr;
    }
    layer->UpdateElementCell(guest);
    return guest;
}

// Ties the new skier to its staff member through SetCompanion, which is how CallForRescue later
// reaches it. A member that is not a CSkiPatrol still gets a skier, but no such link is made.
CSkier* SpawnPatrolCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building)
{
    CSkier* guest = AddCompanionSkier(layer, member, building, SKIER_KIND_SKI_PATROL,
                                      TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, std::nullopt);
    if (!guest)
        return nullptr;
    if (auto* patrol = dynamic_cast<CSkiPatrol*>(member))
        patrol->SetCompanion(guest);
    // Init placed the skier on the grid, so the member takes over that position and both start
    // from the same spot.
    member->m_Position = guest->m_Position;
    return guest;
}
