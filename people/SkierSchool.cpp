// The ski school on the slopes: the instructor companion's teaching cycle, the student's part in a class, and the
// companion the school hires its instructor with.
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/SkiInstructor.h"
#include "people/Skier.h"
#include "people/SkierMotion.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Runs a ski lesson from both sides as two state machines, one step a call. DoInstructorCycle
// takes the companion from waiting at the school to a lift, through the teaching time and back;
// DoStudent takes a guest from enrolment to the class line and off the lift again. The two meet in
// the CSkiInstructor that the student's m_TargetId names: it keeps the class and the line. Waiting
// for students and being in class are not left from here, so something outside has to set the next
// state. The fee is booked with guest, school and resort, and RefundLesson reverses those
// bookings.
constexpr int32_t TEACHING_TICKS = 3600;
constexpr float ARRIVED = 5.0f;
constexpr float INSTRUCTOR_REACHED = 10.0f;
// Tested on x and y separately, so this describes a square of 6 by 6 around the instructor and not
// a circle.
constexpr float INSTRUCTOR_BESIDE = 3.0f;
constexpr float LINE_SPOT_REACHED = 1.0f;

// An empty path falls back to the target point itself. Callers therefore set m_TargetPoint and
// plan the path before calling this; the other way round a guest without path points would head
// for an outdated target.
void TakeNextWaypoint(CSkier& guest)
{
    guest.m_NextWaypoint = guest.m_Path.IsEmpty() ? guest.m_TargetPoint : guest.m_Path.PopNextPoint();
}

// Gives null without a layer, for an id of 0 or below, for a removed member and for staff of
// another class, so callers need to test just the pointer.
CSkiInstructor* InstructorOf(CResortModel* layer, int32_t id)
{
    CStaffMember* member = layer && id > 0 ? layer->FindStaff(id) : nullptr;
    return member && !member->IsRemoved() ? dynamic_cast<CSkiInstructor*>(member) : nullptr;
}

// An instructor who still holds its class: not leaving, its companion there.
bool IsTeaching(CResortModel* layer, const CSkiInstructor* instructor)
{
    // A null instructor gives false. In DoStudent a true result thus also proves that instructor
    // and layer can be used without another test.
    return instructor && !instructor->IsClassCancelled() && instructor->GetCompanion(layer);
}

CStructure* SchoolOf(CResortModel* layer, const CSkiInstructor& instructor)
{
    return layer && instructor.m_HomeId > 0 ? AsStructure(layer->FindAny(instructor.m_HomeId)) : nullptr;
}

// Skis along the planned path to the target point. The path is followed here rather than by the motion code,
// which would take the target element's own point (a lift's line) in place of the spot on its slope.
bool SkiToTargetPoint(CSkier& guest, CResortModel* layer, float radius)
{
    // The move comes first and its own report of arrival ends the trip; the waypoint is looked at
    // only while the guest is still under way.
    if (guest.SelfPropel(layer, radius, false))
        return true;
    // Squares are compared to save the root, and height is left out. With a radius of 5, offsets
    // of 3 and 3 give 18, below 25, and the next waypoint is taken; offsets of 4 and 4 give 32 and
    // the guest keeps its waypoint.
    const float dx = guest.m_Position.x - guest.m_NextWaypoint.x, dy = guest.m_Position.y - guest.m_NextWaypoint.y;
    if (dx * dx + dy * dy < radius * radius)
        TakeNextWaypoint(guest);
    return false;
}

} // namespace

// The student gets the fee back even if the layer or the school cannot be found; those two
// bookings are then skipped. The class list is not touched, so the caller takes the student off it
// first, and m_Enrolled is not checked, so one paid lesson means one call.
void RefundLesson(CResortModel* layer, CSkier& student, int32_t schoolId)
{
    if (CResortStats* resort = layer ? layer->GetStats() : nullptr)
        resort->Spend(LESSON_FEE, MONEY_SALES, false);
    student.m_Stats.m_Cash += LESSON_FEE;
    if (CStructure* school = layer && schoolId > 0 ? AsStructure(layer->FindAny(schoolId)) : nullptr)
        AddStructureRevenue(*school, -LESSON_FEE);
    student.m_Enrolled = false;
    student.m_ReadyForClass = false;
    student.m_TargetId = 0;
    student.m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
}

// Picks a spot beside the line from a to b: t1 is the share of the way along it, s the sideways
// shift. For a = (0,0,0), b = (100,0,20) and draws 50, 100, 1, t1 is 0.5, the sideways direction
// (0,-1) and s = 25 + 1.25, which gives (50, -26.25). An even third draw gives (50, 26.25).
TVector3 TeachingSpot(const TVector3& a, const TVector3& b, int32_t r1, int32_t r2, int32_t r3)
{
    const TVector3 d = b - a;
    // The remainder of a draw that is not negative runs from 0 to 100, so both ends of the line,
    // 0.0 and 1.0, can come up.
    const float t1 = static_cast<float>(r1 % 101) * 0.01f;
    const float t2 = static_cast<float>(r2 % 101) * 0.01f;
    TVector3 p(t1 * d.y, -t1 * d.x, 0.0f);
    const float length = std::hypot(p.x, p.y);
    // With t1 at 0, or with a and b above each other, there is no sideways direction, and dividing
    // by the zero length would turn the spot into NaN.
    p = length > 0.0f ? TVector3(p.x / length, p.y / length, 0.0f) : TVector3();
    float c[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    std::sort(c, c + 3);
    // After the sort c[2] is the largest extent. A quarter of it plus a sixteenth of the other two
    // comes close to a quarter of the length of d without a root: 26.25 against about 25.5 for
    // (100,0,20).
    float s = t2 * (0.25f * c[2] + 0.0625f * (c[0] + c[1]));
    if (r3 % 2 == 0)
        s = -s;
    // The height is left at 0; DoInstructorCycle asks the layer for the ground height at the spot.
    return TVector3(a.x + t1 * d.x + p.x * s, a.y + t1 * d.y + p.y * s, 0.0f);
}

// The state is read once a call, so a state set in one case is acted on by a later call. Heading
// for the lift and going back to school are planning steps: they set target, path and waypoint, in
// that dependence, and hand over to a walking state.
bool CSkier::DoInstructorCycle(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    auto findLift = [&] {
        // The target is replaced only when a lift was found; a failed search leaves the old id in
        // place.
        const int32_t lift = FindNearbyLift(layer);
        if (lift != -1)
            m_TargetId = lift;
        return lift != -1;
    };
    // Resolved from the id held when the call starts. A lift that findLift picks further down is
    // seen here on the next call.
    CCorvaneElement* liftElement = layer ? layer->FindAny(m_TargetId) : nullptr;
    CLift* lift = AsLift(liftElement);
    switch (m.m_TopState) {
    case TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS:
        m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE);
        if (layer)
            layer->UpdateElementCell(this);
        break;
    case TOP_LEVEL_INSTRUCTOR_FINDING_LIFT: {
        // The class lines up behind the companion before it sets off.
        const auto* instructor = dynamic_cast<const CSkiInstructor*>(FindInstructor(layer));
        if (instructor && instructor->IsClassLiningUp(layer)) {
            m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE);
            break;
        }
        if (findLift())
            m.SetState(TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT, 0, true);
        break;
    }
    case TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT:
        // The lift can be gone between the search and this step, in which case the search starts
        // again.
        if (!lift) {
            m.SetState(TOP_LEVEL_INSTRUCTOR_FINDING_LIFT, 0, true);
            break;
        }
        m_Path.Clear();
        // Aims halfway between the lift's position and its top: (0,0) and (100,40) give (50,20).
        m_TargetPoint = (liftElement->m_Position + LiftTopPosition(*lift)) * 0.5f;
        m_Path.PlanPath(layer, this, m_TargetPoint, false);
        TakeNextWaypoint(*this);
        m.SetState(TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT, 0, true);
        break;
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT:
        // The search is repeated on each tick of the walk, so the companion goes back to looking
        // as soon as no lift is nearby.
        if (!findLift()) {
            m.SetState(TOP_LEVEL_INSTRUCTOR_FINDING_LIFT, 0, true);
            break;
        }
        if (SkiToTargetPoint(*this, layer, ARRIVED)) {
            // Loaded before the state changes, since the teaching state only counts it down and
            // does not set it.
            m.m_Timer = TEACHING_TICKS;
            m.SetState(TOP_LEVEL_INSTRUCTOR_TEACHING, 0, true);
        }
        break;
    case TOP_LEVEL_INSTRUCTOR_TEACHING:
        // Arriving does not end the lesson: it draws another spot beside the lift, so the
        // companion skis from spot to spot until the time is up.
        if (SkiToTargetPoint(*this, layer, ARRIVED)) {
            if (!lift) {
                m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
                // Leaves before the timer test below, which could otherwise replace the delete
                // state with the way back to school.
                return true;
            }
            // Drawn one after the other into variables, which fixes their order; as arguments of
            // the call the language would leave it open.
            const int32_t r1 = GameRand(), r2 = GameRand(), r3 = GameRand();
            const TVector3 spot = TeachingSpot(liftElement->m_Position, LiftTopPosition(*lift), r1, r2, r3);
            m_TargetPoint.Set(spot.x, spot.y, layer->GetHeightAt(spot.x, spot.y, nullptr, false));
            m_Path.Clear();
            m_Path.PlanPath(layer, this, m_TargetPoint, false);
            TakeNextWaypoint(*this);
        }
        // Tested before the countdown: a timer loaded with 3600 reaches 0 after 3600 teaching
        // ticks, and the tick after those turns the companion back.
        if (m.m_Timer <= 0)
            m.SetState(TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL, 0, true);
        --m.m_Timer;
        break;
    case TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL: {
        m_Route.Clear();
        m_Path.Clear();
        // The employer id in the stats leads home. Without a school there is nowhere to wait, and
        // the companion goes to the delete state.
        CStructure* school =
            layer && m_Stats.m_EmployerId != 0 ? AsStructure(layer->FindAny(m_Stats.m_EmployerId)) : nullptr;
        if (!school) {
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        m_TargetId = m_Stats.m_EmployerId;
        PlanPathToTarget(layer);
        // The class waits at the school's door, where its students find it.
        m_TargetPoint = LineFirstPoint(StructureLine(*school));
        // Has to follow the change of m_TargetPoint, which is the waypoint when the planned path
        // is empty.
        TakeNextWaypoint(*this);
        m.SetState(TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL, 0, true);
        break;
    }
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL:
        if (SelfPropel(layer, ARRIVED, true))
            m.SetState(TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS, 0, true);
        break;
    default: break;
    }
    return true;
}

bool CSkier::DoStudent(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CSkiInstructor* instructor = InstructorOf(layer, m_TargetId);
    const bool teaching = IsTeaching(layer, instructor);
    const int32_t me = GetElementId();
    // For a class that has already begun: the student gives up its place in the line and, unlike
    // in RefundLesson, no money goes back.
    auto giveUp = [&] {
        if (instructor)
            instructor->LeaveClassLine(me);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    // Needs a valid instructor and layer, and a student who has joined the line, as the spot is
    // asked for by id. Waypoint and target are the same point, so no older path point is headed
    // for.
    auto moveToSpot = [&] {
        TVector3 spot = instructor->ClassLineSpot(me);
        spot.z = layer->GetHeightAt(spot.x, spot.y, nullptr, false);
        m_TargetPoint = spot;
        m_NextWaypoint = spot;
    };
    CResortStats* resort = layer ? layer->GetStats() : nullptr;
    switch (m.m_SubState) {
    case STUDENT_ENROL: {
        if (!instructor) {
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        m_Path.Clear();
        m_Path.PlanPathTo(layer, this, m_TargetId, false);
        m_TargetPoint = instructor->m_Position;
        TakeNextWaypoint(*this);
        m.SetSubState(STUDENT_WALK_TO_INSTRUCTOR, true);
        CStructure* school = SchoolOf(layer, *instructor);
        // Either failure takes the student out of the class again, so nobody stays on the list
        // without having paid. The money moves only after both conditions hold.
        if (!instructor->AddStudent(me) || !school) {
            instructor->RemoveStudent(me);
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        if (resort)
            resort->Earn(LESSON_FEE, MONEY_SALES, false);
        m_Stats.m_Cash -= LESSON_FEE;
        AddStructureRevenue(*school, LESSON_FEE);
        break;
    }
    case STUDENT_WALK_TO_INSTRUCTOR: {
        if (!teaching) {
            // Called off before it began: the lesson is paid back.
            if (instructor)
                instructor->RemoveStudent(me);
            RefundLesson(layer, *this, instructor ? instructor->m_HomeId : 0);
            break;
        }
        // Refreshed each tick, so the student follows an instructor who moves.
        m_TargetPoint = instructor->m_Position;
        if (m_ReadyForClass) {
            m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE);
            break;
        }
        // The call moves the student as well as testing for arrival, so it stays first. Standing
        // right beside the instructor counts as ready even when the move reports no arrival.
        if (SelfPropel(layer, INSTRUCTOR_REACHED, true) ||
            (std::fabs(m_Position.x - m_TargetPoint.x) < INSTRUCTOR_BESIDE &&
             std::fabs(m_Position.y - m_TargetPoint.y) < INSTRUCTOR_BESIDE))
            m_ReadyForClass = true;
        break;
    }
    case STUDENT_JOIN_QUEUE:
        m_Path.Clear();
        m_QueueWait = 0;
        if (!instructor) {
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        // Joining comes before moveToSpot, which needs the student's place in the line.
        instructor->JoinClassLine(me);
        m.SetSubState(STUDENT_BEHIND_QUEUE, true);
        moveToSpot();
        break;
    case STUDENT_BEHIND_QUEUE:
        if (!teaching) {
            giveUp();
            break;
        }
        // A line lost with a load is joined again.
        instructor->JoinClassLine(me);
        moveToSpot();
        if (SelfPropel(layer, LINE_SPOT_REACHED, false)) {
            m.SetSubState(STUDENT_ON_QUEUE, true);
            m.SetPropelState(SELF_PROPEL_STARTING);
        }
        break;
    case STUDENT_ON_QUEUE:
    case STUDENT_AT_FRONT:
        // The impatience check precedes the others; when it ends the wait, the place in the line
        // is released here.
        if (CheckQueue(layer, false)) {
            if (instructor)
                instructor->LeaveClassLine(me);
            break;
        }
        if (!teaching) {
            giveUp();
            break;
        }
        instructor->JoinClassLine(me);
        moveToSpot();
        if (ShuffleTo(layer, SPEED_SHUFFLE))
            m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE);
        // Place 0 is the front. Testing the substate as well keeps a student already at the front
        // from entering that substate again each tick.
        if (m.m_SubState == STUDENT_ON_QUEUE && instructor->ClassLinePlace(me) == 0)
            m.SetSubState(STUDENT_AT_FRONT, true);
        break;
    case STUDENT_LEAVING_LIFT:
        if (SkiToTargetPoint(*this, layer, ARRIVED))
            m.SetSubState(STUDENT_DONE, true);
        break;
    case STUDENT_DONE:
        m_Path.Clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    // A class on a lift is the lift's to move (its loading and unloading substates), one in class its
    // instructor's.
    case 1:
    case 9:
    case LIFT_VISIT_RIDING:
    case LIFT_VISIT_GETTING_OFF:
    case STUDENT_IN_CLASS: break;
    // A substate that is not listed ends the visit instead of leaving the guest stuck in it.
    default: m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true); break;
    }
    return true;
}

// Types other than STAFF_TYPE_SKI_INSTRUCTOR get the snowboard figure. When no companion can be
// added, null comes back and the member is left unchanged.
CSkier* SpawnInstructorCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building,
                                      int32_t type)
{
    CSkier* guest =
        AddCompanionSkier(layer, member, building,
                          type == STAFF_TYPE_SKI_INSTRUCTOR ? SKIER_KIND_SKI_INSTRUCTOR : SKIER_KIND_BOARD_INSTRUCTOR,
                          TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS, SKIER_ANIM_IN_LINE_IDLE);
    if (!guest)
        return nullptr;
    if (auto* instructor = dynamic_cast<CSkiInstructor*>(member)) {
        instructor->SetCompanion(guest);
        instructor->m_ClassEnded = false;
    }
    // The member is placed where its companion stands, also when it is not a CSkiInstructor.
    member->m_Position = guest->m_Position;
    return guest;
}
