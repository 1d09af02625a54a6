// The instructor's record: the class it keeps and how it moves its students on while its companion teaches.
#include "people/SkiInstructor.h"

#include "core/ByteArchive.h"
#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <cmath>

// Keeps a ski class together around a companion, the guest who does the actual skiing while the
// instructor copies its position, facing and motion each tick. Students enrol while the companion
// waits; StartClass lines them up on a track of points behind it, and LeadClass moves them from
// the line into the class and along the track. ReleaseStudents ends the lesson. Tick runs these in
// a fixed order, and m_Students, m_ClassLine and m_InClass hold the same guests by id at different
// stages.
int32_t CSkiInstructor::NameCounter = 0;

namespace {

constexpr int32_t OLDEST_INSTRUCTOR_RECORD = 1;
// How close a student keeps to its place on the track before it stands still.
constexpr float CLASS_PLACE_REACHED = 0.3f;
// A student this far from its place hurries to catch up.
constexpr float CLASS_FALLEN_BEHIND = 6.0f;
// The least a student out of place moves per tick, so the class still closes up when the companion
// stands still.
constexpr float CLASS_MIN_STEP = 0.12f;
constexpr float CLASS_CATCH_UP_STEP = 0.2f;
constexpr float CLASS_MOVING = 0.05f;

bool IsInstructorKind(int32_t kind) { return kind == SKIER_KIND_SKI_INSTRUCTOR || kind == SKIER_KIND_BOARD_INSTRUCTOR; }

// Relies on the queue substates being numbered in one run from joining to standing at the front.
bool IsLiningUp(int32_t subState) { return subState >= STUDENT_JOIN_QUEUE && subState <= STUDENT_AT_FRONT; }

// One routine serves saving and loading, so the field order cannot drift apart. The waiting line,
// the class order and the track are not in the record; LeadClass rebuilds the class order from the
// students' substates.
template <typename TArchive>
bool SerializeClass(TArchive& ar, TArchived<TArchive, CSkiInstructor>& s, int32_t& version)
{
    if (!ar.Version(version, OLDEST_INSTRUCTOR_RECORD, INSTRUCTOR_RECORD_VERSION, "CSkiInstructor::Read",
                    "instructor record"))
        return false;
    // Version 1 records have no timer, and reading one there would shift every later field.
    if (version >= 2)
        ar.I32(s.m_ClassTimer);
    ar.I32(s.m_CompanionId);
    int32_t students = static_cast<int32_t>(s.m_Students.size());
    // The count is checked before the resize, so a damaged record cannot ask for a huge list.
    if (!ar.Count(students, MAX_CLASS_STUDENTS, 4)) {
        DebugPrintf("CSkiInstructor::Read: a class of %d students refused\n", students);
        return false;
    }
    ar.Resize(s.m_Students, static_cast<size_t>(students));
    for (auto& id : s.m_Students)
        ar.I32(id);
    ar.Bool(s.m_ClassStarted);
    ar.Bool(s.m_ClassEnded);
    return ar.Ok();
}

} // namespace

CSkiInstructor::CSkiInstructor(bool snowboard) : CStaffMember(STAFF_TYPE_SKI_INSTRUCTOR), m_Snowboard(snowboard)
{
    m_OnSkis = true;
    m_PreviewFrame = INSTRUCTOR_PREVIEW_FRAME;
}

// The companion must be set beforehand: it is looked up here and put into the waiting state,
// without which AddStudent refuses everyone.
void CSkiInstructor::Init(CResortModel* layer, float x, float y, bool loading)
{
    // The counter only ever rises: names of instructors who left are not given again.
    InitKind(layer, x, y, loading, m_Snowboard ? PEOPLE_MESH_FIRST_BOARDER : PEOPLE_MESH_SKI_PATROL,
             m_Snowboard ? &BOARDER_ANIMATION_NAMES : &SKI_PATROL_ANIMATION_NAMES, "Instructor", NameCounter);
    // A loaded class goes on where it was.
    if (CSkier* companion = loading ? nullptr : GetCompanion(layer)) {
        m_ClassStarted = false;
        companion->m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS, 0, true);
        companion->m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE);
    }
}

void CSkiInstructor::WriteKind(CByteWriter& file) const
{
    CSaveArchive ar(file);
    int32_t version = INSTRUCTOR_RECORD_VERSION;
    SerializeClass(ar, *this, version);
}

bool CSkiInstructor::ReadKind(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    int32_t version = INSTRUCTOR_RECORD_VERSION;
    if (!SerializeClass(ar, *this, version))
        return false;
    // Guests load before staff. A companion that is no instructor guest leaves the record without one (its first
    // tick lets it go); students that are gone or of the wrong kind are dropped from the class.
    if (layer && !GetCompanion(layer)) {
        DebugPrintf("CSkiInstructor::Read: companion %d of %s is no instructor guest\n", m_CompanionId,
                    GetName().c_str());
        m_CompanionId = -1;
    }
    // The record does not hold the discipline, so it is taken from the companion's kind; without a
    // companion the constructor's choice stands.
    if (const CSkier* companion = GetCompanion(layer))
        m_Snowboard = companion->m_Kind == SKIER_KIND_BOARD_INSTRUCTOR;
    if (layer) {
        // Without a layer the ids cannot be checked, so they are kept as read.
        const size_t before = m_Students.size();
        std::erase_if(m_Students, [&](int32_t id) {
            const CSkier* guest = layer->FindAnySkier(id);
            return !guest || guest->IsRemoved() ||
                   (guest->m_Kind != SKIER_KIND_SKIER && guest->m_Kind != SKIER_KIND_SNOWBOARDER);
        });
        // A guest named twice is one student.
        for (size_t i = 0; i < m_Students.size(); ++i)
            for (size_t j = m_Students.size(); j-- > i + 1;)
                if (m_Students[j] == m_Students[i])
                    m_Students.erase(m_Students.begin() + static_cast<std::ptrdiff_t>(j));
        if (m_Students.size() != before)
            DebugPrintf("CSkiInstructor::Read: %zu students of %s are no guests\n", before - m_Students.size(),
                        GetName().c_str());
    }
    return true;
}

void CSkiInstructor::SetCompanion(const CSkier* companion)
{
    m_CompanionId = companion ? companion->GetElementId() : -1;
}

// Looked up by id each time instead of keeping a pointer, since the guest may be removed between
// ticks. Ids of 0 and -1 both mean none, and a guest who is no longer an instructor kind counts as
// none too.
CSkier* CSkiInstructor::GetCompanion(const CResortModel* layer) const
{
    CSkier* companion = layer && m_CompanionId > 0 ? layer->FindAnySkier(m_CompanionId) : nullptr;
    return companion && !companion->IsRemoved() && IsInstructorKind(companion->m_Kind) ? companion : nullptr;
}

CSkier* CSkiInstructor::FindStudent(const CResortModel* layer, int32_t id) const
{
    CSkier* guest = layer && id > 0 ? layer->FindAnySkier(id) : nullptr;
    return guest && !guest->IsRemoved() ? guest : nullptr;
}

bool CSkiInstructor::IsClassCancelled() const
{
    return m_ClassEnded || m_Fired || m_StateMachine.m_State == STAFF_STATE_LEAVING;
}

// Enrolment is open only while the companion waits and a place is free. The guest must also be in
// the student state with this instructor as target, or DropLostStudents takes it out again on the
// next tick.
bool CSkiInstructor::AddStudent(int32_t guestId)
{
    const CSkier* companion = GetCompanion(m_Layer);
    if (m_Students.size() >= static_cast<size_t>(MAX_CLASS_STUDENTS) || !companion ||
        companion->m_StateMachine.m_TopState != TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS)
        return false;
    // Enrolling twice succeeds without a second entry and without restarting the timer.
    if (std::find(m_Students.begin(), m_Students.end(), guestId) != m_Students.end())
        return true;
    if (CSkier* guest = FindStudent(m_Layer, guestId))
        guest->m_Enrolled = true;
    m_Students.push_back(guestId);
    // Each new student restarts the wait, and a larger class waits less: one student gives 3 times
    // CLASS_WAIT_TICKS, two give 1.5 times, three give it once.
    m_ClassTimer = static_cast<int32_t>(3.0 / static_cast<double>(m_Students.size()) * CLASS_WAIT_TICKS);
    return true;
}

// Takes the guest out of all three lists, so no stale id holds a place in the line or on the
// track. An id that is not enrolled changes nothing.
void CSkiInstructor::RemoveStudent(int32_t guestId)
{
    auto it = std::find(m_Students.begin(), m_Students.end(), guestId);
    if (it == m_Students.end())
        return;
    if (CSkier* guest = FindStudent(m_Layer, guestId))
        guest->m_Enrolled = false;
    m_Students.erase(it);
    LeaveClassLine(guestId);
    std::erase(m_InClass, guestId);
}

// A student that cannot be found does not hold up the class, and an empty class counts as ready;
// Tick checks separately that there is somebody to teach.
bool CSkiInstructor::AllStudentsReady() const
{
    for (int32_t id : m_Students)
        if (const CSkier* guest = FindStudent(m_Layer, id); guest && !guest->m_ReadyForClass)
            return false;
    return true;
}

// Places are given in order of joining, and asking again keeps the place already held.
void CSkiInstructor::JoinClassLine(int32_t guestId)
{
    if (std::find(m_ClassLine.begin(), m_ClassLine.end(), guestId) == m_ClassLine.end())
        m_ClassLine.push_back(guestId);
}

void CSkiInstructor::LeaveClassLine(int32_t guestId) { std::erase(m_ClassLine, guestId); }

int32_t CSkiInstructor::ClassLinePlace(int32_t guestId) const
{
    auto it = std::find(m_ClassLine.begin(), m_ClassLine.end(), guestId);
    return it == m_ClassLine.end() ? -1 : static_cast<int32_t>(it - m_ClassLine.begin());
}

// Track point 0 is nearest the companion. With two students in class, the second in line has place
// 1 and gets point 1 + 2 = 3. A guest not yet in line is treated as first, and places beyond the
// recorded track share its last point.
TVector3 CSkiInstructor::ClassLineSpot(int32_t guestId) const
{
    // The line forms on the track behind the ones already in class.
    const int32_t place = std::max(0, ClassLinePlace(guestId)) + static_cast<int32_t>(m_InClass.size());
    if (m_TrackPoints <= 0)
        return m_Position;
    return m_Track[static_cast<size_t>(std::min(place, m_TrackPoints - 1))];
}

bool CSkiInstructor::IsClassLiningUp(const CResortModel* layer) const
{
    for (int32_t id : m_Students)
        if (const CSkier* guest = FindStudent(layer, id); guest &&
                                                          guest->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT &&
                                                          IsLiningUp(guest->m_StateMachine.m_SubState))
            return true;
    return false;
}

// A student stays only while it exists, is in the student state and still targets this instructor;
// whoever wandered off frees the place.
void CSkiInstructor::DropLostStudents()
{
    const int32_t me = GetElementId();
    // Runs backwards because RemoveStudent erases from this very list.
    for (size_t i = m_Students.size(); i-- > 0;) {
        const int32_t id = m_Students[i];
        const CSkier* guest = FindStudent(m_Layer, id);
        if (guest && guest->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT && guest->m_TargetId == me)
            continue;
        RemoveStudent(id);
    }
}

// Keeps the companion's trail with the newest point first. A point is added only after it has
// moved CLASS_TRACK_SPACING from the last one, so the index of a point also sets the gap between
// students.
void CSkiInstructor::RecordTrack(const CSkier& companion)
{
    if (m_TrackPoints > 0 && FlatDistance(companion.m_Position, m_Track[0]) < CLASS_TRACK_SPACING)
        return;
    // Shifts from the far end so that no point is overwritten before it is copied; the oldest
    // drops off.
    for (size_t i = m_Track.size() - 1; i > 0; --i)
        m_Track[i] = m_Track[i - 1];
    m_Track[0] = companion.m_Position;
    m_TrackPoints = std::min<int32_t>(m_TrackPoints + 1, static_cast<int32_t>(m_Track.size()));
}

void CSkiInstructor::StartClass(CResortModel* layer, CSkier& companion)
{
    // Leaving the waiting state also closes enrolment, as AddStudent tests for it.
    companion.m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_FINDING_LIFT, 0, true);
    m_ClassStarted = true;
    // The line forms behind the companion, away from the way it faces.
    TVector3 back(-companion.m_Direction.x, -companion.m_Direction.y, 0.0f);
    const float length = std::hypot(back.x, back.y);
    // A companion without a horizontal facing gets a line along negative x instead of a division
    // by zero.
    back = length > 0.0f ? TVector3(back.x / length, back.y / length, 0.0f) : TVector3(-1.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < m_Track.size(); ++i) {
        // Lays a full straight track before the companion has moved. With 4 points, i = 0 gives 4
        // spacings and goes to index 3, while i = 3 gives one spacing and goes to index 0.
        const float d = CLASS_TRACK_SPACING * static_cast<float>(m_Track.size() - i);
        TVector3 p(companion.m_Position.x + back.x * d, companion.m_Position.y + back.y * d, 0.0f);
        p.z = layer->GetHeightAt(p.x, p.y, nullptr, false);
        m_Track[m_Track.size() - 1 - i] = p;
    }
    m_TrackPoints = static_cast<int32_t>(m_Track.size());
    // Both lists start empty, since each student found is sent through the queue again and joins
    // in order of arrival.
    m_ClassLine.clear();
    m_InClass.clear();
    for (int32_t id : m_Students)
        if (CSkier* guest = FindStudent(layer, id))
            guest->m_StateMachine.SetSubState(STUDENT_JOIN_QUEUE, true);
}

void CSkiInstructor::LeadClass(CResortModel* layer, const CSkier& companion)
{
    // How far the companion moved since the last tick, which sets the pace of the class.
    const float companionStep = FlatDistance(companion.m_Position, m_LastCompanionPosition);
    // The student at the front of the line joins the class behind the ones already in it.
    if (!m_ClassLine.empty()) {
        CSkier* first = FindStudent(layer, m_ClassLine.front());
        // At most one student moves up per tick, and only once it has reached the front, so the
        // class forms in line order.
        if (first && first->m_StateMachine.m_SubState == STUDENT_AT_FRONT) {
            m_ClassLine.erase(m_ClassLine.begin());
            m_InClass.push_back(first->GetElementId());
            first->m_StateMachine.SetSubState(STUDENT_IN_CLASS, true);
        }
    }
    // After a load the class is whoever was in it, in the class's order.
    if (m_InClass.empty())
        for (int32_t id : m_Students)
            if (const CSkier* guest = FindStudent(layer, id);
                guest && guest->m_StateMachine.m_SubState == STUDENT_IN_CLASS)
                m_InClass.push_back(id);
    // The slot in m_InClass is also the index of the track point to follow: the first student
    // takes the newest point. Slots beyond the track share its last point.
    for (size_t slot = 0; slot < m_InClass.size(); ++slot) {
        CSkier* student = FindStudent(layer, m_InClass[slot]);
        if (!student || student->m_StateMachine.m_SubState != STUDENT_IN_CLASS)
            continue;
        const TVector3 place =
            m_TrackPoints > 0 ? m_Track[std::min(slot, static_cast<size_t>(m_TrackPoints - 1))] : companion.m_Position;
        const float dx = place.x - student->m_Position.x, dy = place.y - student->m_Position.y;
        const float distance = std::hypot(dx, dy);
        float step = 0.0f;
        if (distance > CLASS_PLACE_REACHED) {
            // A fifth faster than the companion, so gaps close. A companion step of 0.2 gives
            // 0.24, and 0.44 for a student more than 6 units behind; a step of 0.05 is raised to
            // 0.12.
            step = std::max(companionStep * 1.2f, CLASS_MIN_STEP) +
                   (distance > CLASS_FALLEN_BEHIND ? CLASS_CATCH_UP_STEP : 0.0f);
            // Stops at the place instead of overshooting and turning back on the next tick.
            step = std::min(step, distance);
            const float x = student->m_Position.x + dx / distance * step;
            const float y = student->m_Position.y + dy / distance * step;
            student->m_Position.Set(x, y, layer->GetHeightAt(x, y, nullptr, false));
            student->SetDirection(dx / distance, dy / distance, 0.0f);
        }
        student->m_Speed = step;
        student->m_TargetPoint = place;
        student->m_NextWaypoint = place;
        int32_t animation = SKIER_ANIM_IN_LINE_IDLE;
        // A moving student copies the companion's motion; if the companion stands or has no
        // motion, it shuffles up with the ski walk.
        if (step > CLASS_MOVING)
            animation = companionStep > CLASS_MOVING && companion.m_Animation.m_AnimationIndex >= 0
                            ? companion.m_Animation.m_AnimationIndex
                            : SKIER_ANIM_SKI_WALK;
        student->m_Animation.SetAnimation(animation);
        layer->UpdateElementCell(student);
    }
}

// Lets each student go according to how far it got, then empties the lists, so a repeated call
// finds nobody and does no harm. Without a layer no guest can be found and only the lists are
// cleared.
void CSkiInstructor::ReleaseStudents(CResortModel* layer)
{
    const CSkier* companion = GetCompanion(layer);
    // The lesson ends at the foot of the lift it was taught on, where the class can ride up on its own.
    CLift* lift = companion && layer ? AsLift(layer->FindAny(companion->m_TargetId)) : nullptr;
    for (int32_t id : m_Students) {
        CSkier* guest = FindStudent(layer, id);
        if (!guest)
            continue;
        const bool withClass = guest->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT &&
                               guest->m_StateMachine.m_SubState == STUDENT_IN_CLASS;
        guest->m_TargetId = 0;
        guest->m_Enrolled = false;
        guest->m_ReadyForClass = false;
        // These students had not reached the class yet, so their lesson is refunded.
        if (guest->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT &&
            (guest->m_StateMachine.m_SubState == STUDENT_ENROL ||
             guest->m_StateMachine.m_SubState == STUDENT_WALK_TO_INSTRUCTOR)) {
            RefundLesson(layer, *guest, m_HomeId);
            continue;
        }
        // Students in class walk to the lift's joining point, or stay where they are if the
        // companion has no lift as its target. Those still queueing go back to choosing something
        // to do.
        if (withClass && layer) {
            guest->m_Path.Clear();
            guest->m_TargetPoint = lift ? LineJoinPoint(LiftLine(*lift)) : guest->m_Position;
            guest->m_Path.PlanPath(layer, guest, guest->m_TargetPoint, false);
            guest->m_NextWaypoint = guest->m_Path.IsEmpty() ? guest->m_TargetPoint : guest->m_Path.PopNextPoint();
            guest->m_StateMachine.SetSubState(STUDENT_LEAVING_LIFT, true);
        } else {
            guest->m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
    }
    m_Students.clear();
    m_ClassLine.clear();
    m_InClass.clear();
}

bool CSkiInstructor::Tick(CResortModel* layer)
{
    // Set first, because DropLostStudents and the removal it calls look guests up through m_Layer.
    m_Layer = layer;
    CSkier* companion = GetCompanion(layer);
    if (m_Removed || !companion) {
        // The school may hire again once its instructor has gone; the class is let go.
        ReleaseStudents(layer);
        ClearPath(false);
        return false;
    }
    m_Animation.Advance();
    m_Animation.SetAnimation(companion->m_Animation.m_AnimationIndex);
    m_Position = companion->m_Position;
    m_Direction = companion->m_Direction;
    // Read once, before StartClass can change it, so the rest of this tick still acts on the state
    // the companion came in with.
    const int32_t state = companion->m_StateMachine.m_TopState;
    DropLostStudents();
    // Back in the waiting state the flags are cleared, which makes the instructor ready for
    // another class.
    if (state == TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS) {
        m_ClassStarted = false;
        m_ClassEnded = false;
    }
    if (state == TOP_LEVEL_INSTRUCTOR_TEACHING)
        for (int32_t id : m_Students)
            if (CSkier* guest = FindStudent(layer, id))
                guest->m_Stats.m_Skill += CLASS_SKILL_PER_TICK;
    const bool full = m_Students.size() >= static_cast<size_t>(MAX_CLASS_STUDENTS);
    // A full class starts without waiting for the timer, a smaller one when it has run out. Either
    // way all students must be ready, and a fired instructor starts no new class.
    if ((full || (!m_Students.empty() && m_ClassTimer < 1)) && !m_ClassStarted && !m_Fired && AllStudentsReady())
        StartClass(layer, *companion);
    // Counts down only while somebody is enrolled, and after the test above, so a timer of 1 lets
    // the class start on the next tick.
    if (!m_Students.empty())
        --m_ClassTimer;
    if (m_ClassStarted && !m_ClassEnded) {
        // The track is brought up to date before the students are moved along it.
        RecordTrack(*companion);
        LeadClass(layer, *companion);
    }
    if (state == TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL) {
        // Stops LeadClass until the companion is waiting again.
        m_ClassEnded = true;
        ReleaseStudents(layer);
    }
    // Stored after LeadClass, which needs the old position to measure the companion's step.
    m_LastCompanionPosition = companion->m_Position;
    if (layer)
        layer->UpdateElementCell(this);
    return true;
}

void CSkiInstructor::PlaceAt(CResortModel* layer, float x, float y)
{
    CStaffMember::PlaceAt(layer, x, y);
    // Tick copies the companion's position, so placing the instructor alone would be undone on the
    // next tick.
    CarryCompanion(layer, GetCompanion(layer));
}

std::string CSkiInstructor::GetStatusText(int32_t line) const
{
    return CompanionStatusText(GetCompanion(m_Layer), line);
}

void CSkiInstructor::Quit()
{
    m_ClassEnded = true;
    // The students go first, while the companion's target can still tell which lift to send them
    // to.
    ReleaseStudents(m_Layer);
    if (CSkier* companion = GetCompanion(m_Layer))
        companion->LeavePark();
}

void CSkiInstructor::SetHome(int32_t id)
{
    m_HomeId = id;
    // The companion keeps the employer's id too, so both must change together.
    if (CSkier* companion = GetCompanion(m_Layer))
        companion->m_Stats.m_EmployerId = id;
}

float CSkiInstructor::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().patrol, layer);
}
