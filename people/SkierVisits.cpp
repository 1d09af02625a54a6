// A guest's visits to the resort's facilities: the building visit (queue, pay, stay inside until the need is
// met), the lift visit (choose, queue, ride, get off) and the jump visit (queue, run the course).
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/SkierMotion.h"
#include "world/ElementFactory.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>

namespace {

// Steps a guest through its visit to a building, a lift or a jump, one substate a tick. The three
// visit methods resolve their target anew on each call and share WaitInLine, giving it their own
// substates, their line and a targetGone action that leaves the line and drops the target. The
// step from the front of the line to paying, riding or running the jump is not made here but by
// the facility. m_Timer has two uses: a countdown while renting and the index of the next point on
// a jump. A finished visit returns the guest to deciding what to do.
constexpr int32_t RENTING_TICKS = 80;
constexpr float CASH_MACHINE_TARGET = 500.0f;

// One tick of moving up in a line: behind the marked part the guest closes up on the one ahead, on it the guest
// shuffles from spot to spot; the spot it heads for is where the line sends it.
void MoveUpInLine(CSkier& guest, CResortModel* layer, CSkierLine& line)
{
    bool arrived;
    // A line spot equal to the waypoint count already shuffles, although the guest is not on the
    // marked part yet.
    if (!IsOnLineWaypoints(line, &guest) && guest.m_LineSpot != static_cast<int32_t>(LineWaypointCount(line)))
        arrived = guest.SelfPropel(layer, 3.0f, false);
    else
        arrived = guest.ShuffleTo(layer, SPEED_SHUFFLE);
    // The move has to come first, since the line uses its result to choose between the current
    // spot and the next.
    TVector3 spot = NextLineSpot(line, &guest, arrived);
    // The line's own height is replaced with that of the ground, so the guest does not float or
    // sink.
    spot.z = layer->GetHeightAt(spot.x, spot.y, nullptr, false);
    guest.m_NextWaypoint = spot;
    guest.m_TargetPoint = spot;
}

// The substates in which a visit waits in its facility's line: behind the marked part, on it, and at its front.
struct TLineSubStates
{
    int32_t behind;
    int32_t onLine;
    int32_t atFront;
    // Buildings and jumps move nobody up while their line is empty; lifts do not check.
    bool onlyWhenQueued;
    // A jump's run starts from the front: its point counter and the approach's poling are primed there.
    bool primesRun;
};

constexpr TLineSubStates BUILDING_LINE = {BUILDING_VISIT_BEHIND_QUEUE, BUILDING_VISIT_ON_QUEUE, BUILDING_VISIT_AT_FRONT,
                                          true, false};
constexpr TLineSubStates LIFT_LINE = {LIFT_VISIT_BEHIND_QUEUE, LIFT_VISIT_ON_QUEUE, LIFT_VISIT_AT_FRONT, false, false};
constexpr TLineSubStates JUMP_LINE = {JUMP_VISIT_BEHIND_QUEUE, JUMP_VISIT_ON_QUEUE, JUMP_VISIT_AT_FRONT, true, true};
constexpr int32_t JUMP_APPROACH_POLE_TICKS = 45;

// One tick of a guest waiting in line in one of the visit's line substates. The impatience check comes first;
// a line that is no longer usable sends the guest away (targetGone); otherwise the guest moves up, steps onto the
// marked part, reaches the front or shuffles to the front spot, where the facility's own tick takes it.
template <typename TGone>
void WaitInLine(CSkier& guest, CResortModel* layer, CSkierLine* line, bool usable, const TLineSubStates& states,
                TGone&& targetGone)
{
    CSkierStateMachine& m = guest.m_StateMachine;
    const int32_t sub = m.m_SubState;
    // Once the check has dealt with the guest, the code below must not move it or change its
    // substate again.
    if (guest.CheckQueue(layer, false))
        return;
    // Repeated on each tick at the front, so the values are fresh whenever the jump takes the
    // guest.
    if (sub == states.atFront && states.primesRun) {
        m.m_Timer = 0;
        m.m_PropelCounter = JUMP_APPROACH_POLE_TICKS;
    }
    // Has to precede the code that reads the line: callers pass a null line when the facility is
    // gone, and usable is false then.
    if (!usable) {
        targetGone();
        return;
    }
    // The guest stays in this substate and merely closes up to the first point.
    if (sub == states.atFront) {
        guest.m_NextWaypoint = LineFirstPoint(*line);
        guest.ShuffleTo(layer, SPEED_SHUFFLE);
        return;
    }
    if (states.onlyWhenQueued && LineLength(*line) == 0)
        return;
    if (sub == states.behind) {
        // The tick that finds the guest on the marked part changes the substate and the way of
        // moving; the first shuffle follows a tick later.
        if (IsOnLineWaypoints(*line, &guest)) {
            m.SetSubState(states.onLine, true);
            m.SetPropelState(SELF_PROPEL_STARTING);
        } else {
            MoveUpInLine(guest, layer, *line);
        }
    } else if (sub == states.onLine) {
        // Moving comes before the test, so a guest that gets to the front changes substate in the
        // same tick.
        MoveUpInLine(guest, layer, *line);
        if (IsAtLineFront(*line, &guest))
            m.SetSubState(states.atFront, true);
    }
}

// A guest inside (or admitted into) a building no longer counts among its users.
void LeaveBuilding(CStructure* s)
{
    // Callers pass null when the building vanished with the guest inside; there is no count left
    // to lower then.
    if (s)
        RemoveStructureOccupant(*s);
}

} // namespace

// The guest holds one place among the building's users from its admission on. Being turned away at
// the door, losing the building while inside and coming out each give it back once; a new way out
// has to do the same or the building slowly fills up.
bool CSkier::DoStructureVisit(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CSkierStats& s = m_Stats;
    CCorvaneElement* target = GetTargetElement(layer);
    CStructure* building = AsStructure(target);
    // True implies that building is not null, which the cases below rely on.
    const bool usable = building && IsFacilityUsable(building);
    auto targetGone = [&] {
        if (building)
            LeaveLine(StructureLine(*building), this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    switch (m.m_SubState) {
    case BUILDING_VISIT_FIND_BUILDING:
        // A guest without a route goes home. On success no substate is set here.
        if (!RouteTo(layer, 0))
            m.SetState(TOP_LEVEL_SKIER_LEAVING_PARK, 0, true);
        break;
    case BUILDING_VISIT_WALKING:
        m_StepFlag = true;
        if (SelfPropel(layer, 5.0f, true))
            m.SetSubState(BUILDING_VISIT_JOIN_QUEUE, true);
        break;
    case BUILDING_VISIT_JOIN_QUEUE:
        // Starts the wait at zero, so time spent in an earlier line does not count toward
        // impatience in this one.
        m_QueueWait = 0;
        if (usable) {
            JoinLine(StructureLine(*building), this);
            m.SetSubState(BUILDING_VISIT_BEHIND_QUEUE, true);
        } else {
            targetGone();
        }
        break;
    case BUILDING_VISIT_BEHIND_QUEUE:
    case BUILDING_VISIT_ON_QUEUE:
    case BUILDING_VISIT_AT_FRONT:
        WaitInLine(*this, layer, building ? &StructureLine(*building) : nullptr, usable, BUILDING_LINE, targetGone);
        break;
    case BUILDING_VISIT_PAY_AND_ENTER: {
        m_QueueWait = 0;
        if (!building) {
            targetGone();
            break;
        }
        // A price level equal to the tolerance is still accepted.
        if (StructurePriceLevel(*building) > s.m_PriceTolerance) {
            // Turned away at the door: nothing paid, and the place it took inside is free again.
            LeaveBuilding(building);
            s.AddThought(THOUGHT_PRICES_TOO_HIGH);
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        const float price = StructurePrice(*building);
        // The same amount is booked with the guest, the building and the resort, which keeps
        // lodging apart from other sales.
        s.m_Cash -= price;
        AddStructureRevenue(*building, price);
        if (CResortStats* resort = layer ? layer->GetStats() : nullptr)
            resort->Earn(price, StructureType(*building) == STRUCTURE_LODGING ? MONEY_LODGING : MONEY_SALES, false);
        // Inside a building that takes guests in, the figure is hidden. Elsewhere it stands idle,
        // carrying its skis unless it still has to rent them.
        if (StructureTakesGuestsInside(*building))
            m_Animation.SetAnimation(SKIER_ANIM_NONE);
        else
            m_Animation.SetAnimation(s.m_NeedsRentals ? SKIER_ANIM_IDLE_NO_SKIS : SKIER_ANIM_IDLE_CARRY_SKIS);
        // Only renting runs on this timer; other visits end when a need is met.
        if (m.m_TopState == TOP_LEVEL_SKIER_RENTING_SKIES)
            m.m_Timer = RENTING_TICKS;
        // A snowmobile tour gets a waiting substate that has no case of its own here, so the guest
        // stands by until the tour fetches it.
        m.SetSubState(StructureType(*building) == STRUCTURE_SNOWMOBILE_TOUR ? BUILDING_VISIT_WAITING_FOR_TOUR
                                                                            : BUILDING_VISIT_INSIDE,
                      true);
        break;
    }
    case BUILDING_VISIT_INSIDE: {
        // A building that closes or breaks down sends its guests out: first the place inside is
        // freed, then the target is dropped.
        if (!usable) {
            LeaveBuilding(building);
            targetGone();
            break;
        }
        bool done = false;
        // Apart from the rental countdown and the skill gained in class, these cases just watch a
        // need that is changed elsewhere, and set it to its limit if it went past.
        switch (m.m_TopState) {
        case TOP_LEVEL_SKIER_RENTING_SKIES:
            // Counted down before the test, so 80 gives a stay of 80 ticks.
            if (--m.m_Timer <= 0) {
                s.m_NeedsRentals = false;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_FOOD:
            if (s.m_Hunger <= 0.0f) {
                s.m_Hunger = 0.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_USING_BATHROOM:
            if (s.m_Bladder <= 0.0f) {
                s.m_Bladder = 0.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT:
            if (s.m_Boredom <= 0.0f) {
                s.m_Boredom = 0.0f;
                done = true;
            }
            break;
        // The random draw is made only once the guest has enough cash. From then on it leaves with
        // a chance of about 1 in 60 a tick, so after some 60 ticks on average.
        case TOP_LEVEL_SKIER_GETTING_CASH: done = s.m_Cash >= CASH_MACHINE_TARGET && GameRand() % 60 == 0; break;
        case TOP_LEVEL_SKIER_IN_CLASS: {
            s.m_Skill += 0.00001f;
            const int32_t level = std::clamp(s.m_Ability, 0, 3);
            // The class ends at the top of the current quarter of the skill range. At level 1 with
            // a skill of 0.30 the limit is 0.50, about 20000 ticks away, and the guest leaves at
            // level 2. At level 3 the limit is 1.0; the level stays 3 and the skill is cut back to
            // 1.0.
            if (s.m_Skill > 0.25f * static_cast<float>(level + 1)) {
                done = true;
                s.m_Ability = std::min(level + 1, 3);
                s.m_Skill = std::min(s.m_Skill, 1.0f);
            }
            break;
        }
        case TOP_LEVEL_SKIER_GETTING_FIRST_AID:
            // Treatment also restores full energy.
            if (s.m_Injury <= 0.0f) {
                s.m_Energy = 1.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_WARMTH:
            if (s.m_Warmth >= 1.0f) {
                s.m_Warmth = 1.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_REST:
            if (s.m_Energy >= 1.0f) {
                s.m_Energy = 1.0f;
                done = true;
            }
            break;
        default: break;
        }
        if (done)
            m.SetSubState(BUILDING_VISIT_COME_OUT, true);
        break;
    }
    case BUILDING_VISIT_COME_OUT:
        // With the building gone, the guest stays where it stands.
        if (building) {
            TVector3 out = LineLastPoint(StructureLine(*building));
            out.z = layer->GetHeightAt(out.x, out.y, nullptr, false);
            m_Position = out;
            LeaveBuilding(building);
            // Follows the change of position, so the layer files the guest under the cell it now
            // stands in.
            layer->UpdateElementCell(this);
        }
        // The old route and path led to this building; the next decision starts without them.
        m_Route.m_Route.clear();
        m_Path.m_Points.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    case BUILDING_VISIT_ON_TOUR: m_Animation.SetAnimation(SKIER_ANIM_NONE, true); break;
    default: break;
    }
    return true;
}

// The cases break rather than return, because the cell update at the end has to follow whatever
// they did to the position.
bool CSkier::DoLiftVisit(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CCorvaneElement* target = GetTargetElement(layer);
    CLift* lift = AsLift(target);
    const bool usable = lift && IsFacilityUsable(lift);
    auto targetGone = [&] {
        if (lift)
            LeaveLine(LiftLine(*lift), this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    switch (m.m_SubState) {
    case LIFT_VISIT_CHOOSE:
    case LIFT_VISIT_CHOOSE_AGAIN:
        // The choice can fall on something other than a lift, so the walking case looks at the
        // target again on arrival.
        if (ChooseAndRouteActivity(layer))
            m.SetSubState(LIFT_VISIT_WALKING, true);
        else
            m.SetState(TOP_LEVEL_SKIER_LEAVING_PARK, 0, true);
        break;
    case LIFT_VISIT_WALKING:
        m_StepFlag = true;
        if (SelfPropel(layer, 5.0f, true)) {
            // A lift leads into its line, a jump hands over to the jump visit, and a target that
            // is neither or has vanished is dropped.
            if (lift)
                m.SetSubState(LIFT_VISIT_JOIN_QUEUE, true);
            else if (target && target->GetClassId() == CLASS_ID_JUMP)
                m.SetState(TOP_LEVEL_SKIER_GOING_TO_JUMP, 0, true);
            else
                m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
        break;
    case LIFT_VISIT_JOIN_QUEUE:
        m_Path.m_Points.clear();
        m_QueueWait = 0;
        // Needs the lift to exist, not to be usable: a guest joins even a closed one, and
        // WaitInLine sends it away on a later tick.
        if (lift) {
            JoinLine(LiftLine(*lift), this);
            m.SetSubState(LIFT_VISIT_BEHIND_QUEUE, true);
            m_TargetPoint = m_NextWaypoint = LineJoinPoint(LiftLine(*lift));
        } else {
            targetGone();
        }
        break;
    case LIFT_VISIT_BEHIND_QUEUE:
    case LIFT_VISIT_ON_QUEUE:
    case LIFT_VISIT_AT_FRONT:
        WaitInLine(*this, layer, lift ? &LiftLine(*lift) : nullptr, usable, LIFT_LINE, targetGone);
        break;
    // The lift moves the guest; emptying the path keeps old points from being followed after the
    // ride.
    case LIFT_VISIT_RIDING: m_Path.m_Points.clear(); break;
    case LIFT_VISIT_GETTING_OFF:
        if (lift) {
            // The guest is put at the top first and then given an exit point, shifted by up to 3
            // units in x and y so that guests do not all ski to one spot. The ground height is
            // read after the shift, for the final point.
            TVector3 at = LiftTopPosition(*lift);
            at.z = layer->GetHeightAt(at.x, at.y, nullptr, false);
            m_Position = at;
            TVector3 exit = LiftExitPoint(*lift);
            exit.x += 3.0f * GameRandFraction();
            exit.y += 3.0f * GameRandFraction();
            exit.z = layer->GetHeightAt(exit.x, exit.y, nullptr, false);
            m_NextWaypoint = m_TargetPoint = exit;
            // Called once the waypoint is set, so the guest turns toward the exit.
            UpdateHeading();
        }
        m.SetSubState(LIFT_VISIT_LEAVING_TOP, m_FellFromLiftId == 0);
        break;
    case LIFT_VISIT_LEAVING_TOP:
        if (SelfPropel(layer, 5.0f, true))
            m.SetSubState(LIFT_VISIT_DONE, true);
        break;
    case LIFT_VISIT_DONE:
        m_Path.m_Points.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    default: m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true); break;
    }
    if (layer)
        layer->UpdateElementCell(this);
    return true;
}

bool CSkier::DoJumpVisit(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CCorvaneElement* target = GetTargetElement(layer);
    TGuestJump jump;
    const bool exists = GetGuestJump(target, jump) && jump.line;
    // Closing or breaking down stops those who queue. A run already under way needs just the jump
    // to exist.
    const bool usable = exists && !jump.closed && !jump.broken;
    auto targetGone = [&] {
        if (exists)
            LeaveLine(*jump.line, this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    const int32_t sub = m.m_SubState;
    // These substates read the jump's points, so a vanished jump ends the run before the switch.
    // The test relies on the order of the substates from start to exit.
    if (sub >= JUMP_VISIT_START && sub <= JUMP_VISIT_TO_EXIT && !exists) {
        targetGone();
        return true;
    }
    // A null list or an index outside it gives a default point, so callers need no check of their
    // own.
    auto point = [](const std::vector<TVector3>* points, int32_t i) {
        return points && i >= 0 && i < static_cast<int32_t>(points->size()) ? (*points)[static_cast<size_t>(i)]
                                                                            : TVector3();
    };
    auto count = [](const std::vector<TVector3>* points) { return points ? static_cast<int32_t>(points->size()) : 0; };
    switch (sub) {
    case JUMP_VISIT_WALKING:
        m_StepFlag = true;
        if (SelfPropel(layer, 15.0f, true))
            m.SetSubState(JUMP_VISIT_JOIN_QUEUE, true);
        break;
    case JUMP_VISIT_JOIN_QUEUE:
        m_QueueWait = 0;
        if (usable) {
            JoinLine(*jump.line, this);
            m.SetSubState(JUMP_VISIT_BEHIND_QUEUE, true);
        } else {
            targetGone();
        }
        break;
    case JUMP_VISIT_BEHIND_QUEUE:
    case JUMP_VISIT_ON_QUEUE:
    case JUMP_VISIT_AT_FRONT: WaitInLine(*this, layer, jump.line, usable, JUMP_LINE, targetGone); break;
    case JUMP_VISIT_START:
        m.m_Timer = 0;
        m_NextWaypoint = point(jump.approach, 0);
        // Without an approach the size test decides alone and the guest is not moved toward a
        // point that does not exist.
        if (count(jump.approach) == 0 || MoveOnJump(layer, 5.0f))
            m.SetSubState(JUMP_VISIT_APPROACH, true);
        break;
    case JUMP_VISIT_APPROACH:
        // On a race course the guest has to come within 2 units of an approach point, elsewhere
        // within 5. The empty approach is tested again so that it leads straight on to the course.
        if (MoveOnJump(layer, jump.kind == JUMP_KIND_RACE_COURSE ? 2.0f : 5.0f) || count(jump.approach) == 0) {
            // With three approach points, reaching point 0 makes the counter 1 and sends the guest
            // to point 1, then to 2; at 3 the approach is over.
            ++m.m_Timer;
            if (m.m_Timer < count(jump.approach)) {
                m_NextWaypoint = point(jump.approach, m.m_Timer);
            } else {
                // The course counts its own points from 0 with the same counter. A jump without
                // course points goes straight for the exit.
                m.m_Timer = 0;
                m_NextWaypoint = m_TargetPoint = count(jump.course) > 0 ? point(jump.course, 0) : jump.exit;
                m.SetSubState(JUMP_VISIT_COURSE, true);
            }
        }
        break;
    case JUMP_VISIT_COURSE:
        if (MoveOnJump(layer, 2.0f)) {
            ++m.m_Timer;
            // Past the last point the waypoint stays as it was, and landing moves toward it once
            // more before the exit is set.
            if (m.m_Timer < count(jump.course))
                m_NextWaypoint = m_TargetPoint = point(jump.course, m.m_Timer);
            else
                m.SetSubState(JUMP_VISIT_LANDING, true);
        }
        break;
    case JUMP_VISIT_LANDING:
        if (MoveOnJump(layer, 2.0f)) {
            TVector3 exit = jump.exit;
            // The exit is brought to ground height, since the run ends on the slope.
            exit.z = layer->GetHeightAt(exit.x, exit.y, nullptr, false);
            m_NextWaypoint = m_TargetPoint = exit;
            m_Path.m_Points.clear();
            m.SetSubState(JUMP_VISIT_TO_EXIT, true);
        }
        break;
    case JUMP_VISIT_TO_EXIT:
        if (MoveOnJump(layer, 2.0f)) {
            m_Path.m_Points.clear();
            m.SetSubState(JUMP_VISIT_DONE, true);
        }
        break;
    case JUMP_VISIT_DONE:
        m_Path.m_Points.clear();
        // The route is dropped along with the path, so the next decision does not continue toward
        // this jump.
        m_Route.m_Route.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    default: break;
    }
    return true;
}
