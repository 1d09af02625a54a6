// The ski school's instructors and their classes: who may enrol, how long a class waits, when it starts, what a
// lesson teaches, how the class is let go and paid back, the instructor's record with its links, and a whole
// lesson in a resort of the default data set.
#include "people/SkiInstructor.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "facilities/Structure.h"
#include "people/GuestFacilities.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "tests/DebugCapture.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// A 40 x 40 map falling along +x with a school and one instructor waiting at it; nothing else ticks unless a
// test ticks the resort.
class SkiInstructorTest : public ::testing::Test
{
protected:
    SkiInstructorTest()
        : m_Heights(MakeHeights(41, [](int32_t c, int32_t) { return 400.0 - 2.0 * c; })), m_Resort(41, &m_Heights)
    {
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
        m_Resort.Stats().m_Cash = 1.0e6;
        m_School = new CStructure();
        m_School->m_Definition.m_Type = STRUCTURE_SKI_SCHOOL;
        m_School->m_Definition.m_Name = "Ski School";
        m_School->m_State = STRUCTURE_STATE_BUILT;
        m_School->m_Powered = true;
        m_School->m_Position =
            m_School->m_Anchor = {1200.0f, 1200.0f, L().GetHeightAt(1200.0f, 1200.0f, nullptr, false)};
        m_School->m_Line.AddWaypoint({1205.0f, 1200.0f, 0.0f});
        m_School->m_Line.AddWaypoint({1210.0f, 1200.0f, 0.0f});
        m_School->m_Line.SnapPointsToTerrain(&L());
        EXPECT_TRUE(L().AddElement(m_School));
        m_Instructor = Hire();
    }
    ~SkiInstructorTest() override
    {
        GetSkierSettings() = TSkierSettings();
        GetGuestFacilityHooks() = TGuestFacilityHooks();
    }

    CResortModel& L() { return m_Resort.Layer(); }

    CSkiInstructor* Hire(int32_t type = STAFF_TYPE_SKI_INSTRUCTOR)
    {
        auto* m = static_cast<CSkiInstructor*>(CreateStaffMember(type));
        CSkier* companion = SpawnInstructorCompanionSkier(&L(), m, m_School, type);
        EXPECT_NE(companion, nullptr);
        m->Init(&L(), companion->m_Position.x, companion->m_Position.y, false);
        EXPECT_TRUE(L().AddStaff(m));
        m->SetHome(m_School->GetElementId());
        return m;
    }
    CSkier* Companion() { return m_Instructor->GetCompanion(&L()); }
    CSkier* Guest(float x = 100.0f, float y = 100.0f)
    {
        auto* s = new CSkier();
        s->Init(&L(), x, y, false);
        s->m_Stats = CSkierStats();
        s->m_Stats.m_Cash = 1000.0f;
        EXPECT_TRUE(L().AddSkier(s));
        L().UpdateElementCell(s);
        return s;
    }
    // A guest enrolled by its own first step as a student (it pays on the way).
    CSkier* Student(CSkiInstructor* instructor = nullptr)
    {
        instructor = instructor ? instructor : m_Instructor;
        CSkier* g = Guest(150.0f, 150.0f + static_cast<float>(L().GetSkiers().size()));
        g->m_TargetId = instructor->GetElementId();
        g->m_StateMachine.SetState(TOP_LEVEL_STUDENT, STUDENT_ENROL, true);
        EXPECT_TRUE(g->DoStudent(&L()));
        return g;
    }

    std::vector<double> m_Heights;
    CTestResort m_Resort;
    CStructure* m_School = nullptr;
    CSkiInstructor* m_Instructor = nullptr;
};

} // namespace

TEST_F(SkiInstructorTest, AClassTakesTenAndWaitsTheLongerTheFewerItHas)
{
    EXPECT_EQ(m_Instructor->GetName().rfind("Instructor #", 0), 0u);
    EXPECT_EQ(Companion()->m_Kind, SKIER_KIND_SKI_INSTRUCTOR);
    EXPECT_EQ(Companion()->m_StateMachine.m_TopState, TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS);
    EXPECT_EQ(Companion()->m_Stats.m_EmployerId, m_School->GetElementId());
    // The wait after the nth student enrolled: the whole part of 3 / n x 1800 ticks.
    const int32_t waits[MAX_CLASS_STUDENTS] = {5400, 2700, 1800, 1350, 1080, 900, 771, 675, 600, 540};
    std::vector<CSkier*> students;
    for (int32_t n = 1; n <= MAX_CLASS_STUDENTS; ++n) {
        students.push_back(Student());
        EXPECT_TRUE(students.back()->m_Enrolled) << n;
        EXPECT_EQ(students.back()->m_StateMachine.m_SubState, STUDENT_WALK_TO_INSTRUCTOR) << n;
        EXPECT_EQ(m_Instructor->m_ClassTimer, waits[n - 1]) << n;
    }
    // An eleventh is refused and pays nothing.
    CSkier* late = Student();
    EXPECT_FALSE(late->m_Enrolled);
    EXPECT_EQ(late->m_Stats.m_Cash, 1000.0f);
    EXPECT_EQ(late->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    EXPECT_EQ(m_Instructor->m_Students.size(), 10u);
    EXPECT_EQ(FindClassInstructor(&L(), m_School->GetElementId()), -1) << "a full class takes nobody";
    // The ten paid: the resort's sales and the school's takings.
    EXPECT_EQ(students[0]->m_Stats.m_Cash, 1000.0f - LESSON_FEE);
    EXPECT_FLOAT_EQ(m_School->m_Stats.m_Revenue, 10.0f * LESSON_FEE);

    // Full, but one is not there yet: the class does not start.
    for (size_t i = 0; i + 1 < students.size(); ++i)
        students[i]->m_ReadyForClass = true;
    EXPECT_FALSE(m_Instructor->AllStudentsReady());
    for (int32_t t = 0; t < 3; ++t)
        EXPECT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_FALSE(m_Instructor->m_ClassStarted);
    EXPECT_EQ(Companion()->m_StateMachine.m_TopState, TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS);
    // All there: it starts at once, and the students line up behind the companion.
    students.back()->m_ReadyForClass = true;
    EXPECT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_TRUE(m_Instructor->m_ClassStarted);
    EXPECT_EQ(Companion()->m_StateMachine.m_TopState, TOP_LEVEL_INSTRUCTOR_FINDING_LIFT);
    for (CSkier* s : students)
        EXPECT_EQ(s->m_StateMachine.m_SubState, STUDENT_JOIN_QUEUE);
    // Once the lesson started nobody joins it.
    EXPECT_FALSE(m_Instructor->AddStudent(late->GetElementId()));
}

TEST_F(SkiInstructorTest, AClassThatIsNotFullStartsWhenItsWaitIsOver)
{
    for (int32_t n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        CSkiInstructor* instructor = Hire();
        std::vector<CSkier*> students;
        for (int32_t i = 0; i < n; ++i) {
            students.push_back(Student(instructor));
            students.back()->m_ReadyForClass = true;
        }
        const int32_t wait = 5400 / n;
        for (int32_t t = 0; t < wait; ++t)
            ASSERT_TRUE(instructor->Tick(&L()));
        EXPECT_FALSE(instructor->m_ClassStarted);
        EXPECT_TRUE(instructor->Tick(&L()));
        EXPECT_TRUE(instructor->m_ClassStarted);
    }
    // Nobody enrolled: no class, however long.
    for (int32_t t = 0; t < 6000; ++t)
        ASSERT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_FALSE(m_Instructor->m_ClassStarted);
}

TEST_F(SkiInstructorTest, ALessonTeachesAndItsEndLetsTheClassGo)
{
    std::vector<CSkier*> students = {Student(), Student(), Student()};
    for (CSkier* s : students)
        s->m_Stats.m_Skill = 0.2f;
    // One follows the instructor, one is still in the line, one has gone off on its own.
    students[0]->m_StateMachine.SetSubState(STUDENT_IN_CLASS, true);
    students[1]->m_StateMachine.SetSubState(STUDENT_ON_QUEUE, true);
    m_Instructor->m_ClassStarted = true;
    Companion()->m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_TEACHING, 0, true);
    for (int32_t t = 0; t < 1000; ++t)
        ASSERT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_NEAR(students[0]->m_Stats.m_Skill, 0.2f + 1000 * CLASS_SKILL_PER_TICK, 1e-5f);
    EXPECT_NEAR(students[1]->m_Stats.m_Skill, 0.2f + 1000 * CLASS_SKILL_PER_TICK, 1e-5f);

    students[2]->m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    EXPECT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_EQ(m_Instructor->m_Students.size(), 2u) << "a student who left is out of the class";
    EXPECT_FALSE(students[2]->m_Enrolled);

    Companion()->m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL, 0, true);
    EXPECT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_TRUE(m_Instructor->m_ClassEnded);
    EXPECT_TRUE(m_Instructor->m_Students.empty());
    for (CSkier* s : {students[0], students[1]}) {
        EXPECT_FALSE(s->m_Enrolled);
        EXPECT_FALSE(s->m_ReadyForClass);
        EXPECT_EQ(s->m_TargetId, 0);
    }
    // The one with the instructor skis off from the lesson's end and decides there; the one in line at once.
    EXPECT_EQ(students[0]->m_StateMachine.m_TopState, TOP_LEVEL_STUDENT);
    EXPECT_EQ(students[0]->m_StateMachine.m_SubState, STUDENT_LEAVING_LIFT);
    EXPECT_EQ(students[1]->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    for (int32_t t = 0; t < 3 && students[0]->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT; ++t)
        students[0]->DoStudent(&L());
    EXPECT_EQ(students[0]->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO);
    // Back at the school the class is a new one.
    Companion()->m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS, 0, true);
    EXPECT_TRUE(m_Instructor->Tick(&L()));
    EXPECT_FALSE(m_Instructor->m_ClassStarted);
    EXPECT_FALSE(m_Instructor->m_ClassEnded);
}

TEST_F(SkiInstructorTest, AClassCalledOffBeforeItStartsIsPaidBack)
{
    const double cash = m_Resort.Stats().m_Cash;
    CSkier* waiting = Student();
    CSkier* walking = Student();
    EXPECT_EQ(waiting->m_Stats.m_Cash, 1000.0f - LESSON_FEE);
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash + 2.0 * LESSON_FEE);
    // The instructor quits: both are paid back and decide again.
    m_Instructor->Quit();
    for (CSkier* s : {waiting, walking}) {
        EXPECT_EQ(s->m_Stats.m_Cash, 1000.0f);
        EXPECT_FALSE(s->m_Enrolled);
        EXPECT_EQ(s->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
    }
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, cash);
    EXPECT_FLOAT_EQ(m_School->m_Stats.m_Revenue, 0.0f);
    EXPECT_EQ(Companion()->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_LEAVING_PARK);

    // A student walking to an instructor that vanished pays itself back.
    CSkiInstructor* other = Hire();
    CSkier* student = Student(other);
    other->Remove();
    student->DoStudent(&L());
    EXPECT_EQ(student->m_Stats.m_Cash, 1000.0f);
    EXPECT_EQ(student->m_StateMachine.m_TopState, TOP_LEVEL_AQUIRE_OBJECT_DELETE);
}

TEST_F(SkiInstructorTest, GuestsAreSentToTheFullestClassThatHasRoomAndWaits)
{
    CSkiInstructor* second = Hire();
    const int32_t school = m_School->GetElementId();
    EXPECT_EQ(FindClassInstructor(&L(), school), m_Instructor->GetElementId()) << "the first of equals";
    Student(second);
    EXPECT_EQ(FindClassInstructor(&L(), school), second->GetElementId());
    EXPECT_EQ(FindClassInstructor(&L(), school + 1000), -1) << "another school's instructors teach there";
    second->GetCompanion(&L())->m_StateMachine.SetState(TOP_LEVEL_INSTRUCTOR_TEACHING, 0, true);
    EXPECT_EQ(FindClassInstructor(&L(), school), m_Instructor->GetElementId()) << "a class out on the slopes";
    m_Instructor->m_Fired = true;
    m_Instructor->Quit();
    EXPECT_EQ(FindClassInstructor(&L(), school), -1);
    // The companion of each is known by its instructor.
    EXPECT_EQ(second->GetCompanion(&L())->FindInstructor(&L()), second);
    EXPECT_EQ(Guest()->FindInstructor(&L()), nullptr);
}

TEST_F(SkiInstructorTest, TeachingSpotsLieBetweenTheStationsAndOffToASide)
{
    const TVector3 a(1000.0f, 1000.0f, 50.0f), b(1040.0f, 1000.0f, 60.0f);
    const struct
    {
        int32_t r1, r2, r3;
        float x, y;
    } cases[] = {
        {0, 100, 1, 1000.0f, 1000.0f},    // at the first station: no side to go to
        {100, 0, 1, 1040.0f, 1000.0f},    // at the second, on the line
        {50, 100, 1, 1020.0f, 989.375f},  // halfway, the whole side step: 0.25 x 40 + 0.0625 x 10
        {50, 100, 2, 1020.0f, 1010.625f}, // the other side for an even draw
        {151, 201, 3, 1020.0f, 989.375f}, // draws wrap at 101
        {25, 50, 5, 1010.0f, 994.6875f},  // a quarter of the way, half the side step
    };
    for (const auto& c : cases) {
        const TVector3 spot = TeachingSpot(a, b, c.r1, c.r2, c.r3);
        EXPECT_NEAR(spot.x, c.x, 1e-3f) << c.r1 << " " << c.r2;
        EXPECT_NEAR(spot.y, c.y, 1e-3f) << c.r1 << " " << c.r2;
    }
    // Never further to the side than a quarter of the stations' distance (plus the height's share).
    for (int32_t r = 0; r < 2000; r += 7) {
        const TVector3 spot = TeachingSpot(a, b, r, r * 3 + 1, r);
        EXPECT_GE(spot.x, a.x - 1e-3f);
        EXPECT_LE(spot.x, b.x + 1e-3f);
        EXPECT_LE(std::fabs(spot.y - a.y), 0.25f * 40.0f + 0.0625f * 10.0f + 1e-3f);
    }
}

TEST_F(SkiInstructorTest, AnInstructorGoesWithItsCompanionAndLetsItsClassGo)
{
    CSkier* student = Student();
    Companion()->Remove();
    EXPECT_FALSE(m_Instructor->Tick(&L()));
    EXPECT_FALSE(student->m_Enrolled);
    EXPECT_EQ(student->m_Stats.m_Cash, 1000.0f) << "paid back: the class never began";
    // A snowboard instructor is a boarder on the slopes and saved with the ski instructor's type.
    CSkiInstructor* board = Hire(STAFF_TYPE_BOARD_INSTRUCTOR);
    EXPECT_TRUE(board->IsSnowboard());
    EXPECT_EQ(board->m_StaffType, STAFF_TYPE_SKI_INSTRUCTOR);
    EXPECT_EQ(board->GetCompanion(&L())->m_Kind, SKIER_KIND_BOARD_INSTRUCTOR);
    CByteWriter w;
    ASSERT_TRUE(board->Write(w, &L()));
    std::unique_ptr<CStaffMember> loaded(CreateStaffMember(STAFF_TYPE_SKI_INSTRUCTOR));
    CByteReader r(w.Bytes());
    ASSERT_TRUE(loaded->Read(r, &L()));
    EXPECT_TRUE(static_cast<CSkiInstructor*>(loaded.get())->IsSnowboard()) << "known again by its companion";
    loaded->m_Layer = nullptr;
}

TEST_F(SkiInstructorTest, TheRecordKeepsTheClassAndDropsLinksToNobody)
{
    CSkier* a = Student();
    CSkier* b = Student();
    CSkier* patrolGuest = Guest(300.0f, 300.0f);
    patrolGuest->m_Kind = SKIER_KIND_SKI_PATROL;
    m_Instructor->m_ClassStarted = true;
    m_Instructor->m_ClassTimer = 1234;
    const struct
    {
        const char* name;
        int32_t companion;             // 0: the real one
        std::vector<int32_t> students; // empty: the real ones
        int32_t version;               // of the kind's record (-1: as written)
        int32_t count;                 // the student count written (-1: as written)
        bool loads;
        const char* line;
        size_t kept;
        bool companionKept;
    } cases[] = {
        {"as saved", 0, {}, -1, -1, true, "", 2, true},
        {"a student gone", 0, {a->GetElementId(), 99999}, -1, -1, true, "1 students of", 1, true},
        {"a companion that is a patroller",
         patrolGuest->GetElementId(),
         {},
         -1,
         -1,
         true,
         "is no instructor guest",
         2,
         false},
        {"a companion gone", 99999, {}, -1, -1, true, "is no instructor guest", 2, false},
        {"the companion as a student", 0, {Companion()->GetElementId()}, -1, -1, true, "1 students of", 0, true},
        {"an unknown version", 0, {}, 3, -1, false, "unknown instructor record version 3", 0, false},
        {"eleven students", 0, {}, -1, 11, false, "a class of 11 students refused", 0, false},
        {"a negative count", 0, {}, -1, -5, false, "a class of -5 students refused", 0, false},
    };
    const std::vector<int32_t> real = m_Instructor->m_Students;
    const int32_t realCompanion = m_Instructor->m_CompanionId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Instructor->m_CompanionId = c.companion ? c.companion : realCompanion;
        m_Instructor->m_Students = c.students.empty() ? real : c.students;
        CByteWriter w;
        ASSERT_TRUE(m_Instructor->Write(w, &L()));
        std::vector<uint8_t> bytes = w.Bytes();
        auto put = [&](size_t at, int32_t v) {
            ASSERT_GE(bytes.size(), at + 4);
            for (int32_t k = 0; k < 4; ++k)
                bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        };
        // The kind's record follows the base record: version, timer, companion, count.
        if (c.version >= 0)
            put(STAFF_BASE_RECORD_BYTES, c.version);
        if (c.count != -1)
            put(STAFF_BASE_RECORD_BYTES + 12, c.count);
        std::unique_ptr<CStaffMember> loaded(CreateStaffMember(STAFF_TYPE_SKI_INSTRUCTOR));
        CDebugCapture log;
        CByteReader r(bytes);
        EXPECT_EQ(loaded->Read(r, &L()), c.loads);
        if (*c.line)
            EXPECT_EQ(log.Count(c.line), 1) << log.Text();
        else
            EXPECT_EQ(log.Text().find("CSkiInstructor"), std::string::npos) << log.Text();
        loaded->m_Layer = nullptr;
        if (!c.loads)
            continue;
        const auto* i = static_cast<const CSkiInstructor*>(loaded.get());
        EXPECT_EQ(i->m_Students.size(), c.kept);
        EXPECT_EQ(i->GetCompanion(&L()) != nullptr, c.companionKept);
        EXPECT_EQ(i->m_ClassTimer, 1234);
        EXPECT_TRUE(i->m_ClassStarted);
        EXPECT_FALSE(i->m_ClassEnded);
    }
    m_Instructor->m_CompanionId = realCompanion;
    m_Instructor->m_Students = real;
    (void)b;
}

namespace {

// The mountain resort of the default data set, a chair lift up its gentle side and a ski school at its foot.
struct TSchoolResort
{
    TSchoolResort()
        : heights(MakeHeights(65, people_test::MountainHeight)),
          resort(65, &heights, GAME + "/data/scenery/resort.ini", 5), data(GAME, resort.Stats().m_SecondsPerDay)
    {
        resort.Layer().SetArrivalFactor(0.0f);
        LoadStaffWages(GAME + "/data/scenery/staff.ini");
        resort.Stats().m_Cash = 1.0e6;
    }
    CResortModel& L() { return resort.Layer(); }
    std::vector<CSkiInstructor*> Instructors()
    {
        std::vector<CSkiInstructor*> out;
        for (const auto& [id, m] : L().GetStaff())
            if (auto* i = dynamic_cast<CSkiInstructor*>(m))
                out.push_back(i);
        return out;
    }

    std::vector<double> heights;
    CTestResort resort;
    people_test::CDefaultData data;
};

std::vector<uint8_t> SaveBytes(CTestResort& resort)
{
    CByteWriter w;
    EXPECT_TRUE(resort.Save(w));
    return w.Bytes();
}

float FlatDistance(const CCorvaneElement& a, const CCorvaneElement& b)
{
    return std::hypot(a.m_Position.x - b.m_Position.x, a.m_Position.y - b.m_Position.y);
}

} // namespace

TEST(SkiSchoolResort, AClassFormsFollowsItsInstructorDownTheSlopeAndDisbands)
{
    TSchoolResort r;
    people_test::BuildLift(r.L(), 1, 56, 10, 30, 10);
    CStructure* school = people_test::BuildStructure(r.L(), STRUCTURE_SKI_SCHOOL, 58, 16);
    school->m_Powered = true;
    const std::vector<CSkiInstructor*> hired = r.Instructors();
    ASSERT_FALSE(hired.empty()) << "the school hires its instructors";
    CSkiInstructor* instructor = hired.front();
    CSkier* companion = instructor->GetCompanion(&r.L());
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->m_MeshSlot, PEOPLE_MESH_SKI_PATROL);
    // Ten beginners come for a lesson: a full class starts as soon as all of them are there.
    std::vector<CSkier*> students;
    for (int32_t i = 0; i < MAX_CLASS_STUDENTS; ++i) {
        auto* g = new CSkier();
        g->m_Kind = i % 2 == 0 ? SKIER_KIND_SKIER : SKIER_KIND_SNOWBOARDER;
        g->Init(&r.L(), static_cast<float>(60 + i % 3) * CELL_SIZE, static_cast<float>(12 + i / 3) * CELL_SIZE, false);
        g->m_Stats.m_Cash = 500.0f;
        g->m_Stats.m_Skill = 0.1f;
        g->m_TargetId = instructor->GetElementId();
        g->m_StateMachine.SetState(TOP_LEVEL_STUDENT, STUDENT_ENROL, true);
        ASSERT_TRUE(r.L().AddSkier(g));
        r.L().UpdateElementCell(g);
        students.push_back(g);
    }
    // Guests may leave the resort once their lesson is over: the test follows them by id.
    std::vector<int32_t> ids;
    for (const CSkier* g : students)
        ids.push_back(g->GetElementId());
    auto present = [&] {
        std::vector<const CSkier*> found;
        for (int32_t id : ids)
            if (const CSkier* s = r.L().FindSkier(id))
                found.push_back(s);
        return found;
    };
    bool formed = false, taught = false, released = false;
    int32_t teachingTicks = 0;
    float farthest = 0.0f;
    std::vector<uint8_t> saved;
    int32_t ticks = 0;
    for (; ticks < 20000; ++ticks) {
        r.resort.Tick(1);
        const int32_t state = companion->m_StateMachine.m_TopState;
        int32_t inClass = 0;
        const std::vector<const CSkier*> here = present();
        for (const CSkier* s : here)
            inClass +=
                s->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT && s->m_StateMachine.m_SubState == STUDENT_IN_CLASS
                    ? 1
                    : 0;
        formed = formed || inClass == MAX_CLASS_STUDENTS;
        if (state == TOP_LEVEL_INSTRUCTOR_TEACHING) {
            taught = true;
            EXPECT_EQ(inClass, MAX_CLASS_STUDENTS) << "the whole class is out on the slope";
            // Each keeps to the instructor's track, a couple of units behind the one ahead.
            ++teachingTicks;
            if (teachingTicks > 200)
                for (const CSkier* s : here)
                    farthest = std::max(farthest, FlatDistance(*s, *companion));
            if (teachingTicks == 1000)
                saved = SaveBytes(r.resort);
        }
        // The instructor lets the class go on the tick after its companion's lesson ended.
        if (taught && !released && state == TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL) {
            // The lesson is over: the class is let go where it ends, its skill raised by 3600 ticks of teaching.
            released = true;
            EXPECT_TRUE(instructor->m_Students.empty());
            EXPECT_EQ(here.size(), ids.size()) << "every student is still there when the class is let go";
            for (const CSkier* s : here) {
                EXPECT_FALSE(s->m_Enrolled);
                EXPECT_EQ(s->m_TargetId, 0);
                EXPECT_EQ(s->m_StateMachine.m_SubState, STUDENT_LEAVING_LIFT);
                EXPECT_NEAR(s->m_Stats.m_Skill, 0.1f + 3600 * CLASS_SKILL_PER_TICK, 3 * CLASS_SKILL_PER_TICK);
            }
        }
        if (released && state == TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS)
            break;
    }
    ASSERT_LT(ticks, 20000) << companion->GetStatusText(false, 0, false);
    EXPECT_TRUE(formed);
    EXPECT_TRUE(taught);
    EXPECT_LT(farthest, CLASS_TRACK_SPACING * (MAX_CLASS_STUDENTS + 1) + 8.0f);
    // Ten fees were taken, none paid back.
    EXPECT_FLOAT_EQ(school->m_Stats.m_Revenue, 10.0f * LESSON_FEE);
    // Let go, each ends its lesson at the foot of the lift and goes on by itself.
    auto skiingOff = [&] {
        const std::vector<const CSkier*> here = present();
        return std::any_of(here.begin(), here.end(), [](const CSkier* s) {
            return s->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT &&
                   s->m_StateMachine.m_SubState == STUDENT_LEAVING_LIFT;
        });
    };
    for (int32_t t = 0; t < 3000 && skiingOff(); ++t)
        r.resort.Tick(1);
    for (const CSkier* s : present())
        EXPECT_FALSE(s->m_StateMachine.m_TopState == TOP_LEVEL_STUDENT &&
                     s->m_StateMachine.m_SubState == STUDENT_LEAVING_LIFT)
            << s->GetStatusText(false, 0, false);

    // The save made in the middle of the lesson: instructor, companion and students still know each other, and
    // the class goes on following.
    ASSERT_FALSE(saved.empty());
    TSchoolResort again;
    CByteReader reader(saved);
    ASSERT_TRUE(again.resort.Load(reader));
    auto* loaded = dynamic_cast<CSkiInstructor*>(again.L().FindStaff(instructor->GetElementId()));
    ASSERT_NE(loaded, nullptr);
    CSkier* loadedCompanion = loaded->GetCompanion(&again.L());
    ASSERT_NE(loadedCompanion, nullptr);
    EXPECT_EQ(loadedCompanion->m_StateMachine.m_TopState, TOP_LEVEL_INSTRUCTOR_TEACHING);
    EXPECT_EQ(loaded->m_Students.size(), static_cast<size_t>(MAX_CLASS_STUDENTS));
    EXPECT_TRUE(loaded->m_ClassStarted);
    for (int32_t id : loaded->m_Students) {
        const CSkier* s = again.L().FindSkier(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_TargetId, loaded->GetElementId());
        EXPECT_TRUE(s->m_Enrolled);
        EXPECT_EQ(s->m_StateMachine.m_SubState, STUDENT_IN_CLASS);
    }
    again.resort.Tick(300);
    for (int32_t id : loaded->m_Students) {
        const CSkier* s = again.L().FindSkier(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_StateMachine.m_SubState, STUDENT_IN_CLASS);
        EXPECT_LT(FlatDistance(*s, *loadedCompanion), CLASS_TRACK_SPACING * (MAX_CLASS_STUDENTS + 1) + 8.0f);
    }
}
