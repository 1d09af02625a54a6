// The one line the interface shows for a guest or a companion figure: its status or one of its thoughts.
#include "people/Skier.h"
#include "world/LayerQueries.h"

namespace {

// Maps a guest's state to one line of text without changing the guest. GetStatusText answers from
// the list of thoughts when asked to, and otherwise from the top-level state refined by its
// substate. Building visits are sorted out first, because many top-level states share their
// substates; the remaining states have their own cases. Names are looked up by id on each call,
// and an element that is not found shows as MISSING_NAME.
constexpr const char* MISSING_NAME = "NULL";

std::string NameOf(const CCorvaneElement* element) { return element ? element->GetName() : MISSING_NAME; }

std::string NameOf(const CResortModel* layer, int32_t id)
{
    // Id 0 means no element and skips the lookup.
    return NameOf(id != 0 ? LayerFindAny(layer, id) : nullptr);
}

// The middle test takes a range of the enumeration, so it depends on the order there: a state
// inserted between renting and class would count as a building visit.
bool IsBuildingVisit(int32_t top)
{
    return top == TOP_LEVEL_SKIER_BUYING_LIFT_TICKET ||
           (top >= TOP_LEVEL_SKIER_RENTING_SKIES && top <= TOP_LEVEL_SKIER_IN_CLASS) ||
           top == TOP_LEVEL_SKIER_GETTING_FIRST_AID || top == TOP_LEVEL_SKIER_GETTING_WARMTH ||
           top == TOP_LEVEL_SKIER_GETTING_REST;
}

} // namespace

// A target of another class gives null, and the status then reads "Going To NULL" rather than
// naming the wrong element.
CCorvaneElement* CSkier::GetTargetRunMarker() const
{
    CCorvaneElement* target = m_TargetId != 0 ? LayerFindAny(m_Layer, m_TargetId) : nullptr;
    return target && target->GetClassId() == CLASS_ID_RUN_MARKER ? target : nullptr;
}

CCorvaneElement* CSkier::GetTargetJump() const
{
    CCorvaneElement* target = m_TargetId != 0 ? LayerFindAny(m_Layer, m_TargetId) : nullptr;
    return target && target->GetClassId() == CLASS_ID_JUMP ? target : nullptr;
}

// Thoughts are counted from the newest, index 0. With kindText the first table entry of the
// thought's kind is shown in place of its own wording, so thoughts of one kind read alike.
std::string CSkier::GetStatusText(bool thoughtMode, int32_t index, bool kindText) const
{
    if (thoughtMode) {
        // A negative index means the newest thought; one past the end, such as 3 with three
        // thoughts, gives the fallback text.
        const int32_t i = index < 0 ? 0 : index;
        if (i >= static_cast<int32_t>(m_Stats.m_Thoughts.size()))
            return "Wandering...";
        const TThought* thought = m_Stats.m_Thoughts[static_cast<size_t>(i)];
        if (!thought)
            return "Wandering...";
        const char* text = kindText ? GetThought(thought->kind, 0).text : thought->text;
        return text ? text : "";
    }
    const int32_t top = m_StateMachine.m_TopState;
    const int32_t sub = m_StateMachine.m_SubState;
    const std::string target = NameOf(m_Layer, m_TargetId);
    if (top == TOP_LEVEL_SKIER_SPAWNING)
        return "Arriving...";
    // Has to come before the switch below, whose default would call these states "Thinking...".
    if (IsBuildingVisit(top)) {
        switch (sub) {
        case BUILDING_VISIT_ON_TOUR: return "Taking a guided tour of the mountain.";
        case BUILDING_VISIT_JOIN_QUEUE:
        case BUILDING_VISIT_BEHIND_QUEUE:
        case BUILDING_VISIT_AT_FRONT:
        case BUILDING_VISIT_ON_QUEUE: return "In Line For " + target;
        case BUILDING_VISIT_INSIDE:
        case BUILDING_VISIT_WAITING_FOR_TOUR: return "Inside " + target;
        // Covers walking, and also the short steps of paying and coming out.
        default: return "Going to " + target;
        }
    }
    switch (top) {
    case TOP_LEVEL_SKIER_GOING_TO_LIFT:
        switch (sub) {
        case LIFT_VISIT_JOIN_QUEUE:
        case LIFT_VISIT_BEHIND_QUEUE:
        case LIFT_VISIT_AT_FRONT:
        case LIFT_VISIT_ON_QUEUE: return "In Line For " + target;
        case LIFT_VISIT_RIDING: return "Riding " + target;
        default: return "Going to " + target;
        }
    case TOP_LEVEL_SKIER_WOUNDED:
        // A partner id other than 0 stands for a rescuer who has taken the case.
        return m_PartnerId != 0 ? "Wounded - help is on the way" : "Wounded - waiting for help";
    case TOP_LEVEL_SKIER_SKIING: return "Skiing";
    case TOP_LEVEL_SKIER_LEAVING_PARK: return "Going Home";
    case TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD: return "In the hands of God";
    case TOP_LEVEL_SKI_PATROL_RESCUE_SKIER: {
        const std::string patient = NameOf(m_Layer, m_PartnerId);
        if (sub == RESCUE_PLAN || sub == RESCUE_REACH_PATIENT)
            return "Searching for " + patient;
        if (sub == RESCUE_EXAMINE)
            return "Examining " + patient;
        // Another range that relies on the order of the enumeration, from loading the sled to
        // entering the base. The base is found through the patroller's employer id.
        if (sub >= RESCUE_LOAD_SLED && sub <= RESCUE_ENTER_BASE)
            return "Returning " + patient + " to " + NameOf(m_Layer, m_Stats.GetEmployerId());
        if (sub == RESCUE_TREAT)
            return "Treating " + patient;
        return "Patrolling...";
    }
    case TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE:
        // The repair substates are plain numbers here: 0 and 1 walk, 2 and 3 repair, 4 waits, and
        // others show an empty line.
        if (sub == 0 || sub == 1)
            return "Walking to " + target;
        if (sub == 2 || sub == 3)
            return "Fixing  " + target;
        if (sub == 4)
            return "Waiting for something to fix";
        return "";
    case TOP_LEVEL_SKIER_GOING_TO_RUN: return "Going To " + NameOf(GetTargetRunMarker());
    case TOP_LEVEL_SKIER_GOING_TO_JUMP: return "Going To " + NameOf(GetTargetJump());
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT:
    case TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT: return "Finding a good spot to demonstrate";
    case TOP_LEVEL_INSTRUCTOR_FINDING_LIFT: return "Waiting for a ski lift to teach on";
    case TOP_LEVEL_INSTRUCTOR_TEACHING: return "Teaching class";
    case TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL:
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL: return "Returning to school";
    case TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS: return "Waiting for more students to enroll";
    case TOP_LEVEL_STUDENT: return "Getting instructed by " + target;
    default: return "Thinking...";
    }
}
