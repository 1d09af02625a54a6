// What a guest decides: whether it stays, which need it serves first and where, what it skis next, and the
// route through the resort's lifts that gets it there.
#include "core/Random.h"
#include "core/ScratchVector.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "world/ResortModel.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The chance, by ability, that one decision reaching the school step tries for a lesson: one in
// two at level 0, one in twenty at level 1, one in 100,000 at level 3.
constexpr float SCHOOL_CHANCE[ABILITY_LEVELS] = {0.5f, 0.05f, 0.005f, 0.00001f};
// The lift steepness each ability accepts, both ends included. The bands overlap: 0.4 suits levels
// 1 and 2, while 0.3 suits levels 0, 1 and 2.
constexpr double SLOPE_BAND_MIN[ABILITY_LEVELS] = {0.0, 0.15, 0.3, 0.6};
constexpr double SLOPE_BAND_MAX[ABILITY_LEVELS] = {0.3, 0.5, 0.6, 1.0};
// Serves two ends that must agree: GetWaitCost returns it for what cannot be used, and ChooseAmong
// takes nothing that is not below it.
constexpr float NO_CHOICE = 100.0f;

// The comparison is case sensitive, and a text shorter than the prefix never matches.
bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && text.compare(0, n, prefix) == 0;
}

// Keeps an ability outside the range from indexing past the per-level tables.
int32_t Level(const CSkierStats& s) { return std::clamp(s.m_Ability, 0, ABILITY_LEVELS - 1); }

// The candidate of lowest wait (plus a random fraction that breaks ties) below 100; 0 when none.
int32_t ChooseAmong(CSkier& guest, CResortModel* layer, const std::vector<CCorvaneElement*>& candidates)
{
    // Starting from the limit makes crowding a refusal as well as a ranking. At 12 a guest, a
    // building with 8 in line costs 96 and can still win, while 9 in line cost 108 and cannot.
    float best = NO_CHOICE;
    int32_t choice = 0;
    for (CCorvaneElement* c : candidates) {
        // One random number is drawn per candidate, unusable ones included, so the length of the
        // list affects later draws from the generator.
        const float w = guest.GetWaitCost(layer, c) + GameRandFraction();
        if (w < best) {
            best = w;
            choice = c->GetElementId();
        }
    }
    return choice;
}

// Tells whether a building answers a need, the need being given as the top state the guest would
// enter. Most needs ask what the building provides; rentals and schools go by type, name prefix,
// kind of guest and ability.
bool ServesNeed(const CSkier& guest, const CStructure& s, int32_t need)
{
    const int32_t type = StructureType(s);
    const std::string& name = StructureName(s);
    const int32_t level = guest.m_Stats.m_Ability;
    const bool boarder = guest.m_Kind == SKIER_KIND_SNOWBOARDER;
    switch (need) {
    case TOP_LEVEL_SKIER_RENTING_SKIES:
        if (type != STRUCTURE_RENTAL && type != STRUCTURE_RETAIL)
            return false;
        // Boarders take names in B, and at ability 1 or below those in S too. Other guests take S
        // alone.
        return boarder ? (StartsWith(name, "B") || (StartsWith(name, "S") && level <= 1)) : StartsWith(name, "S");
    case TOP_LEVEL_SKIER_GETTING_FOOD: return StructureProvides(s, PROVIDES_FOOD);
    case TOP_LEVEL_SKIER_USING_BATHROOM: return StructureProvides(s, PROVIDES_BATHROOM);
    case TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT: return StructureProvides(s, PROVIDES_ENTERTAINMENT);
    case TOP_LEVEL_SKIER_GETTING_CASH: return StructureProvides(s, PROVIDES_CASH);
    case TOP_LEVEL_SKIER_IN_CLASS:
        if (type != STRUCTURE_SKI_SCHOOL)
            return false;
        // Both beginner schools start with S, so the second letter decides: "Sk" takes guests who
        // do not board and "Sn" boarders, each up to ability 1.
        if (StartsWith(name, "Sk"))
            return !boarder && level <= 1;
        if (StartsWith(name, "Sn"))
            return boarder && level <= 1;
        // A school with another name takes either kind from ability 1 up, so a guest of ability 1
        // can use both sorts.
        return level >= 1;
    case TOP_LEVEL_SKIER_GETTING_FIRST_AID: return StructureProvides(s, PROVIDES_HEALTH);
    case TOP_LEVEL_SKIER_GETTING_WARMTH: return StructureProvides(s, PROVIDES_WARMTH);
    case TOP_LEVEL_SKIER_GETTING_REST: return StructureProvides(s, PROVIDES_REST);
    default: return false;
    }
}

// Every non-removed element of the class in registry order.
template <typename TFunction>
void ForEachPlaced(CResortModel* layer, TFunction&& f)
{
    for (const auto& [id, element] : layer->GetPlacedElements())
        if (element && !element->IsRemoved())
            f(element);
}

} // namespace

// Prices the wait at an element as guests in line times a cost for each, which lets ChooseAmong
// compare buildings, runs, lifts and jumps on one scale. NO_CHOICE means it cannot be used now.
float CSkier::GetWaitCost(CResortModel* layer, CCorvaneElement* element)
{
    if (!element)
        return NO_CHOICE;
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE: {
        CStructure* s = AsStructure(element);
        if (!s || !IsFacilityUsable(element))
            return NO_CHOICE;
        // At 60 a guest, one in line at a lodging still leaves it open to choice and two, at 120,
        // rule it out.
        const float perGuest = StructureType(*s) == STRUCTURE_LODGING ? 60.0f : 12.0f;
        return static_cast<float>(LineLength(StructureLine(*s))) * perGuest;
    }
    case CLASS_ID_RUN_MARKER: {
        CRunMarker* marker = AsRunMarker(element);
        // A run has no line of its own here: its wait is that of the lift feeding it, and without
        // a usable one the run cannot be chosen.
        CLift* lift = marker ? FeedingLiftOf(layer, *marker) : nullptr;
        if (!lift || !IsFacilityUsable(lift))
            return NO_CHOICE;
        return static_cast<float>(LineLength(LiftLine(*lift))) * LiftWaitPerGuest(*lift);
    }
    case CLASS_ID_LIFT: {
        CLift* lift = AsLift(element);
        if (!lift || !IsFacilityUsable(element))
            return NO_CHOICE;
        return static_cast<float>(LineLength(LiftLine(*lift))) * LiftWaitPerGuest(*lift);
    }
    case CLASS_ID_JUMP: {
        TGuestJump jump;
        if (!GetGuestJump(element, jump) || jump.closed || jump.broken)
            return NO_CHOICE;
        // A jump without a line counts as nobody waiting. Four in line cost 80; five reach 100 and
        // shut it out.
        return static_cast<float>(jump.line ? LineLength(*jump.line) : 0) * 20.0f;
    }
    // Just under the limit, so an element of another class loses to nearly anything with a shorter
    // wait but is not refused outright.
    default: return 99.0f;
    }
}

// Collects the runs, lifts and jumps that suit the guest, then picks one group and takes the
// shortest wait in it: jumps by a draw, otherwise runs, and lifts when no run suits. A 0 means
// either that nothing suits, which leaves THOUGHT_NO_RUNS, or that the chosen group is too
// crowded, which leaves no thought here.
int32_t CSkier::ChooseActivity(CResortModel* layer)
{
    if (!layer)
        return 0;
    // Ski patrol skips the ability limits on runs and lifts below, but not the test on the kind of
    // jump.
    const bool companion = m_Kind == SKIER_KIND_SKI_PATROL;
    const int32_t level = Level(m_Stats);
    // Borrowed lists: guests choose every tick somewhere, and a choice allocates nothing.
    TScratchVector<CCorvaneElement*> markerList, liftList, jumpList;
    std::vector<CCorvaneElement*>& markers = *markerList;
    std::vector<CCorvaneElement*>& lifts = *liftList;
    std::vector<CCorvaneElement*>& jumps = *jumpList;
    ForEachPlaced(layer, [&](CCorvaneElement* e) {
        switch (e->GetClassId()) {
        case CLASS_ID_RUN_MARKER:
            // Runs one level either side are accepted: a guest of level 2 takes levels 1 to 3.
            if (CRunMarker* marker = AsRunMarker(e))
                if (companion || std::abs(RunMarkerLevel(*marker) - level) <= 1)
                    markers.push_back(e);
            break;
        case CLASS_ID_LIFT:
            if (CLift* lift = AsLift(e)) {
                const double steep = LiftSteepness(*lift);
                if (companion || (steep >= SLOPE_BAND_MIN[level] && steep <= SLOPE_BAND_MAX[level]))
                    lifts.push_back(e);
            }
            break;
        case CLASS_ID_JUMP: {
            TGuestJump jump;
            // Kind 0 is open to all, kind 1 to snowboarders and kind 2 to skiers. Ski patrol is
            // neither, so it gets kind 0 alone.
            if (GetGuestJump(e, jump) && (jump.kind == 0 || (jump.kind == 1 && m_Kind == SKIER_KIND_SNOWBOARDER) ||
                                          (jump.kind == 2 && m_Kind == SKIER_KIND_SKIER)))
                jumps.push_back(e);
            break;
        }
        default: break;
        }
    });
    if (markers.empty() && lifts.empty() && jumps.empty()) {
        m_Stats.AddThought(THOUGHT_NO_RUNS);
        return 0;
    }
    // Jumps win outright when there is nothing else, otherwise in about three choices of ten. Once
    // they are picked there is no falling back: if all are crowded the answer is 0, even with runs
    // free.
    if (!jumps.empty() && ((markers.empty() && lifts.empty()) || GameRandFraction() < 0.3f))
        return ChooseAmong(*this, layer, jumps);
    if (!markers.empty()) {
        TScratchVector<CCorvaneElement*> narrowedList;
        std::vector<CCorvaneElement*>& narrowed = *narrowedList;
        // Looks at the guest's own level first, then lower ones, and stops at the first that has a
        // run. At level 2 with runs of 1 and 3, the level 1 runs are taken; with runs of 3 alone
        // nothing is found and the full list is used.
        for (int32_t want = level; want >= level - 3 && narrowed.empty(); --want)
            for (CCorvaneElement* e : markers)
                if (RunMarkerLevel(*e) == want)
                    narrowed.push_back(e);
        return ChooseAmong(*this, layer, narrowed.empty() ? markers : narrowed);
    }
    // Reached when no run suits and jumps were absent or lost the draw.
    return ChooseAmong(*this, layer, lifts);
}

// Gathers the committed, affordable, usable buildings that serve the need and returns the one with
// the shortest wait, or 0 when none serves or all are too crowded.
int32_t CSkier::FindStructureForNeed(CResortModel* layer, int32_t need)
{
    // RouteToNextElement enters this state when the route reaches a building, so the need must be
    // noted before the walk. A mere query overwrites it too: the last need asked about is the one
    // kept.
    m_StateMachine.m_PreviousState = need;
    if (!layer)
        return 0;
    bool tooDear = false;
    TScratchVector<CCorvaneElement*> takenList;
    std::vector<CCorvaneElement*>& taken = *takenList;
    ForEachPlaced(layer, [&](CCorvaneElement* e) {
        CStructure* s = AsStructure(e);
        if (!s || !IsStructureCommitted(*s))
            return;
        // Any building priced over the guest's tolerance sours its mood, whatever it was looking for.
        if (StructurePriceLevel(*s) > m_Stats.m_PriceTolerance) {
            tooDear = true;
            return;
        }
        // Tested after the price, so a building that is both closed and too dear still counts
        // towards the complaint about prices.
        if (!IsFacilityUsable(e))
            return;
        if (ServesNeed(*this, *s, need))
            taken.push_back(e);
    });
    if (taken.empty()) {
        // The complaint is held back while any building serves the need at a price the guest
        // accepts.
        if (tooDear)
            m_Stats.AddThought(THOUGHT_PRICES_TOO_HIGH);
        return 0;
    }
    return ChooseAmong(*this, layer, taken);
}

// Runs through the guest's concerns in order of urgency and stops at the first that settles the
// matter: the rest of its route, duty or gate prices, injury, rentals, needs, school, then skiing.
// Without commit most state changes are held back, but thoughts, random draws and the step along
// the route still happen. False does not mean idle: the guest may be walking on, wounded or
// leaving.
bool CSkier::DecideWhatToDo(CResortModel* layer, bool commit)
{
    CSkierStateMachine& m = m_StateMachine;
    CSkierStats& s = m_Stats;
    // A route under way goes first. This call takes its next stop and sets the state itself,
    // whatever commit says.
    if (RouteToNextElement(layer))
        return false;
    // Instructors choose nothing for themselves once their route is used up.
    if (m_Kind == SKIER_KIND_SKI_INSTRUCTOR || m_Kind == SKIER_KIND_BOARD_INSTRUCTOR)
        return false;
    auto leave = [&] {
        if (commit)
            LeavePark();
        return false;
    };
    const bool companion = m_Kind == SKIER_KIND_SKI_PATROL;
    if (companion) {
        if (m_Stats.m_EmployerId != 0) {
            m_HasSled = false;
            // A partner comes before the check that the employer still exists, so a patroller with
            // someone to rescue goes on even if its station has gone.
            if (m_PartnerId != 0) {
                if (commit)
                    m.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, 0, true);
                return true;
            }
        }
        // A patroller without an employer, or whose employer can no longer be found, has no place
        // in the resort and leaves even when commit is false.
        if (m_Stats.m_EmployerId == 0 || !layer || !layer->FindElement(m_Stats.m_EmployerId)) {
            m_Stats.m_EmployerId = 0;
            m_HasSled = false;
            LeavePark();
            return false;
        }
    } else {
        // Prices at the gate (a stand-in entrance without a price list asks nothing).
        if (CStructure* entrance = layer ? AsStructure(layer->GetEntrance()) : nullptr) {
            if (StructurePriceLevel(*entrance) > s.m_PriceTolerance) {
                s.AddThought(THOUGHT_PRICES_TOO_HIGH);
                return leave();
            }
        }
        // Counts needs at their limit. Bladder, hunger and boredom are worst near 1; energy,
        // warmth and cash near 0. Three of the six make the guest leave: bladder 0.99, hunger 1
        // and cash 0 are enough.
        int32_t worst = 0;
        for (float need : {s.m_Bladder, s.m_Hunger, s.m_Boredom})
            worst += need >= 0.99f ? 1 : 0;
        for (float need : {s.m_Energy, s.m_Warmth, s.m_Cash})
            worst += need <= 0.001f ? 1 : 0;
        if (worst > 2)
            return leave();
    }
    // Injury.
    if (s.m_Injury > 0.8f) {
        if (commit)
            m.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
        return false;
    }
    if (s.m_Injury > 0.3f) {
        // Between 0.3 and 0.8 the guest seeks first aid. If none can be had it carries on with the
        // decisions below.
        if (FindStructureForNeed(layer, TOP_LEVEL_SKIER_GETTING_FIRST_AID) != 0) {
            if (commit)
                m.SetState(TOP_LEVEL_SKIER_GETTING_FIRST_AID, 0, true);
            return false;
        }
    } else if (s.m_Injury > 0.15f) {
        // For a light injury the mere existence of help is enough. With no medical, ski patrol or
        // chopper patrol building at all, the guest notes its concern and leaves.
        if (CountStructuresOfType(STRUCTURE_MEDICAL) == 0 && CountStructuresOfType(STRUCTURE_SKI_PATROL) == 0 &&
            CountStructuresOfType(STRUCTURE_CHOPPER_PATROL) == 0) {
            s.m_SafetyConcern = 0.8f;
            return leave();
        }
    }
    // Rentals.
    if (s.m_NeedsRentals) {
        // Renting makes sense only if there is also something to ski, so both must be found. Both
        // outcomes return here, so needs and school wait until the guest has its equipment.
        if (FindStructureForNeed(layer, TOP_LEVEL_SKIER_RENTING_SKIES) != 0 && ChooseActivity(layer) != 0) {
            if (commit)
                m.SetState(TOP_LEVEL_SKIER_RENTING_SKIES, 0, true);
            return true;
        }
        s.AddThought(THOUGHT_RENTALS);
        return leave();
    }
    // Needs in order: each unmet one goes to its building or adds points.
    int32_t points = 0;
    struct TNeedRule
    {
        bool unmet;
        int32_t thought;
        int32_t state;
        int32_t points;
    };
    // The order is the priority: the first unmet need with a building wins, however pressing a
    // later one is. Each carries 4 points when severe and 1 when mild, counted only if no building
    // is found.
    const TNeedRule rules[] = {
        {s.m_Bladder > 0.7f, THOUGHT_BATHROOM, TOP_LEVEL_SKIER_USING_BATHROOM, s.m_Bladder > 0.85f ? 4 : 1},
        {s.m_Energy < 0.3f, THOUGHT_TIRED, TOP_LEVEL_SKIER_GETTING_REST, s.m_Energy < 0.15f ? 4 : 1},
        {s.m_Warmth < 0.4f, THOUGHT_COLD, TOP_LEVEL_SKIER_GETTING_WARMTH, s.m_Warmth < 0.2f ? 4 : 1},
        {s.m_Hunger > 0.6f, THOUGHT_HUNGER, TOP_LEVEL_SKIER_GETTING_FOOD, s.m_Hunger > 0.8f ? 4 : 1},
        {s.m_Boredom > 0.6f, THOUGHT_BORED, TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT, s.m_Boredom > 0.8f ? 4 : 1},
        {s.m_Cash < 20.0f, THOUGHT_BROKE, TOP_LEVEL_SKIER_GETTING_CASH, s.m_Cash <= 0.001f ? 4 : 1},
    };
    for (const TNeedRule& rule : rules) {
        if (!rule.unmet)
            continue;
        s.AddThought(rule.thought);
        if (FindStructureForNeed(layer, rule.state) != 0) {
            if (commit)
                m.SetState(rule.state, 0, true);
            return true;
        }
        // One severe need is enough to reach the limit of 3 below, as are three mild ones. Bladder
        // 0.75 and hunger 0.65 with nowhere to go make 2, and the guest stays.
        points += rule.points;
    }
    // School.
    if (!companion && GameRandFraction() < SCHOOL_CHANCE[Level(s)]) {
        const int32_t school = FindStructureForNeed(layer, TOP_LEVEL_SKIER_IN_CLASS);
        // The two searches report failure differently, 0 for no school and -1 for no instructor;
        // folding both into -1 leaves one test.
        const int32_t instructor = school != 0 ? FindInstructorFor(layer, school) : -1;
        if (instructor != -1) {
            if (commit) {
                // The student's target is the instructor, not the school building.
                m_TargetId = instructor;
                m.SetState(TOP_LEVEL_STUDENT, STUDENT_ENROL, true);
            }
            return true;
        }
        s.AddThought(THOUGHT_SKI_SCHOOL);
        // A lesson wanted and not found weighs as much as a mild need, so with two of those it
        // tips the guest into leaving.
        ++points;
    }
    if (points >= 3) {
        // Called directly rather than through leave(), so it applies without commit as well.
        LeavePark();
        return false;
    }
    if (commit) {
        const TThought* newest = s.GetNewestThought();
        // Repeated decisions to ski alternate between the two thoughts: after "heading to run"
        // comes "skiing", and after anything else "heading to run".
        s.AddThought(newest && newest->kind == THOUGHT_HEADING_TO_RUN ? THOUGHT_SKIING : THOUGHT_HEADING_TO_RUN);
        m.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, 0, true);
    }
    return true;
}

// Sets the point the guest walks to: the gate for an entrance, otherwise the place where it would
// join the target's line. A target that has neither leaves the point as it was.
void CSkier::RefreshTargetPoint(CResortModel* layer, CCorvaneElement* target)
{
    if (!target)
        return;
    // An entrance that is not a structure would fall through to the line test, so it is caught
    // first.
    if (layer && target == layer->GetEntrance() && !AsStructure(target)) {
        m_TargetPoint = ENTRANCE_GATE_POINT;
        return;
    }
    if (CStructure* s = AsStructure(target)) {
        m_TargetPoint =
            StructureType(*s) == STRUCTURE_ENTRANCE ? ENTRANCE_GATE_POINT : LineJoinPoint(StructureLine(*s));
    } else if (CSkierLine* line = GetGuestLine(target)) {
        m_TargetPoint = LineJoinPoint(*line);
    }
}

void CSkier::PlanPathToTarget(CResortModel* layer)
{
    // Emptied first so that without a layer no points of an earlier walk remain. Callers take an
    // empty path as "go straight to the target point".
    m_Path.m_Points.clear();
    if (layer)
        PlanGuestPath(layer, *this, m_TargetId);
}

// Takes the front stop off the route and turns it into a target, a state and a first waypoint.
// From [7, 12], 7 becomes the target and [12] is left for the next call.
bool CSkier::RouteToNextElement(CResortModel* layer)
{
    m_Path.m_Points.clear();
    if (m_Route.m_Route.empty() || !layer)
        return false;
    m_TargetId = m_Route.m_Route.front();
    // Removed before the checks below, so a stop whose element has gone is used up and cannot
    // block the calls that follow.
    m_Route.m_Route.erase(m_Route.m_Route.begin());
    CCorvaneElement* target = layer->FindAny(m_TargetId);
    if (!target || target->IsRemoved())
        return false;
    CSkierStateMachine& m = m_StateMachine;
    switch (target->GetClassId()) {
    case CLASS_ID_STRUCTURE:
        RefreshTargetPoint(layer, target);
        // The building itself does not say why the guest came. The reason is the need
        // FindStructureForNeed stored in m_PreviousState.
        m.SetState(m.m_PreviousState, BUILDING_VISIT_WALKING, true);
        break;
    case CLASS_ID_RUN_MARKER:
        m.SetState(TOP_LEVEL_SKIER_GOING_TO_RUN, 0, true);
        m_TargetPoint = target->m_Position;
        break;
    case CLASS_ID_SKIER:
        m_TargetPoint = target->m_Position;
        // For any other kind of guest a person as target sets the point but leaves the state
        // alone.
        if (m_Kind == SKIER_KIND_SKI_PATROL)
            m.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_REACH_PATIENT, true);
        break;
    case CLASS_ID_LIFT:
        m.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, true);
        RefreshTargetPoint(layer, target);
        break;
    case CLASS_ID_JUMP:
        m.SetState(TOP_LEVEL_SKIER_GOING_TO_JUMP, 0, true);
        RefreshTargetPoint(layer, target);
        break;
    default: m_TargetPoint = target->m_Position; break;
    }
    PlanPathToTarget(layer);
    if (m_Path.m_Points.empty()) {
        m_NextWaypoint = m_TargetPoint;
    } else {
        // The path is stored with its next point last, so each step is taken off the back without
        // moving the others.
        m_NextWaypoint = m_Path.m_Points.back();
        m_Path.m_Points.pop_back();
    }
    return true;
}

// With id 0 it finds a building for the current top state and searches a route there. With any
// other id it checks that the element exists and then follows the route the guest already holds,
// so that route must be in place beforehand.
bool CSkier::RouteTo(CResortModel* layer, int32_t id)
{
    if (!layer)
        return false;
    const bool fromNeed = id == 0;
    m_TargetId = fromNeed ? FindStructureForNeed(layer, m_StateMachine.m_TopState) : id;
    if (m_TargetId == 0 || !layer->FindAny(m_TargetId))
        return false;
    if (fromNeed && !SearchGuestRoute(layer, *this, m_TargetId)) {
        // Clears the target so that a building without a route to it is not left as the guest's
        // goal.
        m_TargetId = 0;
        return false;
    }
    return RouteToNextElement(layer);
}

// Picks something to ski, searches the route and heads for its first stop. Unlike
// RouteToNextElement it does not set the guest's state; that is left to the caller.
bool CSkier::ChooseAndRouteActivity(CResortModel* layer)
{
    m_TargetId = ChooseActivity(layer);
    if (m_TargetId == 0) {
        const TThought* newest = m_Stats.GetNewestThought();
        // ChooseActivity has just added THOUGHT_NO_RUNS if nothing suited. Any other newest
        // thought means there were choices but their waits were too long.
        if (!newest || newest->kind != THOUGHT_NO_RUNS)
            m_Stats.AddThought(THOUGHT_LIFTS_CROWDED);
        return false;
    }
    if (!SearchGuestRoute(layer, *this, m_TargetId) || m_Route.m_Route.empty()) {
        m_TargetId = 0;
        return false;
    }
    // The first stop replaces the choice as target: for a run reached by a lift, the lift becomes
    // the target and the run stays in m_Route.
    m_TargetId = m_Route.m_Route.front();
    m_Route.m_Route.erase(m_Route.m_Route.begin());
    CCorvaneElement* target = layer->FindAny(m_TargetId);
    if (target) {
        // A guest leaving the top of a lift aims at the lift's exit point, where the other branch
        // would send it to the line.
        if (CLift* lift = AsLift(target); lift && m_StateMachine.m_SubState == LIFT_VISIT_LEAVING_TOP)
            m_TargetPoint = LiftExitPoint(*lift);
        else if (target->GetClassId() == CLASS_ID_STRUCTURE || GetGuestLine(target))
            RefreshTargetPoint(layer, target);
        else
            m_TargetPoint = target->m_Position;
    }
    PlanPathToTarget(layer);
    if (!m_Path.m_Points.empty()) {
        m_NextWaypoint = m_Path.m_Points.back();
        m_Path.m_Points.pop_back();
    } else if (target) {
        // With neither a path nor a target, the waypoint keeps its old value.
        m_NextWaypoint = m_TargetPoint;
    }
    return true;
}

// DecideWhatToDo treats -1 as no instructor and then counts the lesson as an unmet wish.
int32_t CSkier::FindInstructorFor(CResortModel* layer, int32_t schoolId)
{
    // Instructors hold their classes through their companion guests; a school without instructors (or before
    // instructors are hired) has none to give.
    return FindClassInstructor(layer, schoolId);
}
