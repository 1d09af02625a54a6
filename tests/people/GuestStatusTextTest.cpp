// The line the interface shows for a guest: its status by state and substate, with the names of the elements it
// is about (or "NULL" when they are gone or of another class), and its thoughts by index.
#include "people/Skier.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts a guest into hand-set states and compares the exact text GetStatusText returns. The first
// test adds named elements to a layer through this helper, then writes state, substate, target and
// partner ids straight into a guest's fields, so no tick runs and no state setter is involved. The
// guest holds only ids, and the text gets names by looking those ids up in the layer. The second
// test needs no layer, because thoughts carry their own words.
CCorvaneElement* AddNamed(CResortModel& layer, int32_t classId, const char* name)
{
    auto* element = new CCorvaneElement();
    element->m_ClassId = classId;
    element->SetName(name);
    // A non-fatal check, because gtest's ASSERT macros need a function returning void and this one
    // returns the element.
    EXPECT_TRUE(layer.AddElement(element));
    return element;
}

} // namespace

// One guest is reused for all the checks, so each block sets the fields its text depends on and
// inherits the rest from the block before.
TEST(GuestStatusText, StatusByStateAndSubstateNamesWhatTheGuestIsAbout)
{
    CTestResort resort(9);
    CResortModel& layer = resort.Layer();
    // Two structures with different names, so a text that mixed up the visited building and the
    // patrol base would show.
    CCorvaneElement* lodge = AddNamed(layer, CLASS_ID_STRUCTURE, "Pine Lodge");
    CCorvaneElement* lift = AddNamed(layer, CLASS_ID_LIFT, "Old Chair");
    CCorvaneElement* run = AddNamed(layer, CLASS_ID_RUN_MARKER, "Bunny Hill");
    CCorvaneElement* jump = AddNamed(layer, CLASS_ID_JUMP, "Big Air");
    CCorvaneElement* patient = AddNamed(layer, CLASS_ID_PLAIN, "Ada");
    CCorvaneElement* base = AddNamed(layer, CLASS_ID_STRUCTURE, "Patrol Hut");

    CSkier guest;
    // The guest is never added to the layer, so the pointer is set by hand; names are found
    // through it.
    guest.m_Layer = &layer;
    // Stands for the patrol base, and shows only in the rescue texts that say where the patient is
    // being returned.
    guest.m_Stats.m_EmployerId = base->GetElementId();
    const struct
    {
        int32_t top, sub;
        CCorvaneElement* target;
        // Spacing and capitals count: "Fixing  Old Chair" has two spaces, and an unhandled fixing
        // substate such as 5 or -1 gives an empty text.
        const char* text;
    } cases[] = {
        {TOP_LEVEL_SKIER_SPAWNING, 4, nullptr, "Arriving..."},
        {TOP_LEVEL_SKIER_GETTING_FOOD, BUILDING_VISIT_ON_TOUR, lodge, "Taking a guided tour of the mountain."},
        {TOP_LEVEL_SKIER_BUYING_LIFT_TICKET, BUILDING_VISIT_JOIN_QUEUE, lodge, "In Line For Pine Lodge"},
        {TOP_LEVEL_SKIER_GETTING_REST, BUILDING_VISIT_ON_QUEUE, lodge, "In Line For Pine Lodge"},
        {TOP_LEVEL_SKIER_GETTING_WARMTH, BUILDING_VISIT_INSIDE, lodge, "Inside Pine Lodge"},
        {TOP_LEVEL_SKIER_IN_CLASS, BUILDING_VISIT_WAITING_FOR_TOUR, lodge, "Inside Pine Lodge"},
        {TOP_LEVEL_SKIER_RENTING_SKIES, BUILDING_VISIT_WALKING, lodge, "Going to Pine Lodge"},
        // A building that has gone is named "NULL".
        {TOP_LEVEL_SKIER_GETTING_FOOD, BUILDING_VISIT_BEHIND_QUEUE, nullptr, "In Line For NULL"},
        {TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_ON_QUEUE, lift, "In Line For Old Chair"},
        {TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_RIDING, lift, "Riding Old Chair"},
        {TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, lift, "Going to Old Chair"},
        {TOP_LEVEL_SKIER_SKIING, 0, nullptr, "Skiing"},
        {TOP_LEVEL_SKIER_LEAVING_PARK, 3, nullptr, "Going Home"},
        {TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD, 0, nullptr, "In the hands of God"},
        {TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE, 1, lift, "Walking to Old Chair"},
        {TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE, 3, lift, "Fixing  Old Chair"},
        {TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE, 4, lift, "Waiting for something to fix"},
        {TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE, 5, lift, ""},
        {TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE, -1, lift, ""},
        // Runs and jumps are "Going To" with a capital T, and only a run marker or a jump is named.
        {TOP_LEVEL_SKIER_GOING_TO_RUN, 2, run, "Going To Bunny Hill"},
        {TOP_LEVEL_SKIER_GOING_TO_RUN, 2, lift, "Going To NULL"},
        {TOP_LEVEL_SKIER_GOING_TO_JUMP, 0, jump, "Going To Big Air"},
        {TOP_LEVEL_SKIER_GOING_TO_JUMP, 0, run, "Going To NULL"},
        {TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT, 0, nullptr, "Finding a good spot to demonstrate"},
        {TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT, 0, nullptr, "Finding a good spot to demonstrate"},
        {TOP_LEVEL_INSTRUCTOR_FINDING_LIFT, 0, nullptr, "Waiting for a ski lift to teach on"},
        {TOP_LEVEL_INSTRUCTOR_TEACHING, 0, nullptr, "Teaching class"},
        {TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL, 0, nullptr, "Returning to school"},
        {TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS, 0, nullptr, "Waiting for more students to enroll"},
        {TOP_LEVEL_STUDENT, STUDENT_ENROL, patient, "Getting instructed by Ada"},
        {TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, nullptr, "Thinking..."},
        {TOP_LEVEL_SASQUATCH_LOGIC, 0, nullptr, "Thinking..."},
        {TOP_LEVEL_SKIER_UNDER_USER_CONTROL, 0, nullptr, "Thinking..."},
        {99, 0, nullptr, "Thinking..."},
    };
    for (const auto& c : cases) {
        guest.m_StateMachine.m_TopState = c.top;
        guest.m_StateMachine.m_SubState = c.sub;
        // Written for every row, so no target carries over from the row before; id 0 means no
        // target, which gives "In Line For NULL" when the text needs a name.
        guest.m_TargetId = c.target ? c.target->GetElementId() : 0;
        EXPECT_EQ(guest.GetStatusText(false, -1, false), c.text) << c.top << "/" << c.sub;
    }

    // The wounded guest's text changes as soon as a rescuer is assigned; the patrol companion names its patient
    // and, on the way back, its base.
    guest.m_StateMachine.m_TopState = TOP_LEVEL_SKIER_WOUNDED;
    // Partner id 0 means no rescuer yet. The state stays the same for both wounded texts, so the
    // id alone makes the difference.
    guest.m_PartnerId = 0;
    EXPECT_EQ(guest.GetStatusText(false, -1, false), "Wounded - waiting for help");
    // This id also serves the rescue rows below, where the partner is the patient instead of the
    // helper.
    guest.m_PartnerId = patient->GetElementId();
    EXPECT_EQ(guest.GetStatusText(false, -1, false), "Wounded - help is on the way");
    guest.m_StateMachine.m_TopState = TOP_LEVEL_SKI_PATROL_RESCUE_SKIER;
    const struct
    {
        int32_t sub;
        const char* text;
    } rescue[] = {
        {RESCUE_PLAN, "Searching for Ada"},
        {RESCUE_REACH_PATIENT, "Searching for Ada"},
        {RESCUE_EXAMINE, "Examining Ada"},
        {RESCUE_LOAD_SLED, "Returning Ada to Patrol Hut"},
        {RESCUE_ENTER_BASE, "Returning Ada to Patrol Hut"},
        {RESCUE_TREAT, "Treating Ada"},
        {RESCUE_RELEASE, "Patrolling..."},
        {-3, "Patrolling..."},
    };
    // Several substates share a text, and one outside the rescue steps, such as -3, falls back to
    // "Patrolling...".
    for (const auto& r : rescue) {
        guest.m_StateMachine.m_SubState = r.sub;
        EXPECT_EQ(guest.GetStatusText(false, -1, false), r.text) << r.sub;
    }
    // A patient gone from the resort is "NULL".
    guest.m_PartnerId = 987654;
    // The loop ended on substate -3, which names nobody, so a substate that names the patient has
    // to be set again. Unlike 0, the partner id here is a real-looking one that finds no element.
    guest.m_StateMachine.m_SubState = RESCUE_TREAT;
    EXPECT_EQ(guest.GetStatusText(false, -1, false), "Treating NULL");
}

TEST(GuestStatusText, ThoughtsByIndexNewestFirstInOwnOrGeneralWords)
{
    CSkier guest;
    // With no thoughts, any index gives the fallback, even a negative one and even when general
    // words are asked for.
    EXPECT_EQ(guest.GetStatusText(true, 0, false), "Wandering...");
    EXPECT_EQ(guest.GetStatusText(true, -2, true), "Wandering...");
    // Entries 3, 7 and 11 are picked so that a thought's own words come from a different entry
    // than the general words at entry 0. AddThought takes only a kind, so the list is filled
    // directly.
    const TThought& oldest = GetThought(THOUGHT_HUNGER, 3);
    const TThought& middle = GetThought(THOUGHT_COLD, 7);
    const TThought& newest = GetThought(THOUGHT_BORED, 11);
    // Pushing to the front makes the last one index 0: bored is 0, cold is 1 and hunger is 2.
    for (const TThought* t : {&oldest, &middle, &newest})
        guest.m_Stats.m_Thoughts.push_front(t);
    EXPECT_EQ(guest.GetStatusText(true, 0, false), newest.text);
    EXPECT_EQ(guest.GetStatusText(true, 1, false), middle.text);
    EXPECT_EQ(guest.GetStatusText(true, 2, false), oldest.text);
    // Three thoughts fill indices 0 to 2, so 3 is one past the end and gives the fallback, while a
    // negative index below counts as 0.
    EXPECT_EQ(guest.GetStatusText(true, 3, false), "Wandering...");
    EXPECT_EQ(guest.GetStatusText(true, -5, false), newest.text);
    // The general words are the kind's first entry.
    EXPECT_EQ(guest.GetStatusText(true, 1, true), GetThought(THOUGHT_COLD, 0).text);
    // The index still picks the thought, but only its kind is used: index 2 is hunger entry 3, so
    // the text is that of hunger entry 0.
    EXPECT_EQ(guest.GetStatusText(true, 2, true), GetThought(THOUGHT_HUNGER, 0).text);
}
