// The tutorial and the challenges: small step machines run first in every tick. A step shows a popup and holds
// the simulation until the player answers, or watches the resort and moves the script on.
#include "world/SkiLogicLayer.h"

#include "core/Random.h"
#include "terrain/QuadBucket.h"
#include "world/CorvaneElement.h"
#include "world/ResortStats.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

// The values of one rating challenge (two, three or five stars).
struct TRatingChallenge
{
    // Compared with a strict greater-than in RunRatingChallenge: a goal of 300 is met at a rating
    // of 301, not at exactly 300.
    float goal;
    int32_t warningDay;
    bool warningAbove; // warning when the day is above warningDay (else from warningDay on)
    // The last day that still counts. Failure comes when the day is above this value, so 98 leaves
    // day 98 playable and ends the challenge on day 99.
    int32_t failureDay;
    const char* intro;
    const char* warning;
    const char* success;
    const char* failure;
};

namespace {

// Handed as a plain number to the show hook along with the text. The step machines use it for
// nothing else, so changing a kind alters no script logic.
enum : int32_t {
    KIND_GREEN = 0,
    KIND_BLUE = 1,
    KIND_AMBER = 2,
    KIND_RED = 3,
};

// These values share the record's m_Flags. FLAG_JUMP and FLAG_STORM_WARNING are both 4, which
// works because they belong to different scenarios and starting a scenario by number clears the
// flags. A new flag must differ from the others used by the same step machine and stay out of bits
// 16 to 23.
constexpr int32_t FLAG_RACE_COURSE = 1;
constexpr int32_t FLAG_HALF_PIPE = 2;
constexpr int32_t FLAG_JUMP = 4;
constexpr int32_t FLAG_STORM_WARNING = 4;
constexpr int32_t FLAG_TIME_WARNING = 8;
// Bits 16 to 23 of m_Flags hold the number of winter facilities last announced. With the race
// course and the jump built and a count of 2 reported, the flags are 1 + 4 + (2 << 16), or
// 0x20005.
constexpr int32_t REPORTED_SHIFT = 16;

constexpr double TUTORIAL_CASH = 20000.0;
constexpr int32_t SASQUATCH_CHALLENGE_ODDS = 300;
constexpr int32_t SASQUATCH_TAMED_ODDS = 9000;
constexpr float STORM_AVALANCHE_FACTOR = 0.95f;
constexpr float STORM_PRECIPITATION = 8.0f;

const char* const TUTORIAL_WELCOME =
    "Welcome to your new ski resort!\n\n"
    "This tutorial walks you through building a small resort, one step at a time.\n\n"
    "The buttons along the top of the screen open the menus: building, the terrain tools and the resort's "
    "finances. Point at any button to see what it does. The arrows in the lower left move the view around the "
    "mountain, and + and - zoom in and out.\n\n"
    "You have $20,000 to start with. Press Ok when you are ready.";
const char* const TUTORIAL_GENERATOR =
    "Most buildings and every lift need electricity.\n\n"
    "Open the buildings menu, choose the utilities and build a Generator somewhere near the entrance. "
    "The small button in the lower left corner brings back the last message if you need it.";
const char* const TUTORIAL_POWER =
    "Well done, the generator is running.\n\n"
    "Press the power-grid button on the navigation bar to see where the power reaches: squares drawn in blue "
    "have power. Build within the blue squares, or build another generator further out.";
const char* const TUTORIAL_TREES =
    "The forest around the entrance is in the way of your first runs.\n\n"
    "Open the terrain tools, pick the tree clearing tool and clear every tree from the area just inside the "
    "entrance. Clearing costs a little money per tree.";
const char* const TUTORIAL_LIFT =
    "Guests come to ski, and skiing starts with a lift and a run.\n\n"
    "Open the lifts menu and build a Ropetow: click where the bottom station goes, then click again up the "
    "hill for the top. A rope tow is cheap and suits gentle slopes.";
const char* const TUTORIAL_RUNS =
    "A lift needs runs to ski down.\n\n"
    "Open the run markers menu and place a marker on the slope below the top of your lift. Beginner runs suit "
    "gentle ground, intermediate, advanced and expert runs steeper and steeper slopes. Guests choose the runs "
    "that match their skill.";
const char* const TUTORIAL_MAINTENANCE =
    "Lifts and buildings wear out and break down.\n\n"
    "Build a Maintenance Shack from the buildings menu. Its staff walk the resort and repair whatever is worn.";
const char* const TUTORIAL_RENTALS = "Not every guest brings skis.\n\n"
                                     "Build Ski Rentals near the entrance so that guests can hire their equipment.";
const char* const TUTORIAL_FOOD =
    "Skiing makes guests hungry.\n\n"
    "Build a place to eat: an espresso house, a hot dog stand, a fast food counter, a snack shack, the bistro "
    "or a grocery store. Hungry guests are unhappy guests.";
const char* const TUTORIAL_RESTROOMS =
    "What goes in must come out.\n\n"
    "Build a restroom: a portable toilet, a single service restroom or a large restroom. Without them the snow "
    "gets yellow and your rating suffers.";
const char* const TUTORIAL_WARMTH =
    "It is cold on the mountain.\n\n"
    "Build a Small Warming Hut where cold guests can warm up before they head out again.";
const char* const TUTORIAL_LODGING =
    "Guests who can stay the night come from further away.\n\n"
    "Build lodging: a small cabin, a medium cabin or a deluxe family cabin. Lodging raises the number of guests "
    "your resort can hold.";
const char* const TUTORIAL_DONE =
    "Congratulations, you have built a working ski resort!\n\n"
    "That is the end of the tutorial. Keep building: more lifts and runs, places to eat and rest, and staff to "
    "keep everything running. Watch the rating tab of the entrance to see what your guests think.";

const char* const OUT_OF_TIME =
    "You're out of time! Looks like you need a little more practice... try this challenge again!!\n\n"
    " *** Challenge Failed ***";

// Fourteen weeks are 98 days. As warningAbove is true, the warning comes from day 84 on, and day
// 99 is the first one that fails.
const TRatingChallenge TWO_STAR = {
    300.0f,
    83,
    true,
    98,
    "The Two Star Challenge\n\n"
    "Build your resort up to a two star rating within 14 weeks.\n\n"
    "Click the resort entrance and open its rating tab to see your rating and what your guests are missing.",
    "You're running low on time!\n\nYou'll need more buildings and/or lifts and run markers to achive two stars.",
    "Congratulations, you are well on your way to becoming a ski resort quennet.\n\n *** Challenge Completed ***",
    OUT_OF_TIME,
};
// Twenty weeks are 140 days. Here warningAbove is false, so day 120 itself already triggers the
// warning; day 141 is the first one that fails.
const TRatingChallenge THREE_STAR = {
    500.0f,
    120,
    false,
    140,
    "The Three Star Challenge\n\n"
    "Build your resort up to a three star rating within 20 weeks.",
    "You're running low on time!\n\n*Hint: The key to improving your rating is not just building structures, you "
    "must also keep your skiers happy.",
    "Congratulations, you've achieve three-stars. If you think you can handle it, you may be ready for the "
    "ultimate challenge -- the Five Star Challenge.\n\n *** Challenge Completed ***",
    OUT_OF_TIME,
};
// Thirty-five weeks are 245 days: the warning comes from day 210 on, and day 246 is the first one
// that fails.
const TRatingChallenge FIVE_STAR = {
    900.0f,
    210,
    false,
    245,
    "The Five Star Challenge\n\n"
    "Build the finest resort on the mountain: reach a 5 star rating in less than 35 weeks.\n\n"
    "The rating tab of the resort entrance shows how every part of your resort scores.",
    "You're running low on time!\n\nYou'll need one of almost everything (buildings, lifts, run markers, jumps) to "
    "achieve a five star rating.",
    "Congratulations, you are a true ski quennet.  You've completed this most difficult challenge successfully.\n\n"
    " *** Challenge Completed ***",
    "You're out of time! This is the ultimate challenge... try harder next time!!\n\n *** Challenge Failed ***",
};

const char* const STORM_INTRO =
    "Avalanche Mountain\n\n"
    "A storm season like no other is on its way: heavy snow, and avalanches roaring down every open slope.\n\n"
    "You have 16 weeks to bring the resort up to a four star rating. Keep the lifts you start with running, "
    "and build an Avalanche Control Building early: its crews bring down the dangerous snow before it buries "
    "your guests.";
const char* const SANITATION_INTRO =
    "The Big Cleanup\n\n"
    "The last owners let this mountain go to ruin, and litter lies everywhere.\n\n"
    "Build sanitation buildings and hire sanitation workers to make the mountain nearly spotless within 16 "
    "weeks. Keep the resort running too: if your cash goes below zero, the challenge is lost.";

// The facilities the scripts wait for, by the start of their definition names.
const char* const GENERATOR = "Generator";
const char* const ROPE_TOW = "Ropetow";
const char* const MAINTENANCE = "Maintenance Shack";
const char* const RENTALS = "Ski Rentals";
const char* const WARMING_HUT = "Small Warming Hut";
const char* const QUAD_CHAIR = "High Speed Quad";
const char* const WILDLIFE_CONTROL = "Wildlife Control";
const char* const RUN_MARKERS[] = {"Beginner Run", "Intermediate Run", "Advanced Run", "Expert Run"};
const char* const FOOD_PLACES[] = {"Espresso House", "Hot Dog Stand",     "Fast Food",
                                   "Snack Shack",    "East Slope Bistro", "Grocery Store"};
const char* const RESTROOMS[] = {"Portable Toilet", "Single Service Restroom", "Large Restroom"};
const char* const LODGING[] = {"Small Cabin", "Medium cabin", "Deluxe Family Cabin"};

// The winter games' facilities in the order the progress texts name them.
struct TWinterFacility
{
    // The key given to FindByName, spelled without a space where the popup text has one. The shown
    // field is the wording for the player, so the two must not be swapped.
    const char* lookup;
    const char* shown;
    int32_t flag;
};
const TWinterFacility WINTER_FACILITIES[3] = {
    {"RaceCourse", "Race Course", FLAG_RACE_COURSE},
    {"Jump", "Jump", FLAG_JUMP},
    {"HalfPipe", "Half Pipe", FLAG_HALF_PIPE},
};

} // namespace

// Gathers every name the scripts look up, so that a caller can get at the list although the
// constants are private to this source file. A facility added to a script has to be added here as
// well unless it joins one of the arrays, which are copied whole.
std::vector<std::string> CSkiLogicLayer::ScenarioFacilityNames()
{
    std::vector<std::string> names = {GENERATOR,   ROPE_TOW,   MAINTENANCE,     RENTALS,
                                      WARMING_HUT, QUAD_CHAIR, WILDLIFE_CONTROL};
    // The arrays differ in length and therefore in type. Wrapping each in a span gives them one
    // common type, so a single loop can append them all.
    for (const auto& group : {std::span<const char* const>(RUN_MARKERS), std::span<const char* const>(FOOD_PLACES),
                              std::span<const char* const>(RESTROOMS), std::span<const char* const>(LODGING)})
        names.insert(names.end(), group.begin(), group.end());
    for (const TWinterFacility& f : WINTER_FACILITIES)
        names.push_back(f.lookup);
    return names;
}

// One set of hooks shared by all models. The static is built on the first call, so hooks can be
// installed at any time without depending on initialization order. Each hook may be empty, which
// is why the methods below test it before calling.
CResortModel::TScenarioPopups& CResortModel::ScenarioPopups()
{
    static TScenarioPopups popups;
    return popups;
}

// The address of this model's scenario record is what identifies the popup to the hooks. With no
// isOpen hook installed the answer is always false.
bool CResortModel::IsScenarioPopupOpen() const
{
    const TScenarioPopups& popups = ScenarioPopups();
    return popups.isOpen && popups.isOpen(&m_SavedValues.m_Scenario);
}

// The step machines call this again in every tick of a popup step, and the open check keeps the
// same popup from being put up twice. Other dialogs are closed only when the hook reports success.
// The method does not change the step itself; the hook is given the record.
int32_t CSkiLogicLayer::ShowScenarioPopup(int32_t kind, const char* text)
{
    const TScenarioPopups& popups = ScenarioPopups();
    if (!IsScenarioPopupOpen() && popups.show && popups.show(kind, text, &m_SavedValues.m_Scenario))
        CloseAllDialogs();
    // The result is 1 even if the popup was already open or could not be shown. Passed on through
    // RunScenario, it becomes true and keeps the simulation held for as long as the step lasts.
    return 1;
}

// Waiting steps call this and ignore its result, returning 0 instead, so that the resort keeps
// running while the player works on the task.
int32_t CSkiLogicLayer::ShowScenarioStatus()
{
    const TScenarioPopups& popups = ScenarioPopups();
    if (!IsScenarioPopupOpen() && popups.showStatus)
        popups.showStatus(&m_SavedValues.m_Scenario);
    return 1;
}

// The only way the step machines move on. Closing the popup matters because ShowScenarioPopup
// refuses to show a text while another is open. The flags are left alone, so a warning already
// given stays marked when a script returns to step 1.
void CSkiLogicLayer::SetScenarioStep(int32_t step)
{
    m_SavedValues.m_Scenario.m_Step = step;
    CloseScenarioPopup();
}

void CResortModel::CloseScenarioPopup()
{
    const TScenarioPopups& popups = ScenarioPopups();
    if (IsScenarioPopupOpen() && popups.close)
        popups.close(&m_SavedValues.m_Scenario);
}

// The popup is closed while the record still describes the old scenario. Clearing the flags lets
// the one-time warnings fire again and keeps bits of the previous scenario from being read with
// another meaning.
void CResortModel::SetScenario(int32_t number, int32_t step)
{
    CloseScenarioPopup();
    m_SavedValues.m_Scenario.m_Number = number;
    m_SavedValues.m_Scenario.m_Step = step;
    m_SavedValues.m_Scenario.m_Flags = 0;
}

// Unlike the overload above, this takes over the flags too, so a scenario continued from a record
// does not repeat warnings it has already given.
void CResortModel::SetScenario(const TScenarioRecord& scenario)
{
    CloseScenarioPopup();
    m_SavedValues.m_Scenario = scenario;
}

// Returns true while a popup step holds the simulation. The null check on m_Stats covers all the
// step machines, which use it unchecked. The range check relies on the tutorial and the three star
// challenge being the lowest and highest numbers, so a scenario numbered above them needs the
// bound moved. A step too high for its script ends in that script's default case and runs as free
// play.
bool CSkiLogicLayer::RunScenario()
{
    const TScenarioRecord& s = m_SavedValues.m_Scenario;
    // Out-of-range values (a damaged saved game) run as free play.
    if (s.m_Number < SCENARIO_TUTORIAL || s.m_Number > SCENARIO_THREE_STAR || s.m_Step < 0 || !m_Stats)
        return false;
    switch (s.m_Number) {
    case SCENARIO_TUTORIAL: return RunTutorial() != 0;
    case SCENARIO_LIFT_TO_THE_TOP: return RunLiftToTheTop() != 0;
    case SCENARIO_FIVE_STAR: return RunRatingChallenge(FIVE_STAR) != 0;
    case SCENARIO_WINTER_GAMES: return RunWinterGames() != 0;
    case SCENARIO_STORM: return RunStorm() != 0;
    case SCENARIO_SASQUATCH: return RunSasquatch() != 0;
    case SCENARIO_SANITATION: return RunSanitation() != 0;
    case SCENARIO_TWO_STAR: return RunRatingChallenge(TWO_STAR) != 0;
    case SCENARIO_THREE_STAR: return RunRatingChallenge(THREE_STAR) != 0;
    default: return false;
    }
}

// Polled once per tick. It returns 0 so that the player can go on building, and moves one step
// forward when the facility exists. Something built beforehand counts too: with a generator
// already standing, tutorial step 3 passes to 4 on its first tick.
int32_t CSkiLogicLayer::WaitFor(const char* name)
{
    ShowScenarioStatus();
    if (FindByName(name))
        SetScenarioStep(m_SavedValues.m_Scenario.m_Step + 1);
    return 0;
}

// The loop does not stop at the first match, and every name found adds a step to the current one.
// One run marker takes the tutorial from step 11 to 12; two kinds found in the same tick take it
// to 13, past the popup of step 12.
int32_t CSkiLogicLayer::AdvanceForEachFound(std::span<const char* const> names)
{
    ShowScenarioStatus();
    for (const char* name : names)
        if (FindByName(name))
            SetScenarioStep(m_SavedValues.m_Scenario.m_Step + 1);
    return 0;
}

// Checks the 36 cells of rows and columns 6 to 11, both ends included. On a smaller map the cells
// outside it are skipped and count as clear.
bool CSkiLogicLayer::EntranceClearOfTrees() const
{
    for (int32_t row = 6; row <= 11; ++row)
        for (int32_t column = 6; column <= 11; ++column) {
            // Without the column test, a column beyond the edge would index into the next row, as
            // cells are stored row by row: with 64 columns, row 6 and column 7 is cell 6 * 64 + 7
            // = 391.
            if (column >= m_Terrain.m_Columns || row >= m_Terrain.m_Rows)
                continue;
            if (m_Terrain.m_Cells[static_cast<size_t>(row * m_Terrain.m_Columns + column)].m_Flags & CF_TREES)
                return false;
        }
    return true;
}

// Even steps show a popup and hold the simulation; odd steps let it run and test whether the task
// is done. A new lesson needs such a pair, and the steps after it must be renumbered, which also
// shifts the meaning of step numbers stored in existing records.
int32_t CSkiLogicLayer::RunTutorial()
{
    const int32_t step = m_SavedValues.m_Scenario.m_Step;
    switch (step) {
    // The cash is set again in each tick of this step, so the player starts with exactly this sum
    // however long the welcome stays open.
    case 0: m_Stats->m_Cash = TUTORIAL_CASH; return ShowScenarioPopup(KIND_GREEN, TUTORIAL_WELCOME);
    case 1:
        ShowScenarioStatus();
        SetScenarioStep(step + 1);
        return 0;
    case 2: return ShowScenarioPopup(KIND_GREEN, TUTORIAL_GENERATOR);
    case 3: return WaitFor(GENERATOR);
    case 4: return ShowScenarioPopup(KIND_GREEN, TUTORIAL_POWER);
    case 5:
        // This task is about a view rather than a building, so it tests the grid display. If the
        // grid is already on, the step passes on its first tick.
        if (m_Play.GetShowGrid())
            SetScenarioStep(step + 1);
        return 0;
    case 6: return ShowScenarioPopup(KIND_BLUE, TUTORIAL_TREES);
    case 7:
        ShowScenarioStatus();
        if (EntranceClearOfTrees())
            SetScenarioStep(step + 1);
        return 0;
    case 8: return ShowScenarioPopup(KIND_GREEN, TUTORIAL_LIFT);
    case 9: return WaitFor(ROPE_TOW);
    case 10: return ShowScenarioPopup(KIND_BLUE, TUTORIAL_RUNS);
    case 11: return AdvanceForEachFound(RUN_MARKERS);
    case 12: return ShowScenarioPopup(KIND_AMBER, TUTORIAL_MAINTENANCE);
    case 13: return WaitFor(MAINTENANCE);
    case 14: return ShowScenarioPopup(KIND_AMBER, TUTORIAL_RENTALS);
    case 15: return WaitFor(RENTALS);
    case 16: return ShowScenarioPopup(KIND_BLUE, TUTORIAL_FOOD);
    case 17: return AdvanceForEachFound(FOOD_PLACES);
    case 18: return ShowScenarioPopup(KIND_AMBER, TUTORIAL_RESTROOMS);
    case 19: return AdvanceForEachFound(RESTROOMS);
    case 20: return ShowScenarioPopup(KIND_BLUE, TUTORIAL_WARMTH);
    case 21: return WaitFor(WARMING_HUT);
    case 22: return ShowScenarioPopup(KIND_BLUE, TUTORIAL_LODGING);
    case 23: return AdvanceForEachFound(LODGING);
    case 24: return ShowScenarioPopup(KIND_GREEN, TUTORIAL_DONE);
    default: return 0;
    }
}

int32_t CSkiLogicLayer::RunLiftToTheTop()
{
    switch (m_SavedValues.m_Scenario.m_Step) {
    case 0:
        return ShowScenarioPopup(KIND_AMBER, "Conquer this mountain.  Build up your resort until you can create the "
                                             "quad chair lift, and make it run all the way to the top of the "
                                             "mountain.");
    case 1: return WaitFor(QUAD_CHAIR);
    case 2:
        return ShowScenarioPopup(KIND_GREEN, "Congratulations.  You've made it to the top. You're well on your way "
                                             "to becoming a true quennet.\n\n *** Challenge Completed ***");
    default: return 0;
    }
}

// The odds are written again in every tick of steps 0, 1 and 3, so a scenario entered directly at
// one of the later steps gets the right value as well. While the popup of step 2 is open, the
// challenge value stays in force.
int32_t CSkiLogicLayer::RunSasquatch()
{
    switch (m_SavedValues.m_Scenario.m_Step) {
    case 0:
        m_SasquatchOdds = SASQUATCH_CHALLENGE_ODDS;
        return ShowScenarioPopup(KIND_RED,
                                 "Skiers that wander close to trees will be abducted by sasquatch (aka Big Foot)!");
    case 1: m_SasquatchOdds = SASQUATCH_CHALLENGE_ODDS; return WaitFor(WILDLIFE_CONTROL);
    case 2:
        return ShowScenarioPopup(KIND_GREEN,
                                 "Congratulations!  The completion of the wildlife control building will allow your "
                                 "skiers to coexist peacefully with the Big Foots in your community.\n\n *** "
                                 "Challenge Completed ***");
    // The script rests here for good: the step never changes, the tamed odds are renewed each tick
    // and the simulation runs on.
    case 3: m_SasquatchOdds = SASQUATCH_TAMED_ODDS; return 0;
    default: return 0;
    }
}

// Step 1 watches the resort and branches to success (2), warning (4) or failure (6). Step 5 leads
// from the warning back to watching. Steps 3 and 7 have no case, so after success or failure the
// game goes on as free play.
int32_t CSkiLogicLayer::RunRatingChallenge(const TRatingChallenge& c)
{
    TScenarioRecord& s = m_SavedValues.m_Scenario;
    switch (s.m_Step) {
    case 0: return ShowScenarioPopup(KIND_BLUE, c.intro);
    case 1: {
        ShowScenarioStatus();
        const int32_t day = m_Stats->m_Day;
        // The three tests are not exclusive, and the last step written wins. In the two star
        // challenge, a rating of 301 on day 84 with no warning given yet sets step 2 and then 4;
        // success follows after the return to step 1 if the rating still holds. On day 99 failure
        // overrides success.
        if (m_Stats->m_Rating > c.goal)
            SetScenarioStep(2);
        const bool warn = c.warningAbove ? day > c.warningDay : day >= c.warningDay;
        // The flag is set before leaving the step. Otherwise the return from step 5 would find the
        // same day and show the warning again without end.
        if (warn && !(s.m_Flags & FLAG_TIME_WARNING)) {
            s.m_Flags |= FLAG_TIME_WARNING;
            SetScenarioStep(4);
        }
        if (day > c.failureDay)
            SetScenarioStep(6);
        return 0;
    }
    case 2: return ShowScenarioPopup(KIND_GREEN, c.success);
    // Returns 0 rather than the popup's 1, so time keeps passing while this warning is open.
    case 4: ShowScenarioPopup(KIND_RED, c.warning); return 0;
    case 5: SetScenarioStep(1); return 0;
    case 6: return ShowScenarioPopup(KIND_RED, c.failure);
    default: return 0;
    }
}

// Step 1 counts the facilities and branches to a progress text (4), success (2), the time warning
// (6) or failure (8). The two side branches return through steps 5 and 7. The count last announced
// is kept in the flags, so each progress text appears once and not in every tick.
int32_t CSkiLogicLayer::RunWinterGames()
{
    TScenarioRecord& s = m_SavedValues.m_Scenario;
    const int32_t reported = (s.m_Flags >> REPORTED_SHIFT) & 0xff;
    // Clears the old count before putting in the new one, leaving the flag bits below untouched.
    // Merely or-ing 2 onto an earlier 1 would give 3.
    auto setReported = [&s](int32_t count) {
        s.m_Flags = (s.m_Flags & ~(0xff << REPORTED_SHIFT)) | ((count & 0xff) << REPORTED_SHIFT);
    };
    switch (s.m_Step) {
    case 0:
        return ShowScenarioPopup(KIND_BLUE, "To host the Duzazezizuz Games you must build your resort up and "
                                            "successfully create a Race Course, a Jump and a Half Pipe in less than "
                                            "16 weeks.  Good Luck!");
    case 1: {
        ShowScenarioStatus();
        int32_t count = 0;
        for (const TWinterFacility& f : WINTER_FACILITIES)
            if (FindByName(f.lookup)) {
                s.m_Flags |= f.flag;
                ++count;
            }
        // A count of 0 announces nothing and leaves the reported number as it was. The new count
        // is stored before the step changes, so coming back to step 1 with the same count does not
        // announce it again.
        if ((count == 1 || count == 2) && count != reported) {
            setReported(count);
            SetScenarioStep(4);
        } else if (count == 3) {
            setReported(3);
            SetScenarioStep(2);
        }
        const int32_t day = m_Stats->m_Day;
        // Sixteen weeks are 112 days: the warning comes on day 105 and failure on day 113. Both
        // tests follow the count, so they override the step it chose, even success.
        if (day > 104 && !(s.m_Flags & FLAG_TIME_WARNING)) {
            s.m_Flags |= FLAG_TIME_WARNING;
            SetScenarioStep(6);
        }
        if (day > 112)
            SetScenarioStep(8);
        return 0;
    }
    case 2:
        return ShowScenarioPopup(KIND_GREEN, "Congratulations, you've defied the skeptics and nicely prepared you "
                                             "resort for the competitions.\n\n *** Challenge Completed ***");
    case 4: {
        // The list is built afresh instead of from the flags, because those bits are never cleared
        // when a facility goes away. With only the race course built, the text names the Jump and
        // the Half Pipe.
        std::vector<const char*> missing;
        for (const TWinterFacility& f : WINTER_FACILITIES)
            if (!FindByName(f.lookup))
                missing.push_back(f.shown);
        // A facility sold since the count was taken leaves more names missing than the count says: the first
        // ones are named.
        while (missing.size() < 2)
            missing.push_back(WINTER_FACILITIES[missing.size()].shown);
        // This buffer lives only until the method returns, unlike the literals used elsewhere, so
        // the show hook must not keep the pointer.
        char text[256];
        if (reported == 2)
            std::snprintf(text, sizeof(text), "Good Job!\nNow you just need the %s to complete the challenge",
                          missing[0]);
        else
            std::snprintf(text, sizeof(text), "Good Job!\nNow on to the %s and %s.", missing[0], missing[1]);
        ShowScenarioPopup(KIND_GREEN, text);
        return 0;
    }
    case 5:
    case 7: SetScenarioStep(1); return 0;
    case 6:
        // Chooses the text by the last reported count, not by a new search: the more facilities
        // were reported, the milder the wording.
        switch (reported) {
        case 0:
            ShowScenarioPopup(KIND_RED, "Only 1 week (7 minutes) left, and you are not even close to ready!\nYou "
                                        "might consider liquidating some of your extra buildings for the needed "
                                        "cash!");
            break;
        case 1:
            ShowScenarioPopup(KIND_AMBER, "Only 1 week (7 minutes) left!\nYou might consider liquidating some of "
                                          "your extra buildings for the needed cash!");
            break;
        case 2:
            ShowScenarioPopup(KIND_BLUE, "Only 1 week (7 minutes) left!\nYou're really close.  You might consider "
                                         "liquidating some of your extra buildings for the needed cash!");
            break;
        // Reached when the third facility is found in the same tick as the time warning: step 6
        // overrides step 2 with 3 already reported. Going back to step 1 finds all three again
        // and, with the warning flag now set, leads on to success. Without this case the script
        // would stay in step 6 with no popup.
        default: SetScenarioStep(1); break;
        }
        return 0;
    case 8:
        ShowScenarioPopup(KIND_RED, "You're out of time! \nAll that work for nothing, try again next time.\n\n*** "
                                    "Challenge Over ***\n");
        return 0;
    default: return 0;
    }
}

int32_t CSkiLogicLayer::RunStorm()
{
    TScenarioRecord& s = m_SavedValues.m_Scenario;
    switch (s.m_Step) {
    case 0: {
        // The whole step is repeated in every tick while the intro is open, so it may only assign
        // fixed values and clear things.
        m_PrecipitationAvalancheChance = STORM_AVALANCHE_FACTOR;
        m_SavedValues.m_WorldParams.m_PrecipitationFactor = STORM_PRECIPITATION;
        for (auto& [id, element] : m_Registries.m_PlacedElements)
            element->ResetUsageCounters();
        CResortStats& stats = *m_Stats;
        // The limits below are measured on m_Day, so the clock must start from zero to give the
        // player the full 16 weeks. The last-seen values go back with it so that they agree with
        // the new time, and the histories are emptied because they belong to the time before.
        stats.m_GameSeconds = 0.0f;
        stats.m_Hour = stats.m_Day = stats.m_Week = 0;
        stats.m_LastHour = stats.m_LastDay = stats.m_LastWeek = 0;
        stats.m_WeeklyBalances.clear();
        stats.m_HappinessHistory.clear();
        stats.m_GuestHistory.clear();
        stats.m_CashHistory.clear();
        stats.m_AssetHistory.clear();
        stats.m_RatingHistory.clear();
        stats.m_SnowDepthHistory.clear();
        return ShowScenarioPopup(KIND_BLUE, STORM_INTRO);
    }
    case 1: {
        // The storm's avalanche chance is not in saved games: the waiting step keeps it in force after a load.
        m_PrecipitationAvalancheChance = STORM_AVALANCHE_FACTOR;
        ShowScenarioStatus();
        const int32_t day = m_Stats->m_Day;
        // As in the rating challenges, later tests override earlier ones: from day 113 on, failure
        // wins even over a rating above 700.
        if (m_Stats->m_Rating > 700.0f)
            SetScenarioStep(2);
        if (day >= 105 && !(s.m_Flags & FLAG_STORM_WARNING)) {
            s.m_Flags |= FLAG_STORM_WARNING;
            SetScenarioStep(6);
        }
        if (day >= 113)
            SetScenarioStep(8);
        return 0;
    }
    case 2:
        return ShowScenarioPopup(KIND_GREEN, "Well done! You've created a fine resort under the most demanding "
                                             "conditions.  \n\n *** Challenge Completed ***");
    case 5:
    case 7: SetScenarioStep(1); return 0;
    case 6:
        return ShowScenarioPopup(KIND_RED, "Only 1 week (7 minutes) left, and you're not at four stars yet!\nMake "
                                           "sure you build one of everything to get the maximum rating from your "
                                           "existing resort!");
    case 8:
        return ShowScenarioPopup(KIND_RED, "You're out of time!\n\nLooks like Avalanche Mountain has claimed "
                                           "another victim....\n\n*** Challenge Failed ***\n");
    default: return 0;
    }
}

// Litters the map (0), shows the intro (1), then watches (2) until the player succeeds (3), runs
// out of time (6) or runs out of cash (8).
int32_t CSkiLogicLayer::RunSanitation()
{
    switch (m_SavedValues.m_Scenario.m_Step) {
    case 0:
        // Littering has a step of its own and leaves it at once, because a popup step is repeated
        // every tick and would add more litter each time. About one in ten treeless cells is hit,
        // roughly 100 of 1000. Cells with trees draw no random number, so the sequence depends on
        // the forest.
        for (CQuadBucket& cell : m_Terrain.m_Cells)
            if (!(cell.m_Flags & CF_TREES) && GameRand() % 10 == 0)
                cell.SetFlags(CF_LITTER);
        SetScenarioStep(1);
        return 0;
    case 1: return ShowScenarioPopup(KIND_RED, SANITATION_INTRO);
    case 2:
        ShowScenarioStatus();
        // Up to four remaining cells still count as success.
        if (GetSpecialCells().size() < 5)
            SetScenarioStep(3);
        if (m_Stats->m_Day > 112)
            SetScenarioStep(6);
        // Tested last, so negative cash overrides both success and the time limit. A balance of
        // exactly zero does not lose.
        if (m_Stats->m_Cash < 0.0)
            SetScenarioStep(8);
        return 0;
    case 3:
        return ShowScenarioPopup(KIND_GREEN, "Congratulations, you've turned a filthy dump into a pristine alpine "
                                             "paradise. Skiers, snowboarders, and the local wildlife are truly "
                                             "grateful.\n\n *** Challenge Completed ***");
    case 6:
        return ShowScenarioPopup(KIND_RED, "You have failed in your cleanup duties! The national parks service now "
                                           "considers your mountain to be a toxic waste dump, and the local "
                                           "wildlife is dying off at an alarming rate. Try harder next time!\n\n "
                                           "*** Challenge Failed ***");
    case 8:
        return ShowScenarioPopup(KIND_RED, "You've run out of money!! You'll need to perform at least some of your "
                                           "normal duties as resort manager WHILE you clean the mountain! Try "
                                           "again!\n\n *** Challenge Failed ***");
    default: return 0;
    }
}
